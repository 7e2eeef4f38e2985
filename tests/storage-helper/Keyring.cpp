#include "Keyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>

#undef signals
#include <libsecret/secret.h>

namespace Keyring {
namespace {

// The password scripts/session gives the test keyring.
constexpr const char *keyringPassword = "hkw-test-keyring";
const QString bus = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString loginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.harkwell.tests",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(bus, path, interface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

} // namespace

void clear(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    while (secret_password_clear_sync(schema(), nullptr, nullptr, "service", s.constData(), "account", a.constData(),
                                      nullptr)) {
    }
}

bool store(const QString &service, const QString &account, const QByteArray &secret)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    const gboolean done = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "test item", value,
                                                            nullptr, nullptr, "service", s.constData(), "account",
                                                            a.constData(), nullptr);
    secret_value_unref(value);
    return done;
}

int count(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GList *found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, nullptr, "service", s.constData(),
                                               "account", a.constData(), nullptr);
    const int n = int(g_list_length(found));
    g_list_free_full(found, g_object_unref);
    return n;
}

std::optional<QByteArray> lookup(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, nullptr, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, qsizetype(length));
    secret_value_unref(value);
    return secret;
}

std::optional<QByteArray> lookupWithSecretTool(const QString &service, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), service,
                                               QStringLiteral("account"), account});
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

bool lockDefault()
{
    const QDBusMessage reply = call(servicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginPath)})});
    return reply.type() == QDBusMessage::ReplyMessage && isDefaultLocked();
}

bool unlockDefault()
{
    // gnome-keyring's own interface for unlocking with the password, without a prompt.
    const QDBusMessage session = call(servicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                      QStringLiteral("OpenSession"),
                                      {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2)
        return false;
    const QDBusObjectPath sessionPath = session.arguments().at(1).value<QDBusObjectPath>();
    QDBusArgument master;
    master.beginStructure();
    master << sessionPath << QByteArray() << QByteArray(keyringPassword) << QStringLiteral("text/plain");
    master.endStructure();
    const QDBusMessage reply = call(servicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                    QStringLiteral("UnlockWithMasterPassword"),
                                    {QVariant::fromValue(QDBusObjectPath(loginPath)), QVariant::fromValue(master)});
    return reply.type() == QDBusMessage::ReplyMessage && !isDefaultLocked();
}

bool isDefaultLocked()
{
    const QDBusMessage reply = call(loginPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

} // namespace Keyring
