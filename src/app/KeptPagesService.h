#pragma once

#include "api/ConversationTurn.h"
#include "readers/OpenPage.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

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
