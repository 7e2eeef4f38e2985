#pragma once

#include "alerts/StripeBacking.h"

#include <QObject>

// The per-computer look and loudness settings: the band's backing and the loudness shares for speakers
// and headphones. Every assignment is stored in the user defaults at once; observers hear of real changes.
class Preferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double speakerLevel READ speakerLevel WRITE setSpeakerLevel NOTIFY speakerLevelChanged)
    Q_PROPERTY(double headphoneLevel READ headphoneLevel WRITE setHeadphoneLevel NOTIFY headphoneLevelChanged)
public:
    static inline const QString backingKey = QStringLiteral("hkw.stripeBacking");
    static inline const QString migrationKey = QStringLiteral("hkw.capsuleDefaultV2");

    // Reads the settings; once per computer, moves a backing other than glass to the capsule.
    explicit Preferences(QObject *parent = nullptr);

    StripeBacking backing() const { return m_backing; }
    void setBacking(StripeBacking backing);
    double speakerLevel() const { return m_speakerLevel; }
    void setSpeakerLevel(double level);
    double headphoneLevel() const { return m_headphoneLevel; }
    void setHeadphoneLevel(double level);

Q_SIGNALS:
    void backingChanged(StripeBacking backing);
    void speakerLevelChanged(double level);
    void headphoneLevelChanged(double level);

private:
    StripeBacking m_backing = StripeBacking::capsule;
    double m_speakerLevel = 1;
    double m_headphoneLevel = 1;
};
