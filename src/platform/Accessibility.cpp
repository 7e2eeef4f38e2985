#include "platform/Accessibility.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <QMutexLocker>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Errors that only say the element has no such value.
bool isAbsence(const QString &errorName)
{
    static const QStringList absences = {
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
        QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
    };
    return absences.contains(errorName);
}

QList<AxElement> elementList(const QVariant &value)
{
    QList<AxElement> elements;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AxElement element;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> element.service >> path;
        argument.endStructure();
        element.path = path.path();
        elements.append(element);
    }
    argument.endArray();
    return elements;
}

QRect rectangle(const QVariant &value)
{
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

// A set of roles or states as the Collection interface takes it: one bit per value, in 32-bit words.
QList<qint32> bitSet(const QList<quint32> &values, int words)
{
    QList<qint32> set(words, 0);
    for (quint32 value : values)
        if (value / 32 < quint32(words))
            set[int(value / 32)] |= qint32(1u << (value % 32));
    return set;
}

QMap<QString, QString> stringMap(const QVariant &value)
{
    QMap<QString, QString> map;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument >> map;
    return map;
}

} // namespace

struct Accessibility::Bus
{
    QMutex mutex;
    std::optional<QDBusConnection> connection;
};

Accessibility &Accessibility::shared()
{
    static Accessibility *instance = new Accessibility;
    return *instance;
}

Accessibility::Bus *Accessibility::bus()
{
    static Bus *bus = new Bus;
    QMutexLocker locker(&bus->mutex);
    if (bus->connection && bus->connection->isConnected())
        return bus;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return nullptr;
    static int generation = 0;
    QDBusConnection connection =
        QDBusConnection::connectToBus(address, QStringLiteral("hkw-accessibility-%1").arg(++generation));
    if (!connection.isConnected())
        return nullptr;
    bus->connection = connection;
    return bus;
}

namespace {

struct Reply
{
    AxStatus status = AxStatus::failed;
    QVariant value;
};

Reply toReply(const QDBusMessage &reply, const QString &interface)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Qt answers a call on an interface that the element lacks as if the element were unknown.
        const bool lacksInterface = interface != accessibleInterface
            && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject");
        return {isAbsence(reply.errorName()) || lacksInterface ? AxStatus::absent : AxStatus::failed, {}};
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return {AxStatus::ok, reply.arguments().constFirst()};
}

Reply call(std::optional<QDBusConnection> connection, const AxElement &element, const QString &interface,
           const QString &method, const QVariantList &arguments, int timeoutMs)
{
    if (!connection)
        return {};
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    message.setArguments(arguments);
    return toReply(connection->call(message, QDBus::Block, qMax(1, timeoutMs)), interface);
}

// Sends one message per element, then gathers the answers in order.
QList<Reply> callAll(std::optional<QDBusConnection> connection, const QList<AxElement> &elements,
                     const QString &interface, const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QList<Reply> replies;
    if (!connection) {
        replies.resize(elements.size());
        return replies;
    }
    QList<QDBusPendingCall> pending;
    pending.reserve(elements.size());
    for (const AxElement &element : elements) {
        QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
        message.setArguments(arguments);
        pending.append(connection->asyncCall(message, qMax(1, timeoutMs)));
    }
    for (QDBusPendingCall &call : pending) {
        call.waitForFinished();
        replies.append(toReply(call.reply(), interface));
    }
    return replies;
}

Reply property(std::optional<QDBusConnection> connection, const AxElement &element, const QString &name,
               int timeoutMs)
{
    Reply reply = call(connection, element, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                       {accessibleInterface, name}, timeoutMs);
    if (reply.status == AxStatus::ok)
        reply.value = reply.value.value<QDBusVariant>().variant();
    return reply;
}

template<typename T, typename Convert>
AxResult<T> convert(const Reply &reply, Convert &&how)
{
    if (reply.status != AxStatus::ok)
        return {std::nullopt, reply.status};
    return AxResult<T>::ok(how(reply.value));
}

} // namespace

bool Accessibility::available()
{
    Bus *b = bus();
    if (!b)
        return false;
    return property(b->connection, {registryService, rootPath}, QStringLiteral("ChildCount"), 1000).status
        == AxStatus::ok;
}

