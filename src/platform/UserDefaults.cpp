#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QMutex>
#include <QSettings>
#include <QVariantList>

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return v.toString();
    return std::nullopt;
}

QStringList UserDefaults::stringList(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    QStringList out;
    const QVariantList items = v.toList();
    for (const QVariant &item : items) {
        if (item.typeId() != QMetaType::QString)
            return {};
        out.append(item.toString());
    }
    return out;
}

void UserDefaults::setStringList(const QString &key, const QStringList &list)
{
    QVariantList stored;
    stored.reserve(list.size());
    for (const QString &item : list)
        stored.append(item);
    setValue(key, stored);
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files give back text.
    const QString s = v.toString();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

namespace {
QMutex standardMutex;
std::shared_ptr<UserDefaults> standardDefaults;
} // namespace

UserDefaults &UserDefaults::standard()
{
    QMutexLocker lock(&standardMutex);
    if (!standardDefaults)
        standardDefaults = std::make_shared<FileDefaults>(Paths::configDir() + QStringLiteral("/Pealmark.ini"));
    return *standardDefaults;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    QMutexLocker lock(&standardMutex);
    standardDefaults = std::move(defaults);
}

FileDefaults::FileDefaults(const QString &path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

FileDefaults::~FileDefaults() = default;

QString FileDefaults::escapeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QVariant FileDefaults::value(const QString &key) const
{
    return m_settings->value(escapeKey(key));
}

void FileDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(escapeKey(key), value);
}

void FileDefaults::remove(const QString &key)
{
    m_settings->remove(escapeKey(key));
}

bool FileDefaults::contains(const QString &key) const
{
    return m_settings->contains(escapeKey(key));
}

void FileDefaults::sync()
{
    m_settings->sync();
}
