// Draws the kept-page window in its forms (not kept, kept with the word row, the hand-over banner
// signing in and found), in light and dark, on the real display, and writes PNGs (default folder:
// build/screenshots).
#include "keptpages/KeptPage.h"
#include "support/Coro.h"
#include "keptpages/KeptPageWindow.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    pages.watchWord = [](const QString &, const QString &) { return std::optional<QString>(); };
    pages.keepOnServer = [](KeptPage *, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };

    const auto shoot = [&](KeptPage *page, const QString &name, bool dark) {
        KeptPageWindow *window = pages.show(page);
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
            if (KeptPageWindow *window = pages.windows.value(page->id))
                window->close();
        pages.stop(kept);
        spin(50);
    }
    return 0;
}
