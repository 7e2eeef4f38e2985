#pragma once

#include "platform/SleepInhibitor.h"

// Holds one idle-sleep inhibition while any watcher of this computer is active.
class SleepGuard
{
public:
    static constexpr const char *reason = "Tollbeck is watching pages and apps";

    explicit SleepGuard(std::unique_ptr<SleepInhibitor> inhibitor);

    // Holds (true) or releases (false); holding twice asks once, releasing without a hold does nothing.
    // When the inhibition cannot be had, isHolding() stays false and the next call asks again.
    void hold(bool wanted);
    bool isHolding() const { return m_holding; }

private:
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    bool m_holding = false;
};
