// A small program whose windows the reader tests look at through the accessibility interface:
//   hkw-reader-fixture --name NAME --windows N [--text TEXT] [--place X,Y,W,H] [--long-text COUNT]
// Each window "Window k" shows a label "TEXT k", a plain entry and a password entry holding a secret; with
// --long-text the first window also shows a text area of COUNT characters, numbered lines ending in
// "Last line".
// Prints "ready" once every window is shown.
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // The name must be set before the application registers on the accessibility bus.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--name") == 0)
            QCoreApplication::setApplicationName(QString::fromUtf8(argv[i + 1]));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("name"), QStringLiteral("Application name."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("windows"), QStringLiteral("Number of windows."), QStringLiteral("count")});
    parser.addOption({QStringLiteral("text"), QStringLiteral("Label text."), QStringLiteral("text")});
    parser.addOption({QStringLiteral("place"), QStringLiteral("Where the first window goes."), QStringLiteral("x,y,w,h")});
    parser.addOption({QStringLiteral("long-text"), QStringLiteral("Characters of the text area."), QStringLiteral("count")});
    parser.process(app);
    const int count = parser.isSet(QStringLiteral("windows")) ? parser.value(QStringLiteral("windows")).toInt() : 1;
    const QString text = parser.isSet(QStringLiteral("text")) ? parser.value(QStringLiteral("text")) : QStringLiteral("Fixture label");

    QList<QWidget *> windows;
    for (int k = 1; k <= count; ++k) {
        auto *window = new QWidget;
        window->setWindowTitle(QStringLiteral("Window %1").arg(k));
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(new QLabel(QStringLiteral("%1 %2").arg(text).arg(k)));
        layout->addWidget(new QLineEdit(QStringLiteral("typed entry")));
        auto *secret = new QLineEdit(QStringLiteral("fixture-secret-%1").arg(k));
        secret->setEchoMode(QLineEdit::Password);
        layout->addWidget(secret);
        if (k == 1 && parser.isSet(QStringLiteral("long-text"))) {
            const int size = parser.value(QStringLiteral("long-text")).toInt();
            const QString last = QStringLiteral("Last line");
            QString body;
            for (int line = 1; body.size() + 11 + last.size() <= size; ++line)
                body += QStringLiteral("Line %1\n").arg(line, 5, 10, QLatin1Char('0'));
            body += QString(size - body.size() - last.size(), QLatin1Char('.')) + last;
            auto *area = new QTextEdit;
            area->setPlainText(body);
            area->setReadOnly(true);
            layout->addWidget(area);
        }
        const QStringList place = parser.value(QStringLiteral("place")).split(QLatin1Char(','));
        if (k == 1 && place.size() == 4)
            window->setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
        else
            window->setGeometry(40 * k, 40 * k, 320, 160);
        window->show();
        windows.append(window);
    }
    QTimer::singleShot(200, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
