#pragma once

#include "api/Alert.h"

#include <QColor>
#include <QList>
#include <QString>

// Texts in the interface language.
QString title(Level level);
QString meaning(Level level);
QString title(Style style);
QString label(SoundKey key);
QString meaning(SoundKey key);

// How one band is drawn.
struct Presentation
{
    Style style = Style::aurora;
    QList<QColor> colors;
    int durationMs = 0; // 0: until dismissed
    double intensity = 0;
    double speed = 0;

    static Presentation preset(Level level);
    bool operator==(const Presentation &) const = default;
};

// The preset of the alert's level (or its urgency's) with the alert's own overrides.
Presentation presentationOf(const Alert &alert);

// The alert as the overlay keeps it from its arrival to the end of its turn: what its sound, band and
// reports use, with the fields that come unbounded from outside bounded, so that each alert waiting
// for its turn holds a few kilobytes at most. Its band and sound are those of the alert itself, but
// for colours past the first maxBandColors that parse.
Alert queuedForm(Alert alert);
// The most colours a band is drawn with.
inline constexpr qsizetype maxBandColors = 16;

// The two texts of the band.
QString capsuleName(const Alert &alert);
QString capsuleMessage(const Alert &alert);
