// The tooltip control: shows a tool's text after the pointer rests on it,
// hides it again after a while or when the pointer leaves.
#include <algorithm>
#include <string>

#include "platform/gdi32/gdi_object.h"
#include "platform/user32/commctrl.h"
#include "platform/user32/internal.h"

namespace win::user {
namespace {

// Timer ids on the tip window: SHOW_TIMER waits initialMs after the pointer settles on a tool, and
// HIDE_TIMER takes the tip down autoPopMs after it appears.
constexpr UINT_PTR SHOW_TIMER = 1;
constexpr UINT_PTR HIDE_TIMER = 2;

// One registered tool: rect is in the client coordinates of hwnd, the pair of hwnd and id picks it
// out for TTM_DELTOOLA, and text is a copy, empty when none or an integer resource was given.
struct Tool {
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
};

// hovered and shown are indexes into tools, -1 for none; both must be reset whenever tools loses
// an entry, since removal shifts the indexes.
struct ToolTipState : ClassState {
    std::vector<Tool> tools;
    int hovered = -1;  // tool under the pointer
    int shown = -1;    // tool whose tip is showing
    POINT pointer{};   // screen position of the last pointer movement
    UINT initialMs = 500;
    UINT autoPopMs = 5000;
    bool active = true;
};

// First tool, in the order added, whose window is hwnd and whose rect holds client; overlapping
// tools resolve to the older one.
int ToolAt(const ToolTipState& tips, HWND hwnd, POINT client)
{
    for (size_t i = 0; i < tips.tools.size(); ++i)
        if (tips.tools[i].hwnd == hwnd && PtInRect(&tips.tools[i].rect, client))
            return int(i);
    return -1;
}

// Both timers are killed so neither fires later, but hovered is left as it is: the tip stays down
// until the pointer leaves that tool and comes back.
void Hide(HWND tip, ToolTipState& tips)
{
    KillTimer(tip, SHOW_TIMER);
    KillTimer(tip, HIDE_TIMER);
    tips.shown = -1;
    ShowWindow(tip, SW_HIDE);
}

void Show(HWND tip, ToolTipState& tips)
{
    // Timers repeat, so the show timer is killed first to make the tip appear once per hover;
    // nothing shows without a hovered tool or while deactivated.
    KillTimer(tip, SHOW_TIMER);
    if (tips.hovered < 0 || !tips.active)
        return;
    const Tool& tool = tips.tools[tips.hovered];
    SetWindowTextA(tip, tool.text.c_str());
    SIZE text = gdi::MeasureText(DialogFont(tip), tool.text);
    // Placed 20 pixels below the last pointer position and sized to the text plus a margin; e.g.
    // text measuring 60 by 13 gives a 68 by 17 tip.
    MoveWindow(tip, tips.pointer.x, tips.pointer.y + 20, text.cx + 8, text.cy + 4, TRUE);
    ShowWindow(tip, SW_SHOWNA);
    tips.shown = tips.hovered;
    SetTimer(tip, HIDE_TIMER, tips.autoPopMs, nullptr);
}

void Relay(HWND tip, ToolTipState& tips, const MSG* msg)
{
    if (!msg)
        return;
    if (msg->message == WM_MOUSEMOVE) {
        POINT client{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        tips.pointer = client;
        ClientToScreen(msg->hwnd, &tips.pointer);
        int tool = ToolAt(tips, msg->hwnd, client);
        // Only a change of tool restarts the delay, so movement within one tool neither re-arms
        // the show timer nor moves a showing tip.
        if (tool != tips.hovered) {
            if (tips.shown >= 0)
                Hide(tip, tips);
            tips.hovered = tool;
            if (tool >= 0)
                SetTimer(tip, SHOW_TIMER, tips.initialMs, nullptr);
            else
                KillTimer(tip, SHOW_TIMER);
        }
    } else if ((msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MOUSELAST) || msg->message == WM_KEYDOWN) {
        // Any button or wheel message in this range, or a key press, takes the tip down.
        Hide(tip, tips);
    }
}

void OnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // A tip of any length, as the path of a deep file is.
    std::string text(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
    // The buffer has room for the terminator; DrawTextA with -1 stops at the first null, so the
    // extra char is never drawn.
    GetWindowTextA(hwnd, text.data(), int(text.size()));
    DrawTextA(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_CREATE installs the state, so WM_CREATE is the only case here that must not
    // use it.
    auto* tips = StateOf<ToolTipState>(hwnd);
    switch (msg) {
    case WM_CREATE: {
        Window* window = Find(hwnd);
        window->state = std::make_unique<ToolTipState>();
        window->style = (window->style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
        window->exStyle |= WS_EX_TOOLWINDOW;  // shown over its tool, never activated
        return 0;
    }
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        // Filled with the info background colour; returning 1 reports the background as erased.
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_INFOBK));
        return 1;
    }
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_TIMER:
        if (wParam == SHOW_TIMER)
            Show(hwnd, *tips);
        else if (wParam == HIDE_TIMER)
            Hide(hwnd, *tips);
        return 0;
    case TTM_ADDTOOLA: {
        auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!info || !info->hwnd)
            return FALSE;
        tips->tools.push_back(Tool{info->hwnd, info->uId, info->rect,
                                   info->lpszText && !IS_INTRESOURCE(info->lpszText) ? info->lpszText : ""});
        return TRUE;
    }
    case TTM_DELTOOLA: {
        auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!info)
            return 0;
        // The tip is hidden and hovered cleared before erasing, since erase_if shifts later tools
        // down and the stored indexes would then name other tools.
        Hide(hwnd, *tips);
        tips->hovered = -1;
        std::erase_if(tips->tools, [info](const Tool& t) { return t.hwnd == info->hwnd && t.id == info->uId; });
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return LRESULT(tips->tools.size());
    case TTM_RELAYEVENT:
        Relay(hwnd, *tips, reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_ACTIVATE:
        tips->active = wParam != 0;
        if (!tips->active)
            Hide(hwnd, *tips);
        return 0;
    case TTM_POP:
        Hide(hwnd, *tips);
        return 0;
    case TTM_SETDELAYTIME:
        if (wParam == TTDT_INITIAL)
            tips->initialMs = LOWORD(lParam);
        if (wParam == TTDT_AUTOPOP)
            tips->autoPopMs = LOWORD(lParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win::user
