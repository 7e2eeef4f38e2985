#pragma once

#include "platform/DevToolsConnection.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

// The browser side of one kept page: a page target of the web engine's persistent profile, our
// scripts installed in the isolated world of ours on every document, the click binding in that world,
// and evaluation there. Navigation, title and history come from the page's events.
class KeptTab : public QObject
{
    Q_OBJECT
public:
    explicit KeptTab(QObject *parent = nullptr) : QObject(parent) {}

    // Attaches to an opened page target, installs `documentScripts` in our world (each new document of
    // the main frame runs them) and the click binding, then navigates to `url`. Throws DevToolsError.
    QCoro::Task<void> attach(DevToolsSession session, QString targetId, QStringList documentScripts, QUrl url);

    bool isAttached() const { return m_session.isValid() && m_session.connection()->isOpen(); }
    QString targetId() const { return m_targetId; }
    DevToolsSession session() const { return m_session; }

    // Evaluates an expression in our world of the main frame and returns its value (awaiting a
    // promise). Throws DevToolsError, also when the script threw.
    QCoro::Task<QJsonValue> evaluate(QString expression);
    // Loads an address; `bypassCache` ignores cached data (for this load only).
    QCoro::Task<void> navigate(QUrl url, bool bypassCache = false);
    QCoro::Task<void> reload(bool bypassCache);
    QCoro::Task<void> goBack();

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    bool loading() const { return m_loading; }
    bool canGoBack() const { return m_canGoBack; }

signals:
    void urlChanged(const QUrl &url);
    void titleChanged(const QString &title);
    void canGoBackChanged(bool canGoBack);
    // A load of the main frame ended.
    void loadFinished();
    // The page's renderer ended (crash or killed).
    void crashed();
    // The click recorder's message (a JSON text {place, label}).
    void stepRecorded(const QString &payload);
    // The user pressed a mouse button in the page.
    void pressed();

private:
    void onEvent(const DevToolsEvent &event);
    QCoro::Task<void> refreshHistory();

    DevToolsSession m_session;
    QString m_targetId;
    QString m_mainFrame;
    QUrl m_url;
    QString m_title;
    bool m_loading = false;
    bool m_canGoBack = false;
};
