#include <filesystem>
#include <string_view>

#include "framework/app.h"
#include "platform/machine/machine.h"
#include "ui/command_line.h"

// Without arguments the dialog, on the display, and with `--windows DIR` the
// dialog on that offline installation; with anything else, the command line.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--windows") {
        win::machine::Use(win::machine::Machine::OpenOffline(std::filesystem::absolute(argv[2])));
        return AfxWinMainOnDisplay(1, argv);
    }
    if (argc > 1)
        return RunCommandLine(argc, argv);
    return AfxWinMainOnDisplay(argc, argv);
}
