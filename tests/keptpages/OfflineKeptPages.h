#pragma once

// A manager on a web engine that cannot start (no browser), the test's clock, settings of its own,
// tab storage with a fixed key and the program's kept-page windows.
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTabState.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "ui/keptpages/KeptPageWindow.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

struct OfflineKeptPages : ::testing::Test
{
    void SetUp() override
    {
        UserDefaults::setStandard(defaults);
        storage.setKey(QByteArray(32, 'k'));
        pages.setWindowMaker(KeptPageWindow::maker());
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    QTemporaryDir dir;
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    WebEngine engine{{dir.path() + "/browser", "/nonexistent/chromium"}};
    ManualClock clock;
    KeptTabStorage storage{dir.path() + "/KeptPages"};
    KeptPages pages{{&engine, &clock, defaults.get(), &storage, {}, {}}};
};
