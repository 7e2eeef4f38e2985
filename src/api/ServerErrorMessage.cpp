#include "api/ServerErrorMessage.h"

#include "platform/Json.h"
#include "platform/Text.h"

#include <cmath>

namespace {

// A number of an issue path in its decimal form: "0", "1.5"; booleans count as 1 and 0.
QString numberText(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.is_number_integer())
        return QString::fromStdString(value.dump());
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::fromStdString(value.dump());
}

std::optional<QString> issueMessage(const Json &root)
{
    const auto details = root.find("details");
    if (details == root.end() || !details->is_object())
        return std::nullopt;
    const auto issues = details->find("issues");
    if (issues == details->end() || !issues->is_array() || issues->empty())
        return std::nullopt;
    for (const auto &issue : *issues) {
        if (!issue.is_object())
            return std::nullopt;
    }
    const Json &first = issues->front();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_string())
        return std::nullopt;

    QStringList parts;
    const auto path = first.find("path");
    if (path != first.end() && path->is_array()) {
        for (const auto &element : *path) {
            if (element.is_string())
                parts << QString::fromStdString(element.get<std::string>());
            else if (element.is_number() || element.is_boolean())
                parts << numberText(element);
        }
    }
    const QString text = QString::fromStdString(message->get<std::string>());
    const QString pathText = parts.join(QLatin1Char('.'));
    return pathText.isEmpty() ? text : pathText + QStringLiteral(": ") + text;
}

} // namespace

namespace ServerErrorMessage {

QString decode(const QByteArray &data, int status)
{
    Json root;
    bool parsed = false;
    try {
        root = json::parse(data);
        parsed = root.is_object();
    } catch (const DecodeError &) {
    }
    if (parsed) {
        if (auto fromIssue = issueMessage(root))
            return Text::bounded(*fromIssue, maxLength);
        const auto message = root.find("message");
        if (message != root.end() && message->is_string() && !message->get_ref<const std::string &>().empty())
            return Text::bounded(QString::fromStdString(message->get<std::string>()), maxLength);
    }
    return QStringLiteral("The server returned %1. Try again or check your connection.").arg(status);
}

} // namespace ServerErrorMessage
