#include "about_steps.h"

#include "dialog_harness.h"
#include "platform/user32/thread_call.h"

using namespace win;

namespace {

CWinApp theApp("Orvane");

}  // namespace

void CSteppedScannerDlg::Run()
{
    PrepareHeadlessProgram();
    theApp.m_pMainWnd = this;
    DoModal();
    theApp.m_pMainWnd = nullptr;
}

BOOL CSteppedScannerDlg::OnInitDialog()
{
    const BOOL result = CScannerDlg::OnInitDialog();
    RunStep(0);
    return result;
}

void CSteppedScannerDlg::RunStep(size_t index)
{
    PostCall(m_hWnd, [this, index] {
        if (index == steps.size()) {
            EndDialog(IDCANCEL);
            return;
        }
        steps[index]();
        RunStep(index + 1);
    });
}

void PressKey(UINT key)
{
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, LPARAM(0xC0000001));
}

void ClickItem(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    RECT client;
    GetClientRect(item, &client);
    const LPARAM middle = MAKELPARAM(WORD(client.right / 2), WORD(client.bottom / 2));
    PostMessageA(item, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageA(item, WM_LBUTTONUP, 0, middle);
}

std::string WindowText(HWND hwnd)
{
    std::string text(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(hwnd, text.data(), int(text.size()))));
    return text;
}
