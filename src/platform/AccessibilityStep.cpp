#include "platform/AccessibilityStep.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The position in an Exec value before which the flag goes: the first field code (%U, %f, ...) or
// flatpak's file-forwarding mark (@@u, @@), outside quotes; the end when there is none.
qsizetype flagPosition(const QString &value)
{
    bool quoted = false;
    bool atStart = true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && quoted) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c.isSpace()) {
            atStart = true;
            continue;
        }
        if (atStart && !quoted && i > 0
            && ((c == QLatin1Char('%') && i + 1 < value.size() && value.at(i + 1).isLetter())
                || value.mid(i, 2) == QLatin1String("@@")))
            return i;
        atStart = false;
    }
    return -1;
}

QString withFlag(const QString &value)
{
    if (value.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(AccessibilityStep::flag))
        return value;
    const qsizetype at = flagPosition(value);
    if (at < 0)
        return value.trimmed() + QLatin1Char(' ') + AccessibilityStep::flag;
    return value.left(at) + AccessibilityStep::flag + QLatin1Char(' ') + value.mid(at);
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QDBusMessage busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
}

} // namespace

bool AccessibilityStep::agreed()
{
    return UserDefaults::standard().boolean(agreedKey).value_or(false);
}

const QStringList &AccessibilityStep::browserEntries()
{
    static const QStringList ids = {
        QStringLiteral("chromium.desktop"),           QStringLiteral("chromium-browser.desktop"),
        QStringLiteral("org.chromium.Chromium.desktop"), QStringLiteral("google-chrome.desktop"),
        QStringLiteral("google-chrome-beta.desktop"), QStringLiteral("google-chrome-unstable.desktop"),
        QStringLiteral("com.google.Chrome.desktop"),  QStringLiteral("brave-browser.desktop"),
        QStringLiteral("brave-browser-beta.desktop"), QStringLiteral("com.brave.Browser.desktop"),
        QStringLiteral("microsoft-edge.desktop"),     QStringLiteral("microsoft-edge-beta.desktop"),
        QStringLiteral("com.microsoft.Edge.desktop"), QStringLiteral("vivaldi-stable.desktop"),
        QStringLiteral("opera.desktop"),
    };
    return ids;
}

QString AccessibilityStep::userEntry(const QString &systemEntry)
{
    QStringList out;
    QString group;
    for (const QString &line : systemEntry.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            group = trimmed;
            out.append(line);
            if (group == QLatin1String("[Desktop Entry]"))
                out.append(marker + QStringLiteral("=true"));
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : trimmed.left(equals).trimmed();
        if (key == QLatin1String("Exec")) {
            out.append(QStringLiteral("Exec=") + withFlag(trimmed.mid(equals + 1).trimmed()));
        } else if (key == marker || (key == QLatin1String("DBusActivatable") && group == QLatin1String("[Desktop Entry]"))) {
            continue;
        } else {
            out.append(line);
        }
    }
    return out.join(QLatin1Char('\n'));
}

bool AccessibilityStep::isOurs(const QString &entry)
{
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(marker + QLatin1Char('=')))
            return trimmed.mid(marker.size() + 1).trimmed() == QLatin1String("true");
    }
    return false;
}

AccessibilityStep::Entries AccessibilityStep::writeEntries(const QString &userFolder, const QStringList &systemFolders)
{
    Entries entries;
    for (const QString &id : browserEntries()) {
        const QString mine = userFolder + QLatin1Char('/') + id;
        QString system;
        for (const QString &folder : systemFolders) {
            const QString path = folder + QLatin1Char('/') + id;
            if (QFile::exists(path) && QFileInfo(path).absoluteFilePath() != QFileInfo(mine).absoluteFilePath()) {
                system = path;
                break;
            }
        }
        const bool exists = QFile::exists(mine);
        if (exists && !isOurs(readText(mine))) {
            entries.theirs.append(id);
            continue;
        }
        if (system.isEmpty()) {
            if (exists) {
                if (QFile::remove(mine))
                    entries.removed.append(id);
                else
                    entries.failed = true;
            }
            continue;
        }
        const QByteArray text = userEntry(readText(system)).toUtf8();
        QDir().mkpath(userFolder);
        QSaveFile file(mine);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
            entries.written.append(id);
        else
            entries.failed = true;
    }
    return entries;
}

AccessibilityStep::Entries AccessibilityStep::removeEntries(const QString &userFolder)
{
    Entries entries;
    for (const QString &id : browserEntries()) {
        const QString mine = userFolder + QLatin1Char('/') + id;
        if (!QFile::exists(mine))
            continue;
        if (!isOurs(readText(mine)))
            entries.theirs.append(id);
        else if (QFile::remove(mine))
            entries.removed.append(id);
        else
            entries.failed = true;
    }
    return entries;
}

QString AccessibilityStep::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QStringList AccessibilityStep::systemFolders()
{
    QStringList folders;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (folder != user)
            folders.append(folder + QStringLiteral("/applications"));
    return folders;
}

std::optional<bool> AccessibilityStep::busEnabled()
{
    const QDBusMessage reply = busCall(QStringLiteral("Get"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool AccessibilityStep::setBusEnabled(bool on)
{
    return busCall(QStringLiteral("Set"), {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                                           QVariant::fromValue(QDBusVariant(on))})
               .type()
        == QDBusMessage::ReplyMessage;
}

AccessibilityStep::Entries AccessibilityStep::make()
{
    Entries entries = writeEntries(userFolder(), systemFolders());
    const std::optional<bool> wasOn = busEnabled();
    if (wasOn == false)
        entries.busTurnedOn = setBusEnabled(true);
    if (!wasOn.value_or(false) && !entries.busTurnedOn)
        entries.failed = true;
    if (entries.failed)
        HKW_WARN("observations") << "The step that lets browsers show their pages was made only in part";
    return entries;
}

AccessibilityStep::Entries AccessibilityStep::undo(bool turnBusOff)
{
    Entries entries = removeEntries(userFolder());
    if (turnBusOff && !setBusEnabled(false))
        entries.failed = true;
    return entries;
}
