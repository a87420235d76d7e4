// The screen's resolution, which fonts given in points and the sizes of the
// window frame follow.
#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"

namespace win::gdi {

int ScreenDpi()
{
    static const int dpi = display::Current().Dpi();
    return dpi;
}

int ScaleForDpi(int pixelsAt96)
{
    return (pixelsAt96 * ScreenDpi() + 48) / 96;
}

int PointsToPixels(int points)
{
    return (points * ScreenDpi() + 36) / 72;
}

}  // namespace win::gdi
