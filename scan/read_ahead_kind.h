// Which reader the read-ahead uses, chosen once for the process: io_uring
// where the kernel grants it, else the pool of reader threads.
#pragma once

#include <string>

enum class ReadAheadKind { IoUring, ThreadPool };

ReadAheadKind ChosenReadAhead();

// The reader in words, for --version: "reads files through io_uring", or
// "reads files with a pool of threads (io_uring refused: <reason>)".
std::string ReadAheadDescription();
