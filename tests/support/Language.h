#pragma once

#include "platform/Lang.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Test programs with language-dependent texts are registered once per language; HKW_TEST_LANGUAGE
// says which one this run is ("pt" or "en").
inline bool testInPortuguese()
{
    return qgetenv("HKW_TEST_LANGUAGE") == "pt";
}

// The text of a pair that this run expects.
inline QString expected(const char *portuguese, const char *english)
{
    return QString::fromUtf8(testInPortuguese() ? portuguese : english);
}

// The text of a pair in the language the program itself chose for this run's interface.
inline QString interfaceText(const char *portuguese, const char *english)
{
    return QString::fromUtf8(L::portuguese() ? portuguese : english);
}
