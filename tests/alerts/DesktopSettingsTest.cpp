#include "platform/DesktopSettings.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// The portal's values decide unless the user defaults override them.
TEST(DesktopSettings, OverridesWinOverThePortal)
{
    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);
    DesktopSettings &settings = DesktopSettings::shared();
    QSignalSpy changed(&settings, &DesktopSettings::changed);

    settings.setPortalValues(true, false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(settings.reduceMotion());
    EXPECT_FALSE(settings.reduceTransparency());

    defaults->setValue("hkw.reduceMotion", false);
    defaults->setValue("hkw.reduceTransparency", QStringLiteral("true")); // as an INI file gives it back
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_TRUE(settings.reduceTransparency());

    settings.setPortalValues(false, false);
    UserDefaults::setStandard(nullptr);
}
