// Draws the main window signed out, pairing and listening, and its look, sounds and connections tabs, in
// light and dark, on the real display and writes PNGs (default folder: build/screenshots).
#include "LooksModel.h"

#include "platform/UserDefaults.h"
#include "ui/ConnectionsPane.h"
#include "ui/ContentView.h"
#include "ui/HeaderBar.h"
#include "ui/PlansSheet.h"
#include "ui/DiagnosticsPane.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QToolButton>

#include <memory>

static void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);

    LooksModel model;
    model.mail = QStringLiteral("ana@example.com");
    UsageStatus usage;
    usage.plan = QStringLiteral("pro");
    usage.activeRules = 3;
    usage.limits.activeRules = 20;
    model.use = usage;

    const QDateTime now = QDateTime::currentDateTime();
    model.history = {
        {QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("Pix recebido"), QStringLiteral("R$ 120,00 de Maria Souza"), now.addSecs(-600)},
        {QStringLiteral("a2"), QStringLiteral("r2"), QStringLiteral("Novo pedido na loja"), QStringLiteral("Pedido #4821 — 2 itens"), now.addSecs(-3 * 3600)},
        {QStringLiteral("a3"), QStringLiteral("r1"), QStringLiteral("Pix recebido"), QStringLiteral("R$ 45,90 de João Lima"), now.addDays(-1)},
    };
    model.visitEvents = {{QUuid::createUuid(), QStringLiteral("painel.exemplo.com.br"), now.addDays(-1).addSecs(-1800)}};

    model.titles = {{QStringLiteral("r1"), QStringLiteral("Pix no banco")}, {QStringLiteral("r2"), QStringLiteral("Pedidos da loja")}};
    model.log.selectAccount(QStringLiteral("screenshots"));
    const QStringList codes = Diagnostics::labels().keys();
    model.log.record(codes.value(0), QStringLiteral("r1"), 3, QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("cash"), 184);
    model.clock.advance(30);
    model.log.record(codes.value(1), QStringLiteral("r2"));
    model.clock.advance(30);
    model.log.record(codes.value(2));

    model.prefs.setBacking(StripeBacking::solid);
    model.prefs.setSpeakerLevel(0.8);
    model.prefs.setHeadphoneLevel(0.45);
    model.targets = {{QStringLiteral("server:r1"), QStringLiteral("Pix no banco"), {SoundKey::cash, {}}},
                     {QStringLiteral("server:r2"), QStringLiteral("Pedidos da loja"), {SoundKey::softChime, {}}}};
    model.access = YouTubeAccess{true, {{QStringLiteral("y1"), QStringLiteral("Canal da Ana")}}};
    model.connected = {{QStringLiteral("s1"), QStringLiteral("mcp"), QStringLiteral("docs"),
                        {QStringLiteral("search"), QStringLiteral("read_page"), QStringLiteral("list_pages")}, QStringLiteral("active")},
                       {QStringLiteral("s2"), QStringLiteral("mcp"), QStringLiteral("crm"), {}, QStringLiteral("active")}};
    model.connectStatus = QStringLiteral("Conectado · 3 ferramentas: search, read_page, list_pages");
    model.keys = {{QStringLiteral("k1"), QStringLiteral("GITHUB_TOKEN"), QStringLiteral("…f00d"), QStringLiteral("https://api.github.com"), {}, {}},
                  {QStringLiteral("k2"), QStringLiteral("SHOP_KEY"), QStringLiteral("…12"), std::nullopt, {}, {}}};
    model.values.insert(QStringLiteral("k1"), QStringLiteral("ghp_example"));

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
            settle(400);
            const QString file = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(shot.name),
                                                                                        dark ? QStringLiteral("dark") : QStringLiteral("light")));
            view.grab().save(file);
            view.hide();
        }
        // The look, sounds and connections tabs, the advanced options open.
        for (Pane pane : {Pane::look, Pane::sounds, Pane::connections}) {
            model.set([&] {
                model.conn = Connection::listening();
                model.monitors = 2;
            });
            ContentView view(&model, model.clock);
            view.setWindowTitle(QStringLiteral("Tollbeck"));
            view.resize(520, 1000);
            view.setPane(pane);
            if (auto *toggle = view.paneWidget(pane)->findChild<QToolButton *>(QStringLiteral("advancedToggle")))
                toggle->setChecked(true);
            view.show();
            settle(400);
            view.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(Panes::key(pane), dark ? QStringLiteral("dark")
                                                                                                             : QStringLiteral("light"))));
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
        settle(400);
        sheet.grab().save(QDir(folder).filePath(dark ? QStringLiteral("plans-dark.png") : QStringLiteral("plans-light.png")));
        sheet.hide();
        model.set([&] { model.catalog.reset(); });

        // The diagnostics sheet with a few records.
        DiagnosticsPane diagnostics(&model);
        diagnostics.show();
        settle(300);
        diagnostics.grab().save(QDir(folder).filePath(dark ? QStringLiteral("diagnostics-dark.png") : QStringLiteral("diagnostics-light.png")));
        diagnostics.hide();
    }
    return 0;
}
