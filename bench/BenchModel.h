#pragma once

// What the benchmarks that build an app model share: a session that is always signed in, protected
// storage that holds nothing, and a wait on the event loop.

#include "app/AppModel.h"
#include "app/SessionSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class BenchSession final : public SessionSource
{
public:
    QCoro::Task<Restore> restore() override { co_return Restore::restored; }
    QCoro::Task<QString> accessToken() override { co_return QStringLiteral("bench-token"); }
    std::optional<QString> email() const override { return std::nullopt; }
};

inline QCoro::Task<ProtectedKeychainStore::ReadResult> readNothing(QString)
{
    co_return ProtectedKeychainStore::ReadResult::missing();
}

inline QCoro::Task<bool> writeNothing(std::optional<QString>, QString)
{
    co_return true;
}

// Before the application is made: the offscreen platform when there is no display, and the settings
// and data of this run in `home`.
inline void prepareBenchRun(const QTemporaryDir &home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
}

// An app model's dependencies against the server at `url`, with the bench session and empty storage.
inline AppModel::Dependencies benchDependencies(const QUrl &url)
{
    AppModel::Dependencies deps;
    AppConfig config;
    config.apiBaseURL = url;
    deps.config = config;
    deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<BenchSession>(); };
    deps.readSaved = readNothing;
    deps.writeSaved = writeNothing;
    deps.installStorageHelper = [] {};
    return deps;
}

// Spins the event loop until `done` holds; false after `timeoutMs`.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
