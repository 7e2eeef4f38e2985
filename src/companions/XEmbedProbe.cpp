#include "companions/XEmbedProbe.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <cmath>
#include <coroutine>

using namespace std::chrono_literals;

namespace {

constexpr auto area = "companions";

QUrl configuredOrigin(const char *variable, const QString &key, const QString &fallback)
{
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    if (!fromEnvironment.isEmpty())
        return XEmbedProbe::origin(fromEnvironment).value_or(QUrl());
    if (const auto stored = UserDefaults::standard().string(key))
        return XEmbedProbe::origin(*stored).value_or(QUrl());
    return *XEmbedProbe::origin(fallback);
}

// The host with its port when it has one, as a page's URL object writes it.
QString hostOf(const QUrl &origin)
{
    return origin.port() >= 0 ? origin.host() + QLatin1Char(':') + QString::number(origin.port()) : origin.host();
}

QCoro::Task<void> disposeContext(QPointer<DevToolsConnection> connection, QString contextId)
{
    if (!connection || contextId.isEmpty())
        co_return;
    const QString method = QStringLiteral("Target.disposeBrowserContext");
    const QJsonObject params{{QStringLiteral("browserContextId"), contextId}};
    try {
        co_await connection->call(method, params);
    } catch (const DevToolsError &) {
        // The browser went away, and its contexts with it.
    }
}

void dropContext(QPointer<DevToolsConnection> connection, const QString &contextId)
{
    detach(disposeContext(connection, contextId), area, "dropping a probe's context");
}

} // namespace

// The one read in flight: resumed exactly once, from the event loop.
struct XEmbedProbe::Pending
{
    Outcome outcome;
    bool done = false;
    std::coroutine_handle<> handle;

