#pragma once

#include "app/KeptPagesService.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "ui/keptpages/KeptPageWindow.h"

#include <QPointer>

// One kept page of the manager as the app model sees it.
class KeptPageOfManager final : public KeptPageLink
{
public:
    KeptPageOfManager(KeptPages &pages, KeptPage *page) : m_pages(&pages), m_page(page) {}

    QUrl url() const override { return m_page ? m_page->url : QUrl(); }
    QStringList terms() const override { return m_page ? m_page->terms : QStringList(); }
    QList<ConversationTurn> conversation() const override { return m_page ? m_page->conversation : QList<ConversationTurn>(); }
    QList<PageSessionStep> steps() const override { return m_page ? m_page->steps : QList<PageSessionStep>(); }
    std::optional<LocalMatch> pendingMatch() const override { return m_page ? m_page->pendingMatch : std::nullopt; }
    std::optional<QString> pendingOperation() const override { return m_page ? m_page->pendingOperation : std::nullopt; }
    void clearPendingMatch() override
    {
        if (m_page) {
            m_page->pendingMatch.reset();
            m_page->pendingOperation.reset();
        }
    }
    std::optional<QString> serverRuleId() const override { return m_page ? m_page->serverRuleId : std::nullopt; }
    void setServerRuleId(const QString &id) override
    {
        if (m_page)
            m_page->serverRuleId = id;
    }
    QCoro::Task<QList<PageSessionCookie>> sessionCookies() override { return read(&KeptPage::sessionCookies); }
    QCoro::Task<QList<PageSessionStorage>> sessionStorage() override { return read(&KeptPage::sessionStorage); }
    QCoro::Task<std::optional<QString>> userAgent() override { return read(&KeptPage::userAgent); }
    void handOverChecked(bool serverHolds, const QStringList &terms) override
    {
        if (m_pages && m_page)
            m_pages->handOverChecked(m_page, serverHolds, terms);
    }
    void signInAgain() override
    {
        if (m_pages && m_page)
            m_pages->signInAgain(m_page);
    }

private:
    template<typename T>
    QCoro::Task<T> read(QCoro::Task<T> (KeptPage::*operation)())
    {
        QPointer<KeptPage> page = m_page;
        if (!page)
            co_return T{};
        co_return co_await (page.data()->*operation)();
    }

    QPointer<KeptPages> m_pages;
    QPointer<KeptPage> m_page;
};

// The app model's face of the program's one kept-pages manager.
class KeptPagesAdapter final : public KeptPagesService
{
public:
    // The manager's pages show in the program's kept-page windows.
    explicit KeptPagesAdapter(KeptPages &pages = KeptPages::shared()) : m_pages(pages)
    {
        m_pages.setWindowMaker(KeptPageWindow::maker());
    }

    void start() override { m_pages.start(); }
    void show(const QUrl &url) override { m_pages.show(url); }
    void show(const QUrl &url, const QString &watching, const std::optional<QString> &request,
              const QList<ConversationTurn> &conversation) override
    {
        m_pages.openForRequest(url, watching, request, conversation);
    }
    void choosePages(bool choose, const QString &host) override { m_pages.choosePages(choose, host); }
    void setCallbacks(KeptPageCallbacks callbacks) override
    {
        KeptPages *pages = &m_pages;
        auto link = [pages](KeptPage *page) { return std::make_shared<KeptPageOfManager>(*pages, page); };
        m_pages.watchWord = callbacks.watchWord;
        m_pages.groundOnPage = callbacks.groundOnPage;
        if (callbacks.keepOnServer)
            m_pages.keepOnServer = [link, keep = callbacks.keepOnServer](KeptPage *page, QString word) {
                return keep(link(page), std::move(word));
            };
        if (callbacks.handedOver)
            m_pages.handedOver = [link, handed = callbacks.handedOver](KeptPage &page, const QString &word) {
                handed(link(&page), word);
            };
        if (callbacks.onMoved)
            m_pages.onMoved = [link, moved = callbacks.onMoved](KeptPage &page) { moved(link(&page)); };
    }
    QList<OpenPage> openPages() const override { return m_pages.openPages(); }

private:
    KeptPages &m_pages;
};
