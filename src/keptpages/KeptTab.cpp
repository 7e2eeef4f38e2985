#include "keptpages/KeptTab.h"

#include "keptpages/KeptPageScripts.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QJsonArray>
#include <QPointer>

namespace {

constexpr auto area = "keptpages";

QCoro::Task<void> closeTarget(DevToolsSession session, QString targetId)
{
    DevToolsConnection *connection = session.connection();
    if (!connection)
        co_return;
    const QString method = QStringLiteral("Target.closeTarget");
    const QJsonObject params{{QStringLiteral("targetId"), targetId}};
    co_await connection->call(method, params);
}

} // namespace

QCoro::Task<void> KeptTab::attach(DevToolsSession session, QString targetId, QStringList documentScripts, QUrl url)
{
    QPointer<KeptTab> self(this);
    m_session = session;
    m_targetId = targetId;
    connect(session.connection(), &DevToolsConnection::event, this, &KeptTab::onEvent);
    const QString world = QString::fromLatin1(KeptPageScripts::world);
    const QString enablePage = QStringLiteral("Page.enable");
    co_await session.call(enablePage);
    const QString enableRuntime = QStringLiteral("Runtime.enable");
    co_await session.call(enableRuntime);
    const QString addScript = QStringLiteral("Page.addScriptToEvaluateOnNewDocument");
    for (const QString &source : documentScripts) {
        const QJsonObject params{{QStringLiteral("source"), source}, {QStringLiteral("worldName"), world}};
        co_await session.call(addScript, params);
    }
    const QString addBinding = QStringLiteral("Runtime.addBinding");
    for (const char *binding : {KeptPageScripts::stepBinding, KeptPageScripts::pressBinding}) {
        const QJsonObject bindingParams{{QStringLiteral("name"), QString::fromLatin1(binding)},
                                        {QStringLiteral("executionContextName"), world}};
        co_await session.call(addBinding, bindingParams);
    }
    const QString frameTree = QStringLiteral("Page.getFrameTree");
    const QJsonObject tree = co_await session.call(frameTree);
    if (!self)
        co_return;
    m_mainFrame = tree.value(QStringLiteral("frameTree")).toObject().value(QStringLiteral("frame")).toObject()
                      .value(QStringLiteral("id")).toString();
    co_await navigate(url);
}

QCoro::Task<QJsonValue> KeptTab::evaluate(QString expression)
{
    const DevToolsSession session = m_session;
    const QString create = QStringLiteral("Page.createIsolatedWorld");
    const QJsonObject worldParams{{QStringLiteral("frameId"), m_mainFrame},
                                  {QStringLiteral("worldName"), QString::fromLatin1(KeptPageScripts::world)}};
    const QJsonObject world = co_await session.call(create, worldParams);
    const QString evaluateMethod = QStringLiteral("Runtime.evaluate");
    const QJsonObject params{{QStringLiteral("expression"), expression},
                             {QStringLiteral("contextId"), world.value(QStringLiteral("executionContextId"))},
                             {QStringLiteral("returnByValue"), true},
                             {QStringLiteral("awaitPromise"), true}};
    const QJsonObject reply = co_await session.call(evaluateMethod, params);
    if (reply.contains(QStringLiteral("exceptionDetails")))
        throw DevToolsError(DevToolsError::Kind::Reply, evaluateMethod, 0, QStringLiteral("the script threw"));
    QJsonValue value = reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    co_return value;
}

