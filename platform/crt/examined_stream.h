// Opening a file for examination, and the entry that a stream opened for
// reading was examined through.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/kernel32/paths.h"

namespace win::crt {

// Opens the regular file of the entry for reading, as fopen does in mode
// "rb", and sets the entry's examined identity from the file opened. Never
// follows a symbolic link or waits on a FIFO; an entry that the listing did
// not show as a regular file is looked at before it is opened, as opening a
// device node can have effects of its own. The identity does not hold the
// file: the descriptor returned does. -1 with errno on failure: ENOENT
// when nothing is there, ELOOP for a link, ENXIO for anything but a regular
// file, and the system's code when the file cannot be opened.
// *pnSize, when asked for, receives the file's size as it was opened.
int OpenForExamination(paths::Entry& entry, bool listedAsRegular, off_t* pnSize = nullptr);

// Opens the file that the directory search found last, as fopen does in
// mode "rb": through the search's open directory, by its listed name, never
// by its path. Null with errno on failure; EINVAL when the search found no
// file.
::FILE* OpenFoundForExamination(intptr_t search);

// The entry that the stream, opened by fopen in mode "rb" and not yet closed,
// was examined through, holding the file open on a descriptor of its own;
// nullopt for any other stream.
std::optional<paths::Entry> ExaminedEntryOf(::FILE* stream);

}  // namespace win::crt
