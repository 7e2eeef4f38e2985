#include "alerts/AlertPresentation.h"

#include "alerts/AlertText.h"
#include "alerts/Color.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <limits>

QString title(Level level)
{
    switch (level) {
    case Level::critical:
        return QCoreApplication::translate("AlertPresentation", "Red");
    case Level::input:
        return QCoreApplication::translate("AlertPresentation", "Amber");
    case Level::warn:
        return QCoreApplication::translate("AlertPresentation", "Orange");
    case Level::done:
        return QCoreApplication::translate("AlertPresentation", "Green");
    case Level::info:
        return QCoreApplication::translate("AlertPresentation", "Blue");
    }
    return {};
}

QString meaning(Level level)
{
    switch (level) {
    case Level::critical:
        return QCoreApplication::translate("AlertPresentation", "Something broke and it is costing you");
    case Level::input:
        return QCoreApplication::translate("AlertPresentation", "Something is blocked, waiting on you");
    case Level::warn:
        return QCoreApplication::translate("AlertPresentation", "Worth a look soon, not blocking");
    case Level::done:
        return QCoreApplication::translate("AlertPresentation", "Finished successfully");
    case Level::info:
        return QCoreApplication::translate("AlertPresentation", "Ambient progress note");
    }
    return {};
}

QString title(Style style)
{
    switch (style) {
    case Style::pulse:
        return QCoreApplication::translate("AlertPresentation", "Pulse");
    case Style::heartbeat:
        return QCoreApplication::translate("AlertPresentation", "Heartbeat");
    case Style::scanner:
        return QCoreApplication::translate("AlertPresentation", "Scanner");
    case Style::sweep:
        return QCoreApplication::translate("AlertPresentation", "Sweep");
    case Style::fill:
        return QCoreApplication::translate("AlertPresentation", "Fill");
    case Style::blink:
        return QCoreApplication::translate("AlertPresentation", "Blink");
    case Style::aurora:
        return QCoreApplication::translate("AlertPresentation", "Aurora");
    case Style::edges:
        return QCoreApplication::translate("AlertPresentation", "Edges");
    case Style::siren:
        return QCoreApplication::translate("AlertPresentation", "Siren");
    case Style::ripple:
        return QCoreApplication::translate("AlertPresentation", "Ripple");
    }
    return {};
}

QString label(SoundKey key)
{
    switch (key) {
    case SoundKey::cash:
        return QCoreApplication::translate("AlertPresentation", "Cash");
    case SoundKey::softChime:
        return QCoreApplication::translate("AlertPresentation", "Soft chime");
    case SoundKey::bubble:
        return QCoreApplication::translate("AlertPresentation", "Bubble");
    case SoundKey::woodTick:
        return QCoreApplication::translate("AlertPresentation", "Wood tick");
    case SoundKey::sparkle:
        return QCoreApplication::translate("AlertPresentation", "Sparkle");
    }
    return {};
}

QString meaning(SoundKey key)
{
    switch (key) {
    case SoundKey::cash:
        return QCoreApplication::translate("AlertPresentation", "Money coming in");
    case SoundKey::softChime:
        return QCoreApplication::translate("AlertPresentation", "A quiet heads-up");
    case SoundKey::bubble:
        return QCoreApplication::translate("AlertPresentation", "A visit or a message");
    case SoundKey::woodTick:
        return QCoreApplication::translate("AlertPresentation", "Routine, reminders");
    case SoundKey::sparkle:
        return QCoreApplication::translate("AlertPresentation", "A goal reached");
    }
    return {};
}

namespace {

QList<QColor> parseColors(std::initializer_list<const char *> texts)
{
    QList<QColor> out;
    for (const char *t : texts) {
        if (auto c = colorFromHex(QString::fromLatin1(t)))
            out.append(*c);
    }
    return out;
}

} // namespace

