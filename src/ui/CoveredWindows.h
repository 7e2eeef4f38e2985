#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>

class QWindow;

// Which of the program's windows others cover entirely. The X server says so (VisibilityNotify) but Qt
// does not pass it on: a covered window still counts as exposed. Other platforms report nothing covered.
class CoveredWindows final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static CoveredWindows &shared();

    // Starts following a window (its native window is made if needed).
    void follow(QWindow *window);
    bool covered(const QWindow *window) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void changed();

private:
    CoveredWindows();
    QSet<quint32> m_followed;
    QSet<quint32> m_covered;
};
