#include "account/StorageHelperClient.h"

#include "account/StorageHelperInstaller.h"

#include "storage-helper/StorageIdentity.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Anything larger than the largest reply a valid request can produce is not a reply.
constexpr qsizetype maxOutput = 64 * 1024 * 1024;
// The largest pipe an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr std::size_t maxPipeSize = 1024 * 1024;

StorageReply failure(std::int32_t status)
{
    StorageReply reply;
    reply.status = status;
    return reply;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

// The child of one exchange: killed by the watchdog at its deadline, always reaped.
class Child
{
public:
    explicit Child(pid_t pid, Clock::time_point deadline)
        : Child(pid, deadline, int(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~Child()
    {
        if (!m_reaped) {
            terminate();
            waitForExit();
        }
        closeFd(m_pidfd);
    }

    pid_t pid() const { return m_pid; }
    Clock::time_point deadline() const { return m_deadline; }

    void terminate()
    {
        if (!m_reaped)
            ::kill(m_pid, SIGKILL);
    }

    // Whether the deadline passed; the watchdog ends the child then.
    bool expire()
    {
        if (Clock::now() < m_deadline)
            return false;
        terminate();
        return true;
    }

    // Waits for the child to end (ending it at the deadline) and returns its wait status.
    int waitForExit()
    {
        while (!m_reaped) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_reaped = true;
                m_status = status;
                break;
            }
            if (done < 0 && errno != EINTR) {
                m_reaped = true; // reaped by someone else; its status is lost
                m_status = -1;
                break;
            }
            if (expire()) {
                if (::waitpid(m_pid, &status, 0) == m_pid)
                    m_status = status;
                else
                    m_status = -1;
                m_reaped = true;
                break;
            }
            if (m_pidfd >= 0) {
                pollfd p{m_pidfd, POLLIN, 0};
                ::poll(&p, 1, remainingMs(m_deadline));
            } else {
                ::usleep(1000);
            }
        }
        return m_status;
    }

    // Leaves the child to a thread of its own, which waits for its end (ending it at the deadline) and
    // reaps it; waits here when no thread can be started.
    void reapAside()
    {
        if (m_reaped)
            return;
        const pid_t pid = m_pid;
        const int pidfd = m_pidfd;
        const Clock::time_point deadline = m_deadline;
        try {
            std::thread([pid, pidfd, deadline] { Child(pid, deadline, pidfd).waitForExit(); }).detach();
        } catch (const std::system_error &) {
            waitForExit();
            return;
        }
        m_reaped = true;
        m_pidfd = -1;
    }

private:
    Child(pid_t pid, Clock::time_point deadline, int pidfd)
        : m_pid(pid)
        , m_deadline(deadline)
        , m_pidfd(pidfd)
    {
    }

    pid_t m_pid;
    Clock::time_point m_deadline;
    int m_pidfd;
    bool m_reaped = false;
    int m_status = -1;
};

// Waits until the child has replaced itself with the helper: the only copy of the pipe's writing end
// left is the child's, closed by `exec` (or by the child's end). Until then /proc/<pid>/exe may still
// name this program, or nothing. False at the deadline.
bool awaitExec(int execRead, Clock::time_point deadline)
{
    while (true) {
        pollfd p{execRead, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0) {
            char byte;
            const ssize_t n = ::read(execRead, &byte, 1);
            if (n == 0)
                return true;
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
        }
        if (Clock::now() >= deadline)
            return false;
    }
}

// The helpers that run now, so that stopAll() can end them, and whether it has.
struct Running
{
    std::mutex lock;
    std::vector<pid_t> children;
    bool stopped = false;
};

Running &running()
{
    static Running shared;
    return shared;
}

// A child listed as running from its start until it is reaped or left to be reaped: its pid cannot be
// reused while it is listed. Ended at once when stopAll() came first.
class RunningEntry
{
public:
    explicit RunningEntry(pid_t pid)
        : m_pid(pid)
    {
        Running &r = running();
        std::lock_guard guard(r.lock);
        if (r.stopped)
            ::kill(pid, SIGKILL);
        r.children.push_back(pid);
    }
    ~RunningEntry() { leave(); }
    RunningEntry(const RunningEntry &) = delete;
    RunningEntry &operator=(const RunningEntry &) = delete;

    void leave()
    {
        if (m_pid < 0)
            return;
        Running &r = running();
        std::lock_guard guard(r.lock);
        std::erase(r.children, m_pid);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

QString StorageHelperClient::installedProgramPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Pealmark/Storage/PealmarkStorage");
}

StorageReply StorageHelperClient::perform(const StorageRequest &request)
{
    return perform(request, Options{});
}

void StorageHelperClient::stopAll()
{
    Running &r = running();
    std::lock_guard guard(r.lock);
    r.stopped = true;
    for (const pid_t pid : r.children)
        ::kill(pid, SIGKILL);
}

StorageReply StorageHelperClient::perform(const StorageRequest &request, const Options &options)
{
    {
        Running &r = running();
        std::lock_guard guard(r.lock);
        if (r.stopped)
            return failure(KeychainStatus::notAvailable);
    }
    if (options.program.isEmpty())
        StorageHelperInstaller::waitForBackgroundInstallation();
    const QString program = options.program.isEmpty() ? installedProgramPath() : options.program;
    if (program.isEmpty())
        return failure(KeychainStatus::notAvailable);

    StorageIdentity::FileId verified;
    if (!StorageIdentity::validateHelper(QFile::encodeName(program).toStdString(), &verified))
        return failure(KeychainStatus::authFailed);

    const std::string encoded = encodeRequest(request);
    if (encoded.size() > std::size_t(maxRequestSize))
        return failure(KeychainStatus::authFailed);

    ignoreBrokenPipes();
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int exec[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0)
        return failure(KeychainStatus::notAvailable);
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(exec, O_CLOEXEC) != 0) {
        for (int *fd : {&input[0], &input[1], &output[0], &output[1], &exec[0], &exec[1]})
            closeFd(*fd);
        return failure(KeychainStatus::notAvailable);
    }

    // The whole request fits in the pipe where it can, so that the helper reads it without waiting for
    // this side to be scheduled again.
    ::fcntl(input[1], F_SETPIPE_SZ, int(std::min<std::size_t>(encoded.size(), maxPipeSize)));

    // Only what the helper needs to reach the Secret Service is passed on.
    QList<QByteArray> environment;
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isNull())
            environment.append(QByteArray(name) + '=' + value);
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    char *argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(exec[1]);
    if (spawned != 0) {
        closeFd(input[1]);
        closeFd(output[0]);
        closeFd(exec[0]);
        return failure(KeychainStatus::notAvailable);
    }

    const auto deadline = Clock::now()
        + (request.allowInteraction ? options.interactiveDeadline : options.silentDeadline);
    Child child(pid, deadline);
    // Listed after the child, so that it leaves the list before the child is reaped.
    RunningEntry listed(pid);

    // The running child must be the very file checked above, and still validly signed: checked once it
    // certainly runs that file.
    const bool executed = awaitExec(exec[0], deadline);
    closeFd(exec[0]);
    if (!executed || !StorageIdentity::validateProcess(pid, StorageIdentity::helperID, verified)) {
        child.terminate();
        closeFd(input[1]);
        closeFd(output[0]);
        return failure(KeychainStatus::authFailed);
    }

    // Hand over the request, then read the reply to its end. The helper reads all its input before it
    // writes, but both ends are served together so that nothing can wedge.
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    QByteArray out;
    std::size_t written = 0;
    bool writeFailed = false;
    bool expired = false;
    if (encoded.empty())
        closeFd(input[1]);
    while (output[0] >= 0) {
        if (child.expire()) {
            expired = true;
            break;
        }
        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = pollfd{output[0], POLLIN, 0};
        if (input[1] >= 0)
            fds[count++] = pollfd{input[1], POLLOUT, 0};
        const int ready = ::poll(fds, count, remainingMs(deadline));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (count > 1 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(input[1], encoded.data() + written, encoded.size() - written);
            if (n > 0) {
                written += std::size_t(n);
                if (written == encoded.size() && ::close(std::exchange(input[1], -1)) != 0)
                    writeFailed = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                writeFailed = true;
                closeFd(input[1]);
                break;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            char buffer[64 * 1024];
            const ssize_t n = ::read(output[0], buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, n);
                if (out.size() > maxOutput) {
                    child.terminate();
                    break;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeFd(output[0]);
            }
        }
    }
    closeFd(input[1]);
    closeFd(output[0]);
    if (writeFailed || (!expired && written < encoded.size())) {
        // A helper that refused to run (and so never read) failed a check; otherwise the request could
        // not be handed over.
        const int status = child.waitForExit();
        const bool refused = status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return failure(refused ? KeychainStatus::authFailed : KeychainStatus::notAvailable);
    }
    if (expired) {
        child.terminate();
        return failure(KeychainStatus::authFailed);
    }

    // The helper closes its output once the whole reply is written, and then exits. Tearing a process
    // down takes a while; the caller has its answer as soon as the reply is in.
    std::optional<StorageReply> reply = decodeReply(std::string_view(out.constData(), std::size_t(out.size())));
    if (!reply || reply->version != 1) {
        child.waitForExit();
        return failure(KeychainStatus::authFailed);
    }
    listed.leave();
    child.reapAside();
    return std::move(*reply);
}
