// Runs the real main dialog, headless, with a list of steps that play the
// part of a person using it.
#pragma once

#include <functional>
#include <vector>

#include "ui/scanner_dlg.h"

// The main dialog, run modally on the test's thread. Each step runs in
// whatever modal loop is running then, after the input that the step before
// it posted has been handled. The dialog ends after the last step.
class CSteppedScannerDlg : public CScannerDlg {
public:
    std::vector<std::function<void()>> steps;

    // Registers the program's resources, chooses the headless display and
    // runs the dialog as the application's main window.
    void Run();

protected:
    BOOL OnInitDialog() override;
};
