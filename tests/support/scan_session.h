// Drives whole scans on the real main dialog as a user would: presses Scan,
// watches what reaches the status line, answers the final box and confirms
// an exit. Every call here but RecordStatusLine runs on the test body's thread
// (see RunWithDialog).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/scanner_dlg.h"

// A text as it reached the status line, with the Scan button's state then.
struct StatusText {
    std::string text;
    bool scanEnabled;
};

// Records on the dialog's thread every text that reaches the status line;
// onText, when given, runs there after each one. Only one dialog at a time.
void RecordStatusLine(CScannerDlg& dlg, std::vector<StatusText>* texts,
                      std::function<void(const std::string&)> onText = {});

// Presses Scan; true when the press started a scan (the button went grey).
bool PressScan(CScannerDlg& dlg);

// The box that ends a scan, as it was found before it was dismissed.
struct FinalBox {
    std::string caption;
    std::string text;
    std::string status;     // the status line while it was up
    bool scanEnabled;       // the Scan button while it was up
    bool scanPressIgnored;  // a press of Scan while it was up started nothing
};

// Waits for the box owned by the dialog, presses Scan once while it is up,
// then dismisses it with OK.
FinalBox AnswerFinalBox(CScannerDlg& dlg);

// A whole scan: presses Scan until a press is taken (the worker of an earlier
// scan may still be returning from its box), then answers the final box.
FinalBox RunScan(CScannerDlg& dlg);

// The results list, row by row: the Files and Status columns.
std::vector<std::pair<std::string, std::string>> ResultRows(CScannerDlg& dlg);

// Presses Exit and answers Yes to the question; runs on the dialog's thread
// once that thread is free. Returns at once.
void ConfirmExitSoon(CScannerDlg& dlg);
