#pragma once

#include <QString>
#include <functional>

// Copies the storage helper out of the program's resource tree into the private folder
// "Pealmark/Storage" of the data folder, where the storage client starts it. The installed copy is
// replaced (atomically) only when the bundled revision changes, or when the copy is missing or no longer
// passes the signature check. Symbolic links in place of the folders or files are refused; the work is
// done on descriptors opened without following links.
class StorageHelperInstaller
{
public:
    enum class Outcome {
        current,   // the installed helper matches the bundled revision and is validly signed; untouched
        installed, // copied from the resource tree, revision file written
        failed,    // refused or failed; a staged copy is removed
    };

    // A test of an open program file's signature.
    using IsValid = std::function<bool(int fd)>;

    // Installs from the resource tree: "Helpers/PealmarkStorage" and its revision "StorageHelper.sha256"
    // (default: the program's own resource folder).
    static Outcome installFromBundle(const QString &resourceDir = {});
    // The same on a thread of its own, so that checking the installed copy (its whole file is hashed) or
    // copying it keeps out of the program's start; the storage client waits for it before its first run.
    static void installFromBundleInBackground();
    // Returns once an installation started in the background has ended (at once when none was started).
    static void waitForBackgroundInstallation();

    // Installs `helper` at revision `revision` (already trimmed) into `folder`, checking files with
    // `isValid`.
    static Outcome install(const QString &helper, const QString &revision, const QString &folder,
                           const IsValid &isValid);

    static constexpr const char *programName = "PealmarkStorage";
    static constexpr const char *revisionFileName = "source.sha256";
};
