#include "readers/OpenPage.h"


bool OpenPage::isPealmark() const
{
    if (bundleIdentifier == keptPagesIdentifier)
        return false;
    if (bundleIdentifier == programIdentifier)
        return true;
    const QString name = app.toLower();
    return name == QLatin1String("tollbeck") || name == QLatin1String("pealmark") || name == QLatin1String("harkwell");
}

bool OpenPage::isKept() const
{
    return bundleIdentifier == keptPagesIdentifier;
}

