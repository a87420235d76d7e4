// A program over the scan core alone: what it needs at run time is what a
// daemon built on the core would load.
#include <cstdio>

#include "scan/scan.h"

int main()
{
    CString problem = CScan::MachineProblem();
    std::printf("%s\n", problem.IsEmpty() ? "the machine can be scanned" : static_cast<LPCTSTR>(problem));
    return 0;
}