Presentation Presentation::preset(Level level)
{
    switch (level) {
    case Level::critical:
        return {Style::heartbeat, parseColors({"#FF1F3D", "#7A0016"}), 0, 0.95, 1.0};
    case Level::input:
        return {Style::pulse, parseColors({"#FFB020", "#FF6A00"}), 0, 0.8, 0.7};
    case Level::warn:
        return {Style::scanner, parseColors({"#FF8A00", "#FFD166"}), 20000, 0.75, 1.0};
    case Level::done:
        return {Style::sweep, parseColors({"#25D07A", "#0E7A46"}), 6000, 0.7, 0.45};
    case Level::info:
        return {Style::aurora, parseColors({"#3FA9FF", "#7A5CFF"}), 6000, 0.55, 0.8};
    }
    return {};
}

Presentation presentationOf(const Alert &alert)
{
    Presentation p = Presentation::preset(alert.level.value_or(levelFor(alert.urgency)));
    if (alert.style)
        p.style = *alert.style;
    if (alert.colors) {
        QList<QColor> parsed;
        for (const QString &text : *alert.colors) {
            if (auto c = colorFromHex(text))
                parsed.append(*c);
        }
        if (!parsed.isEmpty())
            p.colors = parsed;
    }
    if (alert.durationMs)
        p.durationMs = int(std::clamp<qint64>(*alert.durationMs, std::numeric_limits<int>::min(), Alert::maxDurationMs));
    if (alert.intensity)
        p.intensity = *alert.intensity;
    if (alert.speed)
        p.speed = *alert.speed;
    return p;
}

Alert queuedForm(Alert alert)
{
    // Titles, bodies and event identifiers are bounded when the alert is read.
    if (alert.ruleId)
        alert.ruleId = Text::bounded(*alert.ruleId, Alert::maxIdLength);
    if (alert.audioAssetId)
        alert.audioAssetId = Text::bounded(*alert.audioAssetId, Alert::maxIdLength);
    if (alert.colors) {
        // Only colours that parse are drawn; each is kept as the short text it parses from.
        QStringList kept;
        for (const QString &text : std::as_const(*alert.colors)) {
            if (kept.size() == maxBandColors)
                break;
            if (colorFromHex(text))
                kept.append(Text::trimmed(text));
        }
        alert.colors = std::move(kept);
    }
    return alert;
}

QString capsuleName(const Alert &alert)
{
    const QString name = Text::trimmed(alert.fullText ? alert.title : AlertText::brief(alert.title, alert.body).title);
    return name.isEmpty() ? QStringLiteral("Tollbeck") : name;
}

namespace {

// A part as the name's words are compared: folded, and trimmed of punctuation and of white space other
// than newlines.
QString comparable(const QString &part)
{
    QString folded = Text::fold(part);
    qsizetype start = 0;
    qsizetype end = folded.size();
    auto strip = [](QChar c) {
        return c.isPunct() || (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'));
    };
    while (start < end && strip(folded.at(start)))
        ++start;
    while (end > start && strip(folded.at(end - 1)))
        --end;
    return folded.mid(start, end - start);
}

} // namespace

QString capsuleMessage(const Alert &alert)
{
    const QString name = capsuleName(alert);
    QString message = Text::trimmed(alert.fullText ? alert.body : AlertText::brief(alert.title, alert.body).line);
    if (message.isEmpty() || message == name)
        return {};

    const QStringList nameParts = Alert::parts(name);
    QStringList prefixes{name + QStringLiteral(": ")};
    for (const QString &p : nameParts)
        prefixes.append(p + QStringLiteral(": "));
    for (const QString &prefix : std::as_const(prefixes)) {
        if (message.startsWith(prefix)) {
            message.remove(0, prefix.size());
            break;
        }
    }

    QSet<QString> nameWords;
    for (const QString &p : nameParts)
        nameWords.insert(comparable(p));

    QStringList remaining;
    for (const QString &p : Alert::parts(message)) {
        if (!nameWords.contains(comparable(p)))
            remaining.append(p);
    }
    if (alert.alarm)
        remaining.append(QCoreApplication::translate("AlertPresentation", "click to stop"));
    return remaining.join(QStringLiteral(" · "));
}
