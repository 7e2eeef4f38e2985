#include "platform/DesktopSettings.h"

#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal wraps values in one or two variants.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopSettings &DesktopSettings::shared()
{
    static DesktopSettings *settings = [] {
        auto *s = new DesktopSettings;
        s->subscribe();
        return s;
    }();
    return *settings;
}

DesktopSettings::DesktopSettings(QObject *parent)
    : QObject(parent)
{
}

bool DesktopSettings::reduceMotion() const
{
    if (auto v = UserDefaults::standard().boolean(QStringLiteral("hkw.reduceMotion")))
        return *v;
    return m_portalReduceMotion;
}

bool DesktopSettings::reduceTransparency() const
{
    if (auto v = UserDefaults::standard().boolean(QStringLiteral("hkw.reduceTransparency")))
        return *v;
    return m_portalReduceTransparency;
}

void DesktopSettings::setPortalValues(bool reduceMotion, bool reduceTransparency)
{
    m_portalReduceMotion = reduceMotion;
    m_portalReduceTransparency = reduceTransparency;
    Q_EMIT changed();
}

void DesktopSettings::setPrefersDark(bool dark)
{
    if (m_portalPrefersDark == dark)
        return;
    m_portalPrefersDark = dark;
    Q_EMIT changed();
}

void DesktopSettings::subscribe()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    readPortal(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"));
    readPortal(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"));
    readPortal(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
}

void DesktopSettings::readPortal(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            apply(group, key, unwrap(reply.value()));
    });
}

void DesktopSettings::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        m_portalReduceMotion = !value.toBool();
    else if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("contrast"))
        m_portalReduceTransparency = value.toUInt() == 1;
    else if (group == QLatin1String("org.gnome.desktop.a11y.interface") && key == QLatin1String("high-contrast"))
        m_portalReduceTransparency = value.toBool();
    else if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        m_portalPrefersDark = value.toUInt() == 1;
    else
        return;
    Q_EMIT changed();
}

void DesktopSettings::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    apply(group, key, unwrap(value.variant()));
}
