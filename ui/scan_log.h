// `orvane scan --log FILE`: the text report appended to a file as well.
#pragma once

#include <cstdio>
#include <string>

// Opens the log for appending, made when missing, never through a link and
// without waiting on a FIFO: a regular file of the user's own with one link
// that no one else can write, or a character device. Its folder is opened as
// a PATH is. Null, with the reason in `error`, when it cannot be used.
std::FILE* OpenScanLog(const std::string& file, std::string& error);

// The log's first line: the time, the version and what is scanned.
std::string LogHeadLine(const std::string& version, const std::string& target);
