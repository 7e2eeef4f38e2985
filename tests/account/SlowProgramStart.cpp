#include "SlowProgramStart.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One file action as the caller added it.
struct FileAction
{
    enum Kind { close, dup2, open } kind;
    int fd;
    int newFd;
    std::string path;
    int flags;
    mode_t mode;
};

struct State
{
    std::mutex mutex;
    bool armed = false;
    std::chrono::milliseconds delay{0};
    std::function<void(pid_t)> whileWaiting;
    std::map<const posix_spawn_file_actions_t *, std::vector<FileAction>> actions;
    std::atomic<int> starts{0};
};

State &state()
{
    static State s;
    return s;
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Records an action while armed; the real call is made either way, so the actions stay valid for
// glibc's own start.
void record(const posix_spawn_file_actions_t *actions, FileAction action)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.armed)
        s.actions[actions].push_back(std::move(action));
}

// In the forked child: only calls that are safe between fork and exec in a threaded program.
[[noreturn]] void runChild(int go, std::chrono::milliseconds delay, const char *path,
                           const std::vector<FileAction> &actions, const posix_spawnattr_t *attributes,
                           char *const argv[], char *const envp[])
{
    char byte;
    while (::read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go);

    timespec wait{time_t(delay.count() / 1000), long(delay.count() % 1000) * 1'000'000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }

    for (const FileAction &action : actions) {
        switch (action.kind) {
        case FileAction::close:
            ::close(action.fd);
            break;
        case FileAction::dup2:
            if (action.fd == action.newFd)
                ::fcntl(action.fd, F_SETFD, 0);
            else if (::dup2(action.fd, action.newFd) < 0)
                ::_exit(127);
            break;
        case FileAction::open: {
            const int fd = ::open(action.path.c_str(), action.flags, action.mode);
            if (fd < 0)
                ::_exit(127);
            if (fd != action.fd) {
                if (::dup2(fd, action.fd) < 0)
                    ::_exit(127);
                ::close(fd);
            }
            break;
        }
        }
    }

    short flags = 0;
    if (attributes)
        ::posix_spawnattr_getflags(attributes, &flags);
    if (flags & POSIX_SPAWN_SETSIGDEF) {
        sigset_t defaults;
        ::posix_spawnattr_getsigdefault(attributes, &defaults);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (::sigismember(&defaults, signal) == 1)
                ::sigaction(signal, &dfl, nullptr);
        }
    }
    if (flags & POSIX_SPAWN_SETSIGMASK) {
        sigset_t mask;
        ::posix_spawnattr_getsigmask(attributes, &mask);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    }

    ::execve(path, argv, envp);
    ::_exit(127);
}

} // namespace

namespace SlowProgramStart {

Armed::Armed(std::chrono::milliseconds delay, std::function<void(pid_t)> whileWaiting)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.armed = true;
    s.delay = delay;
    s.whileWaiting = std::move(whileWaiting);
    s.starts = 0;
}

Armed::~Armed()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.armed = false;
    s.whileWaiting = {};
    s.actions.clear();
}

int Armed::starts() const
{
    return state().starts;
}

} // namespace SlowProgramStart

extern "C" {

int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t *actions) noexcept
{
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.actions.erase(actions);
    }
    static const auto real = next<int (*)(posix_spawn_file_actions_t *)>("posix_spawn_file_actions_destroy");
    return real(actions);
}

int posix_spawn_file_actions_addclose(posix_spawn_file_actions_t *actions, int fd) noexcept
{
    static const auto real = next<int (*)(posix_spawn_file_actions_t *, int)>("posix_spawn_file_actions_addclose");
    const int result = real(actions, fd);
    if (result == 0)
        record(actions, FileAction{FileAction::close, fd, -1, {}, 0, 0});
    return result;
}

int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int newFd) noexcept
{
    static const auto real = next<int (*)(posix_spawn_file_actions_t *, int, int)>("posix_spawn_file_actions_adddup2");
    const int result = real(actions, fd, newFd);
    if (result == 0)
        record(actions, FileAction{FileAction::dup2, fd, newFd, {}, 0, 0});
    return result;
}

int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t *__restrict actions, int fd,
                                     const char *__restrict path, int flags, mode_t mode) noexcept
{
    static const auto real = next<int (*)(posix_spawn_file_actions_t *, int, const char *, int, mode_t)>(
        "posix_spawn_file_actions_addopen");
    const int result = real(actions, fd, path, flags, mode);
    if (result == 0)
        record(actions, FileAction{FileAction::open, fd, -1, path, flags, mode});
    return result;
}

int posix_spawn(pid_t *__restrict pid, const char *__restrict path,
                const posix_spawn_file_actions_t *__restrict fileActions,
                const posix_spawnattr_t *__restrict attributes, char *const argv[], char *const envp[])
{
    using Spawn = int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                          char *const[], char *const[]);
    static const auto real = next<Spawn>("posix_spawn");

    State &s = state();
    std::unique_lock lock(s.mutex);
    if (!s.armed) {
        lock.unlock();
        return real(pid, path, fileActions, attributes, argv, envp);
    }
    // Everything the child reads is copied before the fork.
    std::vector<FileAction> actions;
    if (fileActions) {
        const posix_spawn_file_actions_t *key = fileActions;
        const auto found = s.actions.find(key);
        if (found != s.actions.end())
            actions = found->second;
    }
    const std::chrono::milliseconds delay = s.delay;
    const std::function<void(pid_t)> whileWaiting = s.whileWaiting;
    lock.unlock();

    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(go[0]);
        ::close(go[1]);
        return error;
    }
    if (child == 0) {
        ::close(go[1]);
        runChild(go[0], delay, path, actions, attributes, argv, envp);
    }
    ::close(go[0]);
    ++s.starts;
    if (whileWaiting)
        whileWaiting(child);
    ::close(go[1]); // the child's wait begins
    if (pid)
        *pid = child;
    return 0;
}

} // extern "C"
