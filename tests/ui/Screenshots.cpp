// Draws the main window signed out, pairing and listening, every tab at 480, 520 and 680 wide, the sheets and
// the conversation, in light and dark, on the real display and writes PNGs (default folder: build/screenshots).
#include "Clipping.h"
#include "Showcase.h"
#include "FakeConversationModel.h"
#include "support/Coro.h"

#include "platform/Lang.h"
#include "platform/UserDefaults.h"
#include "ui/ConnectionsPane.h"
#include "ui/ContentView.h"
#include "ui/HeaderBar.h"
#include "ui/Icons.h"
#include "ui/TabBar.h"
#include "ui/PlansSheet.h"
#include "ui/DiagnosticsPane.h"
#include "ui/Theme.h"
#include "ui/watchers/WatcherRowView.h"
#include "ui/watchers/WatchersPane.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>

#include <memory>

namespace {

// The text of a pair in the run's language.
QString text(const char *portuguese, const char *english)
{
    return QString::fromUtf8(L::portuguese() ? portuguese : english);
}

// A status too long for one line, a reminder without a source line, and a row for every symbol the
// program gives a watcher.
QList<WatcherRow> rowsOfEverySymbol()
{
    struct Item
    {
        const char *id, *titlePt, *titleEn, *sourcePt, *sourceEn, *cadencePt, *cadenceEn, *symbol;
        WatcherRowModel::Place place;
    };
    const auto server = WatcherRowModel::Place::server;
    const auto here = WatcherRowModel::Place::thisMac;
    const Item items[] = {
        {"long", "Página com “esgotado”", "Page with “sold out”", "loja.exemplo.com/produto", "shop.example.com/product", "Neste computador",
         "On this computer", "doc.text.magnifyingglass", here},
        {"reminder", "Tomar o remédio", "Take the medicine", nullptr, nullptr, "Todo dia às 8h", "Every day at 8:00", "alarm.fill", server},
        {"webhook", "Pedido novo na loja", "New order in the shop", "Seu webhook", "Your webhook", "Tempo real", "Real time",
         "arrow.down.circle.fill", server},
        {"youtube", "Novo inscrito no canal", "New subscriber on the channel", "YouTube", "YouTube", "A cada 5 min", "Every 5 min",
         "play.rectangle.fill", server},
        {"stripe", "Vendas no Stripe", "Sales on Stripe", "Stripe", "Stripe", "Tempo real", "Real time", "creditcard.fill", server},
        {"site", "Visitas ao site", "Visits to the site", "Seu site", "Your site", "Tempo real", "Real time", "globe", server},
        {"http", "Status da API", "API status", "status.exemplo.com", "status.example.com", "A cada 1 min", "Every 1 min", "network",
         server},
        {"mcp", "Tarefas no servidor", "Tasks on the server", "docs", "docs", "A cada 10 min", "Every 10 min", "server.rack", server},
        {"other", "Um evento qualquer", "Any event", nullptr, nullptr, "Tempo real", "Real time", "bolt.fill", server},
        {"chat", "Assistente disse “pronto”", "Assistant said “done”", "chat.exemplo.com", "chat.example.com", "Neste computador",
         "On this computer", "text.bubble", here},
        {"search", "Página com “promoção”", "Page with “sale”", "loja.exemplo.com", "shop.example.com", "Neste computador",
         "On this computer", "magnifyingglass", here},
        {"visits", "Visitas ao painel", "Visits to the dashboard", "painel.exemplo.com.br", "dashboard.example.com", "Neste computador",
         "On this computer", "safari", here},
    };
    QList<WatcherRow> rows;
    for (const Item &i : items) {
        WatcherRow row;
        WatcherRowModel &m = row.model;
        m.id = QString::fromLatin1(i.id);
        m.place = i.place;
        m.title = text(i.titlePt, i.titleEn);
        if (i.sourcePt)
            m.source = text(i.sourcePt, i.sourceEn);
        m.cadence = text(i.cadencePt, i.cadenceEn);
        m.status = text("Ativo", "Active");
        m.symbol = QString::fromLatin1(i.symbol);
        m.tint = QColor(QStringLiteral("#2563EB"));
        m.tone = WatcherTone::good;
        row.actions.open = row.actions.toggle = row.actions.remove = [] {};
        row.editor.kind = WatcherEditors::PrivateChat{QStringLiteral("private:") + m.id, 5000, [](qint64) {}};
        rows << row;
    }
    rows[0].model.status = text("O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir "
                                "(ou no menu do Tollbeck na bandeja) e reinicie Chromium.",
                                "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck's tray "
                                "menu), then restart Chromium.");
    rows[0].model.tone = WatcherTone::warning;
    rows[1].model.status = text("Aguardando as 8h", "Waiting for 8:00");
    rows[1].model.tone = WatcherTone::waiting;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    L::installCatalogue();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);

