// The texts of the watcher list: server watchers' titles, source, value and status lines, cadences,
// the server's health messages, this computer's watchers' scopes and the status tones. Run in both
// interface languages with the time zone fixed.

#include "api/HealthText.h"
#include "api/Monitor.h"
#include "api/SiteVisitRequest.h"
#include "app/AppModel.h"
#include "app/WatcherListController.h"

#include "Language.h"
#include "QtPrinters.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include <functional>

namespace {

Monitor monitorWith(const std::function<void(Monitor &)> &change)
{
    Monitor monitor;
    monitor.rule.id = QStringLiteral("r1");
    monitor.rule.name = QStringLiteral("My watcher");
    monitor.rule.source.provider = QStringLiteral("http");
    monitor.rule.trigger.mode = QStringLiteral("every_event");
    monitor.health = QStringLiteral("healthy");
    change(monitor);
    return monitor;
}

Monitor::Rule::Source::Http http(const char *url, std::optional<QString> reader = std::nullopt)
{
    Monitor::Rule::Source::Http part;
    part.url = QString::fromUtf8(url);
    part.reader = std::move(reader);
    part.intervalSeconds = 60;
    return part;
}

// An X watcher: a profile or a post, at a target address.
Monitor xWatcher(const char *reader, const char *target, const char *name, std::optional<QString> posts = std::nullopt,
                 std::optional<QStringList> publications = std::nullopt)
{
    return monitorWith([&](Monitor &m) {
        m.rule.name = QString::fromUtf8(name);
        m.rule.source.targetUrl = QString::fromUtf8(target);
        m.rule.source.http = http(target, QString::fromUtf8(reader));
        m.rule.source.http->posts = posts;
        m.rule.source.http->publications = publications;
    });
}

} // namespace

TEST(ServerWatcherTexts, TitleNamesWhatIsWatchedOnX)
{
    struct Case
    {
        Monitor monitor;
        QString title;
    };
    const Case cases[] = {
        {xWatcher("x_embed", "https://x.com/ana/status/1", "Post"), expected("Respostas no post de @ana", "Replies to @ana's post")},
        {xWatcher("x_embed", "https://x.com", "Post"), QStringLiteral("Post")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana", QStringLiteral("replies")),
         expected("Respostas de @ana no X", "Replies by @ana on X")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana", QStringLiteral("original")), expected("Posts de @ana no X", "Posts by @ana on X")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana"), expected("Posts e respostas de @ana no X", "Posts and replies by @ana on X")},
        {xWatcher("x_profile", "https://x.com/ana", "Ana's posts", QStringLiteral("replies")), QStringLiteral("Ana's posts")},
        {monitorWith([](Monitor &) {}), QStringLiteral("My watcher")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.monitor.displayTitle(), c.title);
}

