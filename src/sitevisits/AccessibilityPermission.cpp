#include "sitevisits/AccessibilityPermission.h"

#include "platform/Lang.h"
#include "readers/BrowserExposure.h"
#include "readers/NativePageObserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent>

#include <atomic>

namespace {

constexpr int renewMs = 2000;

// "Chromium", "Chromium e Firefox", "Chromium, Brave e Firefox" (with the article in Portuguese).
QString names(const QStringList &browsers, bool portuguese)
{
    QStringList named;
    for (const QString &browser : browsers)
        named.append(portuguese ? QStringLiteral("o ") + browser : browser);
    if (named.size() < 2)
        return named.join(QString());
    const QString last = named.takeLast();
    return named.join(QStringLiteral(", ")) + (portuguese ? QStringLiteral(" e ") : QStringLiteral(" and ")) + last;
}

} // namespace

struct AccessibilityPermission::Shared
{
    QMutex lock;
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
    return m_shared->state.granted();
}

QString AccessibilityPermission::text(bool stepMade)
{
    QMutexLocker locker(&m_shared->lock);
    return text(m_shared->state, stepMade);
}

QString AccessibilityPermission::text(const State &state, bool stepMade)
{
    if (!state.busAnswers || state.hiddenBrowsers.isEmpty())
        return QCoreApplication::translate("AccessibilityPermission", "Allow Tollbeck in this computer's accessibility settings to start.");
    const QString browsers = names(state.hiddenBrowsers, L::portuguese());
    if (stepMade)
        return QCoreApplication::translate("AccessibilityPermission", "Tollbeck could not read the open pages: quit and restart %1.")
            .arg(browsers);
    return QCoreApplication::translate("AccessibilityPermission",
                                       "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in "
                                       "Tollbeck's tray menu), then restart %1.")
        .arg(browsers);
}
