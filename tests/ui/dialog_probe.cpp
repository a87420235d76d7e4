/*
 * Helpers a test thread uses to watch and drive the running main dialog. Reads of dialog state and
 * of message boxes run on the dialog's own thread through OnDialogThread and SendCall, and button
 * clicks are posted there with PostCall. Picture wraps a cairo image surface, either loaded from a
 * PNG of a rendered window or drawn by IconOnFace. It returns pixels as 0x00RRGGBB, the same form
 * Colour gives for system colours, so rendered pixels and expected colours compare directly.
 */
#include "tests/ui/dialog_probe.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/gdi32/gdi_object.h"
#include "platform/user32/thread_call.h"
#include "platform/user32/winuser.h"
#include "tests/support/deadline.h"
#include "tests/support/input.h"

using namespace win;

namespace {

// Control id under which WaitForBox reads the text of a box.
constexpr int BOX_TEXT_ID = 0xFFFF;

}  // namespace

INT_PTR CProbeScannerDlg::DoModal()
{
    // The end code is stored so a test can read it after the modal loop has returned.
    m_nEndCode = CScannerDlg::DoModal();
    return m_nEndCode;
}

LRESULT CProbeScannerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only a show (wParam nonzero) is taken, and only while nothing has been captured yet, so the
    // status line is read on the first show; an empty status read then leaves it open to be taken
    // on a later show.
    if (message == WM_SHOWWINDOW && wParam && m_strStatusWhenShown.empty())
        m_strStatusWhenShown = WindowText(GetDlgItem(1001)->m_hWnd);
    return CScannerDlg::WindowProc(message, wParam, lParam);
}

DialogView ViewOf(CScannerDlg& dlg, HWND hwnd)
{
    DialogView view;
    // Each read runs inside the call on the dialog's thread; the lambda fills view by reference.
    OnDialogThread(dlg, [&] {
        view.open = IsWindowVisible(hwnd);
        view.enabled = IsWindowEnabled(hwnd);
        view.status = WindowText(dlg.m_ctlStatus.m_hWnd);
        // One row per list item, with columns 0 and 1 as the pair's first and second.
        for (int i = 0; i < dlg.m_lstResults.GetItemCount(); i++)
            view.rows.emplace_back(std::string(dlg.m_lstResults.GetItemText(i, 0)),
                                   std::string(dlg.m_lstResults.GetItemText(i, 1)));
        view.scanEnabled = IsWindowEnabled(dlg.m_btnScan.m_hWnd);
        view.exitEnabled = IsWindowEnabled(dlg.m_btnExit.m_hWnd);
        return LRESULT(0);
    });
    return view;
}

