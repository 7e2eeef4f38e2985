#include "readers/BrowserScripting.h"

#include "platform/Log.h"
#include "platform/Text.h"
#include "readers/DevToolsClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

constexpr qint64 listingLifetimeMs = 2000;
constexpr int listingTimeoutMs = 3000;
constexpr int scriptTimeoutMs = 4000;
constexpr int runLimitMs = 5000;
constexpr qint64 javaScriptBackOffMs = 300'000;
constexpr qsizetype longestText = 199'999;

const QChar record(0x1E);
const QChar separator(0x1F);

// The text of a page as a reader wants it: the main landmark, else the body, else the document.
const QString pageTextExpression = QStringLiteral(
    "location.href + String.fromCharCode(31) + "
    "(document.querySelector('main') || document.body || document.documentElement).innerText");
const QString visibilityExpression = QStringLiteral("document.visibilityState");
// "typing" while the focus is in a field the user can type into: such a page is never reloaded.
const QString focusExpression = QStringLiteral(
    "(() => { const e = document.activeElement; if (!e) return 'idle'; if (e.isContentEditable) return 'typing';"
    " return ['INPUT', 'TEXTAREA', 'SELECT'].includes(e.tagName) ? 'typing' : 'idle'; })()");

struct Listing
{
    qint64 at = 0;
    QList<OpenPage> pages;
};

QMutex lock;
QHash<QString, Listing> listings;
QHash<QString, qint64> javaScriptOff;
// Where each browser was last reached, and the tab numbers given to its targets.
QHash<QString, QUrl> endpoints;
QHash<QString, int> tabNumbers;
QHash<int, QString> targetsByNumber;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int tabNumber(const QString &targetId)
{
    QMutexLocker locker(&lock);
    auto it = tabNumbers.constFind(targetId);
    if (it != tabNumbers.constEnd())
        return *it;
    const int number = int(tabNumbers.size()) + 1;
    tabNumbers.insert(targetId, number);
    targetsByNumber.insert(number, targetId);
    return number;
}

// The browser's default profile folder below the user's configuration folder.
QString defaultProfile(const QString &bundleIdentifier)
{
    static const QHash<QString, QString> folders{
        {QStringLiteral("org.chromium.Chromium"), QStringLiteral("chromium")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("google-chrome")},
        {QStringLiteral("com.google.Chrome.beta"), QStringLiteral("google-chrome-beta")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("BraveSoftware/Brave-Browser")},
        {QStringLiteral("com.brave.Browser.beta"), QStringLiteral("BraveSoftware/Brave-Browser-Beta")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("microsoft-edge")},
        {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("vivaldi")},
        {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("opera")},
    };
    const QString folder = folders.value(bundleIdentifier);
    if (folder.isEmpty())
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + folder;
}

QString profileOf(qint64 pid, const QString &bundleIdentifier)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray prefix("--user-data-dir=");
        for (const QByteArray &argument : cmdline.readAll().split('\0')) {
            if (argument.startsWith(prefix))
                return QDir(QString::fromLocal8Bit(argument.mid(prefix.size()))).absolutePath();
            // The browser rewrites its command line as one text, its arguments separated by spaces.
            const qsizetype at = argument.indexOf(" " + prefix);
            if (at >= 0) {
                const QByteArray rest = argument.mid(at + 1 + prefix.size());
                const qsizetype next = rest.indexOf(" --");
                return QDir(QString::fromLocal8Bit(next < 0 ? rest : rest.left(next))).absolutePath();
            }
        }
    }
    return defaultProfile(bundleIdentifier);
}

std::optional<QUrl> knownEndpoint(const QString &bundleIdentifier)
{
    QMutexLocker locker(&lock);
    auto it = endpoints.constFind(bundleIdentifier);
    if (it == endpoints.constEnd())
        return std::nullopt;
    return *it;
}

// A session attached to one tab; detached again when it goes.
class TabSession
{
public:
    TabSession(DevToolsClient &client, const QString &targetId, int timeoutMs)
        : m_client(client)
    {
        const DevToolsClient::Answer attached = client.call(
            QStringLiteral("Target.attachToTarget"),
            {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}}, timeoutMs);
        if (attached.result)
            m_id = attached.result->value(QLatin1String("sessionId")).toString();
    }
    ~TabSession()
    {
        if (!m_id.isEmpty())
            m_client.call(QStringLiteral("Target.detachFromTarget"), {{QStringLiteral("sessionId"), m_id}}, 1000);
    }
    bool ok() const { return !m_id.isEmpty(); }
    DevToolsClient::Answer call(const QString &method, const QJsonObject &params, int timeoutMs)
    {
        return m_client.call(method, params, timeoutMs, m_id);
    }
    DevToolsClient::Answer evaluate(const QString &expression, int timeoutMs)
    {
        return call(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}}, timeoutMs);
    }

