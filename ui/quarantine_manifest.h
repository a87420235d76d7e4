// The manifest of a quarantine folder: one JSON object a line for each file
// moved in, naming where it came from and what it was, so that it can be
// put back. Strings are written as `orvane scan --json` writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* MANIFEST_NAME = "manifest.jsonl";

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
};

// The record's line, newline included.
std::string ManifestLine(const QuarantineRecord& record);

// The record of a line; nullopt for a line that is no record.
std::optional<QuarantineRecord> ParseManifestLine(std::string_view line);
