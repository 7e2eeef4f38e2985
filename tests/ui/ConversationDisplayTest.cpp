// The running program on the session's display, against the development server: the composer reads on
// the accessibility bus with its names and roles, and a request typed into it with real (XTest) keys
// becomes a watcher.
#include "DevServer.h"
#include "SignInRoutes.h"
#include "StubServer.h"
#include "support/Coro.h"
#include "support/XInput.h"

#include "platform/Accessibility.h"

#include <QFuture>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>


namespace {

using XInput::connection;
using XInput::root;

struct Found
{
    xcb_window_t id = 0;
    QRect rect;
};

// The top-level window titled `title`, and where it is.
std::optional<Found> windowTitled(const QByteArray &title)
{
    xcb_connection_t *c = connection();
    std::optional<Found> found;
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto *name = xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        if (name) {
            const QByteArray text(static_cast<const char *>(xcb_get_property_value(name)), xcb_get_property_value_length(name));
            auto *attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            if (text == title && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                if (auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)) {
                    found = Found{children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height)};
                    free(geometry);
                }
            }
            free(attributes);
            free(name);
        }
    }
    free(tree);
    return found;
}

using XInput::click;
using XInput::key;
using XInput::keycodeOf;
using XInput::typeKeys;

// Presses a key with Control held.
void pressWithControl(quint32 keysym)
{
    const xcb_keycode_t control = keycodeOf(0xffe3), code = keycodeOf(keysym);
    ASSERT_NE(control, 0);
    ASSERT_NE(code, 0);
    key(control, true);
    key(code, true);
    key(code, false);
    key(control, false);
    xcb_flush(connection());
    spin(30);
}

// Every (role, name) of an application's tree, read on a worker thread.
struct Named
{
    quint32 role;
    QString name;
};

QList<Named> elementsOf(qint64 pid)
{
    Accessibility &ax = Accessibility::shared();
    QList<Named> found;
    for (const Accessibility::Application &application : ax.applications(2000)) {
        if (application.pid != pid)
            continue;
        QList<AxElement> pending{application.root};
        int budget = 3000;
        while (!pending.isEmpty() && budget-- > 0) {
            const AxElement element = pending.takeFirst();
            const auto role = ax.role(element, 2000);
            const auto name = ax.name(element, 2000);
            found.append({role.value.value_or(0), name.value.value_or(QString())});
            if (const auto children = ax.children(element, 2000); children.value)
                pending.append(*children.value);
        }
    }
    return found;
}

bool has(const QList<Named> &elements, quint32 role, const QString &name)
{
    return std::any_of(elements.begin(), elements.end(), [&](const Named &e) { return e.role == role && e.name == name; });
}

QList<Named> readTree(qint64 pid)
{
    QFuture<QList<Named>> future = QtConcurrent::run([pid] { return elementsOf(pid); });
    spinUntil([&] { return future.isFinished(); }, 60000);
    return future.isFinished() ? future.result() : QList<Named>();
}

TEST(ConversationDisplayTest, RequestTypedIntoTheComposerBecomesAWatcher)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(Accessibility::shared().available());
    StubServer server;
    ASSERT_TRUE(server.isListening());
    DevServer dev(&server);
    SignInRoutes signIn(&server);
    QString createdName;
    bool listed = false;
    QObject::connect(&server, &StubServer::requestReceived, [&](const StubRequest &request) {
        if (request.method == "GET" && request.path == "/v1/monitors")
            listed = true;
        if (request.method == "POST" && request.path == "/v1/rules/from-intent")
            createdName = QString::fromStdString(request.json()["intent"]["name"].get<std::string>());
    });

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HKW_API_BASE_URL"), server.url().toString());
    environment.insert(QStringLiteral("HKW_DEV_USER_SUB"), QStringLiteral("dev-user"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QString());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(HKW_HARKWELL_PATH), {});
    ASSERT_TRUE(program.waitForStarted());
    struct Stop
    {
        QProcess &p;
        ~Stop()
        {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
        }
    } stop{program};

    // The window is on screen and the composer, enabled once the account's draft is read, is on the
    // accessibility bus with its name and role.
    std::optional<Found> found;
    ASSERT_TRUE(spinUntil([&] { return (found = windowTitled("Tollbeck")).has_value(); }, 20000));
    const QRect *window = &found->rect;
    // On top, with the keyboard (there is no window manager; an earlier program may have left the focus
    // nowhere).
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection(), found->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_POINTER_ROOT, found->id, XCB_CURRENT_TIME);
    xcb_flush(connection());
    QList<Named> tree;
    ASSERT_TRUE(spinUntil([&] {
        tree = readTree(program.processId());
        return has(tree, AxRole::text, QStringLiteral("O que você quer ouvir?"));
    }, 30000));
    EXPECT_TRUE(has(tree, AxRole::pushButton, QStringLiteral("Enviar")));

    // Connected: the tabs stand where the sign-in pane was (a click earlier could land on its buttons).
    ASSERT_TRUE(spinUntil([&] { return listed; }, 30000));
    spin(500);

    // Real keys: a click into the field, the request, Return. The field is enabled once the account's
    // draft has been read, which may take a while on a busy machine: until a watcher comes, clear the
    // field and type again.
    const QString request = QStringLiteral("me avise a cada venda");
    QList<quint32> keys;
    for (QChar ch : request)
        keys.append(ch.unicode()); // lower-case letters and space: their keysyms are their codes
    keys.append(0xff0d);           // Return
    for (int attempt = 0; attempt < 4 && createdName.isEmpty(); ++attempt) {
        click(QPoint(window->x() + window->width() / 2 - 20, window->bottom() - 58));
        spin(300);
        pressWithControl(0x61); // Ctrl+A
        typeKeys({0xff08});     // BackSpace
        typeKeys(keys);
        spinUntil([&] { return !createdName.isEmpty(); }, 10000);
    }
    ASSERT_FALSE(createdName.isEmpty()) << "no watcher was created";
    // The development server's interpreter names a watcher of sales without a shop "Vendas".
    EXPECT_EQ(createdName, QStringLiteral("Vendas"));
}

} // namespace
