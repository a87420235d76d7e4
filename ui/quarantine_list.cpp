/*
 * Runs the quarantine command, whose one action, list, prints a quarantine's journal as a table.
 * RunQuarantine checks the arguments and calls List. List opens the folder without making it,
 * opens the manifest without creating it and reads the whole journal. It then prints a header and
 * one row per entry, each with its settled state. Every error goes to stderr, with exit status 2.
 */
#include "ui/quarantine_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel32/name_escape.h"
#include "ui/quarantine_folder.h"
#include "ui/quarantine_journal.h"

using win::paths::UniqueFd;

namespace {

constexpr int EXIT_FAILED = 2;

const char* const QUARANTINE_USAGE =
    "Usage: orvane quarantine list DIR\n"
    "Lists the entries of the quarantine folder DIR, oldest first: the entry's\n"
    "name, its state (moved, restored, or unfinished: a move that did not end and\n"
    "left the file where it was), its size in bytes, when it was moved (UTC), its\n"
    "detection and its original path. 'orvane restore DIR ENTRY' puts one back.\n"
    "\n"
    "Exit status: 0 listed, 2 the quarantine could not be read.\n";

int Error(const std::string& message)
{
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    return EXIT_FAILED;
}

// A row of the listing, the path last since it may be long.
std::string Row(const std::string& name, const std::string& state, const std::string& size, const std::string& time,
                const std::string& detection, const std::string& path)
{
    // A field wider than its column widens the row, and anything past 127 bytes of head is cut
    // off. The path is appended after it with no limit.
    char head[128];
    std::snprintf(head, sizeof head, "%-16s  %-10s  %10s  %-20s  %-17s  ", name.c_str(), state.c_str(), size.c_str(),
                  time.c_str(), detection.c_str());
    return head + path + "\n";
}

int List(const std::string& path)
{
    std::string error;
    UniqueFd quarantine = OpenPrivateFolder(path, false, error);
    if (!quarantine.Valid())
        return Error(error);
    UniqueFd manifest = OpenManifest(quarantine.Get(), false, error);
    if (!manifest.Valid())
        return Error("'" + path + "': " + error);
    std::optional<Journal> journal = ReadJournal(manifest.Get());
    if (!journal)
        return Error("'" + path + "': its " + std::string(MANIFEST_NAME) + " cannot be read: " + std::strerror(errno));
    // The table is built whole and written with one fputs and one flush, so nothing is printed
    // before all rows are known.
    std::string text = Row("NAME", "STATE", "SIZE", "TIME", "DETECTION", "PATH");
    for (const JournalEntry& entry : journal->entries) {
        const QuarantineRecord& record = entry.record;
        // Time, detection and path come from the manifest, so their control characters are escaped
        // before printing; names have already passed IsEntryName.
        text += Row(record.name, SettledState(quarantine.Get(), entry), std::to_string(record.size),
                    win::paths::ControlsEscaped(record.time), win::paths::ControlsEscaped(record.detection),
                    win::paths::ControlsEscaped(record.path));
    }
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return Error(std::string("cannot write: ") + std::strerror(errno));
    // Damaged lines give exit status 2 even though the listing was printed.
    if (journal->nDamaged != 0)
        return Error("'" + path + "': " + std::to_string(journal->nDamaged) + " line(s) of its " +
                     std::string(MANIFEST_NAME) + " are no record and were passed over");
    return 0;
}

}  // namespace

int RunQuarantine(int argc, char** argv)
{
    // argv[1] is the command word; the action is argv[2], and an empty action is reported as a
    // missing one.
    std::string action = argc > 2 ? argv[2] : "";
    if (action == "--help" || action == "-h")
        return std::fputs(QUARANTINE_USAGE, stdout) < 0 ? EXIT_FAILED : 0;
    if (action != "list")
        return Error((action.empty() ? std::string("quarantine needs an action")
                                     : "unknown action '" + action + "' for quarantine") +
                     ": the one action is list\nTry 'orvane quarantine --help'.");
    // "orvane quarantine list DIR" is four words, so exactly one folder is accepted.
    if (argc != 4)
        return Error("quarantine list needs one quarantine folder\nTry 'orvane quarantine --help'.");
    return List(argv[3]);
}
