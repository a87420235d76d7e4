/*
 * Guards the program's start: with no usable display it prints how to get one, or how to scan from
 * the terminal, and exits with 1.
 */
#include <cstdio>

#include "framework/app.h"
#include "platform/display/display.h"

int AfxWinMainOnDisplay(int argc, char** argv)
{
    if (!win::display::CanShowWindows()) {
        const char* program = argc > 0 ? argv[0] : "orvane";
        std::fprintf(stderr,
                     "%s: cannot open a display. Run it from a desktop session or set DISPLAY "
                     "(ORVANE_HEADLESS=1 runs it without one), or scan from this terminal with '%s scan'.\n",
                     program, program);
        return 1;
    }
    return AfxWinMain(argc, argv);
}
