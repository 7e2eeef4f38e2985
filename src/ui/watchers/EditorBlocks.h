#pragma once

#include "api/Monitor.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ChoiceChip;
class EditorSection;
class QLabel;
class QLineEdit;
class QSlider;

// The building blocks shared by the inline watcher editors. Each shows the values it is given and
// reports a change through its closure; the new values come back when the list is rebuilt.
namespace EditorBlocks {

// A chip of a section; its tap runs `action`, its help text is the tooltip.
ChoiceChip *chip(EditorSection *section, const QString &title, std::optional<QString> symbol, std::optional<QColor> swatch,
                 bool selected, std::function<void()> action, const QString &help = {});

} // namespace EditorBlocks

// The watcher's own alert volume: preset chips and a slider that saves when it is let go.
class VolumeEditor : public QWidget
{
    Q_OBJECT
public:
    VolumeEditor(double volume, std::function<void(double)> save, QWidget *parent = nullptr);
    // 0.5 → "50%", 0.125 → "13%" (halves away from zero).
    static QString label(double volume);
    QSlider *slider() const { return m_slider; }
    EditorSection *section() const { return m_section; }

private:
    double level() const;
    std::function<void(double)> m_save;
    EditorSection *m_section;
    QSlider *m_slider;
    QLabel *m_level;
};

// How long the alert stays on screen: preset chips and a seconds field applied with a button.
class DurationEditor : public QWidget
{
    Q_OBJECT
public:
    DurationEditor(qint64 durationMs, std::function<void(qint64)> save, QWidget *parent = nullptr);
    // Milliseconds as seconds in the current locale, up to three fraction digits: 2500 → "2.5" or "2,5".
    static QString text(qint64 milliseconds);
    QLineEdit *field() const { return m_field; }
    // The duration the editor was built on.
    qint64 durationMs() const { return m_durationMs; }
    QPushButton *applyButton() const { return m_apply; }
    EditorSection *section() const { return m_section; }

private:
    std::function<void(qint64)> m_save;
    qint64 m_durationMs;
    EditorSection *m_section;
    QLineEdit *m_field;
    QPushButton *m_apply;
};

// The delivery choices of a rule, seven groups of chips. A tap on a chip that is not selected saves
// its field and value ("true"/"false" for the two flags); a tap on the selected chip sends nothing.
class DeliveryChoicesEditor : public QWidget
{
    Q_OBJECT
public:
    struct Values
    {
        QString playOn;
        QString headphones;
        QString detail;
        QString phoneStream;
        bool alarm = false;
        bool visual = true;
        QString vibration;
    };
    // A delivery's values, each absent one replaced by its default.
    template<typename Delivery>
    static Values from(const Delivery &d)
    {
        return {d.playOn.value_or(PlayOn::everywhere).raw(), d.headphones.value_or(HeadphoneCondition::any).raw(),
                d.detail.value_or(AlertDetail::brief).raw(),   d.phoneStream.value_or(QStringLiteral("notification")),
                d.alarm.value_or(false),                          d.visual.value_or(true),
                d.vibration.value_or(QStringLiteral("standard"))};
    }

    DeliveryChoicesEditor(const Values &values, std::function<void(const QString &field, const QString &value)> save,
                          QWidget *parent = nullptr);
};

// Opens the sound library on one watcher ("server:", "site:" or "private:" and its identifier).
class SoundLibraryButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SoundLibraryButton(QString targetID, QWidget *parent = nullptr);
    QString targetID() const { return m_targetID; }

private:
    QString m_targetID;
};
