#include "storage-helper/StorageIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StorageIdentity {
namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool validateAgainst(int fd, const Requirement &wanted, FileId *verified)
{
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    const std::optional<ProgramSignature::Signed> carried = ProgramSignature::verify(fd, &wanted.key);
    if (!carried || carried->identifier != wanted.identifier)
        return false;
    if (verified)
        *verified = FileId{info.st_dev, info.st_ino};
    return true;
}

// The executable of the running process `pid`, not whatever its path names now.
Fd openExecutable(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    return Fd(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
}

} // namespace

std::optional<Requirement> requirement(std::string_view identifier)
{
    const std::optional<ProgramSignature::PublicKey> own = ProgramSignature::ownKey();
    if (!own || identifier.empty())
        return std::nullopt;
    return Requirement{std::string(identifier), *own};
}

bool validateFile(int fd, std::string_view identifier, FileId *verified)
{
    const std::optional<Requirement> wanted = requirement(identifier);
    return wanted && validateAgainst(fd, *wanted, verified);
}

bool validateHelper(const std::string &path, FileId *verified)
{
    if (path.empty())
        return false;
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return validateFile(file.get(), helperID, verified);
}

bool validateProcess(pid_t pid, std::string_view identifier, std::optional<FileId> expected)
{
    if (pid <= 1)
        return false;
    Fd exe = openExecutable(pid);
    FileId running;
    if (!validateFile(exe.get(), identifier, &running))
        return false;
    return !expected || *expected == running;
}

bool validateParent()
{
    const pid_t parent = ::getppid();
    // The helper's own key is read without checking its own file: the application checked this very file
    // before starting it and the running process after, and a changed helper would carry a key of its own
    // anyway.
    const std::optional<ProgramSignature::PublicKey> own = ProgramSignature::embeddedKey();
    if (parent <= 1 || !own)
        return false;
    Fd exe = openExecutable(parent);
    if (!validateAgainst(exe.get(), Requirement{std::string(appID), *own}, nullptr))
        return false;
    // A parent that ended during the check leaves us to another process; the check was of the old one.
    return ::getppid() == parent;
}

} // namespace StorageIdentity
