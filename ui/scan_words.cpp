/*
 * Turns a scan's result and its target into the words shown for it: the verdict, a removal row's
 * status and the command line's exit status. Headline tests its cases in a fixed order, so the
 * first that holds gives the first line, and VerdictText then adds one line for each kind of thing
 * not done. NothingExamined is shared by the verdict and the exit status, so named files with
 * nothing examined get an all-clear in neither.
 */
#include "ui/scan_words.h"

using namespace win;

namespace {

const char* const RESTART_TEXT = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN_TEXT = "No virus found on your computer.";
const char* const INSTALLATION_CLEAN_TEXT = "No virus found on the Windows installation.";
const char* const FILES_CLEAN_TEXT = "No virus found in the files scanned.";
const char* const NOTHING_EXAMINED_TEXT = "No file was examined.";
const char* const NO_FILE_NAMED_TEXT = "No file was examined: the folders named hold no file to examine.";
const char* const FOUND_TEXT = "Infected files were found. Nothing was deleted or repaired: the scan only examined.";
const char* const FILES_FOUND_TEXT = "Infected files were found. Nothing was deleted: the scan only examined.";
const char* const CLEANED_TEXT = "Infected files were found and deleted.";
const char* const PARTLY_CLEANED_TEXT = "Infected files were found; some of them could not be deleted.";
const char* const NOT_CLEANED_TEXT = "Infected files were found but could not be deleted.";
const char* const MOVED_TEXT = "Infected files were found and moved to quarantine.";
const char* const PARTLY_MOVED_TEXT = "Infected files were found; some of them could not be moved to quarantine.";

// Files and folders named of which not one file was examined: no all-clear
// can be given for them. A machine keeps its verdicts.
bool NothingExamined(const ScanResult& result, const ScanTarget& target)
{
    return !target.IsMachine() && result.nExamined == 0;
}

// The verdict's first line, true for the target: the specified texts where
// they hold (a restart only where a next start exists and something was
// deleted or deferred), and otherwise what came of the infected files.
CString Headline(const ScanResult& result, const ScanTarget& target)
{
    // Nothing examined and nothing refused or excluded means the folders named held no file at
    // all; with 2 excluded and 0 not examined the plain text is used, and VerdictText adds the
    // count.
    if (NothingExamined(result, target))
        return result.nNotExamined + result.nExcluded == 0 ? NO_FILE_NAMED_TEXT : NOTHING_EXAMINED_TEXT;
    // An offline installation is tested first, so it gets its own clean text whether or not
    // IsMachine also holds for it.
    if (result.nInfected == 0)
        return target.kind == ScanTarget::OFFLINE_WINDOWS ? INSTALLATION_CLEAN_TEXT
               : target.IsMachine()                       ? CLEAN_TEXT
                                                          : FILES_CLEAN_TEXT;
    if (result.bReportOnly)
        return target.IsMachine() ? FOUND_TEXT : FILES_FOUND_TEXT;
    if (result.nDeleted + result.nDeferred + result.nMoved == 0)
        return NOT_CLEANED_TEXT;
    // Here nothing was deleted or deferred, so every removal that happened was a move.
    if (result.nDeleted + result.nDeferred == 0)
        return result.nNotDeleted == 0 ? MOVED_TEXT : PARTLY_MOVED_TEXT;
    // Reached only when something was deleted or deferred; 3 infected, 2 deleted, 1 not deleted
    // and no next start give the partly cleaned text.
    if (target.HasNextStart())
        return RESTART_TEXT;
    return result.nNotDeleted == 0 ? CLEANED_TEXT : PARTLY_CLEANED_TEXT;
}

CString RegistryFailureText(const RegistryOutcome& registry, const ScanTarget& target)
{
    CString strText = "The registry could not be repaired: " + registry.strReason + ".";
    // The advice to close it and scan again is left out for an offline installation.
    if (registry.lResult == ERROR_SHARING_VIOLATION && target.kind != ScanTarget::OFFLINE_WINDOWS)
        strText += " Close it and scan again.";
    return strText;
}

// "1 infected file could not be deleted." and the like.
CString CountLine(int nCount, LPCSTR lpszOne, LPCSTR lpszMany, LPCSTR lpszRest)
{
    CString strLine;
    // CountLine(2, "infected file", "infected files", "could not be deleted.") gives "2 infected
    // files could not be deleted."
    strLine.Format("%d %s %s", nCount, nCount == 1 ? lpszOne : lpszMany, lpszRest);
    return strLine;
}

}  // namespace

LPCSTR RemovalRowText(Removal removal)
{
    if (removal == REMOVAL_MOVED)
        return "Moved to quarantine";
    // Any removal other than a move or a failure reads as deleted.
    return removal == REMOVAL_NOT_DELETED ? "Not deleted" : "Deleted";
}

CString VerdictText(const ScanResult& result, const ScanTarget& target)
{
    CString strText = Headline(result, target);
    bool bNothingExamined = NothingExamined(result, target);
    // The headline stands alone when all was done, unless nothing was examined and some files were
    // excluded, which still needs its count line.
    if (result.AllDone() && (!bNothingExamined || result.nExcluded == 0))
        return strText;
    // A blank line parts the headline from the count lines.
    strText += "\n";
    if (bNothingExamined && result.nExcluded != 0)
        strText += "\n" + CountLine(result.nExcluded, "file or folder was", "files or folders were", "excluded.");
    if (result.nNotDeleted != 0)
        strText += "\n" + CountLine(result.nNotDeleted, "infected file", "infected files", "could not be deleted.");
    if (result.nNotExamined != 0)
        strText +=
            "\n" + CountLine(result.nNotExamined, "file or folder", "files or folders", "could not be examined.");
    if (result.registry.lResult != ERROR_SUCCESS)
        strText += "\n" + RegistryFailureText(result.registry, target);
    return strText;
}

int ExitStatus(const ScanResult& result, const ScanTarget& target)
{
    bool bFailed =
        result.nNotExamined != 0 || (!result.bReportOnly && !result.AllDone()) || NothingExamined(result, target);
    // A failure gives 2 even when infections were found; a report-only scan with infections and
    // nothing else wrong gives 1, since not removing is then no failure.
    return bFailed ? 2 : result.nInfected != 0 ? 1 : 0;
}
