// PealmarkStorage: one operation on the protected Secret Service item per run.
// It trusts only a parent that is the signed application, reads one JSON StorageRequest on standard
// input and writes one JSON StorageReply on standard output. Exit statuses: 0 a reply was written,
// 64 bad request, 74 input/output error, 77 the parent is not the signed application.

#include "storage-helper/SecretServiceItem.h"
#include "storage-helper/StorageIdentity.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t maxInput = 8388608;
constexpr int exitUsage = 64;
constexpr int exitIOError = 74;
constexpr int exitNoPermission = 77;

constexpr const char *account = "protected-state-v1";

// Reads standard input to its end, or one byte past the limit.
bool readInput(std::string &input)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        input.append(buffer, std::size_t(n));
        if (input.size() > maxInput)
            return true;
    }
}

bool writeAll(const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

// Every ending is an _Exit: the reply goes out through write(2) unbuffered, and tearing down the
// libraries (and, on an early ending, the session still being opened) is work nobody waits for.
int main()
{
    // Nothing of ours or of the libraries below ever reaches standard error.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }

    // Neither the signature checks nor the session's cryptography need the system's OpenSSL
    // configuration; reading it costs every run.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);

    SecretServiceItem item(std::string(StorageIdentity::helperID), account);
    // The session of a read or write that may not ask the user is set up while the parent is checked and the
    // request read; the item is not touched before both are done. A refusal ends the process without
    // waiting for it.
    std::thread opening;
    try {
        opening = std::thread([&item] { item.prepareSilentSession(); });
    } catch (const std::system_error &) {
        // Without a thread the session is opened below, when the item is first written.
    }

    if (!StorageIdentity::validateParent())
        std::_Exit(exitNoPermission);

    std::string input;
    input.reserve(64 * 1024);
    if (!readInput(input) || input.size() > maxInput)
        std::_Exit(exitUsage);

    const std::optional<StorageRequest> request = decodeRequest(input);
    if (!request || request->version != 1)
        std::_Exit(exitUsage);

    if (opening.joinable())
        opening.join();
    item.setInteractionAllowed(request->allowInteraction);

    StorageReply reply;
    if (request->operation == "read") {
        std::string data;
        reply.status = item.copyData(data);
        if (reply.status == KeychainStatus::success) {
            // An initial byte-order mark is not part of the text.
            if (data.starts_with("\xEF\xBB\xBF"))
                data.erase(0, 3);
            reply.value = std::move(data);
        }
    } else if (request->operation == "write") {
        if (!request->value)
            std::_Exit(exitUsage);
        reply.status = item.store(*request->value);
    } else {
        std::_Exit(exitUsage);
    }

    // A value that is not UTF-8 cannot be encoded: an item that is not text cannot be read.
    const std::optional<std::string> encoded = encodeReply(reply);
    if (!encoded || !writeAll(*encoded))
        std::_Exit(exitIOError);
    std::_Exit(0);
}
