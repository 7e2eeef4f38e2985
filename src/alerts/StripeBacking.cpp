#include "alerts/StripeBacking.h"

#include <QCoreApplication>

QString detail(StripeBacking backing)
{
    switch (backing) {
    case StripeBacking::capsule:
        return QCoreApplication::translate("StripeBacking", "A black island at the top centre; the top panel stays visible");
    case StripeBacking::solid:
        return QCoreApplication::translate("StripeBacking", "Covers the bar while the alert is up");
    case StripeBacking::glass:
        return QCoreApplication::translate("StripeBacking", "Lights up the bar, stays see-through");
    }
    return {};
}