TEST(ServerWatcherTexts, SourceLineByProviderAndReader)
{
    const auto provider = [](const char *name, std::function<void(Monitor &)> more = {}) {
        return monitorWith([&](Monitor &m) {
            m.rule.source.provider = QString::fromUtf8(name);
            if (more)
                more(m);
        });
    };
    const auto device = [](const char *runner) {
        return [runner](Monitor &m) { m.rule.source.device = Monitor::Rule::Source::Device{QString::fromUtf8(runner), std::nullopt, {}}; };
    };
    const auto withHttp = [](const char *url, std::optional<QString> reader = std::nullopt) {
        return [url, reader](Monitor &m) { m.rule.source.http = http(url, reader); };
    };
    struct Case
    {
        Monitor monitor;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {provider("inbound"), expected("Webhook próprio", "Your webhook")},
        {provider("stripe"), QStringLiteral("Stripe")},
        {provider("site"), expected("Seu site", "Your site")},
        {provider("youtube"), QStringLiteral("YouTube")},
        {provider("mcp"), expected("Servidor conectado", "Connected server")},
        {provider("device", device("android")), expected("Roda no celular", "Runs on the phone")},
        {provider("device", device("mac")), expected("Roda em outro computador", "Runs on another computer")},
        {provider("device"), expected("Roda em outro computador", "Runs on another computer")},
        {provider("system"), std::nullopt},
        {provider("http"), std::nullopt},
        {provider("weather", [](Monitor &m) { m.rule.source.label = QStringLiteral("Open-Meteo"); }), QStringLiteral("Open-Meteo")},
        {provider("http", withHttp("https://www.shop.example/")), QStringLiteral("shop.example")},
        {provider("http", withHttp("https://www.shop.example/orders/new?page=2#top")), QStringLiteral("shop.example/orders/new")},
        {provider("http", withHttp("no address at all")), QStringLiteral("no address at all")},
        {provider("http", withHttp("https://x.com/ana/status/7", QStringLiteral("x_embed"))), QStringLiteral("x.com/ana")},
        {provider("http", withHttp("https://x.com", QStringLiteral("x_embed"))), QStringLiteral("x.com")},
        {xWatcher("x_profile", "https://www.x.com/ana", "@ana", std::nullopt,
                  QStringList{QStringLiteral("post"), QStringLiteral("quote"), QStringLiteral("reply")}),
         expected("x.com/ana · posts, respostas", "x.com/ana · posts, replies")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana", std::nullopt, QStringList()), QStringLiteral("x.com/ana · ")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana", QStringLiteral("replies")), expected("x.com/ana · só respostas", "x.com/ana · replies only")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana", QStringLiteral("original")), expected("x.com/ana · só posts", "x.com/ana · posts only")},
        {xWatcher("x_profile", "https://x.com/ana", "@ana"), expected("x.com/ana · posts e respostas", "x.com/ana · posts and replies")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.monitor.sourceLine(), c.line) << c.monitor.rule.source.provider.toStdString();
}

TEST(ServerWatcherTexts, ValueLineInTheUsersLocale)
{
    const auto valued = [](double value, std::optional<QString> metric, std::function<void(Monitor &)> more = {}) {
        return monitorWith([&](Monitor &m) {
            m.currentValue = value;
            m.rule.trigger.metric = metric;
            if (more)
                more(m);
        });
    };
    struct Case
    {
        Monitor monitor;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {valued(21.456, QStringLiteral("temperature_2m")), expected("21,5 °C", "21.5 °C")},
        {valued(18, std::nullopt, [](Monitor &m) {
             m.rule.source.http = http("https://api.open-meteo.com/v1/forecast");
             m.rule.source.http->valuePath = QStringLiteral("current.temperature_2m");
         }),
         expected("18,0 °C", "18.0 °C")},
        {valued(1200, QStringLiteral("followers")), expected("1.200 seguidores", "1,200 followers")},
        {valued(2.5, QStringLiteral("purchases")), expected("2,5 vendas", "2.5 sales")},
        {valued(3.14159, QStringLiteral("sales")), expected("Agora: 3,142", "Now: 3.142")},
        {valued(7, std::nullopt), expected("Agora: 7", "Now: 7")},
        {valued(7, QStringLiteral("matches"), [](Monitor &m) { m.rule.source.semantic = Monitor::Rule::Source::Semantic{}; }), std::nullopt},
        {valued(7, std::nullopt, [](Monitor &m) { m.rule.source.http = http("https://x.com/ana", QStringLiteral("x_profile")); }), std::nullopt},
        {monitorWith([](Monitor &) {}), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.monitor.valueLine(), c.line);
}

TEST(ServerWatcherTexts, StatusByActivityAndHealth)
{
    const auto health = [](const char *word, std::optional<QString> message = std::nullopt, std::function<void(Monitor &)> more = {}) {
        return monitorWith([&](Monitor &m) {
            m.health = QString::fromUtf8(word);
            m.healthMessage = message;
            if (more)
                more(m);
        });
    };
    const QDateTime todayMorning(QDate::currentDate(), QTime(9, 5), Qt::LocalTime);
    const QDateTime yesterdayNight(QDate::currentDate().addDays(-1), QTime(21, 10), Qt::LocalTime);
    const QDateTime longAgo(QDate(2025, 3, 5), QTime(21, 10), Qt::LocalTime);
    struct Case
    {
        Monitor monitor;
        QString text;
        WatcherTone tone;
    };
    const Case cases[] = {
        {health("disconnected", {}, [](Monitor &m) { m.rule.active = false; }), expected("Pausado", "Paused"), WatcherTone::paused},
        {health("pending", {}, [](Monitor &m) { m.rule.source.provider = QStringLiteral("device"); }),
         expected("Ouvindo; nenhum aviso ainda", "Listening; nothing caught yet"), WatcherTone::good},
        {health("pending"), expected("Fazendo a primeira leitura…", "Taking the first reading…"), WatcherTone::waiting},
        {health("degraded", QStringLiteral("Could not read the source; retrying automatically.")),
         expected("Não consegui ler a fonte; tentando de novo.", "Could not read the source; retrying automatically."), WatcherTone::warning},
        {health("degraded"), expected("Com problema na fonte; tentando de novo", "Source problem; retrying"), WatcherTone::warning},
        {health("disconnected", QStringLiteral("That server is no longer connected.")),
         expected("Esse servidor não está mais conectado.", "That server is no longer connected."), WatcherTone::danger},
        {health("disconnected"), expected("Desconectado", "Disconnected"), WatcherTone::danger},
        {health("paused"), expected("Pausado", "Paused"), WatcherTone::paused},
        {health("healthy"), expected("Ativo", "Active"), WatcherTone::good},
        {health("brand-new-word"), expected("Ativo", "Active"), WatcherTone::good},
        {health("healthy", {}, [&](Monitor &m) { m.lastAlertAt = todayMorning; }),
         expected("Último alerta às 09:05", "Last alert at 9:05\u202FAM"), WatcherTone::good},
        {health("healthy", {}, [&](Monitor &m) { m.lastAlertAt = yesterdayNight; }),
         expected("Último alerta ontem às 21:10", "Last alert yesterday at 9:10\u202FPM"), WatcherTone::good},
        {health("healthy", {}, [&](Monitor &m) { m.lastAlertAt = longAgo; }),
         expected("Último alerta 5 de mar. 21:10", "Last alert Mar 5 9:10\u202FPM"), WatcherTone::good},
    };
    for (const Case &c : cases) {
        const auto [text, tone] = c.monitor.status();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(tone, c.tone) << c.text.toStdString();
    }
}

TEST(HealthText, KnownMessagesAndPatterns)
{
    struct Case
    {
        QString message;
        QString portuguese;
    };
    const Case cases[] = {
        {QStringLiteral("That host could not be found."), QStringLiteral("Esse endereço não foi encontrado.")},
        {QStringLiteral("That host could not be found"), QStringLiteral("That host could not be found")},
        {QStringLiteral("The site ended the sign-in after 15 minutes of use."),
         QStringLiteral("O site encerrou o login depois de 15 min — cedo demais para vigiar 24/7 pelo site. Para avisos na hora, "
                        "use as notificações do app dele no celular Android.")},
        {QStringLiteral("Observation inference is unavailable (quota)."),
         QStringLiteral("O provedor de IA recusou a avaliação (limite ou créditos); tentando de novo em alguns minutos.")},
        {QStringLiteral("Observation inference did not answer in time."), QStringLiteral("A IA demorou demais para avaliar; tentando de novo.")},
        {QStringLiteral("Source refused the saved access (HTTP 401)"),
         QStringLiteral("A fonte recusou o acesso salvo (HTTP 401); salve uma chave ou token novo.")},
        {QStringLiteral("Source refused the saved access (HTTP 40)"), QStringLiteral("Source refused the saved access (HTTP 40)")},
        {QStringLiteral("Source returned HTTP 429; waiting before retrying."),
         QStringLiteral("A fonte respondeu HTTP 429 e pediu uma pausa; a próxima leitura foi adiada.")},
        {QStringLiteral("Source returned HTTP 503"), QStringLiteral("A fonte respondeu HTTP 503; tentando de novo.")},
        {QStringLiteral("Source returned HTTP 50"), QStringLiteral("Source returned HTTP 50")},
        {QStringLiteral("Something new from the server."), QStringLiteral("Something new from the server.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HealthText::localized(c.message), testInPortuguese() ? c.portuguese : c.message);

    EXPECT_EQ(HealthText::signInEnded(QStringLiteral("The site ended the sign-in after 15 minutes; more")), 15);
    EXPECT_EQ(HealthText::signInEnded(QStringLiteral("Then the site ended the sign-in after 15 minutes")), std::nullopt);
    EXPECT_EQ(HealthText::signInEnded(QStringLiteral("The site ended the sign-in after 99999999999999999999 minutes")), std::nullopt);
    EXPECT_EQ(HealthText::signInEnded(std::nullopt), std::nullopt);

    EXPECT_TRUE(HealthText::serverCannotHold(QStringLiteral("This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in.")));
    EXPECT_FALSE(HealthText::serverCannotHold(QStringLiteral("This page has no sign-in kept yet. Open it in Tollbeck on the Mac and sign in")));
    EXPECT_FALSE(HealthText::serverCannotHold(QStringLiteral("That host could not be found.")));
    EXPECT_FALSE(HealthText::serverCannotHold(std::nullopt));
}

TEST(MonitoringCadence, LabelsShortLabelsAndIntervals)
{
    using Kind = MonitoringCadence::Kind;
    struct Case
    {
        MonitoringCadence cadence;
        QString label;
        QString shortLabel;
    };
    const auto same = [](MonitoringCadence c, QString text) { return Case{c, text, text}; };
    const QList<qint64> weekdays{1, 2, 3, 4, 5};
    const Case cases[] = {
        same(MonitoringCadence::polling(5400), expected("A cada 1 h 30 min", "Every 1 h 30 min")),
        same(MonitoringCadence::polling(86400), expected("A cada 1 d", "Every 1 d")),
        same(MonitoringCadence::polling(3725), expected("A cada 1 h 2 min 5 s", "Every 1 h 2 min 5 s")),
        same(MonitoringCadence::polling(0), expected("Consultas periódicas", "Periodic checks")),
        same(MonitoringCadence::polling(std::nullopt), expected("Consultas periódicas", "Periodic checks")),
        same(MonitoringCadence::notified(45), expected("Por eventos · confere a cada 45 s", "By events · checks every 45 s")),
        same(MonitoringCadence::notified(std::nullopt), expected("Por eventos e consultas", "Events and checks")),
        same(MonitoringCadence::schedule(7200, QStringLiteral("09:00"), {}), expected("Lembrete · a cada 2 h", "Reminder · every 2 h")),
        same(MonitoringCadence::schedule(std::nullopt, QStringLiteral("09:00"), weekdays), expected("Agendado às 09:00", "Scheduled at 09:00")),
        same(MonitoringCadence::schedule(std::nullopt, QStringLiteral("09:00"), {0, 1, 2, 3, 4, 5, 6}), expected("Diariamente às 09:00", "Daily at 09:00")),
        same(MonitoringCadence::schedule(std::nullopt, QStringLiteral("09:00"), {}), expected("Diariamente às 09:00", "Daily at 09:00")),
        same(MonitoringCadence::schedule(std::nullopt, QStringLiteral("09:00"), {1, 1, 2, 3, 4, 5, 6}), expected("Agendado às 09:00", "Scheduled at 09:00")),
        same(MonitoringCadence::schedule(std::nullopt, std::nullopt, weekdays), expected("Agendado", "Scheduled")),
        same(MonitoringCadence::of(Kind::events), expected("Em tempo real", "Real time")),
        {MonitoringCadence::of(Kind::continuous), expected("Leitura contínua", "Continuous"), expected("Contínuo", "Continuous")},
        {MonitoringCadence::of(Kind::content), expected("Texto acessível · contínuo", "Accessible text · continuous"), expected("Somente texto", "Text only")},
        {MonitoringCadence::of(Kind::browser), expected("Conforme o navegador", "As the browser reports"), expected("Pelo navegador", "Via browser")},
        same(MonitoringCadence::of(Kind::unknown), expected("Frequência não informada", "Cadence not reported")),
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.cadence.label(testInPortuguese()), c.label);
        EXPECT_EQ(c.cadence.shortLabel(), c.shortLabel);
        EXPECT_FALSE(c.cadence.detail().isEmpty());
    }
    EXPECT_EQ(MonitoringCadence::polling(60).label(!testInPortuguese()), testInPortuguese() ? QStringLiteral("Every 1 min") : QStringLiteral("A cada 1 min"));
}

TEST(SiteVisitScope, WherePagesAndAppsAreWatched)
{
    const auto request = [](std::function<void(SiteVisitRequest &)> change) {
        SiteVisitRequest r;
        r.color = QStringLiteral("#336699");
        change(r);
        return r;
    };
    struct Case
    {
        SiteVisitRequest request;
        QString scope;
    };
    const Case cases[] = {
        {request([](SiteVisitRequest &r) {
             r.allApps = true;
             r.allSites = true;
         }),
         expected("qualquer página/app · exceto Tollbeck", "any page/app · except Tollbeck")},
        {request([](SiteVisitRequest &r) { r.allApps = true; }), expected("qualquer app · exceto Tollbeck", "any app · except Tollbeck")},
        {request([](SiteVisitRequest &r) {
             r.host = QStringLiteral("a.example");
             r.alsoHosts = QStringList{QStringLiteral("b.example")};
             r.browser = QStringLiteral("chromium");
             r.app = QStringLiteral("Slack");
         }),
         expected("a.example, b.example · Chromium · app Slack", "a.example, b.example · Chromium · Slack app")},
        {request([](SiteVisitRequest &r) { r.app = QStringLiteral("Slack"); }), expected("app Slack", "Slack app")},
        {request([](SiteVisitRequest &) {}), expected("qualquer site · qualquer navegador", "any site · any browser")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.request.scope(), c.scope);
}

TEST(WatcherTone, StatusWordsInAnyCaseAndAccent)
{
    struct Case
    {
        std::optional<QString> status;
        bool active;
        WatcherTone tone;
    };
    const Case cases[] = {
        {QStringLiteral("Waiting for the page"), true, WatcherTone::waiting},
        {QStringLiteral("Verificando a página"), true, WatcherTone::waiting},
        {QStringLiteral("Could not read; waiting"), true, WatcherTone::warning},
        {QStringLiteral("CANCELADO"), true, WatcherTone::warning},
        {QStringLiteral("Não consegui ler"), true, WatcherTone::warning},
        {QStringLiteral("Indisponível"), true, WatcherTone::warning},
        {QStringLiteral("Watching"), true, WatcherTone::good},
        {std::nullopt, true, WatcherTone::good},
        {QStringLiteral("Watching"), false, WatcherTone::paused},
        {std::nullopt, false, WatcherTone::paused},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WatcherListController::tone(c.status, c.active), c.tone) << c.status.value_or(QStringLiteral("-")).toStdString();
}
