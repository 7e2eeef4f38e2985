#pragma once

#include "companions/XPostProbing.h"
#include "platform/DevToolsConnection.h"
#include "platform/Tasks.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class Clock;
class WebEngine;

// Reads a post's reply count from its public embed page, loaded in a page of the web engine that lives
// in a throw-away browsing context of its own (cookies and site data in memory only, never shown). Once
// the page has asked for the post's data, a script in the page fetches that data again, past every
// cache, and answers the count. After a success the page stays loaded, so the next read of the same post
// only runs the script again; any failure drops the page. Each read ends within 20 s. Main thread only.
class XEmbedProbe final : public QObject, public XPostProbing
{
    Q_OBJECT
public:
    struct Options
    {
        WebEngine *engine = nullptr; // the program's own when absent
        Clock *clock = nullptr;
        // Where the embed page and the post's data come from (embedOrigin() and dataOrigin() when empty).
        QUrl embedOrigin;
        QUrl dataOrigin;
    };

    XEmbedProbe();
    explicit XEmbedProbe(Options options);
    ~XEmbedProbe() override;

    QCoro::Task<qint64> replyCount(QString postId) override;
    void cancel() override;

    // The public embed host: HKW_X_EMBED_ORIGIN, else the setting "hkw.xEmbedOrigin", else
    // https://platform.twitter.com. The post-data host: HKW_X_DATA_ORIGIN, "hkw.xDataOrigin",
    // https://cdn.syndication.twimg.com. A host alone means https; http is taken only for a loopback host.
    static QUrl embedOrigin();
    static QUrl dataOrigin();
    // The origin a setting names, or nothing when it names none that may be used.
    static std::optional<QUrl> origin(const QString &text);

    // The embed page of a post; empty when it cannot be formed.
    QUrl embedAddress(const QString &postId) const;
    // The script the page runs; it answers {"ok":true,"postId","replies"} or {"ok":false,"reason"}.
    QString readingScript(const QString &postId) const;

    // ---- read by the tests ----
    bool hasPage() const { return m_page.has_value(); }
    std::optional<QString> loadedPostId() const { return m_loadedPostId; }
    // How many times an embed page was loaded.
    int pageLoads() const { return m_pageLoads; }

    static constexpr double readTimeout = 20;

private:
    struct Pending;
    struct Page
    {
        QString contextId;
        QString targetId;
        DevToolsSession session;
    };
    // A count, or why there is none (no kind: the read was called off).
    struct Outcome
    {
        std::optional<qint64> count;
        std::optional<XEmbedProbeError::Kind> error;
    };

    void startRead(std::shared_ptr<Pending> pending, const QString &postId);
    void finish(Outcome outcome, quint64 generation, bool discardPage);
    void fail(XEmbedProbeError::Kind kind, quint64 generation);
    void runScript(const DevToolsSession &session, const QString &postId, quint64 generation);
    void discardPage();
    void onEvent(const DevToolsEvent &event);
    static QCoro::Task<void> drive(QPointer<XEmbedProbe> self, QString postId, quint64 generation);
    static QCoro::Task<void> read(QPointer<XEmbedProbe> self, DevToolsSession session, QString postId, quint64 generation);
    static QCoro::Task<void> timeout(QPointer<XEmbedProbe> self, Clock *clock, quint64 generation, std::stop_token token);
    Outcome answer(const QJsonObject &reply, const QString &postId) const;

    Options m_options;
    Clock &m_clock;
    std::optional<Page> m_page;
    std::optional<QString> m_loadedPostId;
    std::optional<QString> m_expectedPostId;
    QUrl m_document; // the address of the page's current document
    std::shared_ptr<Pending> m_pending;
    TaskSlot m_timeout;
    quint64 m_generation = 0;
    int m_pageLoads = 0;
    QMetaObject::Connection m_events;
};
