#include "platform/Memory.h"

#include <malloc.h>

namespace Memory {

void releaseFreed()
{
    ::malloc_trim(0);
}

} // namespace Memory
