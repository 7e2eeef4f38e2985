#include "platform/Lang.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs inside one QApplication. Widget tests draw on the offscreen platform unless
// the test session asks for a real display. HOME and the XDG folders point into a fresh temporary folder
// so that no test reads or writes the user's own settings. The texts are in the language of the locale,
// as in the program.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("HKW_TEST_KEEP_HOME")) {
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Harkwell"));
    L::installCatalogue();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
