#pragma once

#include "app/KeptPagesService.h"
#include "keptpages/KeptPages.h"

// The app model's face of the program's one kept-pages manager.
class KeptPagesAdapter final : public KeptPagesService
{
public:
    explicit KeptPagesAdapter(KeptPages &pages = KeptPages::shared()) : m_pages(pages) {}

    // Showing a page needs its window, which is not here yet: until then show() opens nothing.
    void start() override { m_pages.start(); }
    void choosePages(bool choose, const QString &host) override { m_pages.choosePages(choose, host); }

private:
    KeptPages &m_pages;
};
