#pragma once

#include <QString>

// The interface language, decided once per run. Texts are written in English with tr() (or
// QCoreApplication::translate() outside QObject classes); the pt_BR catalogue that installCatalogue()
// loads gives their Portuguese.
namespace L {

// True when the user's locale, read once at first use, has the language code "pt".
bool portuguese();

// The language decision itself, for a given locale name ("pt_BR", "en_US.UTF-8", "C", "").
bool isPortugueseLocale(const QString &localeName);

// "pt-BR" or "en-US" from the locale as it is now (not cached).
QString serverLocale();

// The name of the user's locale as the environment gives it (LC_ALL, LC_MESSAGES, LANG).
QString currentLocaleName();

// Installs the catalogue of the run's language into the application, right after it is made: the
// Portuguese texts when portuguese(), otherwise the English plural forms. Texts are written in English
// in the code, with tr() or QCoreApplication::translate().
void installCatalogue();

} // namespace L
