#include "app/VolumeCommand.h"

#include "platform/Text.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

const char *const volumeWord = R"(\bvolume\b)";
const char *const valueWords = R"(\b(valor|preco|limite|meta|alvo|seguidor\w*|inscrit\w*|curtid\w*|visualiza\w*|reais|dolar\w*|temperatura|graus?|price|threshold|target|followers?)\b|r\$|us\$|°)";
const char *const soundWords = R"(\b(som|sons|barulho|audio|sound|mais alto|mais baixo|mais baixinho|louder|quieter)\b)";
const char *const lowerWords = R"(\b(abaix\w*|diminu\w*|reduz\w*|baix[ae]|mais baixo|mais baixinho|lower|quieter|decrease|reduce|turn (it )?down)\b)";
const char *const raiseWords = R"(\b(aument\w*|suba|sobe|levant\w*|mais alto|louder|raise|increase|turn (it )?up)\b)";
const char *const muteWords = R"(\b(mudo|silenci\w*|sem som|mute)\b)";
const char *const halfWords = R"(\b(metade|half)\b)";
const char *const percentage = R"((\d{1,3}(?:[.,]\d+)?)\s*(?:%|por cento|percent))";
const char *const bareNumber = R"(\b(\d{1,3})\b)";
const char *const targetPrefix = R"(\b(para|pra|to)\s+(o\s+|os\s+)?)";

// A pattern that cannot be built matches nothing.
bool has(const QString &text, const QString &pattern)
{
    const Text::Regex regex(pattern);
    return regex.isValid() && regex.contains(text);
}

bool has(const QString &text, const char *pattern)
{
    return has(text, QString::fromUtf8(pattern));
}

// Group 1 of the first match.
QString firstNumber(const QString &text, const char *pattern)
{
    const Text::Regex regex(QString::fromUtf8(pattern));
    if (!regex.isValid())
        return {};
    const auto match = regex.firstMatch(text);
    return match ? match->captured(1) : QString();
}

double finish(double value)
{
    if (std::isnan(value) || value < 0)
        return 0;
    return std::round(std::min(value, 1.0) * 100) / 100;
}

// x as a whole percentage: "80%".
QString percent(double x)
{
    return QString::number(qint64(std::round(x * 100))) + QLatin1Char('%');
}

} // namespace

std::optional<double> VolumeCommand::read(const QString &text, double current)
{
    const QString folded = Text::fold(text).toLower();
    const bool volume = has(folded, volumeWord);
    if (!volume && has(folded, valueWords))
        return std::nullopt;
    const bool mentionsSound = volume || has(folded, soundWords);
    const bool lowers = has(folded, lowerWords);
    const bool raises = has(folded, raiseWords);
    if (has(folded, muteWords))
        return 0.0;
    const bool half = has(folded, halfWords);

    QString number = firstNumber(folded, percentage);
    if (!number.isEmpty()) {
        if (!mentionsSound && !lowers && !raises)
            return std::nullopt;
    } else if (mentionsSound) {
        number = firstNumber(folded, bareNumber);
    } else if (!(half && (lowers || raises))) {
        return std::nullopt;
    }

    if (!number.isEmpty()) {
        bool ok = false;
        const double given = QString(number).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok) {
            const double level = given / 100;
            if (!lowers && !raises)
                return finish(level);
            const QString target = QString::fromUtf8(targetPrefix) + QRegularExpression::escape(number) + QStringLiteral("\\b");
            if (has(folded, target))
                return finish(level);
            return finish(lowers ? current * (1 - level) : current * (1 + level));
        }
    }
    if (lowers)
        return finish(current * 0.5);
    if (raises)
        return finish(current * 1.5);
    return std::nullopt;
}

QString VolumeCommand::describe(double previous, double next)
{
    if (next == previous && next >= 1)
        return QCoreApplication::translate("VolumeCommand",
                                           "This watcher is already at full volume (100%). To hear it louder, raise the system volume.");
    if (next != 0)
        return QCoreApplication::translate("VolumeCommand",
                                           "This watcher's volume: %1 (was %2). Only this one changes; the others stay as they are.")
            .arg(percent(next), percent(previous));
    return QCoreApplication::translate("VolumeCommand",
                                       "This watcher is now silent (was %1). Say “volume 100%” to bring it back; the others stay as they are.")
        .arg(percent(previous));
}
