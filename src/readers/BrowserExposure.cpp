#include "readers/BrowserExposure.h"

#include "platform/Accessibility.h"
#include "platform/WindowList.h"
#include "readers/AppIdentity.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>

#include <array>
#include <utility>

#include <unistd.h>

namespace {

constexpr int messageTimeoutMs = 200;
// A browser just started has not registered its windows yet.
constexpr double settlingSeconds = 5.0;

constexpr std::array<std::pair<const char *, const char *>, 9> browsers{{
    {"org.chromium.Chromium", "Chromium"},
    {"com.google.Chrome", "Google Chrome"},
    {"com.google.Chrome.beta", "Google Chrome Beta"},
    {"com.brave.Browser", "Brave"},
    {"com.brave.Browser.beta", "Brave Beta"},
    {"com.microsoft.edgemac", "Microsoft Edge"},
    {"com.vivaldi.Vivaldi", "Vivaldi"},
    {"com.operasoftware.Opera", "Opera"},
    {"org.mozilla.firefox", "Firefox"},
}};

// The fields of /proc/<pid>/stat after the command name.
QList<QByteArray> statFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 ? QList<QByteArray>() : stat.mid(end + 2).split(' ');
}

// Whether `pid` is the browser this program drives for its kept pages: started by it, over a DevTools pipe.
bool ours(qint64 pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains("--remote-debugging-pipe"))
        return false;
    const qint64 self = QCoreApplication::applicationPid();
    for (int depth = 0; depth < 4 && pid > 1; ++depth) {
        const QList<QByteArray> fields = statFields(pid);
        pid = fields.size() > 1 ? fields.at(1).toLongLong() : 0;
        if (pid == self)
            return true;
    }
    return false;
}

// Seconds since the process started; nothing when it cannot be read.
std::optional<double> age(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (fields.size() < 20 || !uptime.open(QIODevice::ReadOnly))
        return std::nullopt;
    const double started = fields.at(19).toDouble() / double(::sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').constFirst().toDouble() - started;
}

// A browser on the bus whose every window holds only empty references.
bool emptyWindows(const AxElement &root)
{
    Accessibility &ax = Accessibility::shared();
    const AxResult<QList<AxElement>> frames = ax.children(root, messageTimeoutMs);
    if (!frames.value || frames.value->isEmpty())
        return false;
    const QList<AxResult<QList<AxElement>>> contents = ax.children(*frames.value, messageTimeoutMs);
    for (const AxResult<QList<AxElement>> &content : contents) {
        if (!content.value || content.value->isEmpty())
            return false;
        for (const AxElement &element : *content.value)
            if (element.path != QLatin1String("/org/a11y/atspi/null"))
                return false;
    }
    return true;
}

} // namespace

QString BrowserExposure::browserName(const QString &identifier)
{
    for (const auto &[id, name] : browsers)
        if (identifier == QLatin1String(id))
            return QString::fromLatin1(name);
    return {};
}

QStringList BrowserExposure::hiddenBrowsers()
{
    QList<std::pair<qint64, QString>> candidates;
    QSet<qint64> looked;
    for (const WindowList::Window &window : WindowList::visibleWindows()) {
        if (!window.pid || looked.contains(window.pid))
            continue;
        looked.insert(window.pid);
        const QString name = browserName(AppIdentity::ofProcess(window.pid));
        if (name.isEmpty() || ours(window.pid) || age(window.pid).value_or(0) < settlingSeconds)
            continue;
        candidates.append({window.pid, name});
    }
    if (candidates.isEmpty())
        return {};
    QHash<qint64, AxElement> registered;
    for (const Accessibility::Application &app : Accessibility::shared().applications(messageTimeoutMs))
        if (app.pid)
            registered.insert(app.pid, app.root);
    QStringList hidden;
    for (const auto &[pid, name] : std::as_const(candidates)) {
        const auto found = registered.constFind(pid);
        if ((found == registered.constEnd() || emptyWindows(*found)) && !hidden.contains(name))
            hidden.append(name);
    }
    return hidden;
}
