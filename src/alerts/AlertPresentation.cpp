#include "alerts/AlertPresentation.h"

#include "alerts/AlertText.h"
#include "alerts/Color.h"
#include "platform/Lang.h"
#include "platform/Text.h"

#include <QSet>

#include <algorithm>
#include <limits>

QString title(Level level)
{
    switch (level) {
    case Level::critical:
        return L::t("Vermelho", "Red");
    case Level::input:
        return L::t("Âmbar", "Amber");
    case Level::warn:
        return L::t("Laranja", "Orange");
    case Level::done:
        return L::t("Verde", "Green");
    case Level::info:
        return L::t("Azul", "Blue");
    }
    return {};
}

QString meaning(Level level)
{
    switch (level) {
    case Level::critical:
        return L::t("Algo quebrou e está custando caro", "Something broke and it is costing you");
    case Level::input:
        return L::t("Algo está travado, esperando você", "Something is blocked, waiting on you");
    case Level::warn:
        return L::t("Vale olhar logo, sem bloquear nada", "Worth a look soon, not blocking");
    case Level::done:
        return L::t("Concluído com sucesso", "Finished successfully");
    case Level::info:
        return L::t("Nota de progresso discreta", "Ambient progress note");
    }
    return {};
}

QString title(Style style)
{
    switch (style) {
    case Style::pulse:
        return L::t("Pulso", "Pulse");
    case Style::heartbeat:
        return L::t("Batimento", "Heartbeat");
    case Style::scanner:
        return L::t("Varredura", "Scanner");
    case Style::sweep:
        return L::t("Deslize", "Sweep");
    case Style::fill:
        return L::t("Preenchimento", "Fill");
    case Style::blink:
        return L::t("Piscar", "Blink");
    case Style::aurora:
        return L::t("Aurora", "Aurora");
    case Style::edges:
        return L::t("Bordas", "Edges");
    case Style::siren:
        return L::t("Sirene", "Siren");
    case Style::ripple:
        return L::t("Ondas", "Ripple");
    }
    return {};
}

QString label(SoundKey key)
{
    switch (key) {
    case SoundKey::cash:
        return L::t("Dinheiro", "Cash");
    case SoundKey::softChime:
        return L::t("Sino suave", "Soft chime");
    case SoundKey::bubble:
        return L::t("Bolha", "Bubble");
    case SoundKey::woodTick:
        return L::t("Tique", "Wood tick");
    case SoundKey::sparkle:
        return L::t("Brilho", "Sparkle");
    }
    return {};
}

QString meaning(SoundKey key)
{
    switch (key) {
    case SoundKey::cash:
        return L::t("Dinheiro entrando", "Money coming in");
    case SoundKey::softChime:
        return L::t("Aviso discreto", "A quiet heads-up");
    case SoundKey::bubble:
        return L::t("Visita ou mensagem", "A visit or a message");
    case SoundKey::woodTick:
        return L::t("Rotina, lembretes", "Routine, reminders");
    case SoundKey::sparkle:
        return L::t("Meta alcançada", "A goal reached");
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
        remaining.append(L::t("clique para parar", "click to stop"));
    return remaining.join(QStringLiteral(" · "));
}
