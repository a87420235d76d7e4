// Which part of a top-level window's frame lies under a screen point.
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"

namespace win::user {

// Children are all client, as is the area inside the frame insets, and a frame without both
// caption bits is border. The caption band runs from insets.top - CaptionHeight() - 1 up to
// insets.top - 1; with insets.top = 24 and a caption of 18 that is y from 5 to 22. The close box
// is the rightmost 18 scaled pixels less 2, and the icon area the leftmost 18 when an icon exists.
LRESULT NonClientHitTest(const Window& window, POINT screen)
{
    if (window.style & WS_CHILD)
        return HTCLIENT;
    if (!PtInRect(&window.rect, screen))
        return HTNOWHERE;
    RECT insets = FrameInsets(window.style, window.exStyle);
    int x = screen.x - window.rect.left;
    int y = screen.y - window.rect.top;
    int width = window.rect.right - window.rect.left;
    int height = window.rect.bottom - window.rect.top;
    if (x >= insets.left && x < width - insets.right && y >= insets.top && y < height - insets.bottom)
        return HTCLIENT;
    if ((window.style & WS_CAPTION) != WS_CAPTION)
        return HTBORDER;
    int captionTop = insets.top - CaptionHeight() - 1;
    if (y < captionTop || y >= insets.top - 1 || x < insets.left || x >= width - insets.right)
        return HTBORDER;
    bool systemMenu = window.style & WS_SYSMENU;
    if (systemMenu && x >= width - insets.right - gdi::ScaleForDpi(18) && x < width - insets.right - 2)
        return HTCLOSE;
    if (systemMenu && (window.iconSmall || window.iconBig) && x < insets.left + gdi::ScaleForDpi(18))
        return HTSYSMENU;
    return HTCAPTION;
}

}  // namespace win::user
