// Runs the real main dialog, headless, with a list of steps that play the
// part of a person using it.
#pragma once

#include "tests/support/input.h"
#include "ui/scanner_dlg.h"

// The main dialog, run modally on the test's thread; it ends after its last
// step.
class CSteppedScannerDlg : public CScannerDlg, public DialogSteps {
public:
    // Registers the program's resources, chooses the headless display and
    // runs the dialog as the application's main window.
    void Run();

protected:
    BOOL OnInitDialog() override;
};
