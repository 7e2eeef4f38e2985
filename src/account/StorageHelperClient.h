#pragma once

#include "storage-helper/StorageReply.h"
#include "storage-helper/StorageRequest.h"

#include <QString>
#include <chrono>

// The application's side of the storage helper's protocol: starts the installed helper once, hands it
// one request and returns its reply. Checks the helper's signature on disk before the start and the
// running process once it has certainly executed that file; a watchdog ends a helper that runs too
// long. Never throws: its own failures come back as a reply (version 1, no value) with status -25291
// (the helper cannot be located or run, or the request cannot be handed over) or -25293 (a check
// failed, the helper failed, or its answer is not a reply).
//
// Blocking: call it off the main thread (the protected store's worker) where possible.
class StorageHelperClient
{
public:
    struct Options
    {
        QString program; // empty: the installed copy in the data folder
        std::chrono::milliseconds silentDeadline{10'000};
        std::chrono::milliseconds interactiveDeadline{120'000};
    };

    static constexpr qsizetype maxRequestSize = 8388608;

    static StorageReply perform(const StorageRequest &request);
    static StorageReply perform(const StorageRequest &request, const Options &options);

    // The program is quitting: the helper that runs now is ended, and every later request fails at once
    // (-25291) without starting one. For good.
    static void stopAll();

    // $XDG_DATA_HOME/Pealmark/Storage/PealmarkStorage, or empty when there is no data folder. Nothing
    // is created.
    static QString installedProgramPath();
};
