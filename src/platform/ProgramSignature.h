#pragma once

// Program signatures: each signed executable carries a reserved section (".hkwsig") holding its
// identifier, the signer's Ed25519 public key and a signature over the file's SHA-256, computed with
// the section's payload zeroed. tools/sign writes it after linking.
//
// A checker trusts a peer only when the peer's signature verifies under the checker's OWN public key
// and the peer's identifier is the expected one. The key is read from the checker's own executable,
// which is verified first (ownKey) unless whoever started the checker has just verified it
// (embeddedKey). A checker that is unsigned, or whose own signature it finds invalid, trusts nothing.
//
// Plain C++ over OpenSSL, with no Qt: the signer and the storage helper use it too.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ProgramSignature {

inline constexpr const char *sectionName = ".hkwsig";
inline constexpr std::size_t slotSize = 256;
inline constexpr std::size_t magicSize = 8;
inline constexpr std::size_t maxIdentifierSize = 128;

using PublicKey = std::array<unsigned char, 32>;

// What a validly signed file carries.
struct Signed
{
    std::string identifier;
    PublicKey publicKey{};
};

// Where the reserved section lies in an ELF file: its file offset and size. Absent when the file is
// not a 64-bit ELF file or has no such section of the right size.
struct Slot
{
    off_t offset = 0;
    std::size_t size = 0;
};
std::optional<Slot> findSlot(int fd);

// Verifies the open file `fd`: its embedded signature must verify under `trusted`, or under the
// file's own embedded key when `trusted` is null. Returns what it carries, or absent.
// The file's digest is kept for the life of the process per version of the file (device, inode,
// size, modification and change time); a file that changed is read and hashed again, and so is one
// changed within the last seconds, whose times a further change might not move.
std::optional<Signed> verify(int fd, const PublicKey *trusted);

// The checker's own key: the running executable (/proc/self/exe) verified under its own embedded key.
// Absent for an unsigned or invalid checker. Computed once per process (the running image cannot
// change under it).
std::optional<PublicKey> ownKey();

// The key the running executable carries, read from its slot without checking the file against it:
// for a program whose starter has just checked this very file. Absent for an unsigned program.
std::optional<PublicKey> embeddedKey();

// The peer file `fd` is signed with `identifier` under the checker's own key.
bool satisfies(int fd, std::string_view identifier);

// Signs the executable at `path` in place with `identifier`, using the Ed25519 private key in PEM at
// `keyPath`; the key is made first when the file does not exist. On failure `error` says why.
bool sign(const std::string &path, std::string_view identifier, const std::string &keyPath, std::string &error);

} // namespace ProgramSignature
