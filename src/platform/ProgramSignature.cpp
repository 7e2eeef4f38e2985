#include "platform/ProgramSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ProgramSignature {
namespace {

// Slot layout: magic, identifier length (1 byte), identifier (up to 128 bytes), public key (32),
// signature (64), zero padding. Everything after the magic is the payload, zeroed while hashing.
constexpr unsigned char magic[magicSize] = {'H', 'K', 'W', 'S', 'I', 'G', 1, 0};
constexpr std::size_t idLengthAt = magicSize;
constexpr std::size_t idAt = idLengthAt + 1;
constexpr std::size_t keyAt = idAt + maxIdentifierSize;
constexpr std::size_t signatureAt = keyAt + 32;
constexpr std::size_t payloadEnd = signatureAt + 64;
static_assert(payloadEnd <= slotSize);

constexpr std::string_view domain = "hkw-program-signature-v1\n";

using Digest = std::array<unsigned char, 32>;

struct PkeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

bool readAt(int fd, void *buffer, std::size_t size, off_t offset)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

const EVP_MD *sha256()
{
    // Fetched once: an implicit fetch on every digest costs a provider lookup each time.
    static EVP_MD *const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

// SHA-256 of the whole file with the slot's payload read as zeros.
std::optional<Digest> fileDigest(int fd, const Slot &slot, off_t fileSize)
{
    // Left uninitialised: every byte hashed is read into it first.
    unsigned char buffer[64 * 1024];
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || !sha256() || EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) != 1)
        return std::nullopt;
    const off_t zeroFrom = slot.offset + off_t(magicSize);
    const off_t zeroTo = slot.offset + off_t(slot.size);
    off_t at = 0;
    while (at < fileSize) {
        const std::size_t want = std::size_t(std::min<off_t>(off_t(sizeof buffer), fileSize - at));
        if (!readAt(fd, buffer, want, at))
            return std::nullopt;
        const off_t from = std::max(at, zeroFrom);
        const off_t to = std::min(at + off_t(want), zeroTo);
        if (from < to)
            std::memset(buffer + (from - at), 0, std::size_t(to - from));
        if (EVP_DigestUpdate(ctx.get(), buffer, want) != 1)
            return std::nullopt;
        at += off_t(want);
    }
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

// Which version of a file a digest was taken of. The change time is kept beside the modification time
// because the owner can set the latter back after changing the file; the kernel sets the former.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSec = 0, modifiedNsec = 0;
    std::int64_t changedSec = 0, changedNsec = 0;
    bool operator==(const FileVersion &) const = default;
};

