#pragma once

#include "api/ConversationTurn.h"
#include "api/KeptPageRecords.h"
#include "keptpages/KeptTabState.h"
#include "platform/Tasks.h"
#include "readers/OpenPage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BrowserWindows;
class Clock;
class KeptPage;
class KeptPageFrame;
class UserDefaults;
class WebEngine;

// The pages kept signed in inside the program: the kept list (saved in the settings), the pages opened
// for a watcher request, those handed to the server and waiting for its verdict, the 2 s loop that steps
// them, their tab storage, and the open pages they offer to the site-visit engine. Main thread.
class KeptPages : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        WebEngine *engine = nullptr;
        Clock *clock = nullptr;
        UserDefaults *defaults = nullptr;
        KeptTabStorage *tabStorage = nullptr;
        // Whether the screen is locked now (read once per pass).
        std::function<bool()> screenLocked;
        // Whether the page is in sight apart from the screen lock; by default its window is open,
        // not minimised and at least partly exposed.
        std::function<bool(const KeptPage &)> windowVisible;
    };

    explicit KeptPages(Services services, QObject *parent = nullptr);
    ~KeptPages() override;

    // The program's one manager, on the shared web engine, the real clock and the settings.
    static KeptPages &shared();

    QList<KeptPage *> pages;     // the kept list, in keeping order
    QList<KeptPage *> pending;   // opened for a watcher request, waiting for the sign-in
    QList<KeptPage *> verifying; // handed to the server, waiting for its verdict
    std::function<void(KeptPage &)> onMoved;
    // Hands a signed-in page over to the server; answers an error text, or nothing on success.
    std::function<QCoro::Task<std::optional<QString>>(KeptPage *, QString)> keepOnServer;
    std::function<void(KeptPage &, const QString &)> handedOver;
    // Asks the server where a watched thing shows on a page: (request, host, lines, controls).
    std::function<QCoro::Task<std::optional<PageGroundingOutcome>>(QString, QString, QStringList, QStringList)> groundOnPage;
    // Watches a word on a host on this computer; answers an error text, or nothing on success.
    std::function<std::optional<QString>(const QString &word, const QString &host)> watchWord;
    // The open window of each shown page.
    QHash<QUuid, QPointer<KeptPageFrame>> windows;

    // Makes the window of a page; without one, pages show in no window.
    using WindowMaker = std::function<KeptPageFrame *(KeptPage *page, KeptPages *pages)>;
    void setWindowMaker(WindowMaker maker) { m_makeWindow = std::move(maker); }

    // Restores the kept list (after fetching the tab-storage key) and starts the loop; once.
    void start();
    bool started() const { return m_started; }
    // One pass of the loop: steps every page, then writes changed tab storage.
    void step();

    QList<OpenPage> openPages() const;
    // The kept page of the address's host, or a fresh page there that belongs to no list.
    KeptPage *pageFor(const QUrl &url);
    // Opens the page of the address's host (or a new one) for a watcher request: the guidance looks
    // for `word`, and once the page is ready it is handed over to the server. Its window opens.
    KeptPage *openForRequest(const QUrl &url, const QString &word, const std::optional<QString> &request,
                             const QList<ConversationTurn> &conversation);
    // Brings the page of the address's host to the front, or shows a fresh page there.
    KeptPage *show(const QUrl &url);
    // Brings the page's window to the front, opening it when needed; none without a window maker.
    KeptPageFrame *show(KeptPage *page);
    bool inSight(const KeptPage &page) const;
    void keep(KeptPage *page);
    void stop(KeptPage *page);
    bool isKept(const KeptPage *page) const { return pages.contains(page); }
    void choosePages(bool choose, const QString &host);
    void handOverChecked(KeptPage *page, bool serverHolds, const QStringList &terms);
    // Reopens a kept page that left its kept address for a new sign-in on its first watched word.
    void signInAgain(KeptPage *page);

    static bool choosesPage(const std::optional<QString> &host);
    static void setChoosesPage(bool choose, const std::optional<QString> &host);

signals:
    void pagesChanged();

private:
    QCoro::Task<void> restore();
    QCoro::Task<void> loop(std::stop_token token);
    QCoro::Task<void> loadTabKey();
    QCoro::Task<void> handOver(KeptPage *page, QString word);
    KeptPage *makePage(QUuid id, QUrl url, std::optional<KeptTabState> restoring);
    void watchMoves(KeptPage *page);
    void windowClosed(KeptPage *page);
    void adoptBrowser(KeptPage *page);
    QCoro::Task<void> showBrowser(KeptPage *page);
    void closeWindow(const KeptPage *page);
    void save();
    void saveTabStorage();

    Services m_services;
    bool m_started = false;
    bool m_loadingKey = false;
    TaskSlot m_loop;
    QHash<QUuid, QString> m_tabStorageSaved;
    std::unique_ptr<BrowserWindows> m_browserWindows;
    WindowMaker m_makeWindow;
    QHash<QUuid, quint32> m_browserOf; // each open page's browser window
    QSet<const KeptPage *> m_handingOver; // pages whose hand-over awaits the server: they outlive their window
    int m_browserChrome = -1;          // the height of the browser's own bars, once measured
};
