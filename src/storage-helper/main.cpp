// PealmarkStorage: one operation on the protected Secret Service item per run.
// It trusts only a parent that is the signed application, reads one JSON StorageRequest on standard
// input and writes one JSON StorageReply on standard output. Exit statuses: 0 a reply was written,
// 64 bad request, 74 input/output error, 77 the parent is not the signed application.

#include "storage-helper/SecretServiceItem.h"
#include "storage-helper/StorageIdentity.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype maxInput = 8388608;
constexpr int exitUsage = 64;
constexpr int exitIOError = 74;
constexpr int exitNoPermission = 77;

const QString account = QStringLiteral("protected-state-v1");

// Reads standard input to its end, or one byte past the limit.
bool readInput(QByteArray &input)
{
    input.reserve(64 * 1024);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        input.append(buffer, n);
        if (input.size() > maxInput)
            return true;
    }
}

bool writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

int main()
{
    // Nothing of ours or of the libraries below ever reaches standard error.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }

    if (!StorageIdentity::validateParent())
        return exitNoPermission;

    QByteArray input;
    if (!readInput(input) || input.size() > maxInput)
        return exitUsage;

    StorageRequest request;
    try {
        request = json::decode<StorageRequest>(json::parse(input));
    } catch (const std::exception &) {
        return exitUsage;
    }
    if (request.version != 1)
        return exitUsage;

    SecretServiceItem item(QString::fromUtf8(StorageIdentity::helperID.data(), qsizetype(StorageIdentity::helperID.size())),
                           account);
    item.setInteractionAllowed(request.allowInteraction);

    StorageReply reply;
    if (request.operation == QLatin1String("read")) {
        QByteArray data;
        reply.status = item.copyData(data);
        if (reply.status == KeychainStatus::success) {
            reply.value = utf8Text(data);
            if (!reply.value)
                return exitIOError;
        }
    } else if (request.operation == QLatin1String("write")) {
        if (!request.value)
            return exitUsage;
        const QByteArray data = request.value->toUtf8();
        reply.status = item.update(data);
        if (reply.status == KeychainStatus::itemNotFound)
            reply.status = item.add(data);
    } else {
        return exitUsage;
    }

    QByteArray encoded;
    try {
        encoded = json::dump(toJson(reply));
    } catch (const std::exception &) {
        return exitIOError;
    }
    if (!writeAll(encoded))
        return exitIOError;
    return 0;
}
