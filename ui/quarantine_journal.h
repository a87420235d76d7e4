// The manifest of a quarantine read and written as a journal: lines are
// only ever appended, and an entry's state is that of its last line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/kernel32/unique_fd.h"
#include "ui/quarantine_manifest.h"

// The state of an entry as listings show it: moved, restored, or a move
// that did not finish (left at "moving", or given up).
inline constexpr const char* STATE_UNFINISHED = "unfinished";

struct JournalEntry {
    QuarantineRecord record;  // as its first line gave it
    std::string state;        // as its last line gave it
};

struct Journal {
    std::vector<JournalEntry> entries;  // in the order their moves began
    int nDamaged = 0;                   // lines that are no record, passed over
};

// The manifest in the opened quarantine folder, opened once, never through a
// link, for reading and appending; refused unless it is a regular file of
// the user's that no one else may write. bCreate makes a missing one.
win::paths::UniqueFd OpenManifest(int folder, bool bCreate, std::string& error);

// The whole journal, read from its start; nullopt, with errno set, when it
// cannot be read or is over 256 MiB.
std::optional<Journal> ReadJournal(int manifest);

// Appends the record's line and syncs it; a line left cut short before it
// (a write that failed, a process killed) is ended first. False, with errno
// set, when the line is not all on the disk.
bool AppendToJournal(int manifest, const QuarantineRecord& record);

// The state of the entry: "moving" resolves to "moved" when its file in the
// quarantine holds the recorded bytes and nothing stands at its original
// path any more, otherwise to STATE_UNFINISHED, as "given-up" does.
std::string SettledState(int folder, const JournalEntry& entry);

// Whether the quarantined file, opened, holds the bytes recorded for it.
bool HoldsRecordedBytes(int file, const QuarantineRecord& record);
