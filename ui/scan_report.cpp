/*
 * Two reports turn the scan's events into what `orvane scan` writes: a text one for people and a
 * JSON one for scripts. Each event arrives through one override as it happens, and the summary
 * comes last through Summary. Both write only through the shared CTerminalLines: the text report
 * to standard output and error, or to the log alone, and the JSON report always to standard
 * output. The three factories at the end pick the kind and where the text goes.
 */
#include "ui/scan_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/kernel32/name_escape.h"
#include "ui/json_line.h"
#include "ui/scan_words.h"

namespace {

// Names in the text as a person reads them: no control character of a name
// reaches the terminal, nor starts a line of its own.
std::string Escaped(const std::string& name)
{
    // Used only by the text report; the JSON report passes names through unchanged and leaves
    // their encoding to JsonLine.
    return win::paths::ControlsEscaped(name);
}

// What the start page held before the scan, in words; its text as it stands.
std::string StartPageHeld(const StartPageOutcome& page, const std::string& text)
{
    // TEXT and UNREAD break out of the switch and return the page's own text. UNREAD never gets
    // here from StartPageLine, which has already returned for it.
    switch (page.held) {
    case StartPageOutcome::NOT_SET:
        return "not set";
    case StartPageOutcome::LONG_TEXT:
        return "a text of " + std::to_string(page.dwSize) + " bytes";
    case StartPageOutcome::NOT_TEXT:
        return "a value that is not text";
    case StartPageOutcome::TEXT:
    case StartPageOutcome::UNREAD:
        break;
    }
    return text;
}

// The summary's start page line: what the page held, and what became of it
// or would become of it in a cleaning scan. Empty when it was not read.
std::string StartPageLine(const ScanSummary& s)
{
    // The text is escaped before it reaches StartPageHeld, so a start page's control characters
    // never reach the terminal either.
    if (s.startPage.held == StartPageOutcome::UNREAD)
        return "";
    std::string held = StartPageHeld(s.startPage, Escaped(std::string(s.startPage.strText)));
    // There are three wordings. An examining-only scan tells what a cleaning scan would set the
    // page to, a cleaning scan that set it tells the old value in brackets, and one that did not
    // set it says "not changed".
    if (s.bReportOnly)
        return "Start page: " + held + " (a cleaning scan sets it to " + BLANK_START_PAGE + ")\n";
    if (s.startPage.bSet)
        return std::string("Start page: set to ") + BLANK_START_PAGE + " (was " + held + ")\n";
    return "Start page: " + held + " (not changed)\n";
}

// Paths are escaped here, but detection names and reasons are written as they are.
class CTextReport : public CScanReport {
public:
    // bLog: both parts go to the log instead of standard output and error.
    CTextReport(CTerminalLines& lines, bool bLog) : m_lines(lines), m_bLog(bLog) {}

