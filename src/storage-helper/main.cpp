// PealmarkStorage: one operation on the protected Secret Service item per run (or one read of an older
// item of the application, to carry it over). A read of an item whose content is not UTF-8 text answers
// status -26275 without a value.
// It trusts only a parent that is the signed application, reads one JSON StorageRequest on standard
// input and writes one JSON StorageReply on standard output. Exit statuses: 0 a reply was written,
// 64 bad request, 74 input/output error, 77 the parent is not the signed application.

#include "storage-helper/SecretServiceItem.h"
#include "storage-helper/StorageIdentity.h"
#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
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
    // The client hands the whole request over at once: what waits in the pipe is usually all of it.
    int waiting = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting < 0)
        waiting = 0;
    input.reserve(std::min(std::size_t(waiting), maxInput) + 1);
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

// A run lasts a few milliseconds, and here a page fault costs more than the work done on most pages.
// The heap is grown at once by what a run commonly uses and its pages are made present in one call;
// nothing it holds goes back to the system before the end.
void prepareHeap()
{
    constexpr std::size_t size = 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    void *block = std::malloc(size);
    if (!block)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (std::uintptr_t(block) + size) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE); // older kernels: nothing
    std::free(block);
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

    prepareHeap();

    // Neither the signature checks nor the session's cryptography need the system's OpenSSL
    // configuration, nor the table of every cipher and digest by its old name that the first fetch
    // would otherwise build; making them costs every run.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
                        nullptr);

    SecretServiceItem item(std::string(StorageIdentity::helperID), account);
    // The session of a read or write that may not ask the user takes three round trips to open, and the
    // work of this process is done while they travel: the key pair and the fetch of the session's
    // algorithms while Hello does, and the check of the parent and the reading of the request while the
    // service makes its half of the agreement, the longest wait. Nothing touches the item before the
    // parent is checked and the request read; a refusal ends the process without waiting for the session.
    SecretServiceSession &session = item.silentSession();
    session.start();
    session.advance();
    session.advance();
    if (!StorageIdentity::validateParent())
        std::_Exit(exitNoPermission);

    std::string input;
    if (!readInput(input) || input.size() > maxInput)
        std::_Exit(exitUsage);

    const std::optional<StorageRequest> request = decodeRequest(input);
    if (!request || request->version != 1)
        std::_Exit(exitUsage);

    item.setInteractionAllowed(request->allowInteraction);

    StorageReply reply;
    if (request->operation == "read-legacy") {
        if (!request->value || request->value->empty())
            std::_Exit(exitUsage);
        item.setItem(std::string(StorageIdentity::appID), *request->value);
    }
    if (request->operation == "read" || request->operation == "read-legacy") {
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
    } else if (request->operation == "set-aside") {
        if (!request->value || request->value->empty() || *request->value == account)
            std::_Exit(exitUsage);
        reply.status = item.setAside(*request->value);
    } else {
        std::_Exit(exitUsage);
    }

    // A value that is not UTF-8 cannot be encoded: an item that is not text is there, but cannot be read.
    std::optional<std::string> encoded = encodeReply(reply);
    if (!encoded && reply.value) {
        reply.value.reset();
        reply.status = KeychainStatus::decode;
        encoded = encodeReply(reply);
    }
    if (!encoded || !writeAll(*encoded))
        std::_Exit(exitIOError);
    // Closed at once: the client has its answer then, without waiting for this process to be torn down.
    ::close(STDOUT_FILENO);
    std::_Exit(0);
}
