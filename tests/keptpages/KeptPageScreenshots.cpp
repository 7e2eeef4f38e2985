// Draws the kept-page window in its forms (not kept, kept with the word row, the hand-over banner
// signing in and found) and the connections pane's list of kept pages (three pages, one of them moved,
// and none), in light and dark, on the real display, and writes PNGs (default folder: build/screenshots).
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/Lang.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "ui/PaneParts.h"
#include "ui/Theme.h"
#include "ui/keptpages/KeptPageWindow.h"
#include "ui/keptpages/KeptPagesSection.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    L::installCatalogue();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);
    QTemporaryDir dir;
    // No browser here: the window's own controls are what is drawn.
    WebEngine engine({dir.path() + QStringLiteral("/browser"), QStringLiteral("/nonexistent/chromium")});
    ManualClock clock;
    KeptTabStorage storage(dir.path() + QStringLiteral("/KeptPages"));
    KeptPages pages({&engine, &clock, defaults.get(), &storage, {}, {}});
    pages.setWindowMaker(KeptPageWindow::maker());
    pages.watchWord = [](const QString &, const QString &) { return std::optional<QString>(); };
    pages.keepOnServer = [](KeptPage *, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };

    const auto shoot = [&](KeptPage *page, const QString &name, bool dark) {
        KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
        window->resize(1100, 520);
        spin(400);
        window->grab().save(QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    };
    for (bool dark : {false, true}) {
        Theme::shared().setForcedDark(dark);
        KeptPage *fresh = pages.pageFor(QUrl(QStringLiteral("https://painel.exemplo.com.br/vendas")));
        fresh->current = fresh->url;
        shoot(fresh, QStringLiteral("kept-page-fresh"), dark);

        KeptPage *kept = pages.pageFor(QUrl(QStringLiteral("https://loja.exemplo.com.br/pedidos")));
        kept->current = QUrl(QStringLiteral("https://loja.exemplo.com.br/pedidos?dia=hoje"));
        pages.keep(kept);
        kept->current = QUrl(QStringLiteral("https://loja.exemplo.com.br/relatorios"));
        emit kept->changed();
        shoot(kept, QStringLiteral("kept-page-kept"), dark);

        KeptPage *asked = pages.openForRequest(QUrl(QStringLiteral("https://banco.exemplo.com.br/entrar")),
                                               QStringLiteral("Aprovado"), std::nullopt, {});
        shoot(asked, QStringLiteral("kept-page-sign-in"), dark);
        asked->step = KeptPage::Step::found;
        emit asked->changed();
        shoot(asked, QStringLiteral("kept-page-found"), dark);

        for (KeptPage *page : {fresh, kept, asked})
            if (KeptPageFrame *window = pages.windows.value(page->id))
                window->close();
        pages.stop(kept);
        spin(50);
    }

    // The list as the connections pane holds it, as wide as the main window's pane.
    const auto shootSection = [&](const QString &name, bool dark) {
        QWidget pane;
        pane.setPalette(Theme::palette());
        pane.setAutoFillBackground(true);
        pane.setStyleSheet(Theme::shared().styleSheet());
        QVBoxLayout *column = PaneParts::scrollColumn(&pane);
        column->addWidget(new KeptPagesSection(pages, column->parentWidget()));
        column->addStretch(1);
        pane.resize(520, 330);
        pane.show();
        spin(400);
        pane.grab().save(QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    };
    for (bool dark : {false, true}) {
        Theme::shared().setForcedDark(dark);
        shootSection(QStringLiteral("kept-pages-section-empty"), dark);

        QList<KeptPage *> kept;
        const auto keep = [&](const QString &address, const QString &title) {
            KeptPage *page = pages.pageFor(QUrl(address));
            page->current = page->url;
            page->title = title;
            pages.keep(page);
            kept.append(page);
            return page;
        };
        keep(QStringLiteral("https://painel.minhaloja.com.br/vendas"), QStringLiteral("Vendas de hoje · Minha Loja"));
        keep(QStringLiteral("https://banco.exemplo.com.br/conta/extrato"), QString());
        KeptPage *moved = keep(QStringLiteral("https://app.faturas.exemplo.com/clientes/recebidos"), QStringLiteral("Recebidos"));
        moved->moved = true;
        emit moved->changed();
        shootSection(QStringLiteral("kept-pages-section"), dark);

        for (KeptPage *page : std::as_const(kept))
            pages.stop(page);
        spin(50);
    }
    return 0;
}
