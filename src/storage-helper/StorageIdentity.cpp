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
    if (!wanted || fd < 0)
        return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return false;
    const std::optional<ProgramSignature::Signed> carried = ProgramSignature::verify(fd, &wanted->key);
    if (!carried || carried->identifier != wanted->identifier)
        return false;
    if (verified)
        *verified = FileId{info.st_dev, info.st_ino};
    return true;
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
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    Fd exe(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
    FileId running;
    if (!validateFile(exe.get(), identifier, &running))
        return false;
    return !expected || *expected == running;
}

bool validateParent()
{
    const pid_t parent = ::getppid();
    if (!validateProcess(parent, appID))
        return false;
    // A parent that ended during the check leaves us to another process; the check was of the old one.
    return ::getppid() == parent;
}

} // namespace StorageIdentity
