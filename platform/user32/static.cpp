// The static control: text, etched lines and bitmaps.
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/resources.h"

namespace win::user {
namespace {

// Owns the bitmap loaded for SS_BITMAP and deletes it when the window's state goes away. The icon
// is only borrowed.
struct StaticState : ClassState {
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;  // the caller's, not owned
    ~StaticState() override
    {
        if (bitmap)
            DeleteObject(bitmap);
    }
};

void OnCreate(HWND hwnd, const CREATESTRUCTA* create)
{
    auto state = std::make_unique<StaticState>();
    Window* window = Find(hwnd);
    // An SS_BITMAP static whose name is an integer resource loads that bitmap from the creating
    // module. The window is then resized to the bitmap's width and height.
    if ((window->style & SS_TYPEMASK) == SS_BITMAP && create->lpszName && IS_INTRESOURCE(create->lpszName)) {
        state->bitmap = LoadBitmapA(create->hInstance, create->lpszName);
        if (cairo_surface_t* surface = gdi::BitmapSurface(state->bitmap)) {
            int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
            window->rect.right = window->rect.left + w;
            window->rect.bottom = window->rect.top + h;
        }
    }
    // Every static gets a state, so STM_SETICON and STM_GETIMAGE work for any style.
    window->state = std::move(state);
}

// Paints the text with the colours and brush that the parent chooses.
void PaintText(HWND hwnd, HDC dc, const Window& window, const RECT& client)
{
    // A static without a parent asks itself for the colour brush.
    HWND parent = window.parent ? window.parent : hwnd;
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // The brush the parent returns fills the background; a null brush leaves it unfilled.
    if (brush)
        FillRect(dc, &client, brush);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(hwnd));
    if (window.style & WS_DISABLED)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DWORD type = window.style & SS_TYPEMASK;
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    if (type == SS_CENTER)
        format |= DT_CENTER;
    if (type == SS_RIGHT)
        format |= DT_RIGHT;
    if (window.style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // SS_CENTERIMAGE turns the text into a single line centred vertically, with no word wrap.
    if (window.style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    RECT box = client;
    DrawTextA(dc, window.text.c_str(), -1, &box, format);
    SelectObject(dc, oldFont);
}

void OnPaint(HWND hwnd)
{
    Window* window = Find(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD type = window->style & SS_TYPEMASK;
    if (type == SS_ETCHEDHORZ) {
        DrawEdge(dc, &client, EDGE_ETCHED, BF_TOP);
    } else if (type == SS_ETCHEDVERT) {
        DrawEdge(dc, &client, EDGE_ETCHED, BF_LEFT);
    } else if (type == SS_ETCHEDFRAME) {
        DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
    } else if (type == SS_BITMAP) {
        // A bitmap is painted at its natural size at the client origin, and only if one was
        // loaded.
        auto* state = StateOf<StaticState>(hwnd);
        if (cairo_surface_t* surface = state ? gdi::BitmapSurface(state->bitmap) : nullptr) {
            cairo_t* cr = gdi::DcCairo(dc);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
        }
    } else if (type == SS_ICON) {
        auto* state = StateOf<StaticState>(hwnd);
        if (state && state->icon)
            DrawIcon(dc, 0, 0, state->icon);
    } else {
        PaintText(hwnd, dc, *window, client);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        return 0;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased. Text statics fill their background in PaintText with
        // the parent's brush instead.
        return 1;
    case WM_NCHITTEST:
        // Clicks pass through to whatever lies beneath unless SS_NOTIFY is set.
        return (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETICON: {
        auto* state = StateOf<StaticState>(hwnd);
        if (!state)
            return 0;
        // Swaps in the new icon and returns the previous one. Both stay owned by the caller:
        // MessageBoxA destroys its icon only after the dialog has returned.
        HICON old = state->icon;
        state->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: {
        auto* state = StateOf<StaticState>(hwnd);
        // Returns the bitmap, which the static still owns and deletes itself.
        return state ? reinterpret_cast<LRESULT>(state->bitmap) : 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win::user
