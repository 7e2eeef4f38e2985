#pragma once

// For the platform layer's own sources only: it brings in ICU.
#include <QString>
#include <unicode/locid.h>

// The ICU locale of a POSIX locale name ("pt_BR.UTF-8" → pt_BR; "C", "POSIX" and "" → en_US_POSIX).
icu::Locale icuLocale(QString localeName);
