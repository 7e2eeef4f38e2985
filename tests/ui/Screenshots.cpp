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
#include "ui/PlansSheet.h"
#include "ui/DiagnosticsPane.h"
#include "ui/Theme.h"
#include "ui/watchers/WatcherRowView.h"
#include "ui/watchers/WatchersPane.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>

#include <memory>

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