ShownBox WaitForBox(HWND hwnd)
{
    ShownBox box;
    // Each poll sends a call to the dialog's thread, where the active window is read; the poll
    // succeeds once that call has set box.hwnd.
    WaitUntil(
        [&] {
            SendCall(hwnd, [&] {
                HWND active = GetActiveWindow();
                // A candidate must be active, must not be the dialog itself and must be owned
                // directly by the dialog; otherwise box stays empty and the poll repeats.
                if (active == nullptr || active == hwnd || GetWindow(active, GW_OWNER) != hwnd)
                    return LRESULT(0);
                box.hwnd = active;
                box.owner = hwnd;
                box.caption = WindowText(active);
                box.text = WindowText(GetDlgItem(active, BOX_TEXT_ID));
                // Children are walked in GW_HWNDNEXT order, keeping only those that answer
                // WM_GETDLGCODE with DLGC_BUTTON, so statics are left out.
                for (HWND item = GetWindow(active, GW_CHILD); item != nullptr; item = GetWindow(item, GW_HWNDNEXT))
                    if (SendMessageA(item, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
                        box.buttons.push_back(GetDlgCtrlID(item));
                // DM_GETDEFID carries the default id in its low word.
                box.defaultId = LOWORD(SendMessageA(active, DM_GETDEFID, 0, 0));
                // Zero when nothing has focus.
                box.focusId = GetFocus() != nullptr ? GetDlgCtrlID(GetFocus()) : 0;
                return LRESULT(0);
            });
            return box.hwnd != nullptr;
        },
        "a box owned by the dialog", std::chrono::milliseconds(2));
    return box;
}

void Answer(const ShownBox& box, int id)
{
    // The handle is looked up here and the click is posted to the box's thread, so Answer returns
    // without waiting for the click to be handled.
    HWND button = GetDlgItem(box.hwnd, id);
    PostCall(box.hwnd, [button] { SendMessageA(button, BM_CLICK, 0, 0); });
}

bool WaitUntilGone(HWND hwnd)
{
    return WaitUntil([hwnd] { return !IsWindow(hwnd); }, "the window to go", std::chrono::milliseconds(2));
}

bool WaitOnThreadOf(HWND hwnd, const std::function<bool()>& pred)
{
    // pred runs on hwnd's thread through SendCall; its bool comes back as an LRESULT, and any
    // nonzero value ends the wait.
    return WaitUntil([&] { return SendCall(hwnd, [&] { return LRESULT(pred()); }) != 0; },
                     "a condition on the window's thread", std::chrono::milliseconds(2));
}

Picture::Picture(cairo_surface_t* surface) : m_surface(surface)
{
    // Flushed before any pixel is read, so At sees finished drawing.
    cairo_surface_flush(m_surface);
}

Picture Picture::Load(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo still returns a surface object, which is destroyed before throwing so
    // nothing leaks.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot read " + path);
    }
    return Picture(surface);
}

Picture::~Picture()
{
    if (m_surface != nullptr)
        cairo_surface_destroy(m_surface);
}

Picture::Picture(Picture&& other) noexcept : m_surface(other.m_surface)
{
    // Nulling the source keeps its destructor from destroying the surface now owned here.
    other.m_surface = nullptr;
}

int Picture::Width() const
{
    return cairo_image_surface_get_width(m_surface);
}

int Picture::Height() const
{
    return cairo_image_surface_get_height(m_surface);
}

std::uint32_t Picture::At(int x, int y) const
{
    // Inside pixels are masked to 24 bits, so a value with the top byte set never equals one of
    // them, and a block reaching past the edge never matches.
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0xFF000000;  // outside: matches no colour
    // Rows are stride bytes apart, which can exceed 4 × width, so the start of a row comes from
    // the stride and not from the width.
    const unsigned char* row =
        cairo_image_surface_get_data(m_surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(m_surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFF;
}

bool Picture::SameBlock(int x, int y, const Picture& other, int ox, int oy, int w, int h) const
{
    // Stops at the first differing pixel; a w or h of zero compares nothing and yields true.
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (At(x + i, y + j) != other.At(ox + i, oy + j))
                return false;
    return true;
}

std::uint32_t Colour(int sysColor)
{
    COLORREF c = GetSysColor(sysColor);
    // COLORREF keeps red in its low byte, so the channels are repacked as 0x00RRGGBB to compare
    // with At.
    return std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

Picture IconOnFace(HICON icon, int w, int h, int x, int y)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // The DC draws through cr onto the surface, and it is deleted before cr is destroyed.
    HDC dc = gdi::CreateCairoDC(cr);
    RECT all{0, 0, w, h};
    // The surface is filled with the button face first, so pixels the icon leaves uncovered read
    // as COLOR_BTNFACE.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIcon(dc, x, y, icon);
    gdi::DeleteDC(dc);
    cairo_destroy(cr);
    return Picture(surface);
}

std::string ArtefactPath(const std::string& name)
{
    // The folder is made on each call, so no earlier setup is needed; folders that already exist
    // are left as they are.
    std::filesystem::create_directories(ORVANE_ARTEFACTS);
    return (std::filesystem::path(ORVANE_ARTEFACTS) / name).string();
}
