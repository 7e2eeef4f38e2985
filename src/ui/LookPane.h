#pragma once

#include "alerts/StripeBacking.h"
#include "ui/ContentModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QSlider;
class TapCard;

// "How alerts look": the band's backing, the loudness shares for speakers and headphones, and taps that
// preview the built-in sounds, the levels' colours and the animation styles. Everything lives in the
// model's preferences; the pane keeps no state of its own.
class LookPane : public QWidget
{
    Q_OBJECT
public:
    explicit LookPane(ContentModel *model, QWidget *parent = nullptr);

    // A loudness share as the pane shows it: a whole percentage, halves away from zero.
    static QString percent(double level);

public Q_SLOTS:
    // Shows the preferences as they are now.
    void refresh();

private:
    QWidget *loudnessRow(const QString &title, const QString &symbol, const QString &name, QWidget *parent);

    QPointer<ContentModel> m_model;
    QHash<StripeBacking, TapCard *> m_cards;
    QSlider *m_speakers = nullptr;
    QSlider *m_headphones = nullptr;
    QLabel *m_speakersValue = nullptr;
    QLabel *m_headphonesValue = nullptr;
    QWidget *m_colours = nullptr;
    QWidget *m_animations = nullptr;
};