    void Found(const std::string& path, const std::string&, const std::string& detection) override
    {
        Out(Escaped(path) + ": " + detection + " FOUND\n");
    }
    void Removed(const std::string& path, const std::string&, Removal removal, const std::string& reason) override
    {
        // The reason follows only when there is one. For example, "C:\a.exe: <row text>" with no
        // reason, or "C:\a.exe: <row text>: <reason>" with one.
        Out(Escaped(path) + ": " + RemovalRowText(removal) + (reason.empty() ? "" : ": ") + reason + "\n");
    }
    void NotExamined(const std::string& path, const std::string&, const std::string& reason) override
    {
        // This line goes to standard error, unlike the rows, unless the report writes to the log.
        Err(Escaped(path) + ": not examined: " + reason + "\n");
    }
    void Moved(const std::string& path, const std::string&, const std::string&, const std::string& name) override
    {
        Out(Escaped(path) + ": " + RemovalRowText(REMOVAL_MOVED) + " as " + name + "\n");
    }
    // Exclusions and registry values print no line of their own. The text shows exclusions only as
    // the Excluded count, and registry entries only in the summary's Registry line.
    void Excluded(const std::string&, const std::string&, bool) override {}
    void RegistryValue(const std::string&, const std::string&, bool) override {}
    void Summary(const ScanSummary& s) override
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", s.seconds);
        std::string text = "\n----------- SCAN SUMMARY -----------\n";
        // With no paths and no file list, the scan was of a whole machine. Otherwise the named
        // paths come first, then the list. For example, paths {a, b} with a list of 3 give
        // "Scanned: a b, 3 paths from list", and a list alone gives "Scanned: 1 path from list".
        if (s.paths.empty() && s.fileList.empty()) {
            text += "Machine: " + Escaped(s.machine) + "\n";
        } else {
            text += "Scanned:";
            for (const std::string& path : s.paths)
                text += " " + Escaped(path);
            if (!s.fileList.empty())
                text += std::string(s.paths.empty() ? " " : ", ") + std::to_string(s.nListed) +
                        (s.nListed == 1 ? " path from " : " paths from ") + Escaped(s.fileList);
            text += "\n";
        }
        text += "Files examined: " + std::to_string(s.nExamined) + "\n";
        text += "Infected files: " + std::to_string(s.nInfected) + "\n";
        text += "Deleted at once: " + std::to_string(s.nDeleted) + "\n";
        if (!s.quarantine.empty())
            text += "Moved to quarantine: " + std::to_string(s.nMoved) + " (" + s.quarantine + ")\n";
        text += "Deferred to the next start: " + std::to_string(s.nDeferred) + "\n";
        text += "Not deleted: " + std::to_string(s.nNotDeleted) + "\n";
        text += "Not examined: " + std::to_string(s.nNotExamined) + "\n";
        if (s.bExcluding)
            text += "Excluded: " + std::to_string(s.nExcluded) + "\n";
        // The separators appear only when their part is there. For example, "Registry: not
        // repaired: <reason>; X present, Y absent", or just "Registry: repaired".
        text += "Registry: " + s.registry + (s.registryReason.empty() ? "" : ": ") + s.registryReason +
                (s.registryEntries.empty() ? "" : "; ") + s.registryEntries + "\n";
        text += StartPageLine(s);
        // The time is printed with "%.2f", so 3.14159 s shows as "3.14 s". A blank line then
        // separates it from the verdict.
        text += std::string("Time: ") + seconds + " s\n\n" + s.verdict + "\n";
        Out(text);
    }

private:
    // With bLog set, Out and Err both go to the log, so the log holds the not-examined lines among
    // the rows.
    void Out(const std::string& text) { m_bLog ? m_lines.WriteLog(text) : m_lines.WriteOut(text); }
    void Err(const std::string& text) { m_bLog ? m_lines.WriteLog(text) : m_lines.WriteErr(text); }

    CTerminalLines& m_lines;
    bool m_bLog;
};

// Every event becomes one line, an object whose "event" field names its kind. Each path is paired
// with its Linux path, so scripts need not map drives.
class CJsonReport : public CScanReport {
public:
    explicit CJsonReport(CTerminalLines& lines) : m_lines(lines) {}

