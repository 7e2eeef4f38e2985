#include "platform/Log.h"

#include <QHash>
#include <QMutex>
#include <memory>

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

} // namespace Log

void diag(const QString &message)
{
    HKW_ERROR("diagnostics") << Log::priv(message);
}
