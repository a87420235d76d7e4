#include "framework/app.h"
#include "ui/command_line.h"

// Without arguments the dialog, on the display; with them, the command line.
int main(int argc, char** argv)
{
    if (argc > 1)
        return RunCommandLine(argc, argv);
    return AfxWinMainOnDisplay(argc, argv);
}
