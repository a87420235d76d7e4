// The file opened last for examination on this thread. Changing or deleting
// it goes through the directory it was opened in, by the name it was opened
// by, and only while that name still names the very file examined.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string_view>

#include "platform/kernel32/paths.h"

namespace win::paths {

// Records that the entry, opened as `info` describes, is being examined. The
// entry is taken over: its names are kept without a copy, and only a later
// call that names the examined file copies them.
void NoteExamined(Entry&& entry, std::string_view windowsPath, const struct stat& info);

// The examined entry when `windowsPath` is the path it was opened by.
std::optional<Entry> ExaminedEntryNamed(std::string_view windowsPath);

// Fills info for what the entry's name names now; false when nothing is
// there, or when the entry was examined and its name now names another file.
bool StillNamesExaminedFile(const Entry& entry, struct stat& info);

// For tests: runs before a change to an examined file is checked, as if
// another process acted between the examination and the change.
void SetBeforeChangeHook(void (*hook)(const Entry& entry));

}  // namespace win::paths