QList<Accessibility::Application> Accessibility::applications(int timeoutMs)
{
    QList<Application> apps;
    const auto roots = children(AxElement{registryService, rootPath}, timeoutMs);
    if (!roots.value)
        return apps;
    const qint64 self = QCoreApplication::applicationPid();
    for (const AxElement &root : *roots.value) {
        Application app;
        app.root = root;
        app.pid = processId(root, timeoutMs).value.value_or(0);
        // This program never reads itself: its own tree answers on its main thread.
        if (app.pid == self)
            continue;
        app.name = name(root, timeoutMs).value.value_or(QString());
        apps.append(app);
    }
    return apps;
}

AxResult<quint32> Accessibility::role(const AxElement &element, int timeoutMs)
{
    return roles({element}, timeoutMs).constFirst();
}

AxResult<QList<AxElement>> Accessibility::children(const AxElement &element, int timeoutMs)
{
    return children(QList<AxElement>{element}, timeoutMs).constFirst();
}

AxResult<QString> Accessibility::name(const AxElement &element, int timeoutMs)
{
    Bus *b = bus();
    return convert<QString>(property(b ? b->connection : std::nullopt, element, QStringLiteral("Name"), timeoutMs),
                            [](const QVariant &v) { return v.toString(); });
}

AxResult<QString> Accessibility::description(const AxElement &element, int timeoutMs)
{
    Bus *b = bus();
    return convert<QString>(
        property(b ? b->connection : std::nullopt, element, QStringLiteral("Description"), timeoutMs),
        [](const QVariant &v) { return v.toString(); });
}

AxResult<QMap<QString, QString>> Accessibility::attributes(const AxElement &element, int timeoutMs)
{
    return attributes(QList<AxElement>{element}, timeoutMs).constFirst();
}

AxResult<QString> Accessibility::documentAddress(const AxElement &element, int timeoutMs)
{
    return documentAddresses({element}, timeoutMs).constFirst();
}

AxResult<QString> Accessibility::text(const AxElement &element, int timeoutMs)
{
    return texts({element}, timeoutMs).constFirst();
}

AxResult<qint64> Accessibility::processId(const AxElement &element, int timeoutMs)
{
    Bus *b = bus();
    return convert<qint64>(call(b ? b->connection : std::nullopt,
                                {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                                {element.service}, timeoutMs),
                           [](const QVariant &v) { return qint64(v.toUInt()); });
}

AxResult<QRect> Accessibility::extents(const AxElement &element, int timeoutMs)
{
    return extents(QList<AxElement>{element}, timeoutMs).constFirst();
}

AxResult<bool> Accessibility::hasState(const AxElement &element, quint32 state, int timeoutMs)
{
    Bus *b = bus();
    return convert<bool>(call(b ? b->connection : std::nullopt, element, accessibleInterface, QStringLiteral("GetState"),
                              {}, timeoutMs),
                         [state](const QVariant &v) {
                             QList<quint32> words;
                             const QDBusArgument argument = v.value<QDBusArgument>();
                             argument >> words;
                             const qsizetype word = qsizetype(state / 32);
                             return word < words.size() && (words.at(word) >> (state % 32)) & 1u;
                         });
}

namespace {

template<typename T, typename Convert>
QList<AxResult<T>> convertAll(const QList<Reply> &replies, Convert how)
{
    QList<AxResult<T>> results;
    results.reserve(replies.size());
    for (const Reply &reply : replies)
        results.append(convert<T>(reply, how));
    return results;
}

// The document's address from its attributes: "DocURL", else "URI" (empty for a blank document).
AxResult<QString> addressOf(const AxResult<QMap<QString, QString>> &attributes)
{
    if (!attributes.value)
        return {std::nullopt, attributes.status};
    const QMap<QString, QString> &map = *attributes.value;
    if (!map.value(QStringLiteral("DocURL")).isEmpty() || !map.contains(QStringLiteral("URI")))
        return map.contains(QStringLiteral("DocURL")) ? AxResult<QString>::ok(map.value(QStringLiteral("DocURL")))
                                                      : AxResult<QString>{};
    return AxResult<QString>::ok(map.value(QStringLiteral("URI")));
}

} // namespace

QList<AxResult<quint32>> Accessibility::roles(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    return convertAll<quint32>(callAll(b ? b->connection : std::nullopt, elements, accessibleInterface,
                                       QStringLiteral("GetRole"), {}, timeoutMs),
                               [](const QVariant &v) { return v.toUInt(); });
}

QList<AxResult<QList<AxElement>>> Accessibility::children(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    return convertAll<QList<AxElement>>(callAll(b ? b->connection : std::nullopt, elements, accessibleInterface,
                                                QStringLiteral("GetChildren"), {}, timeoutMs),
                                        elementList);
}

QList<AxResult<QMap<QString, QString>>> Accessibility::attributes(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    return convertAll<QMap<QString, QString>>(callAll(b ? b->connection : std::nullopt, elements,
                                                      accessibleInterface, QStringLiteral("GetAttributes"), {},
                                                      timeoutMs),
                                              stringMap);
}

QList<AxResult<QString>> Accessibility::documentAddresses(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    const auto all = convertAll<QMap<QString, QString>>(
        callAll(b ? b->connection : std::nullopt, elements, QStringLiteral("org.a11y.atspi.Document"),
                QStringLiteral("GetAttributes"), {}, timeoutMs),
        stringMap);
    QList<AxResult<QString>> addresses;
    for (const auto &attributes : all)
        addresses.append(addressOf(attributes));
    return addresses;
}

QList<AxResult<QString>> Accessibility::texts(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    return convertAll<QString>(callAll(b ? b->connection : std::nullopt, elements,
                                       QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1},
                                       timeoutMs),
                               [](const QVariant &v) { return v.toString(); });
}