QCoro::Task<void> KeptTab::navigate(QUrl url, bool bypassCache)
{
    const DevToolsSession session = m_session;
    m_loading = true;
    const QString method = QStringLiteral("Page.navigate");
    const QJsonObject params{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
    if (!bypassCache) {
        co_await session.call(method, params);
        co_return;
    }
    // The cache is off for the tab while its document is asked for, then on again (the switch holds
    // only while the tab's network is watched).
    const QString enable = QStringLiteral("Network.enable");
    const QString disable = QStringLiteral("Network.disable");
    const QString cache = QStringLiteral("Network.setCacheDisabled");
    const QJsonObject off{{QStringLiteral("cacheDisabled"), true}};
    const QJsonObject on{{QStringLiteral("cacheDisabled"), false}};
    co_await session.call(enable);
    co_await session.call(cache, off);
    std::optional<DevToolsError> failed;
    try {
        co_await session.call(method, params);
    } catch (const DevToolsError &error) {
        failed = error;
    }
    co_await session.call(cache, on);
    co_await session.call(disable);
    if (failed)
        throw *failed;
}

QCoro::Task<void> KeptTab::reload(bool bypassCache)
{
    const DevToolsSession session = m_session;
    m_loading = true;
    const QString method = QStringLiteral("Page.reload");
    const QJsonObject params{{QStringLiteral("ignoreCache"), bypassCache}};
    co_await session.call(method, params);
}

QCoro::Task<void> KeptTab::goBack()
{
    const DevToolsSession session = m_session;
    const QString method = QStringLiteral("Page.getNavigationHistory");
    const QJsonObject history = co_await session.call(method);
    const int index = history.value(QStringLiteral("currentIndex")).toInt();
    const QJsonArray entries = history.value(QStringLiteral("entries")).toArray();
    if (index <= 0 || index > entries.size() - 1)
        co_return;
    const QString go = QStringLiteral("Page.navigateToHistoryEntry");
    const QJsonObject params{{QStringLiteral("entryId"), entries.at(index - 1).toObject().value(QStringLiteral("id"))}};
    co_await session.call(go, params);
}

QCoro::Task<void> KeptTab::refreshHistory()
{
    QPointer<KeptTab> self(this);
    const DevToolsSession session = m_session;
    const QString method = QStringLiteral("Page.getNavigationHistory");
    QJsonObject history;
    try {
        history = co_await session.call(method);
    } catch (const DevToolsError &) {
        co_return; // the page is between documents or gone; the next navigation asks again
    }
    if (!self)
        co_return;
    const bool back = history.value(QStringLiteral("currentIndex")).toInt() > 0;
    const QJsonArray entries = history.value(QStringLiteral("entries")).toArray();
    const int index = history.value(QStringLiteral("currentIndex")).toInt();
    if (index >= 0 && index < entries.size()) {
        const QString title = entries.at(index).toObject().value(QStringLiteral("title")).toString();
        if (title != m_title) {
            m_title = title;
            emit titleChanged(title);
        }
    }
    if (back != m_canGoBack) {
        m_canGoBack = back;
        emit canGoBackChanged(back);
    }
}

void KeptTab::onEvent(const DevToolsEvent &event)
{
    // A new window this page opened (a link with a new-window target, window.open) never stays: the
    // page itself goes there instead (Page.windowOpen below).
    if (event.sessionId.isEmpty() && event.method == QLatin1String("Target.targetCreated")) {
        const QJsonObject info = event.params.value(QStringLiteral("targetInfo")).toObject();
        if (info.value(QStringLiteral("openerId")).toString() == m_targetId && !m_targetId.isEmpty()
            && info.value(QStringLiteral("type")).toString() == QLatin1String("page"))
            detach(closeTarget(m_session, info.value(QStringLiteral("targetId")).toString()), area, "close new window");
        return;
    }
    if (event.sessionId != m_session.id())
        return;
    if (event.method == QLatin1String("Page.windowOpen")) {
        const QUrl address(event.params.value(QStringLiteral("url")).toString());
        if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))
            detach(navigate(address), area, "new window here");
        return;
    }
    if (event.method == QLatin1String("Page.frameNavigated") || event.method == QLatin1String("Page.navigatedWithinDocument")) {
        const QJsonObject frame = event.params.value(QStringLiteral("frame")).toObject();
        const bool main = event.method == QLatin1String("Page.navigatedWithinDocument")
            ? event.params.value(QStringLiteral("frameId")).toString() == m_mainFrame
            : !frame.contains(QStringLiteral("parentId"));
        if (!main)
            return;
        const QString address = frame.isEmpty() ? event.params.value(QStringLiteral("url")).toString()
                                                : frame.value(QStringLiteral("url")).toString()
                + frame.value(QStringLiteral("urlFragment")).toString();
        if (!frame.isEmpty())
            m_mainFrame = frame.value(QStringLiteral("id")).toString();
        const QUrl url(address);
        if (url != m_url) {
            m_url = url;
            emit urlChanged(url);
        }
        detach(refreshHistory(), area, "history");
    } else if (event.method == QLatin1String("Page.frameStartedLoading")) {
        if (event.params.value(QStringLiteral("frameId")).toString() == m_mainFrame)
            m_loading = true;
    } else if (event.method == QLatin1String("Page.frameStoppedLoading")) {
        if (event.params.value(QStringLiteral("frameId")).toString() == m_mainFrame) {
            m_loading = false;
            detach(refreshHistory(), area, "history");
            emit loadFinished();
        }
    } else if (event.method == QLatin1String("Runtime.bindingCalled")) {
        const QString name = event.params.value(QStringLiteral("name")).toString();
        if (name == QLatin1String(KeptPageScripts::stepBinding))
            emit stepRecorded(event.params.value(QStringLiteral("payload")).toString());
        else if (name == QLatin1String(KeptPageScripts::pressBinding))
            emit pressed();
    } else if (event.method == QLatin1String("Inspector.targetCrashed")) {
        m_loading = false;
        emit crashed();
    }
}
