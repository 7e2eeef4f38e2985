#include "sitevisits/AccessibilityPermission.h"

#include "readers/BrowserExposure.h"
#include "readers/NativePageObserver.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent>

#include <atomic>

namespace {

constexpr int renewMs = 2000;

} // namespace

struct AccessibilityPermission::Shared
{
    mutable QMutex lock;
    State state;
    std::atomic<bool> checking{false};
    QDeadlineTimer next{0};
};

AccessibilityPermission::AccessibilityPermission()
    : m_shared(std::make_shared<Shared>())
{
}

bool AccessibilityPermission::granted()
{
    if (!m_shared->checking && m_shared->next.hasExpired()) {
        m_shared->checking = true;
        m_shared->next.setRemainingTime(renewMs);
        (void)QtConcurrent::run([shared = m_shared] {
            State state;
            state.busAnswers = NativePageObserver::trusted();
            if (state.busAnswers)
                state.hiddenBrowsers = BrowserExposure::hiddenBrowsers();
            QMutexLocker locker(&shared->lock);
            shared->state = state;
            shared->checking = false;
        });
    }
    QMutexLocker locker(&m_shared->lock);
    return m_shared->state.busAnswers;
}

QStringList AccessibilityPermission::hiddenBrowsers() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->state.hiddenBrowsers;
}
