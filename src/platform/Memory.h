#pragma once

namespace Memory {

// Hands the heap's free pages back to the system. The allocator keeps the memory of large short-lived
// buffers for reuse, and after a few of them holds many times what the program uses; call it after
// freeing such buffers, not in a loop (it walks the whole heap).
void releaseFreed();

} // namespace Memory
