#include "alerts/Preferences.h"

#include "alerts/OutputRoute.h"
#include "platform/UserDefaults.h"

#include <cmath>

namespace {

bool differs(double a, double b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

} // namespace

Preferences::Preferences(QObject *parent)
    : QObject(parent)
{
    UserDefaults &defaults = UserDefaults::standard();
    m_speakerLevel = AlertLoudness::level(AlertLoudness::speakersKey);
    m_headphoneLevel = AlertLoudness::level(AlertLoudness::headphonesKey);

    if (!defaults.boolean(migrationKey).value_or(false)) {
        if (defaults.string(backingKey) != QStringLiteral("glass"))
            defaults.setValue(backingKey, QStringLiteral("capsule"));
        defaults.setValue(migrationKey, true);
    }
    const std::optional<QString> stored = defaults.string(backingKey);
    m_backing = stored ? fromRaw<StripeBacking>(*stored).value_or(StripeBacking::capsule) : StripeBacking::capsule;
}

void Preferences::setBacking(StripeBacking backing)
{
    UserDefaults::standard().setValue(backingKey, rawValue(backing));
    if (backing == m_backing)
        return;
    m_backing = backing;
    Q_EMIT backingChanged(backing);
}

void Preferences::setSpeakerLevel(double level)
{
    UserDefaults::standard().setValue(AlertLoudness::speakersKey, level);
    if (!differs(level, m_speakerLevel))
        return;
    m_speakerLevel = level;
    Q_EMIT speakerLevelChanged(level);
}

void Preferences::setHeadphoneLevel(double level)
{
    UserDefaults::standard().setValue(AlertLoudness::headphonesKey, level);
    if (!differs(level, m_headphoneLevel))
        return;
    m_headphoneLevel = level;
    Q_EMIT headphoneLevelChanged(level);
}
