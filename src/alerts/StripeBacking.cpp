#include "alerts/StripeBacking.h"

#include "platform/Lang.h"

QString detail(StripeBacking backing)
{
    switch (backing) {
    case StripeBacking::capsule:
        return L::t("Uma ilha preta junto ao notch; a barra continua visível",
                    "A black island by the notch; the menu bar stays visible");
    case StripeBacking::solid:
        return L::t("Cobre a barra enquanto o alerta aparece", "Covers the bar while the alert is up");
    case StripeBacking::glass:
        return L::t("Ilumina a barra e continua transparente", "Lights up the bar, stays see-through");
    }
    return {};
}
