#include <cstdio>
#include <filesystem>
#include <new>
#include <string_view>

#include "framework/app.h"
#include "platform/machine/machine.h"
#include "ui/command_line.h"

// Without arguments the dialog, on the display, and with `--windows DIR` the
// dialog on that offline installation; with anything else, the command line,
// which ends with exit status 2, never an abort, where memory runs out.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--windows") {
        win::machine::Use(win::machine::Machine::OpenOffline(std::filesystem::absolute(argv[2])));
        return AfxWinMainOnDisplay(1, argv);
    }
    if (argc > 1) {
        try {
            return RunCommandLine(argc, argv);
        } catch (const std::bad_alloc&) {
            std::fputs("orvane: not enough memory\n", stderr);
            return 2;
        }
    }
    return AfxWinMainOnDisplay(argc, argv);
}