FileVersion versionOf(const struct stat &info)
{
    return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                       info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// The digests of the files checked so far, so that an unchanged file is not read again.
class DigestCache
{
public:
    std::optional<Digest> find(const FileVersion &version)
    {
        std::lock_guard guard(m_lock);
        for (const Entry &entry : m_entries) {
            if (entry.version == version)
                return entry.digest;
        }
        return std::nullopt;
    }
    void keep(const FileVersion &version, const Digest &digest)
    {
        std::lock_guard guard(m_lock);
        // A file that changed replaces its older entry; the cache stays as small as the set of programs.
        std::erase_if(m_entries, [&](const Entry &entry) {
            return entry.version.device == version.device && entry.version.inode == version.inode;
        });
        if (m_entries.size() >= maxEntries)
            m_entries.erase(m_entries.begin());
        m_entries.push_back(Entry{version, digest});
    }

private:
    static constexpr std::size_t maxEntries = 32;
    struct Entry
    {
        FileVersion version;
        Digest digest;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

DigestCache &digestCache()
{
    static DigestCache cache;
    return cache;
}

// Whether a file's change time is far enough in the past that any later change must give it another
// one. File times come from a clock that moves in steps (and some file systems keep whole seconds), so
// a file changed twice within one step keeps its times; such a file is hashed at every check.
bool settled(const struct stat &info)
{
    constexpr std::int64_t margin = 2; // seconds: more than the coarsest step of the usual file systems
    timespec now{};
    return ::clock_gettime(CLOCK_REALTIME, &now) == 0 && std::int64_t(info.st_ctim.tv_sec) + margin < std::int64_t(now.tv_sec);
}

// The file's digest, taken again only when the file changed since it was last taken.
std::optional<Digest> keptFileDigest(int fd, const Slot &slot, const struct stat &before)
{
    const FileVersion version = versionOf(before);
    if (std::optional<Digest> kept = digestCache().find(version))
        return kept;
    const std::optional<Digest> digest = fileDigest(fd, slot, before.st_size);
    struct stat after{};
    // Kept only when the file did not change while it was read.
    if (digest && ::fstat(fd, &after) == 0 && versionOf(after) == version && settled(after))
        digestCache().keep(version, *digest);
    return digest;
}

std::string message(std::string_view identifier, const Digest &digest)
{
    std::string text(domain);
    text.append(identifier);
    text.push_back('\n');
    text.append(reinterpret_cast<const char *>(digest.data()), digest.size());
    return text;
}

bool verifySignature(const PublicKey &key, const std::string &text, const unsigned char *signature)
{
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), signature, 64, reinterpret_cast<const unsigned char *>(text.data()),
                            text.size())
        == 1;
}

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Pkey loadOrMakeKey(const std::string &keyPath, std::string &error)
{
    if (FILE *f = std::fopen(keyPath.c_str(), "r")) {
        Pkey key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
        if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
            error = "the signing key is not an Ed25519 private key: " + keyPath;
            return nullptr;
        }
        return key;
    }
    if (errno != ENOENT) {
        error = "cannot read the signing key " + keyPath + ": " + std::strerror(errno);
        return nullptr;
    }
    // Make the key under a private name and link it into place, so that signers running at the same
    // time agree on one key.
    Pkey fresh(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!fresh) {
        error = "cannot make a signing key";
        return nullptr;
    }
    const std::string staged = keyPath + "." + std::to_string(::getpid());
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        error = "cannot write the signing key " + staged + ": " + std::strerror(errno);
        return nullptr;
    }
    const bool written = PEM_write_PrivateKey(f, fresh.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        ::unlink(staged.c_str());
        error = "cannot write the signing key " + staged;
        return nullptr;
    }
    const bool linked = ::link(staged.c_str(), keyPath.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(staged.c_str());
    if (!linked && linkErrno != EEXIST) {
        error = "cannot place the signing key " + keyPath + ": " + std::strerror(linkErrno);
        return nullptr;
    }
    if (!linked)
        return loadOrMakeKey(keyPath, error);
    return fresh;
}

} // namespace

std::optional<Slot> findSlot(int fd)
{
    Elf64_Ehdr header{};
    if (!readAt(fd, &header, sizeof header, 0))
        return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum
        || header.e_shnum > 4096)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), off_t(header.e_shoff)))
        return std::nullopt;
    const Elf64_Shdr &names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > (1u << 20))
        return std::nullopt;
    std::string table(names.sh_size, '\0');
    if (!readAt(fd, table.data(), table.size(), off_t(names.sh_offset)))
        return std::nullopt;
    const std::string_view wanted(sectionName);
    std::optional<Slot> found;
    for (const Elf64_Shdr &section : sections) {
        if (section.sh_name >= table.size())
            continue;
        const char *name = table.c_str() + section.sh_name;
        if (wanted != name)
            continue;
        if (found || section.sh_type != SHT_PROGBITS || section.sh_size != slotSize)
            return std::nullopt; // a second slot, or one of another kind, is not ours
        found = Slot{off_t(section.sh_offset), std::size_t(section.sh_size)};
    }
    return found;
}