    void resolve(Outcome result)
    {
        outcome = std::move(result);
        done = true;
        if (std::coroutine_handle<> h = std::exchange(handle, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter
    {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->handle = h; }
        void await_resume() const noexcept {}
    };
};

XEmbedProbe::XEmbedProbe()
    : XEmbedProbe(Options{})
{
}

XEmbedProbe::XEmbedProbe(Options options)
    : m_options(std::move(options))
    , m_clock(m_options.clock ? *m_options.clock : Clock::system())
{
    if (!m_options.engine)
        m_options.engine = &WebEngine::shared();
    if (m_options.embedOrigin.isEmpty())
        m_options.embedOrigin = embedOrigin();
    if (m_options.dataOrigin.isEmpty())
        m_options.dataOrigin = dataOrigin();
    // The browser went away: its contexts and pages with it.
    connect(m_options.engine, &WebEngine::stopped, this, [this] {
        finish({std::nullopt, XEmbedProbeError::Kind::webContentTerminated}, m_generation, true);
        discardPage();
    });
}

XEmbedProbe::~XEmbedProbe()
{
    cancel();
}

std::optional<QUrl> XEmbedProbe::origin(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return std::nullopt;
    const QHostAddress address(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback))
        return std::nullopt;
    return url.adjusted(QUrl::RemovePath);
}

QUrl XEmbedProbe::embedOrigin()
{
    return configuredOrigin("HKW_X_EMBED_ORIGIN", QStringLiteral("hkw.xEmbedOrigin"), QStringLiteral("https://platform.twitter.com"));
}

QUrl XEmbedProbe::dataOrigin()
{
    return configuredOrigin("HKW_X_DATA_ORIGIN", QStringLiteral("hkw.xDataOrigin"),
                            QStringLiteral("https://cdn.syndication.twimg.com"));
}

QUrl XEmbedProbe::embedAddress(const QString &postId) const
{
    if (m_options.embedOrigin.isEmpty())
        return {};
    QUrl url = m_options.embedOrigin;
    url.setPath(QStringLiteral("/embed/Tweet.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), postId);
    query.addQueryItem(QStringLiteral("dnt"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("theme"), QStringLiteral("light"));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

QString XEmbedProbe::readingScript(const QString &postId) const
{
    const QJsonArray arguments{postId, m_options.dataOrigin.scheme() + QLatin1Char(':'), hostOf(m_options.dataOrigin)};
    return QStringLiteral(R"JS((async (expectedPostId, dataProtocol, dataHost) => {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  let address = null;
  for (let attempt = 0; attempt < 24 && address === null; attempt++) {
    for (const entry of performance.getEntriesByType("resource")) {
      let url;
      try { url = new URL(entry.name); } catch (e) { continue; }
      if (url.protocol === dataProtocol && url.host === dataHost && url.pathname === "/tweet-result"
          && url.searchParams.get("id") === expectedPostId) {
        address = url.href;
        break;
      }
    }
    if (address === null)
      await pause(250);
  }
  if (address === null)
    return { ok: false, reason: "data_unavailable" };
  try {
    const response = await fetch(address, { cache: "no-store" });
    if (!response.ok)
      return { ok: false, reason: "load_failed" };
    const data = JSON.parse(await response.text());
    const id = String(data.id_str);
    const count = data.conversation_count;
    if (id !== expectedPostId || !Number.isSafeInteger(count) || count < 0)
      return { ok: false, reason: "invalid_response" };
    return { ok: true, postId: id, replies: count };
  } catch (e) {
    return { ok: false, reason: "load_failed" };
  }
})(...)JS") + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))
        + QStringLiteral(")");
}

QCoro::Task<qint64> XEmbedProbe::replyCount(QString postId)
{
    if (m_pending)
        throw XEmbedProbeError(XEmbedProbeError::Kind::busy);
    const auto pending = std::make_shared<Pending>();
    startRead(pending, postId);
    // Named before it is awaited: GCC 12 destroys a temporary awaited in place twice, and with it the
    // awaiter's share of the read, which then ends under this coroutine.
    Pending::Awaiter awaiter{pending};
    co_await awaiter;
    // Thrown afresh here: an exception carried across the suspension as a pointer got lost on its way
    // out of the coroutine.
    if (pending->outcome.error)
        throw XEmbedProbeError(*pending->outcome.error);
    if (!pending->outcome.count)
        throw XProbeCancelled();
    const qint64 count = *pending->outcome.count;
    co_return count;
}

void XEmbedProbe::cancel()
{
    if (m_pending) {
        finish({}, m_generation, true);
        return;
    }
    ++m_generation;
    discardPage();
}

void XEmbedProbe::startRead(std::shared_ptr<Pending> pending, const QString &postId)
{
    const quint64 generation = ++m_generation;
    m_pending = std::move(pending);
    m_expectedPostId = postId;
    const QPointer<XEmbedProbe> self(this);
    Clock *clock = &m_clock;
    m_timeout.start([self, clock, generation](std::stop_token token) { return timeout(self, clock, generation, std::move(token)); },
                    area, "timing a reply-count read");
    detach(drive(self, postId, generation), area, "reading a post's reply count");
}

QCoro::Task<void> XEmbedProbe::timeout(QPointer<XEmbedProbe> self, Clock *clock, quint64 generation, std::stop_token token)
{
    const bool slept = co_await clock->sleep(readTimeout, token);
    if (!slept || !self)
        co_return;
    self->finish({std::nullopt, XEmbedProbeError::Kind::timedOut}, generation, true);
}

QCoro::Task<void> XEmbedProbe::drive(QPointer<XEmbedProbe> self, QString postId, quint64 generation)
{
    if (!self->m_page) {
        // A page of its own in a browsing context of its own, kept in memory (nothing on disk), its window
        // off the screen.
        Page page;
        QPointer<DevToolsConnection> connection;
        try {
            WebEngine *engine = self->m_options.engine;
            connection = co_await engine->connection();
            if (!self || self->m_generation != generation)
                co_return;
            const QString createContext = QStringLiteral("Target.createBrowserContext");
            const QJsonObject contextParams{{QStringLiteral("disposeOnDetach"), true}};
            const QJsonObject context = co_await connection->call(createContext, contextParams);
            page.contextId = context.value(QStringLiteral("browserContextId")).toString();
            if (!self || self->m_generation != generation || !connection) {
                dropContext(connection, page.contextId);
                co_return;
            }
            // Its window waits off the screen; it is looked for, so that no kept page takes it for its own.
            const WebEngine::Page opened = co_await engine->openPage(QStringLiteral("about:blank"), true, page.contextId);
            page.targetId = opened.targetId;
            page.session = opened.session;
            if (!self || self->m_generation != generation || !connection) {
                dropContext(connection, page.contextId);
                co_return;
            }
            const QString enable = QStringLiteral("Page.enable");
            co_await page.session.call(enable);
        } catch (const DevToolsError &) {
            if (connection && !page.contextId.isEmpty())
                dropContext(connection, page.contextId);
            if (self)
                self->fail(XEmbedProbeError::Kind::loadFailed, generation);
            co_return;
        }
        if (!self || self->m_generation != generation || !connection) {
            dropContext(connection, page.contextId);
            co_return;
        }
        self->m_page = page;
        self->m_events = connect(connection.data(), &DevToolsConnection::event, self.data(), &XEmbedProbe::onEvent);
    }

    const DevToolsSession session = self->m_page->session;
    if (self->m_loadedPostId == postId) {
        self->runScript(session, postId, generation);
        co_return;
    }
    const QUrl address = self->embedAddress(postId);
    if (address.isEmpty()) {
        self->fail(XEmbedProbeError::Kind::invalidResponse, generation);
        co_return;
    }
    self->m_loadedPostId.reset();
    ++self->m_pageLoads;
    QJsonObject navigated;
    try {
        const QString navigate = QStringLiteral("Page.navigate");
        const QJsonObject navigateParams{{QStringLiteral("url"), address.toString(QUrl::FullyEncoded)}};
        navigated = co_await session.call(navigate, navigateParams, 60s);
    } catch (const DevToolsError &) {
        if (self)
            self->fail(XEmbedProbeError::Kind::loadFailed, generation);
        co_return;
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (!navigated.value(QStringLiteral("errorText")).toString().isEmpty())
        self->fail(XEmbedProbeError::Kind::loadFailed, generation);
    // Otherwise the page's load event starts the script (onEvent).
}

void XEmbedProbe::onEvent(const DevToolsEvent &event)
{
    if (!m_page || event.sessionId != m_page->session.id())
        return;
    if (event.method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = event.params.value(QStringLiteral("frame")).toObject();
        if (!frame.contains(QStringLiteral("parentId")))
            m_document = QUrl(frame.value(QStringLiteral("url")).toString());
    } else if (event.method == QLatin1String("Page.loadEventFired")) {
        // Only the load of the awaited post's embed page counts; one that ends while no read waits for it
        // changes nothing.
        if (!m_pending || !m_expectedPostId || m_loadedPostId || m_document.path() != QLatin1String("/embed/Tweet.html")
            || QUrlQuery(m_document).queryItemValue(QStringLiteral("id")) != *m_expectedPostId)
            return;
        m_loadedPostId = m_expectedPostId;
        runScript(m_page->session, *m_expectedPostId, m_generation);
    } else if (event.method == QLatin1String("Inspector.targetCrashed")) {
        finish({std::nullopt, XEmbedProbeError::Kind::webContentTerminated}, m_generation, true);
    }
}

QCoro::Task<void> XEmbedProbe::read(QPointer<XEmbedProbe> self, DevToolsSession session, QString postId, quint64 generation)
{
    if (!self)
        co_return;
    const QString script = self->readingScript(postId);
    QJsonObject reply;
    bool threw = false;
    try {
        const QString evaluate = QStringLiteral("Runtime.evaluate");
        const QJsonObject params{{QStringLiteral("expression"), script},
                                 {QStringLiteral("awaitPromise"), true},
                                 {QStringLiteral("returnByValue"), true}};
        reply = co_await session.call(evaluate, params, 30s);
    } catch (const DevToolsError &) {
        threw = true;
    }
    if (!self)
        co_return;
    if (threw || reply.contains(QStringLiteral("exceptionDetails"))) {
        self->finish({std::nullopt, XEmbedProbeError::Kind::dataUnavailable}, generation, true);
        co_return;
    }
    Outcome outcome = self->answer(reply.value(QStringLiteral("result")).toObject(), postId);
    const bool success = outcome.count.has_value();
    self->finish(std::move(outcome), generation, !success);
}

XEmbedProbe::Outcome XEmbedProbe::answer(const QJsonObject &result, const QString &postId) const
{
    const Outcome invalid{std::nullopt, XEmbedProbeError::Kind::invalidResponse};
    const QJsonValue value = result.value(QStringLiteral("value"));
    if (!value.isObject())
        return invalid;
    const QJsonObject answer = value.toObject();
    const QJsonValue ok = answer.value(QStringLiteral("ok"));
    if (!ok.isBool())
        return invalid;
    if (!ok.toBool()) {
        const QJsonValue reason = answer.value(QStringLiteral("reason"));
        if (reason == QJsonValue(QStringLiteral("load_failed")))
            return {std::nullopt, XEmbedProbeError::Kind::loadFailed};
        if (reason == QJsonValue(QStringLiteral("invalid_response")))
            return invalid;
        return {std::nullopt, XEmbedProbeError::Kind::dataUnavailable};
    }
    const QJsonValue answeredPost = answer.value(QStringLiteral("postId"));
    const QJsonValue replies = answer.value(QStringLiteral("replies"));
    if (!answeredPost.isString() || answeredPost.toString() != postId || !replies.isDouble())
        return invalid;
    const double count = replies.toDouble();
    // An integral count of at least 0 and below 2^63.
    if (!std::isfinite(count) || std::round(count) != count || count < 0 || count >= 9223372036854775808.0)
        return invalid;
    return {qint64(count), std::nullopt};
}

void XEmbedProbe::runScript(const DevToolsSession &session, const QString &postId, quint64 generation)
{
    detach(read(QPointer<XEmbedProbe>(this), session, postId, generation), area, "reading a post's reply count");
}

void XEmbedProbe::fail(XEmbedProbeError::Kind kind, quint64 generation)
{
    finish({std::nullopt, kind}, generation, true);
}

void XEmbedProbe::finish(Outcome outcome, quint64 generation, bool discard)
{
    if (generation != m_generation || !m_pending)
        return;
    const std::shared_ptr<Pending> pending = std::exchange(m_pending, {});
    ++m_generation;
    m_timeout.cancel();
    m_expectedPostId.reset();
    if (discard)
        discardPage();
    pending->resolve(std::move(outcome));
}

void XEmbedProbe::discardPage()
{
    if (m_page) {
        QObject::disconnect(m_events);
        dropContext(m_page->session.connection(), m_page->contextId);
    }
    m_page.reset();
    m_loadedPostId.reset();
    m_document.clear();
}
