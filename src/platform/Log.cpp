#include "platform/Log.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace Log {

const QLoggingCategory &category(const char *area)
{
    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<QByteArray>> names;
    static QHash<QByteArray, std::shared_ptr<QLoggingCategory>> categories;
    const QByteArray key(area);
    QMutexLocker lock(&mutex);
    auto it = categories.find(key);
    if (it != categories.end())
        return **it;
    // QLoggingCategory keeps the pointer to its name, so the name must outlive it.
    auto name = std::make_shared<QByteArray>("app.harkwell.macos/" + key);
    names.insert(key, name);
    auto made = std::make_shared<QLoggingCategory>(name->constData(), QtInfoMsg);
    categories.insert(key, made);
    return *made;
}

bool privateValuesShown()
{
    static const bool shown = qgetenv("HKW_LOG_PRIVATE") == "1";
    return shown;
}

QString priv(const QString &value)
{
    return privateValuesShown() ? value : QStringLiteral("<private>");
}

QString escaped(const QString &text)
{
    const auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!needsEscape(c)) {
            out.append(c);
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\\n"));
        } else if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\\r"));
        } else if (c == QLatin1Char('\t')) {
            out.append(QLatin1String("\\t"));
        } else {
            out.append(QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

namespace {

QtMessageHandler previousHandler = nullptr;

void escapingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours = context.category && std::strncmp(context.category, "app.harkwell.macos/", 19) == 0;
    if (previousHandler)
        previousHandler(type, context, ours ? escaped(message) : message);
}

} // namespace

void installEscaping()
{
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(&escapingHandler); });
}

} // namespace Log

void diag(const QString &message)
{
    HKW_ERROR("diagnostics") << Log::priv(message);
}
