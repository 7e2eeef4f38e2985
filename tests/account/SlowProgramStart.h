#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>

// Program starts that return before the new program runs. While armed, posix_spawn in this test program
// forks and returns the child's pid at once; the child waits, then applies the start's file actions and
// signal attributes itself and executes the program. Until then /proc/<pid>/exe names this test program.
// glibc's own posix_spawn returns at the first step of the exec, a moment before the child's exe names
// the new program; this stretches that moment so that it is always seen.
//
// This test program's definitions of posix_spawn and of the file-action calls take the place of glibc's
// for everything linked into it; disarmed they pass straight through.
namespace SlowProgramStart {

class Armed
{
public:
    // `delay`: how long each child waits before it executes. `whileWaiting`, when given, runs in this
    // process after each fork and before the child's wait begins, with the child's pid.
    explicit Armed(std::chrono::milliseconds delay, std::function<void(pid_t)> whileWaiting = {});
    ~Armed();
    Armed(const Armed &) = delete;
    Armed &operator=(const Armed &) = delete;

    // How many starts were delayed since arming.
    int starts() const;
};

} // namespace SlowProgramStart