    LooksModel model;
    FakeWatcherList watchers;
    showcase::fill(model, watchers);
    bool clippedAnywhere = false;

    struct Shot
    {
        const char *name;
        Connection connection;
        int monitors;
    };
    const Shot shots[] = {
        {"signed-out", Connection::signedOut(), 0},
        {"pairing", Connection::pairing(QStringLiteral("KQ7-M2P")), 0},
        {"listening", Connection::listening(), 3},
    };
    for (bool dark : {false, true}) {
        Theme::shared().setForcedDark(dark);
        for (const Shot &shot : shots) {
            model.set([&] {
                model.conn = shot.connection;
                model.monitors = shot.monitors;
            });
            ContentView view(&model, model.clock);
            view.setWindowTitle(QStringLiteral("Tollbeck"));
            view.resize(520, 780);
            if (QString::fromLatin1(shot.name) == QLatin1String("listening"))
                view.setPane(Pane::history);
            view.show();
            spin(400);
            const QString file = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(shot.name),
                                                                                        dark ? QStringLiteral("dark") : QStringLiteral("light")));
            view.grab().save(file);
            view.hide();
        }
        // Every tab at the window's narrowest, default and widest column, the advanced options open:
        // tab-<tab>-<width>-<appearance>.png.
        for (int width : {480, 520, 680}) {
            for (Pane pane : Panes::all()) {
                model.set([&] {
                    model.conn = Connection::listening();
                    model.monitors = 12;
                });
                ContentView view(&model, model.clock);
                view.setWindowTitle(QStringLiteral("Tollbeck"));
                view.resize(width, 820);
                view.setPane(pane);
                if (auto *toggle = view.paneWidget(pane)->findChild<QToolButton *>(QStringLiteral("advancedToggle")))
                    toggle->setChecked(true);
                view.show();
                spin(300);
                for (const QString &cut : clipping::clipped(&view)) {
                    qWarning("%s at %d wide: %s", qPrintable(Panes::key(pane)), width, qPrintable(cut));
                    clippedAnywhere = true;
                }
                view.grab().save(QDir(folder).filePath(QStringLiteral("tab-%1-%2-%3.png")
                                                           .arg(Panes::key(pane))
                                                           .arg(width)
                                                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
                view.hide();
            }
        }
        // The watchers tab with a dozen watchers of every kind, one editor open.
        {
            model.set([&] {
                model.conn = Connection::listening();
                model.monitors = 12;
            });
            ContentView view(&model, model.clock);
            view.setWindowTitle(QStringLiteral("Tollbeck"));
            view.resize(560, 1000);
            view.setPane(Pane::watchers);
            view.show();
            spin(300);
            auto *pane = qobject_cast<WatchersPane *>(view.paneWidget(Pane::watchers));
            for (const QString &id : {QStringLiteral("A1")}) {
                if (WatcherRowView *row = pane ? pane->row(id) : nullptr)
                    row->setEditing(true);
            }
            spin(400);
            view.grab().save(QDir(folder).filePath(dark ? QStringLiteral("watchers-dark.png") : QStringLiteral("watchers-light.png")));
            view.hide();
        }

        // The watchers tab with a long status, a reminder and every symbol, at each width; the window
        // (watchers-<width>-<language>-<appearance>.png) and the whole list (watchers-list-….png). The
        // tab's count is the number of rows.
        {
            FakeWatcherList symbols;
            symbols.rows = rowsOfEverySymbol();
            symbols.numbers = {8, 4, 0};
            model.set([&] {
                model.watchers = &symbols;
                model.conn = Connection::listening();
                model.monitors = 12; // the server's list, with its copies of this computer's watchers
            });
            const QString language = L::portuguese() ? QStringLiteral("pt") : QStringLiteral("en");
            for (int width : {480, 520, 680}) {
                ContentView view(&model, model.clock);
                view.setWindowTitle(QStringLiteral("Tollbeck"));
                view.resize(width, 900);
                view.setPane(Pane::watchers);
                view.show();
                spin(300);
                const QString where = QStringLiteral("watchers at %1 wide").arg(width);
                for (const QString &cut : clipping::clipped(&view)) {
                    qWarning("%s: %s", qPrintable(where), qPrintable(cut));
                    clippedAnywhere = true;
                }
                auto *pane = qobject_cast<WatchersPane *>(view.paneWidget(Pane::watchers));
                const QString count = view.tabBar()->tab(Pane::watchers)->badgeText();
                if (!pane || count != QString::number(pane->rows().size())) {
                    qWarning("%s: the tab counts %s, the list shows %d", qPrintable(where), qPrintable(count),
                             pane ? int(pane->rows().size()) : -1);
                    clippedAnywhere = true;
                }
                for (const WatcherRow &row : symbols.rows) {
                    if (Icons::file(row.model.symbol).isEmpty()) {
                        qWarning("%s: no icon for %s", qPrintable(where), qPrintable(row.model.symbol));
                        clippedAnywhere = true;
                    }
                }
                const QString suffix = QStringLiteral("%1-%2-%3.png").arg(width).arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
                view.grab().save(QDir(folder).filePath(QStringLiteral("watchers-") + suffix));
                if (QWidget *list = view.findChild<QWidget *>(QStringLiteral("watcherListContent")))
                    list->grab().save(QDir(folder).filePath(QStringLiteral("watchers-list-") + suffix));
                view.hide();
            }
            model.set([&] { model.watchers = &watchers; });
        }

        // The plans sheet over a catalogue.
        PlanCatalog catalog;
        catalog.currency = QStringLiteral("brl");
        catalog.plans = {
            {QStringLiteral("free"), QStringLiteral("Grátis"), {3, 0, 20, 1, 7}, std::nullopt},
            {QStringLiteral("pro"), QStringLiteral("Plus"), {20, 1, 200, 3, 90}, PlanCatalog::Prices{1990, 19900}},
            {QStringLiteral("power"), QStringLiteral("Pro"), {100, 5, 1000, 10, 365}, PlanCatalog::Prices{4990, 49900}},
        };
        model.set([&] {
            model.catalog = catalog;
            model.use->billingAvailable = true;
        });
        PlansSheet sheet(&model);
        sheet.show();
        spin(400);
        sheet.grab().save(QDir(folder).filePath(dark ? QStringLiteral("plans-dark.png") : QStringLiteral("plans-light.png")));
        sheet.hide();
        model.set([&] { model.catalog.reset(); });

        // The diagnostics sheet with a few records.
        DiagnosticsPane diagnostics(&model);
        diagnostics.show();
        spin(300);
        diagnostics.grab().save(QDir(folder).filePath(dark ? QStringLiteral("diagnostics-dark.png") : QStringLiteral("diagnostics-light.png")));
        diagnostics.hide();
    }

    // The conversation at the foot of the watchers pane: empty, a running turn, an offer and a key asked for.
    FakeConversationModel chat;
    chat.models = {{ModelTier::fast, QStringLiteral("DeepSeek Flash · padrão")}};
    chat.modelName = QStringLiteral("DeepSeek Flash");
    model.chat = &chat;
    model.set([&] {
        model.conn = Connection::listening();
        model.monitors = 0;
    });
    const auto question = FakeConversationModel::person(QStringLiteral("me avise a cada venda no Stripe acima de R$ 100"));
    AccountAuthorizationOffer offer;
    offer.provider = QStringLiteral("stripe");
    offer.available = true;
    offer.connections = {{QStringLiteral("c1"), QStringLiteral("Loja Centro")}};
    CredentialRequest key;
    key.service = QStringLiteral("Stripe");
    key.name = QStringLiteral("STRIPE_KEY");
    key.allowedOrigin = QStringLiteral("https://api.stripe.com");
    key.whereToFind = QStringLiteral("No painel do Stripe: Desenvolvedores → Chaves de API → Chave restrita.");
    key.permissions = QStringList{QStringLiteral("charges: leitura")};
    key.documentationUrl = QStringLiteral("https://docs.stripe.com/keys");
    struct ChatShot
    {
        const char *name;
        std::function<void(FakeConversationModel &)> state;
    };
    const ChatShot chatShots[] = {
        {"conversation-empty", [](FakeConversationModel &) {}},
        {"conversation-running", [&](FakeConversationModel &m) {
             m.lines = {question};
             m.interpreting = true;
         }},
        {"conversation-offer", [&](FakeConversationModel &m) {
             m.lines = {question, FakeConversationModel::app(QStringLiteral("Para ver as vendas, conecte sua conta do Stripe."))};
             m.offer = offer;
         }},
        {"conversation-credential", [&](FakeConversationModel &m) {
             m.lines = {question, FakeConversationModel::app(QStringLiteral("Preciso de uma chave de leitura do Stripe."))};
             m.credential = key;
         }},
    };
    for (bool dark : {false, true}) {
        Theme::shared().setForcedDark(dark);
        for (const ChatShot &shot : chatShots) {
            chat.lines.clear();
            chat.interpreting = false;
            chat.offer.reset();
            chat.credential.reset();
            shot.state(chat);
            ContentView view(&model, model.clock);
            view.setWindowTitle(QStringLiteral("Tollbeck"));
            view.resize(520, 780);
            view.show();
            spin(400);
            view.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(shot.name),
                                                                                    dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            view.hide();
        }
    }
    model.chat = nullptr;
    // A tab with something cut off fails the run that draws it.
    return clippedAnywhere ? 1 : 0;
}
