// Every framework test runs without a display.
#include <cstdlib>

namespace {

const int HEADLESS = setenv("ORVANE_HEADLESS", "1", 1);

}  // namespace
