#pragma once

#include <QLoggingCategory>
#include <QString>

// Logging in categories "app.harkwell.macos/<area>". Addresses, tokens, page text and server
// messages go through Log::priv, which prints "<private>" unless HKW_LOG_PRIVATE=1.
namespace Log {

// The category for one area ("app", "audio", "observations", "diagnostics", ...). Categories live
// for the whole process.
const QLoggingCategory &category(const char *area);

bool privateValuesShown();

// Makes every line of the program's categories print control characters (line breaks included) as
// escapes, so that a value from outside cannot forge or split a line. Installed once at start; the
// handler in place before keeps writing the lines.
void installEscaping();

// The text with control characters, line and paragraph separators written as escapes ("\n", "\u001b").
QString escaped(const QString &text);

// A value that is logged only when private values are shown.
QString priv(const QString &value);

} // namespace Log

// Writes one private error line under the category "diagnostics".
void diag(const QString &message);

#define HKW_LOG(area) qCInfo(Log::category(area)).noquote()
#define HKW_WARN(area) qCWarning(Log::category(area)).noquote()
#define HKW_DEBUG(area) qCDebug(Log::category(area)).noquote()
#define HKW_ERROR(area) qCCritical(Log::category(area)).noquote()
