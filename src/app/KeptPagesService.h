#pragma once

#include "api/ConversationTurn.h"
#include "api/KeptPageRecords.h"
#include "api/LocalMatch.h"
#include "readers/OpenPage.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// One kept page as the app model sees it while it hands the page to the server and takes the verdict.
// The page may end meanwhile: reads then give nothing and changes are dropped.
class KeptPageLink
{
public:
    virtual ~KeptPageLink() = default;
    virtual QUrl url() const = 0;
    virtual QStringList terms() const = 0;
    virtual QList<ConversationTurn> conversation() const = 0;
    virtual QList<PageSessionStep> steps() const = 0;
    virtual std::optional<LocalMatch> pendingMatch() const = 0;
    virtual std::optional<QString> pendingOperation() const = 0;
    virtual void clearPendingMatch() = 0;
    virtual std::optional<QString> serverRuleId() const = 0;
    virtual void setServerRuleId(const QString &id) = 0;
    virtual QCoro::Task<QList<PageSessionCookie>> sessionCookies() = 0;
    virtual QCoro::Task<QList<PageSessionStorage>> sessionStorage() = 0;
    virtual QCoro::Task<std::optional<QString>> userAgent() = 0;
    // Ends the page's wait for the server's verdict: stops keeping it here, or keeps watching `terms`.
    virtual void handOverChecked(bool serverHolds, const QStringList &terms) = 0;
    // Opens the page again for a new sign-in.
    virtual void signInAgain() = 0;
};
using KeptPageRef = std::shared_ptr<KeptPageLink>;

// What the kept pages ask of the app model; set once, each holding the model weakly. Error texts are
// answered as text (nothing on success).
struct KeptPageCallbacks
{
    std::function<std::optional<QString>(const QString &word, const QString &host)> watchWord;
    std::function<QCoro::Task<std::optional<QString>>(KeptPageRef page, QString word)> keepOnServer;
    std::function<QCoro::Task<std::optional<PageGroundingOutcome>>(QString request, QString host, QStringList lines,
                                                                   QStringList controls)>
        groundOnPage;
    std::function<void(KeptPageRef page, QString word)> handedOver;
    std::function<void(KeptPageRef page)> onMoved;
};

// What the app model uses of the pages kept signed in inside the program.
class KeptPagesService
{
public:
    virtual ~KeptPagesService() = default;
    // Restores the saved pages and starts the manager's tick.
    virtual void start() = 0;
    // Brings the kept page of that address's host to the front, or opens a new page there.
    virtual void show(const QUrl &url) { Q_UNUSED(url); }
    // Opens the page in its sign-in window and sets its watcher up for `word` after the sign-in.
    virtual void show(const QUrl &url, const QString &watching, const std::optional<QString> &request,
                      const QList<ConversationTurn> &conversation)
    {
        Q_UNUSED(url);
        Q_UNUSED(watching);
        Q_UNUSED(request);
        Q_UNUSED(conversation);
    }
    // Installs the app model's answers (once, while the model is built).
    virtual void setCallbacks(KeptPageCallbacks callbacks) { Q_UNUSED(callbacks); }
    // Every kept page that has text and an address, as an open page, in the manager's order.
    virtual QList<OpenPage> openPages() const { return {}; }
    // Whether the user picks the exact page by hand on this site (a host).
    virtual void choosePages(bool choose, const QString &host)
    {
        Q_UNUSED(choose);
        Q_UNUSED(host);
    }
};

// Until pages can be kept: nothing to restore, no tick.
class NoKeptPages final : public KeptPagesService
{
public:
    void start() override { m_started = true; }
    bool started() const { return m_started; }

private:
    bool m_started = false;
};
