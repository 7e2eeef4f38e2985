#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Keeps the computer from idle sleep while held. Asking never blocks: the desktop's answer arrives later,
// and when it refuses (or no service answers) `lost` is called, so that the holder can ask again.
class SleepInhibitor
{
public:
    virtual ~SleepInhibitor() = default;

    // Asks for the inhibition, named `why`; false when it cannot be asked now.
    virtual bool inhibit(const QString &why) = 0;
    // Ends the inhibition asked for last (nothing when none is held).
    virtual void release() = 0;

    // Called on the main thread when an inhibition asked for could not be had.
    std::function<void()> lost;

    // The desktop portal's Inhibit (suspend), else logind's Inhibit("idle"), on the session's buses.
    static std::unique_ptr<SleepInhibitor> desktop();
};
