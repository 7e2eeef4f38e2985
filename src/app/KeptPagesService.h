#pragma once

#include "api/ConversationTurn.h"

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

    // ---- what the conversation uses ----
    // Whether the user picks the exact page by hand on this site (a host).
    virtual void choosePages(bool choose, const QString &host)
    {
        Q_UNUSED(choose);
        Q_UNUSED(host);
    }
    // Opens (or reuses) the kept page at this address for sign-in and sets up the watcher of `word`
    // once signed in, with the request's words and the conversation that asked for it.
    virtual void showWatching(const QUrl &url, const QString &word, const std::optional<QString> &request,
                              const QList<ConversationTurn> &conversation)
    {
        Q_UNUSED(url);
        Q_UNUSED(word);
        Q_UNUSED(request);
        Q_UNUSED(conversation);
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
