// Looking at the running main dialog from the driving thread: its state,
// the message boxes it shows, and its rendered pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dialog_harness.h"

// The main dialog, remembering how DoModal ended and what the status line
// read when the dialog was first shown.
class CProbeScannerDlg : public CScannerDlg {
public:
    INT_PTR DoModal() override;

    INT_PTR m_nEndCode = -2;
    std::string m_strStatusWhenShown;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// What the user sees of the dialog, read on its thread.
struct DialogView {
    bool open = false;
    bool enabled = false;
    std::string status;
    std::vector<std::pair<std::string, std::string>> rows;
    bool scanEnabled = false;
    bool exitEnabled = false;
    bool operator==(const DialogView&) const = default;
};
DialogView ViewOf(CScannerDlg& dlg, HWND hwnd);

// A message box that the dialog's thread shows over the dialog.
struct ShownBox {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::vector<int> buttons;  // ids, in tab order
    int defaultId = 0;
    int focusId = 0;
};
// Waits until a message box owned by hwnd (the dialog's window) is up.
ShownBox WaitForBox(HWND hwnd);
// Clicks the box's button id.
void Answer(const ShownBox& box, int id);
// Waits until hwnd is no window any more; false after 20 seconds.
bool WaitUntilGone(HWND hwnd);
// Waits until pred, run on hwnd's thread, holds; false after 20 seconds.
bool WaitOnThreadOf(HWND hwnd, const std::function<bool()>& pred);

// A rendered window, loaded back from its PNG.
class Picture {
public:
    explicit Picture(cairo_surface_t* surface);
    static Picture Load(const std::string& path);
    ~Picture();
    Picture(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const;
    int Height() const;
    // 0x00RRGGBB.
    std::uint32_t At(int x, int y) const;
    // True when the w x h block at x, y equals other's block at ox, oy.
    bool SameBlock(int x, int y, const Picture& other, int ox, int oy, int w, int h) const;

private:
    cairo_surface_t* m_surface;
};

// A system colour as 0x00RRGGBB.
std::uint32_t Colour(int sysColor);
// w x h of the button face with icon drawn at x, y, as DrawIcon draws it.
Picture IconOnFace(HICON icon, int w, int h, int x, int y);
// Where PNG artefacts of the tests go.
std::string ArtefactPath(const std::string& name);