private:
    DevToolsClient &m_client;
    QString m_id;
};

// The value an evaluation gave, when it gave a string without throwing.
std::optional<QString> stringResult(const DevToolsClient::Answer &answer)
{
    if (!answer.result || answer.result->contains(QLatin1String("exceptionDetails")))
        return std::nullopt;
    const QJsonValue value = answer.result->value(QLatin1String("result")).toObject().value(QLatin1String("value"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The listing of one browser in the form `parse` reads: one record per window's visible tab.
std::optional<QString> listTabs(const QUrl &address)
{
    DevToolsClient client(runLimitMs);
    if (!client.open(address, listingTimeoutMs))
        return std::nullopt;
    const DevToolsClient::Answer targets = client.call(QStringLiteral("Target.getTargets"), {}, listingTimeoutMs);
    if (!targets.result)
        return std::nullopt;
    QString output;
    for (const QJsonValue &value : targets.result->value(QLatin1String("targetInfos")).toArray()) {
        const QJsonObject target = value.toObject();
        if (target.value(QLatin1String("type")).toString() != QLatin1String("page"))
            continue;
        const QString targetId = target.value(QLatin1String("targetId")).toString();
        const DevToolsClient::Answer window = client.call(QStringLiteral("Browser.getWindowForTarget"),
                                                          {{QStringLiteral("targetId"), targetId}}, listingTimeoutMs);
        if (!window.result)
            continue;
        TabSession tab(client, targetId, listingTimeoutMs);
        if (!tab.ok() || stringResult(tab.evaluate(visibilityExpression, listingTimeoutMs)) != QStringLiteral("visible"))
            continue;
        output += QString::number(window.result->value(QLatin1String("windowId")).toInt()) + separator
            + QString::number(tabNumber(targetId)) + separator + target.value(QLatin1String("url")).toString() + record;
    }
    return output;
}

std::optional<int> wholeNumber(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The tab's target and the browser's address, for a page that a listing gave.
std::optional<std::pair<QUrl, QString>> reach(const ScriptTab &tab)
{
    const std::optional<QUrl> address = knownEndpoint(tab.bundleIdentifier);
    QMutexLocker locker(&lock);
    const QString target = targetsByNumber.value(tab.tab);
    if (!address || target.isEmpty())
        return std::nullopt;
    return std::pair{*address, target};
}

} // namespace

const QHash<QString, BrowserScripting::Kind> &BrowserScripting::browsers()
{
    static const QHash<QString, Kind> table{
        {QStringLiteral("com.google.Chrome"), Kind::chromium},
        {QStringLiteral("com.google.Chrome.beta"), Kind::chromium},
        {QStringLiteral("com.brave.Browser"), Kind::chromium},
        {QStringLiteral("com.brave.Browser.beta"), Kind::chromium},
        {QStringLiteral("com.microsoft.edgemac"), Kind::chromium},
        {QStringLiteral("com.vivaldi.Vivaldi"), Kind::chromium},
        {QStringLiteral("com.operasoftware.Opera"), Kind::chromium},
        {QStringLiteral("org.chromium.Chromium"), Kind::chromium},
        {QStringLiteral("com.apple.Safari"), Kind::safari},
    };
    return table;
}

bool BrowserScripting::screenLocked()
{
    return NativePageObserver::screenLocked();
}

bool BrowserScripting::permitted(const QString &bundleIdentifier, bool ask)
{
    Q_UNUSED(ask)
    return browsers().value(bundleIdentifier, Kind::safari) == Kind::chromium && knownEndpoint(bundleIdentifier);
}

std::optional<QUrl> BrowserScripting::endpointFromPortFile(const QByteArray &contents)
{
    const QList<QByteArray> lines = contents.trimmed().split('\n');
    if (lines.size() != 2)
        return std::nullopt;
    const std::optional<int> port = wholeNumber(QString::fromLatin1(lines.at(0).trimmed()));
    static const QRegularExpression path(QStringLiteral("^/devtools/browser/[A-Za-z0-9-]+$"));
    const QString browserPath = QString::fromLatin1(lines.at(1).trimmed());
    if (!port || *port < 1 || *port > 65535 || !path.match(browserPath).hasMatch())
        return std::nullopt;
    QUrl address;
    address.setScheme(QStringLiteral("ws"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(*port);
    address.setPath(browserPath);
    return address;
}

std::optional<QUrl> BrowserScripting::endpoint(qint64 pid, const QString &bundleIdentifier)
{
    if (browsers().value(bundleIdentifier, Kind::safari) != Kind::chromium)
        return std::nullopt;
    const QString profile = profileOf(pid, bundleIdentifier);
    if (profile.isEmpty())
        return std::nullopt;
    QFile file(profile + QStringLiteral("/DevToolsActivePort"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return endpointFromPortFile(file.read(4096));
}

std::optional<QList<OpenPage>> BrowserScripting::pages(const VisibleApp &app)
{
    const QString identifier = app.bundleIdentifier;
    if (!browsers().contains(identifier))
        return std::nullopt;
    {
        QMutexLocker locker(&lock);
        auto it = listings.constFind(identifier);
        if (it != listings.constEnd() && now() - it->at < listingLifetimeMs)
            return it->pages;
    }
    const std::optional<QUrl> address = endpoint(app.pid, identifier);
    if (!address)
        return std::nullopt;
    const std::optional<QString> output = listTabs(*address);
    if (!output)
        return std::nullopt;
    const QList<OpenPage> pages = parse(*output, identifier, app.name);
    QMutexLocker locker(&lock);
    endpoints.insert(identifier, *address);
    listings.insert(identifier, Listing{now(), pages});
    return pages;
}

QList<OpenPage> BrowserScripting::parse(const QString &output, const QString &bundleIdentifier, const QString &app)
{
    QList<OpenPage> pages;
    for (const QString &entry : output.split(record)) {
        const QStringList fields = entry.split(separator);
        if (fields.size() != 3)
            continue;
        const std::optional<int> window = wholeNumber(fields.at(0));
        const std::optional<int> tab = wholeNumber(fields.at(1));
        const std::optional<Url> url = Url::parse(fields.at(2));
        if (!window || !tab || !url || (url->scheme() != QLatin1String("http") && url->scheme() != QLatin1String("https")))
            continue;
        OpenPage page{*url, app, bundleIdentifier};
        page.instanceID = QStringLiteral("script:%1:%2:%3").arg(bundleIdentifier).arg(*window).arg(*tab);
        page.scriptTab = ScriptTab{bundleIdentifier, *window, *tab};
        pages.append(page);
    }
    return pages;
}

Reading BrowserScripting::read(const OpenPage &page)
{
    if (!page.scriptTab || !browsers().contains(page.bundleIdentifier))
        return Reading::pageUnavailable();
    {
        QMutexLocker locker(&lock);
        if (javaScriptOff.value(page.bundleIdentifier, 0) > now())
            return Reading::contentUnavailable();
    }
    if (!permitted(page.bundleIdentifier, false))
        return Reading::contentUnavailable();
    const std::optional<std::pair<QUrl, QString>> reached = reach(*page.scriptTab);
    if (!reached)
        return Reading::contentUnavailable();

    DevToolsClient client(runLimitMs);
    if (!client.open(reached->first, scriptTimeoutMs))
        return Reading::contentUnavailable();
    TabSession tab(client, reached->second, scriptTimeoutMs);
    if (!tab.ok())
        return Reading::contentUnavailable();
    const DevToolsClient::Answer answer = tab.evaluate(pageTextExpression, scriptTimeoutMs);
    if (!answer.result && answer.error.contains(QLatin1String("javascript"), Qt::CaseInsensitive)) {
        QMutexLocker locker(&lock);
        javaScriptOff.insert(page.bundleIdentifier, now() + javaScriptBackOffMs);
        HKW_LOG("observations") << "Browser JavaScript is off: browser=" + page.bundleIdentifier;
    }
    const std::optional<QString> output = stringResult(answer);
    if (!output)
        return Reading::contentUnavailable();
    const qsizetype at = output->indexOf(separator);
    if (at < 0)
        return Reading::contentUnavailable();
    const std::optional<Url> shown = Url::parse(output->left(at));
    if (!shown || !(*shown == page.url))
        return Reading::pageUnavailable();
    const QString text = output->mid(at + 1);
    if (text.trimmed().isEmpty() || Text::length(text) > longestText)
        return Reading::contentUnavailable();
    return Reading::ofText(text);
}

void BrowserScripting::reload(const OpenPage &page)
{
    if (!screenLocked() || !page.scriptTab || !browsers().contains(page.bundleIdentifier)
        || !permitted(page.bundleIdentifier, false))
        return;
    const std::optional<std::pair<QUrl, QString>> reached = reach(*page.scriptTab);
    if (!reached)
        return;
    DevToolsClient client(runLimitMs);
    if (!client.open(reached->first, scriptTimeoutMs))
        return;
    TabSession tab(client, reached->second, scriptTimeoutMs);
    if (!tab.ok() || stringResult(tab.evaluate(focusExpression, scriptTimeoutMs)) != QStringLiteral("idle"))
        return;
    if (tab.call(QStringLiteral("Page.reload"), {}, scriptTimeoutMs).result)
        HKW_LOG("observations") << "Reloaded an unchanging page behind the locked screen";
}
