#pragma once

#include "platform/ProgramSignature.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The two program identities of the system and the checks by which each program decides whether to
// trust the other. Built into both the application and the storage helper.
//
// Trust is anchored in the checker's own signature: a peer passes only when its program signature
// verifies under the key that signed the checker itself and carries the expected identifier. Neither
// program embeds an expected key; an unsigned checker trusts nobody, and neither does an application
// whose own signature is invalid.
namespace StorageIdentity {

inline constexpr std::string_view appID = "app.harkwell.macos";
inline constexpr std::string_view helperID = "app.harkwell.macos.storage";

// What a peer must satisfy: the expected identifier, signed with the checker's own key.
struct Requirement
{
    std::string identifier;
    ProgramSignature::PublicKey key{};
};

// Which file a check verified, to compare a running process with it.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

// The requirement for `identifier`, or absent when the running program is unsigned or invalid.
// Rebuilt at every check.
std::optional<Requirement> requirement(std::string_view identifier);

// The open file satisfies the requirement for `identifier`; `verified` receives which file it was.
bool validateFile(int fd, std::string_view identifier, FileId *verified = nullptr);

// The file at `path` is a validly signed storage helper.
bool validateHelper(const std::string &path, FileId *verified = nullptr);

// The running process `pid` is validly signed with `identifier`, read through /proc/<pid>/exe (the
// executable it runs, not whatever the path names now). With `expected`, it must also run that very
// file. A pid of 1 or less is never valid.
bool validateProcess(pid_t pid, std::string_view identifier, std::optional<FileId> expected = std::nullopt);

// The parent process is the signed application, under the key this helper carries.
bool validateParent();

} // namespace StorageIdentity
