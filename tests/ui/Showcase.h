#pragma once

// The model the screenshots and the layout test draw the window on: a dozen watchers of every kind,
// a history, diagnostics, the look settings, two sound targets, a YouTube account, tool servers and keys.
#include "FakeWatcherList.h"
#include "LooksModel.h"

#include <QDateTime>
#include <QUuid>

namespace showcase {

// A dozen watchers of every kind, in every state a row shows.
inline QList<WatcherRow> watcherRows()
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

// Fills `model` (and `watchers`, which it lists) with the showcase.
inline void fill(LooksModel &model, FakeWatcherList &watchers)
{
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
}

} // namespace showcase
