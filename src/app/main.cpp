#include "app/HarkwellApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harkwell"));
    HarkwellApp app;
    if (!app.claimSingleInstance())
        return 0;
    app.launch({});
    QApplication::exec();
    return 0;
}
