// The manifest of a quarantine folder, a journal that is only appended to:
// one JSON object a line for each step of a file's way in and out, naming
// where it came from and what it was, so that it can be put back. Strings
// are written as `orvane scan --json` writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* MANIFEST_NAME = "manifest.jsonl";

// The steps of the journal: written before the file is moved in, after it
// is, when the move was given up (the file left in its place, or deleted as
// without a quarantine), and after it was put back. A line without a state
// is "moved".
inline constexpr const char* STATE_MOVING = "moving";
inline constexpr const char* STATE_MOVED = "moved";
inline constexpr const char* STATE_GIVEN_UP = "given-up";
inline constexpr const char* STATE_RESTORED = "restored";

struct QuarantineRecord {
    std::string name;       // the file's name in the quarantine folder
    std::string path;       // its Linux path where it was found, byte for byte
    std::string shownPath;  // as the report showed it
    std::string detection;
    long long size = 0;
    std::string sha256;
    unsigned mode = 0;  // permission bits as they were
    unsigned uid = 0;
    unsigned gid = 0;
    std::string time;  // when it was moved, UTC, as 2026-01-31T23:59:59Z
    std::string state = STATE_MOVED;
};

// Whether name is one the quarantine gives a file: 16 lower-case
// hexadecimal digits, a single name of no other folder.
bool IsEntryName(std::string_view name);

// The record's line, newline included.
std::string ManifestLine(const QuarantineRecord& record);

// The record of a line; nullopt for a line that is no record.
std::optional<QuarantineRecord> ParseManifestLine(std::string_view line);
