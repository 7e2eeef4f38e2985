#include "sitevisits/SleepGuard.h"

SleepGuard::SleepGuard(std::unique_ptr<SleepInhibitor> inhibitor)
    : m_inhibitor(std::move(inhibitor))
{
    if (m_inhibitor)
        m_inhibitor->lost = [this] { m_holding = false; };
}

void SleepGuard::hold(bool wanted)
{
    if (wanted == m_holding || !m_inhibitor)
        return;
    if (!wanted) {
        m_inhibitor->release();
        m_holding = false;
        return;
    }
    m_holding = m_inhibitor->inhibit(QString::fromUtf8(reason));
}