QList<AxResult<QRect>> Accessibility::extents(const QList<AxElement> &elements, int timeoutMs)
{
    Bus *b = bus();
    constexpr uint screenCoordinates = 0;
    return convertAll<QRect>(callAll(b ? b->connection : std::nullopt, elements, QStringLiteral("org.a11y.atspi.Component"),
                                     QStringLiteral("GetExtents"), {screenCoordinates}, timeoutMs),
                             rectangle);
}

AxResult<QList<AxElement>> Accessibility::matches(const AxElement &root, const AxMatch &match, int limit, int timeoutMs)
{
    // The match rule (aiia{ss}iaiiasib): states, attributes, roles and interfaces, each with how it
    // matches (1: all of them, 2: any of them), then whether the rule is inverted.
    constexpr qint32 all = 1;
    constexpr qint32 any = 2;
    QDBusArgument rule;
    rule.beginStructure();
    rule << bitSet(match.states, 2) << all << QMap<QString, QString>() << all << bitSet(match.roles, 4)
         << (match.roles.isEmpty() ? all : any) << QStringList() << all << false;
    rule.endStructure();
    constexpr uint canonicalOrder = 1;
    Bus *b = bus();
    return convert<QList<AxElement>>(call(b ? b->connection : std::nullopt, root, QStringLiteral("org.a11y.atspi.Collection"),
                                          QStringLiteral("GetMatches"),
                                          {QVariant::fromValue(rule), canonicalOrder, qint32(limit), true}, timeoutMs),
                                     elementList);
}

AxResult<int> Accessibility::characterCount(const AxElement &element, int timeoutMs)
{
    Bus *b = bus();
    Reply reply = call(b ? b->connection : std::nullopt, element, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("Get"), {QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")},
                       timeoutMs);
    return convert<int>(reply, [](const QVariant &v) { return v.value<QDBusVariant>().variant().toInt(); });
}

AxResult<int> Accessibility::offsetAtPoint(const AxElement &element, QPoint at, int timeoutMs)
{
    Bus *b = bus();
    constexpr uint screenCoordinates = 0;
    return convert<int>(call(b ? b->connection : std::nullopt, element, QStringLiteral("org.a11y.atspi.Text"),
                             QStringLiteral("GetOffsetAtPoint"), {qint32(at.x()), qint32(at.y()), screenCoordinates},
                             timeoutMs),
                        [](const QVariant &v) { return v.toInt(); });
}

AxResult<QString> Accessibility::textRange(const AxElement &element, int start, int end, int timeoutMs)
{
    Bus *b = bus();
    return convert<QString>(call(b ? b->connection : std::nullopt, element, QStringLiteral("org.a11y.atspi.Text"),
                                 QStringLiteral("GetText"), {qint32(start), qint32(end)}, timeoutMs),
                            [](const QVariant &v) { return v.toString(); });
}