namespace {

// The slot of a regular file and what it says it carries, before anything is checked against it.
struct SlotContent
{
    Slot slot;
    std::array<unsigned char, slotSize> bytes{};
    Signed carried;
};

std::optional<SlotContent> readSlot(int fd, const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    SlotContent content;
    const std::optional<Slot> slot = findSlot(fd);
    if (!slot || slot->offset < 0 || slot->offset + off_t(slot->size) > info.st_size)
        return std::nullopt;
    content.slot = *slot;
    std::array<unsigned char, slotSize> &bytes = content.bytes;
    if (!readAt(fd, bytes.data(), bytes.size(), slot->offset) || std::memcmp(bytes.data(), magic, magicSize) != 0)
        return std::nullopt;
    const std::size_t idLength = bytes[idLengthAt];
    if (idLength == 0 || idLength > maxIdentifierSize)
        return std::nullopt;
    content.carried.identifier.assign(reinterpret_cast<const char *>(bytes.data() + idAt), idLength);
    std::memcpy(content.carried.publicKey.data(), bytes.data() + keyAt, content.carried.publicKey.size());
    return content;
}

} // namespace

std::optional<Signed> verify(int fd, const PublicKey *trusted)
{
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    const std::optional<SlotContent> content = readSlot(fd, info);
    if (!content)
        return std::nullopt;
    const std::optional<Digest> digest = keptFileDigest(fd, content->slot, info);
    if (!digest)
        return std::nullopt;
    const PublicKey &key = trusted ? *trusted : content->carried.publicKey;
    if (!verifySignature(key, message(content->carried.identifier, *digest), content->bytes.data() + signatureAt))
        return std::nullopt;
    return content->carried;
}

std::optional<PublicKey> ownKey()
{
    static const std::optional<PublicKey> key = [] () -> std::optional<PublicKey> {
        FdCloser self{::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
        const std::optional<Signed> carried = verify(self.fd, nullptr);
        if (!carried)
            return std::nullopt;
        return carried->publicKey;
    }();
    return key;
}

std::optional<PublicKey> embeddedKey()
{
    FdCloser self{::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
    struct stat info{};
    if (self.fd < 0 || ::fstat(self.fd, &info) != 0)
        return std::nullopt;
    const std::optional<SlotContent> content = readSlot(self.fd, info);
    if (!content)
        return std::nullopt;
    return content->carried.publicKey;
}

bool satisfies(int fd, std::string_view identifier)
{
    const std::optional<PublicKey> own = ownKey();
    if (!own)
        return false;
    const std::optional<Signed> carried = verify(fd, &*own);
    return carried && carried->identifier == identifier;
}

bool sign(const std::string &path, std::string_view identifier, const std::string &keyPath, std::string &error)
{
    if (identifier.empty() || identifier.size() > maxIdentifierSize) {
        error = "the identifier must have 1 to 128 bytes";
        return false;
    }
    Pkey key = loadOrMakeKey(keyPath, error);
    if (!key)
        return false;
    FdCloser file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct stat info{};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::optional<Slot> slot = findSlot(file.fd);
    if (!slot) {
        error = path + " has no " + sectionName + " section of " + std::to_string(slotSize) + " bytes";
        return false;
    }
    const std::optional<Digest> digest = fileDigest(file.fd, *slot, info.st_size);
    if (!digest) {
        error = "cannot read " + path;
        return false;
    }
    const std::string text = message(identifier, *digest);
    std::array<unsigned char, 64> signature{};
    std::size_t signatureLength = signature.size();
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), signature.data(), &signatureLength,
                          reinterpret_cast<const unsigned char *>(text.data()), text.size())
            != 1
        || signatureLength != signature.size()) {
        error = "cannot sign " + path;
        return false;
    }
    PublicKey publicKey{};
    std::size_t publicLength = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &publicLength) != 1) {
        error = "cannot read the public key";
        return false;
    }
    std::array<unsigned char, slotSize> bytes{};
    std::memcpy(bytes.data(), magic, magicSize);
    bytes[idLengthAt] = static_cast<unsigned char>(identifier.size());
    std::memcpy(bytes.data() + idAt, identifier.data(), identifier.size());
    std::memcpy(bytes.data() + keyAt, publicKey.data(), publicKey.size());
    std::memcpy(bytes.data() + signatureAt, signature.data(), signature.size());
    if (::pwrite(file.fd, bytes.data(), bytes.size(), slot->offset) != ssize_t(bytes.size())) {
        error = "cannot write the signature into " + path;
        return false;
    }
    return true;
}

} // namespace ProgramSignature
