// The dialog manager: dialogs from templates, the modal loop, the default
// dialog procedure and keyboard navigation.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/base/call_boundary.h"
#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win::user {
namespace {

// Per-dialog data kept in the window's state slot. DialogClassProc creates it on WM_CREATE and
// CreateDialogIndirectParamA fills in the procedure, font and base units. EndDialog sets ended and
// result for the modal loop, and the destructor frees the template font.
struct DialogState : ClassState {
    DLGPROC dialogProc = nullptr;
    // Pixels per base unit, horizontal then vertical. ToPixels uses a quarter of cx and an eighth
    // of cy per dialog unit, and these defaults hold until CreateDialogIndirectParamA measures the
    // real font.
    SIZE baseUnits{6, 13};
    HFONT font = nullptr;  // made from the template, owned
    // Starts as IDOK. CreateItems replaces it with the id of the last "Button" item styled
    // BS_DEFPUSHBUTTON, and DM_SETDEFID can change it later.
    int defaultId = IDOK;
    // Set only by EndDialog; the modal loop in DialogBoxIndirectParamA stops when it sees it, and
    // result then becomes its return value.
    bool ended = false;
    INT_PTR result = 0;
    // The focused control remembered when the dialog is deactivated, given focus back on
    // reactivation if nothing else holds it.
    HWND savedFocus = nullptr;
    ~DialogState() override
    {
        if (font)
            DeleteObject(font);
    }
};

// Rounds each edge to the nearest pixel, halves away from zero, and converts the right and bottom
// edges from x + cx and y + cy, so the size is whatever lies between the rounded edges. With base
// units 6 by 13, x = 10 gives (60 + 2) / 4 = 15 and y = 10 gives (130 + 4) / 8 = 16; x = -10 gives
// (-60 - 2) / 4 = -15.
RECT ToPixels(const DialogState& state, int x, int y, int cx, int cy)
{
    auto mul = [](int v, int units, int div) { return (v * units + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return RECT{mul(x, state.baseUnits.cx, 4), mul(y, state.baseUnits.cy, 8), mul(x + cx, state.baseUnits.cx, 4),
                mul(y + cy, state.baseUnits.cy, 8)};
}

// Only the control's own style is read: it must carry WS_TABSTOP, be visible and not be disabled.
bool IsTabStop(HWND hwnd)
{
    DWORD style = GetWindowLongA(hwnd, GWL_STYLE);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool IsPushButton(HWND hwnd)
{
    return SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// Centres dialog over its owner when the owner shows, else on the screen, and keeps it
// on the screen where it fits.
void Centre(HWND dialog, HWND owner)
{
    // own holds the dialog's window rect and box the area it is centred in.
    RECT own, box;
    GetWindowRect(dialog, &own);
    SIZE screen = display::Current().ScreenSize();
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &box);
    else
        box = RECT{0, 0, screen.cx, screen.cy};
    int width = own.right - own.left, height = own.bottom - own.top;
    // The upper bound is the screen width minus the dialog width, floored at 0, so a dialog wider
    // than the screen sits at x = 0. A 300-pixel dialog on an 800-pixel screen with no owner lands
    // at (800 - 300) / 2 = 250.
    int x = std::clamp<int>(box.left + (box.right - box.left - width) / 2, 0, std::max<int>(0, screen.cx - width));
    int y = std::clamp<int>(box.top + (box.bottom - box.top - height) / 2, 0, std::max<int>(0, screen.cy - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Creates one child control per template item, in template order, with the item id as the child
// identifier so GetDlgItem finds it. An item whose window cannot be created is skipped without
// failing the dialog. Each control gets the template font without a redraw; that font is null when
// the template lacks DS_SETFONT.
void CreateItems(HWND dialog, HINSTANCE instance, const DialogTemplate& dialogTemplate, DialogState& state)
{
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        RECT r = ToPixels(state, item.x, item.y, item.cx, item.cy);
        // Every item becomes a child whatever its template says, so WS_POPUP is stripped.
        DWORD style = (item.style | WS_CHILD) & ~WS_POPUP;
        DWORD exStyle = item.exStyle;
        if (style & WS_BORDER) {  // the 3D look turns plain borders into sunken edges
            style &= ~WS_BORDER;
            exStyle |= WS_EX_CLIENTEDGE;
        }
        LPCSTR text = item.textOrdinal ? MAKEINTRESOURCEA(item.textOrdinal) : item.text.c_str();
        HWND control =
            CreateWindowExA(exStyle, item.className.c_str(), text, style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, dialog, reinterpret_cast<HMENU>(INT_PTR(item.id)), instance, nullptr);
        if (!control)
            continue;
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
        // The class name compare is exact and case-sensitive.
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == "Button")
            state.defaultId = item.id;
    }
}

// Calls the procedure set by CreateDialogIndirectParamA and treats any non-zero answer as handled.
// With no state or no procedure yet, it reports unhandled and returns 0.
LRESULT CallDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled)
{
    auto* state = StateOf<DialogState>(dialog);
    *handled = false;
    if (!state || !state->dialogProc)
        return 0;
    INT_PTR answer = state->dialogProc(dialog, msg, wParam, lParam);
    *handled = answer != 0;
    return answer;
}

// The focused window, but only when IsChild places it inside dialog; focus on the dialog itself or
// elsewhere gives null.
HWND FocusTarget(HWND dialog)
{
    HWND focus = GetFocus();
    return focus && IsChild(dialog, focus) ? focus : nullptr;
}

// Presses the button with id: a command from it, or a beep when it is disabled.
void PressButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    // A missing control is not an error: the command is still sent, with a null control handle.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Matches letter case-insensitively against the mnemonics of the dialog's direct children in child
// order, and acts on the first visible, enabled match. A static label moves focus to the next tab
// stop after it in child order, without wrapping; a push button is pressed; any other control
// takes focus. Returns true once a child matches, even when a label has no tab stop after it.
bool HandleMnemonic(HWND dialog, char letter)
{
    letter = char(std::tolower(static_cast<unsigned char>(letter)));
    Window* window = Find(dialog);
    for (size_t i = 0; i < window->children.size(); ++i) {
        HWND child = window->children[i];
        DWORD style = GetWindowLongA(child, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            continue;
        LRESULT code = SendMessageA(child, WM_GETDLGCODE, 0, 0);
        // Statics marked SS_NOPREFIX show '&' literally, so they carry no mnemonic.
        if ((code & DLGC_STATIC) && (style & SS_NOPREFIX))
            continue;
        char text[256];
        // Text beyond 255 characters is cut, so a mnemonic past that point is not seen.
        GetWindowTextA(child, text, sizeof text);
        if (MnemonicOf(text) != letter)
            continue;
        if (code & DLGC_STATIC) {
            for (size_t j = i + 1; j < window->children.size(); ++j)
                if (IsTabStop(window->children[j])) {
                    SetFocus(window->children[j]);
                    break;
                }
        } else if (IsPushButton(child)) {
            PressButton(dialog, GetDlgCtrlID(child));
        } else {
            SetFocus(child);
        }
        return true;
    }
    return false;
}

}  // namespace

// Measures all 52 letters, so extent.cx / 26 is twice the average letter width, and (that + 1) / 2
// rounds it to the nearest pixel, halves up. For a 312-pixel run, 312 / 26 = 12 and (12 + 1) / 2 =
// 6. The vertical unit is the font's line height.
SIZE DialogBaseUnits(HFONT font)
{
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent = gdi::MeasureText(font, LETTERS);
    return SIZE{(extent.cx / 26 + 1) / 2, gdi::FontLineHeight(font)};
}

HFONT CreateTemplateFont(const DialogTemplate& dialogTemplate)
{
    LOGFONTA lf{};
    // A negative height asks for the character height in pixels, per the LOGFONT convention.
    lf.lfHeight = -gdi::PointsToPixels(dialogTemplate.pointSize);
    lf.lfWeight = dialogTemplate.weight;
    lf.lfItalic = dialogTemplate.italic;
    lf.lfCharSet = dialogTemplate.charset;
    // lf was zero-initialised and at most LF_FACESIZE - 1 bytes are copied, so the face name stays
    // terminated even when it is cut.
    std::strncpy(lf.lfFaceName, dialogTemplate.faceName.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// Decides how a button draws itself. While focus is on any push button in the dialog, only that
// button looks default; otherwise the one whose id equals the default id does. A button whose
// parent has no dialog state never looks default.
bool ShowsAsDefault(HWND button)
{
    HWND dialog = GetParent(button);
    auto* state = StateOf<DialogState>(dialog);
    if (!state)
        return false;
    HWND focus = FocusTarget(dialog);
    if (focus && IsPushButton(focus))
        return focus == button;
    return GetDlgCtrlID(button) == state->defaultId;
}

// Returns the lower-cased character after the first single '&', stepping over each "&&" pair as a
// literal ampersand. A trailing '&' or no marker gives 0; "Save &&Exit &As" gives 'a'.
char MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// The text as shown: "&&" is one '&', a single '&' marks the mnemonic and goes.
std::string WithoutMnemonic(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '&' as the last character has nothing after it and is kept.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// WM_CREATE only makes the state and never reaches the dialog procedure. For the listed messages a
// handled answer is itself the return value; for any other message a handled answer returns what
// the procedure stored in DWLP_MSGRESULT. Anything unhandled goes to DefDlgProcA.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        Find(hwnd)->state = std::make_unique<DialogState>();
        return 0;
    }
    bool handled = false;
    LRESULT answer = CallDialogProc(hwnd, msg, wParam, lParam, &handled);
    switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
        if (handled)
            return answer;
        break;
    default:
        if (handled)
            return GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
    }
    return DefDlgProcA(hwnd, msg, wParam, lParam);
}

}  // namespace win::user

namespace win {

using namespace user;

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* state = StateOf<DialogState>(dialog);
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog's own procedure may choose the background through WM_CTLCOLORDLG; a null
        // answer means the button-face colour.
        HBRUSH brush =
            reinterpret_cast<HBRUSH>(SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        RECT client;
        GetClientRect(dialog, &client);
        FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    // Closing acts as the Cancel button. The IDCANCEL command is posted, not sent, so it arrives
    // through the message loop, and a disabled Cancel only beeps. With no Cancel control the
    // command is still posted, with a null handle.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel))
            MessageBeep(0);
        else
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!state)
            break;
        // On deactivation the focused control is saved. On activation it is restored only if it is
        // still a window and no focus has been set meanwhile.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = FocusTarget(dialog);
            if (focus)
                state->savedFocus = focus;
        } else if (state->savedFocus && IsWindow(state->savedFocus) && !GetFocus()) {
            SetFocus(state->savedFocus);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        // A non-zero low word of lParam means wParam is the control to focus. Otherwise a non-zero
        // wParam steps back from the current focus and zero steps forward.
        HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
        if (next)
            SetFocus(next);
        return 0;
    }
    case DM_GETDEFID:
        // The default id sits in the low word and DC_HASDEFID in the high word; IsDialogMessageA
        // reads the low word for Return.
        return state ? MAKELPARAM(WORD(state->defaultId), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (state)
            state->defaultId = int(wParam);
        // Invalidates the dialog without erasing, since ShowsAsDefault reads defaultId when
        // buttons redraw; TRUE is returned even without state.
        InvalidateRect(dialog, nullptr, FALSE);
        return TRUE;
    case WM_GETFONT:
        return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    default:
        break;
    }
    return DefWindowProcA(dialog, msg, wParam, lParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam)
{
    return CallBoundary(HWND(nullptr), [&]() -> HWND {
        if (!dialogTemplate)
            return nullptr;
        // The window starts with no size and without WS_VISIBLE, so nothing shows while the items
        // are built.
        HWND dialog = CreateWindowExA(
            dialogTemplate->exStyle | ((dialogTemplate->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0), "#32770",
            dialogTemplate->caption.c_str(), dialogTemplate->style & ~WS_VISIBLE, 0, 0, 0, 0, owner, nullptr, instance,
            nullptr);
        if (!dialog)
            return nullptr;
        auto* state = StateOf<DialogState>(dialog);
        // The procedure is set only after creation, so it never sees WM_CREATE.
        state->dialogProc = dialogProc;
        if (dialogTemplate->style & DS_SETFONT)
            state->font = CreateTemplateFont(*dialogTemplate);
        // Base units come from the template font, else from the stock system font. They must be
        // set before the ToPixels calls below.
        state->baseUnits = DialogBaseUnits(state->font ? state->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));

        Window* window = Find(dialog);
        RECT client = ToPixels(*state, dialogTemplate->x, dialogTemplate->y, dialogTemplate->cx, dialogTemplate->cy);
        RECT insets = FrameInsets(window->style, window->exStyle);
        // The template gives the client area; the window size adds the frame insets for its style.
        int width = client.right - client.left + insets.left + insets.right;
        int height = client.bottom - client.top + insets.top + insets.bottom;
        POINT at{client.left, client.top};
        // Template coordinates are relative to the client origin of the owner's top-level window,
        // unless DS_ABSALIGN makes them screen coordinates.
        if (owner && !(dialogTemplate->style & DS_ABSALIGN))
            ClientToScreen(TopLevelOf(owner), &at);
        SetWindowPos(dialog, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // A template left at 0, 0 is centred too, before its dialog procedure sees it.
        if ((dialogTemplate->style & DS_CENTER) || (dialogTemplate->x == 0 && dialogTemplate->y == 0))
            Centre(dialog, window->owner);

        CreateItems(dialog, instance, *dialogTemplate, *state);
        // The first tab stop goes to WM_INITDIALOG as wParam. A non-zero answer asks for focus
        // there, and the tab stop is looked up again because the procedure may have changed the
        // controls.
        HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        // The procedure may destroy the dialog while handling WM_INITDIALOG, hence each IsWindow
        // check from here on, with null returned then.
        if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && IsWindow(dialog)) {
            HWND target = GetNextDlgTabItem(dialog, nullptr, FALSE);
            if (target)
                SetFocus(target);
        }
        if (IsWindow(dialog) && (dialogTemplate->style & WS_VISIBLE))
            ShowWindow(dialog, SW_SHOW);
        return IsWindow(dialog) ? dialog : nullptr;
    });
}

// Runs a modal dialog. It disables the owner's top-level window and creates the dialog hidden,
// showing it unless EndDialog already ran. It then pumps messages until EndDialog or destruction.
// The owner is re-enabled before the dialog is destroyed, then activated. Returns -1 when there is
// no template, creation fails or the dialog was destroyed without ending.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam)
{
    return CallBoundary(INT_PTR(-1), [&]() -> INT_PTR {
        HWND top = owner ? TopLevelOf(owner) : nullptr;
        // True only when this call does the disabling, so an owner that was already disabled stays
        // disabled afterwards.
        bool disabledOwner = top && IsWindowEnabled(top);
        // Disabling the owner takes the focus from it; the focus comes back when the dialog goes.
        HWND ownerFocus = top && (GetFocus() == top || IsChild(top, GetFocus())) ? GetFocus() : nullptr;
        if (disabledOwner)
            EnableWindow(top, FALSE);
        DialogTemplate hidden = dialogTemplate ? *dialogTemplate : DialogTemplate{};
        // With WS_VISIBLE cleared, the dialog appears only after WM_INITDIALOG has run.
        hidden.style &= ~WS_VISIBLE;
        HWND dialog =
            dialogTemplate ? CreateDialogIndirectParamA(instance, &hidden, top, dialogProc, initParam) : nullptr;
        INT_PTR result = -1;
        if (dialog) {
            auto* state = StateOf<DialogState>(dialog);
            if (!state->ended)
                ShowWindow(dialog, SW_SHOW);
            MSG msg;
            while (IsWindow(dialog) && !state->ended) {
                // WM_QUIT ends the modal loop and is posted again with its exit code, so the
                // caller's own loop also sees it.
                if (!GetMessageA(&msg, nullptr, 0, 0)) {
                    PostQuitMessage(int(msg.wParam));
                    break;
                }
                // Every message on the thread passes through the dialog's keyboard handling first;
                // IsDialogMessageA returns FALSE only for messages outside the dialog, which are
                // dispatched here.
                if (!IsDialogMessageA(dialog, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            if (IsWindow(dialog))
                result = state->result;
        }
        if (disabledOwner && IsWindow(top))
            EnableWindow(top, TRUE);
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        if (disabledOwner && IsWindow(top))
            ActivateWindow(top);
        // Focus goes back to the owner's old control only if nothing took focus and the owner
        // became active.
        if (ownerFocus && IsWindow(ownerFocus) && !GetFocus() && GetActiveWindow() == top)
            SetFocus(ownerFocus);
        return result;
    });
}

// Does not destroy the dialog. It records the result, hides the window and posts WM_NULL so that a
// GetMessageA waiting in the modal loop returns and sees ended. Returns FALSE for a window without
// dialog state.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    auto* state = StateOf<DialogState>(dialog);
    if (!state)
        return FALSE;
    state->ended = true;
    state->result = result;
    ShowWindow(dialog, SW_HIDE);
    PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    auto* state = StateOf<DialogState>(dialog);
    if (!state || !rect)
        return FALSE;
    *rect = ToPixels(*state, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}

// Walks the dialog's direct children cyclically from control, forward or back, and returns the
// first tab stop. When control is null or not a child, the first step lands on the first child
// going forward or the last going back. With four children that is at = 3 and (3 + 1) % 4 = 0, or
// at = 0 and ((0 - 1) % 4 + 4) % 4 = 3.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Window* window = Find(dialog);
    if (!window || window->children.empty())
        return nullptr;
    auto& items = window->children;
    int count = int(items.size());
    int at = int(std::find(items.begin(), items.end(), control) - items.begin());
    if (at == count)
        at = previous ? 0 : count - 1;
    for (int step = 1; step <= count; ++step) {
        int i = ((previous ? at - step : at + step) % count + count) % count;
        if (IsTabStop(items[i]))
            return items[i];
    }
    // With no child qualifying, control is returned only if it is itself a tab stop.
    return control && IsTabStop(control) ? control : nullptr;
}

// Takes any message for the dialog or a window inside it and then always returns TRUE, dispatching
// whatever it does not consume itself, so the caller must not dispatch it again. The target's
// WM_GETDLGCODE answer, given the message in lParam, decides which keys the control keeps.
BOOL IsDialogMessageA(HWND dialog, MSG* msg)
{
    if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTMESSAGE) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            // Shift held steps backwards; a zero lParam makes WM_NEXTDLGCTL move relative to the
            // focus.
            SendMessageA(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
            return TRUE;
        case VK_RETURN: {
            HWND focus = FocusTarget(dialog);
            // Return presses the focused push button, else the default button named by
            // DM_GETDEFID.
            if (focus && IsPushButton(focus))
                PressButton(dialog, GetDlgCtrlID(focus));
            else
                PressButton(dialog, LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
            return TRUE;
        }
        case VK_ESCAPE:
            // Escape sends the Cancel command at once, whereas WM_CLOSE posts it.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return TRUE;
        default:
            break;
        }
    }
    // Alt with a character triggers mnemonics; Alt+Space is left alone.
    if (msg->message == WM_SYSCHAR && msg->wParam != ' ' && HandleMnemonic(dialog, char(msg->wParam)))
        return TRUE;
    // Plain letters and digits also act as mnemonics when the control does not take characters.
    if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS)) && std::isalnum(int(msg->wParam)) &&
        HandleMnemonic(dialog, char(msg->wParam)))
        return TRUE;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

}  // namespace win
