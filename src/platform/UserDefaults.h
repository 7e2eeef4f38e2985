#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

// Per-computer settings under keys such as "hkw.stripeBacking", kept verbatim.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const { return value(key).isValid(); }

    std::optional<QString> string(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    // A list of texts; empty when the key is missing or holds anything else.
    QStringList stringList(const QString &key) const;
    // Stores a list of texts as a variant list, which an INI file keeps as a list even with one entry.
    void setStringList(const QString &key, const QStringList &list);

    // The process-wide settings: an INI file in $XDG_CONFIG_HOME/Pealmark/.
    static UserDefaults &standard();
    // Replaces the process-wide settings (tests); nullptr restores the file-backed ones.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
};

// Settings kept in an INI file. Keys are escaped so that "/" and "\" are not read as groups.
class FileDefaults final : public UserDefaults
{
public:
    explicit FileDefaults(const QString &path);
    ~FileDefaults() override;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    void sync();

    static QString escapeKey(const QString &key);

private:
    std::unique_ptr<QSettings> m_settings;
};

// Settings in memory, for tests.
class MemoryDefaults final : public UserDefaults
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};
