// The fuzz targets give the code they drive its own time; the program's clock (and its coroutines,
// which clang 14 cannot compile with these sanitizers and debug information) stays out of their build.

#include "platform/Clock.h"

#include <cstdlib>

Clock &Clock::system()
{
    std::abort();
}
