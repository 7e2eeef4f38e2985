// Draws the main window signed out, pairing and listening, its watchers, look, sounds and connections tabs,
// in light and dark, on the real display and writes PNGs (default folder: build/screenshots).
#include "FakeWatcherList.h"
#include "LooksModel.h"
#include "FakeConversationModel.h"
#include "support/Coro.h"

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

// A dozen watchers of every kind, in every state a row shows.
static QList<WatcherRow> watcherRows()
{
    struct Item
    {
        const char *id, *title, *source, *cadence, *status, *value, *count, *symbol, *glyph, *tint;
        WatcherRowModel::Place place;
        WatcherTone tone;
        bool active, focused, muted;
        int kind; // 0 server, 1 this computer, 2 private conversation
    };
    const auto server = WatcherRowModel::Place::server;
    const auto here = WatcherRowModel::Place::thisMac;
    const Item items[] = {
        {"r1", "Pix recebido no banco", "Banco · Pix", "Tempo real", "Ouvindo cada Pix", "R$ 1.250,00 hoje", "42", "creditcard.fill", "", "#16A34A", server, WatcherTone::good, true, true, false, 0},
        {"r2", "Novo inscrito no canal", "YouTube", "A cada 5 min", "Aguardando o próximo inscrito", "12.480 inscritos", nullptr, "play.rectangle.fill", "", "#DC2626", server, WatcherTone::waiting, true, false, false, 0},
        {"r3", "Resposta no meu post", "X · @ana", "A cada 2 min", "Verificado há 1 min", "18 respostas", "7", "text.bubble", "", "#2563EB", server, WatcherTone::good, true, false, false, 0},
        {"A1", "Visitas ao painel da loja", "painel.exemplo.com.br", "Neste computador", "Visto há 3 min", nullptr, "15", "safari", "", "#F59E0B", here, WatcherTone::good, true, false, false, 1},
        {"r4", "Status da API de pagamentos", "status.exemplo.com", "A cada 1 min", "Falha ao ler a página: tempo esgotado", nullptr, nullptr, "network", "", "#7C3AED", server, WatcherTone::danger, true, false, false, 0},
        {"A2", "Página com “esgotado”", "loja.exemplo.com/produto", "Neste computador", "Lendo o texto da página", nullptr, nullptr, "doc.text.magnifyingglass", "", "#2563EB", here, WatcherTone::waiting, true, false, false, 1},
        {"r5", "Pedidos acima de R$ 500", "Stripe", "Tempo real", "Pausado", nullptr, "3", "creditcard.fill", "", "#16A34A", server, WatcherTone::paused, false, false, false, 0},
        {"P1", "Assistente disse “pronto”", "chat.exemplo.com", "Neste computador", "Ouvindo a conversa", nullptr, nullptr, "text.bubble", "", "#DC2626", here, WatcherTone::good, true, false, false, 2},
        {"r6", "Novo e-mail de clientes", "Caixa de entrada", "A cada 10 min", "Precisa entrar de novo", nullptr, nullptr, "arrow.down.circle.fill", "", "#F59E0B", server, WatcherTone::warning, true, false, false, 0},
        {"A3", "Imagens no feed", "rede.exemplo.com", "Neste computador", "Ouvindo", nullptr, nullptr, "magnifyingglass", "", "#DC2626", here, WatcherTone::good, true, false, true, 1},
        {"r7", "Cotação do dólar abaixo de 5", "Câmbio", "A cada 15 min", "Verificado há 4 min", "R$ 5,12 · meta R$ 5,00", nullptr, "bolt.fill", "$", "#2563EB", server, WatcherTone::good, true, false, false, 0},
        {"r8", "Backup noturno concluído", "Servidor de arquivos", "Todo dia às 3h", "Aguardando as 3h", nullptr, "120", "server.rack", "", "#12A150", server, WatcherTone::waiting, true, false, false, 0},
    };
    QList<WatcherRow> rows;
    for (const Item &i : items) {
        WatcherRow row;
        WatcherRowModel &m = row.model;
        m.id = QString::fromLatin1(i.id);
        m.place = i.place;
        m.title = QString::fromUtf8(i.title);
        m.source = QString::fromUtf8(i.source);
        m.cadence = QString::fromUtf8(i.cadence);
        m.status = QString::fromUtf8(i.status);
        if (i.value)
            m.value = QString::fromUtf8(i.value);
        if (i.count)
            m.count = QString::fromLatin1(i.count);
        m.symbol = QString::fromLatin1(i.symbol);
        m.glyph = QString::fromUtf8(i.glyph);
        m.tint = QColor(QString::fromLatin1(i.tint));
        m.tone = i.tone;
        m.isActive = i.active;
        m.isFocused = i.focused;
        m.muted = i.muted;
        row.actions.open = row.actions.toggle = row.actions.remove = [] {};
        if (i.kind == 0) {
            Monitor monitor;
            monitor.rule.id = m.id;
            monitor.rule.name = m.title;
            monitor.rule.delivery.soundKey = SoundKey::cash;
            monitor.rule.delivery.level = Level::done;
            monitor.rule.delivery.style = Style::aurora;
            row.editor.kind = WatcherEditors::Server{monitor};
        } else if (i.kind == 1) {
            WatcherEditors::Local local;
            local.color = QString::fromLatin1(i.tint);
            local.soundTargetID = QStringLiteral("site:") + m.id;
            local.restyle = [](auto, auto, auto, auto) {};
            row.editor.kind = local;
        } else {
            row.editor.kind = WatcherEditors::PrivateChat{QStringLiteral("private:") + m.id, 5000, [](qint64) {}};
        }
        rows << row;
    }
    return rows;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);

    LooksModel model;
    FakeWatcherList watchers;
    watchers.rows = watcherRows();
    watchers.numbers = {8, 4, 1};
    model.watchers = &watchers;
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
            spin(400);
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
            spin(400);
            view.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(Panes::key(pane), dark ? QStringLiteral("dark")
                                                                                                             : QStringLiteral("light"))));
            view.hide();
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
    return 0;
}
