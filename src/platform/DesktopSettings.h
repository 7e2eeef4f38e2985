#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

// The desktop's accessibility display settings, read from the desktop portal's settings and followed
// as they change. The user defaults "hkw.reduceMotion" and "hkw.reduceTransparency" (booleans), when
// set, decide instead. Reads never block: they answer from what the portal last told.
class DesktopSettings : public QObject
{
    Q_OBJECT
public:
    // The process-wide settings, asking the portal at first use.
    static DesktopSettings &shared();

    // Animations are turned off (GNOME's "enable-animations" false).
    bool reduceMotion() const;
    // High contrast is on (the portal's "contrast" = 1, or GNOME's high-contrast setting).
    bool reduceTransparency() const;

    // What the portal said, without the overrides (tests set these).
    void setPortalValues(bool reduceMotion, bool reduceTransparency);

    // The desktop asks for dark colours (the portal's "color-scheme" = 1, "prefer dark").
    bool prefersDark() const { return m_portalPrefersDark; }
    // What the portal said about the colour scheme (tests and screenshots set it).
    void setPrefersDark(bool dark);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    explicit DesktopSettings(QObject *parent = nullptr);
    void subscribe();
    void readPortal(const QString &group, const QString &key);
    void apply(const QString &group, const QString &key, const QVariant &value);

    bool m_portalReduceMotion = false;
    bool m_portalReduceTransparency = false;
    bool m_portalPrefersDark = false;
};
