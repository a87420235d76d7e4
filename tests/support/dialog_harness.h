// Runs the real main dialog, headless, on the test's thread while a test
// body drives it from a second thread, as the scan worker does.
#pragma once

#include <functional>

#include "ui/scanner_dlg.h"

// Registers the program's resources and chooses the headless display.
void PrepareHeadlessProgram();

// Runs dlg modally on this thread. Once its window is up, body runs on a
// second thread; the dialog is ended when body returns (unless body ended it).
void RunWithDialog(CScannerDlg& dlg, const std::function<void()>& body);

// Runs fn on the dialog's thread after everything already sent there.
LRESULT OnDialogThread(CScannerDlg& dlg, const std::function<LRESULT()>& fn);

// Takes away the calling thread's power to ignore file permissions, so that
// tests run by root still meet read-only directories.
void DropPermissionOverrides();
