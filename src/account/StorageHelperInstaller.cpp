#include "account/StorageHelperInstaller.h"

#include "platform/Bundle.h"
#include "storage-helper/StorageIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Outcome = StorageHelperInstaller::Outcome;

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool isSymbolicLink(const QString &path)
{
    struct stat info{};
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Reads a small file below `dir` without following a link; absent on any failure.
std::optional<QByteArray> readSmallFile(int dir, const char *name)
{
    Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 4096)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), '\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool copyFile(int from, int to)
{
    char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, buffer, std::size_t(n)))
            return false;
    }
}

// Creates every missing folder of `path` with mode 0700 and opens it; folders that already exist keep
// their mode.
int openOrMakeDirs(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray name = encoded(part);
        if (::mkdirat(dir.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
        const int next = ::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return -1;
        dir.reset(next);
    }
    return dir.release();
}

bool isCurrent(int folder, const QString &revision, const StorageHelperInstaller::IsValid &isValid)
{
    const std::optional<QByteArray> stored = readSmallFile(folder, StorageHelperInstaller::revisionFileName);
    if (!stored || QString::fromUtf8(*stored).trimmed() != revision)
        return false;
    Fd target(::openat(folder, StorageHelperInstaller::programName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!target.valid() || ::fstat(target.get(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
        return false;
    return isValid(target.get());
}

// The installation started by installFromBundleInBackground(), which the storage client waits for.
std::mutex backgroundLock;
std::shared_future<StorageHelperInstaller::Outcome> background;

} // namespace

void StorageHelperInstaller::installFromBundleInBackground()
{
    const std::lock_guard lock(backgroundLock);
    background = std::async(std::launch::async, [] { return installFromBundle(); }).share();
}

void StorageHelperInstaller::waitForBackgroundInstallation()
{
    std::shared_future<Outcome> pending;
    {
        const std::lock_guard lock(backgroundLock);
        pending = background;
    }
    if (pending.valid())
        pending.wait();
}

Outcome StorageHelperInstaller::installFromBundle(const QString &resourceDir)
{
    const QString resources = resourceDir.isEmpty() ? Bundle::resourceDir() : resourceDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return Outcome::failed;
    Fd dataDir(openOrMakeDirs(data));
    if (!dataDir.valid())
        return Outcome::failed;
    QFile revisionFile(resources + QStringLiteral("/StorageHelper.sha256"));
    if (!revisionFile.open(QIODevice::ReadOnly))
        return Outcome::failed;
    const QString revision = QString::fromUtf8(revisionFile.readAll()).trimmed();
    return install(resources + QStringLiteral("/Helpers/") + QLatin1String(programName), revision,
                   data + QStringLiteral("/Pealmark/Storage"), [](int fd) {
                       return StorageIdentity::validateFile(fd, StorageIdentity::helperID);
                   });
}

Outcome StorageHelperInstaller::install(const QString &helper, const QString &revision, const QString &folderPath,
                                        const IsValid &isValid)
{
    const QString folder = QDir::cleanPath(folderPath);
    const QFileInfo folderInfo(folder);
    const QString parent = folderInfo.absolutePath();
    const QString grandparent = QFileInfo(parent).absolutePath();
    if (isSymbolicLink(folder) || isSymbolicLink(parent))
        return Outcome::failed;

    // Up to date: nothing is touched.
    {
        Fd existing(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (existing.valid() && isCurrent(existing.get(), revision, isValid))
            return Outcome::current;
    }
    if (revision.isEmpty())
        return Outcome::failed;
    Fd source(::open(encoded(helper).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.valid() || !isValid(source.get()))
        return Outcome::failed;

    // The folders: everything above "Pealmark" may be made as needed; "Pealmark" and "Storage" are
    // opened without following links, so a link put there in the meantime is refused, not followed.
    Fd top(openOrMakeDirs(grandparent));
    if (!top.valid())
        return Outcome::failed;
    Fd folderFd;
    {
        const QByteArray parentName = encoded(QFileInfo(parent).fileName());
        if (::mkdirat(top.get(), parentName.constData(), 0700) != 0 && errno != EEXIST)
            return Outcome::failed;
        Fd parentFd(::openat(top.get(), parentName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!parentFd.valid())
            return Outcome::failed;
        const QByteArray folderName = encoded(folderInfo.fileName());
        if (::mkdirat(parentFd.get(), folderName.constData(), 0700) != 0 && errno != EEXIST)
            return Outcome::failed;
        folderFd.reset(::openat(parentFd.get(), folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!folderFd.valid() || ::fchmod(folderFd.get(), 0700) != 0)
        return Outcome::failed;

    const QByteArray staged = encoded(QStringLiteral(".%1.%2")
                                          .arg(QLatin1String(programName),
                                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    auto fail = [&] {
        ::unlinkat(folderFd.get(), staged.constData(), 0);
        return Outcome::failed;
    };
    {
        Fd copy(::openat(folderFd.get(), staged.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!copy.valid())
            return Outcome::failed;
        if (!copyFile(source.get(), copy.get()) || ::fchmod(copy.get(), 0700) != 0 || ::fsync(copy.get()) != 0)
            return fail();
        if (!isValid(copy.get()))
            return fail();
    }
    if (::renameat(folderFd.get(), staged.constData(), folderFd.get(), programName) != 0)
        return fail();

    // The revision goes last: an interrupted installation leaves the old revision or none, and the next
    // start installs again.
    const QByteArray text = revision.toUtf8() + '\n';
    const QByteArray stagedRevision = "." + QByteArray(revisionFileName) + "." + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    {
        Fd out(::openat(folderFd.get(), stagedRevision.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid())
            return Outcome::failed;
        if (!writeAll(out.get(), text.constData(), std::size_t(text.size())) || ::fsync(out.get()) != 0) {
            ::unlinkat(folderFd.get(), stagedRevision.constData(), 0);
            return Outcome::failed;
        }
    }
    if (::renameat(folderFd.get(), stagedRevision.constData(), folderFd.get(), revisionFileName) != 0) {
        ::unlinkat(folderFd.get(), stagedRevision.constData(), 0);
        return Outcome::failed;
    }
    return Outcome::installed;
}
