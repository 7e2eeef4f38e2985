#pragma once

#include "app/KeptPagesService.h"
#include "keptpages/KeptPages.h"

// The app model's face of the program's one kept-pages manager.
class KeptPagesAdapter final : public KeptPagesService
{
public:
    explicit KeptPagesAdapter(KeptPages &pages = KeptPages::shared()) : m_pages(pages) {}

    void start() override { m_pages.start(); }
    void show(const QUrl &url) override { m_pages.show(url); }
    void show(const QUrl &url, const QString &watching, const std::optional<QString> &request,
              const QList<ConversationTurn> &conversation) override
    {
        m_pages.openForRequest(url, watching, request, conversation);
    }
    void choosePages(bool choose, const QString &host) override { m_pages.choosePages(choose, host); }
    QList<OpenPage> openPages() const override { return m_pages.openPages(); }

private:
    KeptPages &m_pages;
};