    void Found(const std::string& path, const std::string& linuxPath, const std::string& detection) override
    {
        Write({{"event", "found"}, {"path", path}, {"linux_path", linuxPath}, {"detection", detection}});
    }
    void Removed(const std::string& path, const std::string& linuxPath, Removal removal,
                 const std::string& reason) override
    {
        // Only DELETED and DEFERRED have names of their own, and every other removal is told as
        // "not-deleted". A move to the quarantine is reported through Moved instead.
        const char* event = removal == REMOVAL_DELETED    ? "deleted"
                            : removal == REMOVAL_DEFERRED ? "deferred"
                                                          : "not-deleted";
        nlohmann::json line = {{"event", event}, {"path", path}, {"linux_path", linuxPath}};
        if (!reason.empty())
            line["reason"] = reason;
        Write(line);
    }
    void NotExamined(const std::string& path, const std::string& linuxPath, const std::string& reason) override
    {
        Write({{"event", "not-examined"}, {"path", path}, {"linux_path", linuxPath}, {"reason", reason}});
    }
    void Moved(const std::string& path, const std::string& linuxPath, const std::string& movedTo,
               const std::string& name) override
    {
        Write({{"event", "moved"},
               {"path", path},
               {"linux_path", linuxPath},
               {"quarantine_path", movedTo},
               {"quarantine_name", name}});
    }
    void Excluded(const std::string& path, const std::string& linuxPath, bool bFolder) override
    {
        Write({{"event", "excluded"}, {"path", path}, {"linux_path", linuxPath}, {"folder", bFolder}});
    }
    void RegistryValue(const std::string& key, const std::string& value, bool present) override
    {
        Write({{"event", "registry-value"},
               {"key", "HKEY_LOCAL_MACHINE\\" + key},
               {"value", value},
               {"present", present}});
    }
    void Summary(const ScanSummary& s) override
    {
        // The summary writes up to three lines in a fixed order: the start page (only when it was
        // read), then the registry, then the summary object. A reader can therefore take the
        // "summary" line as the last.
        if (s.startPage.held != StartPageOutcome::UNREAD)
            WriteStartPage(s);
        // The reason key is present only when there is a reason, so scripts must test for it
        // rather than expect an empty string.
        nlohmann::json registry = {{"event", "registry"}, {"result", s.registry}};
        if (!s.registryReason.empty())
            registry["reason"] = s.registryReason;
        Write(registry);
        nlohmann::json summary = {{"event", "summary"},
                                  {"files_examined", s.nExamined},
                                  {"infected", s.nInfected},
                                  {"deleted", s.nDeleted},
                                  {"deferred", s.nDeferred},
                                  {"not_deleted", s.nNotDeleted},
                                  {"not_examined", s.nNotExamined},
                                  {"moved", s.nMoved},
                                  {"excluded", s.nExcluded},
                                  {"registry", s.registry},
                                  {"seconds", s.seconds},
                                  {"verdict", s.verdict},
                                  {"exit_status", s.exitStatus}};
        if (!s.quarantine.empty())
            summary["quarantine"] = s.quarantine;
        // As in the text report, either "machine" or "paths" is set, never both. "file_list" and
        // "paths_listed" come only when a list was read.
        if (s.paths.empty() && s.fileList.empty()) {
            summary["machine"] = s.machine;
        } else {
            summary["paths"] = s.paths;
            if (!s.fileList.empty()) {
                summary["file_list"] = s.fileList;
                summary["paths_listed"] = s.nListed;
            }
        }
        Write(summary);
    }

private:
    // Each event is one JSON text followed by a newline, which keeps the output to one object a
    // line.
    void Write(const nlohmann::json& event) { m_lines.WriteOut(JsonLine(event) + "\n"); }
    // held: "text" (before holds it), "not set", "long text" (size tells its
    // bytes) or "not text". A cleaning scan tells whether it set the page to
    // set_to; examining only tells what a cleaning scan sets it to.
    static constexpr const char* HELD_NAMES[] = {"", "not set", "text", "long text", "not text"};
    // HELD_NAMES is indexed by the held value, so its entries follow the order of
    // StartPageOutcome's values.
    void WriteStartPage(const ScanSummary& s)
    {
        const StartPageOutcome& page = s.startPage;
        nlohmann::json line = {{"event", "start-page"},
                               {"key", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Internet Explorer\\Main"},
                               {"value", "Start Page"},
                               {"held", HELD_NAMES[page.held]}};
        if (s.bReportOnly) {
            line["cleaning_sets"] = BLANK_START_PAGE;
        } else {
            line["set"] = page.bSet != FALSE;
            line["set_to"] = BLANK_START_PAGE;
        }
        // "before" goes with TEXT only and "size" with LONG_TEXT only. The other held values carry
        // neither.
        if (page.held == StartPageOutcome::TEXT)
            line["before"] = std::string(page.strText);
        if (page.held == StartPageOutcome::LONG_TEXT)
            line["size"] = page.dwSize;
        Write(line);
    }

    CTerminalLines& m_lines;
};

}  // namespace

// Text on standard output and error; MakeLogReport below sends the same text to the log instead.
std::unique_ptr<CScanReport> MakeTextReport(CTerminalLines& lines)
{
    return std::make_unique<CTextReport>(lines, false);
}

std::unique_ptr<CScanReport> MakeLogReport(CTerminalLines& lines)
{
    return std::make_unique<CTextReport>(lines, true);
}

std::unique_ptr<CScanReport> MakeJsonReport(CTerminalLines& lines)
{
    return std::make_unique<CJsonReport>(lines);
}
