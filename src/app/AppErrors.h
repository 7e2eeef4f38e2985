#pragma once

#include <QString>

#include <exception>
#include <string>

// The text a failure shows: an ApiError's description, a protected-storage failure's text, otherwise
// what the error says of itself.
QString describeError(const std::exception &error);

// Whether connecting tries again after this failure: a server that is missing, slow, busy or failing
// (HTTP 404, 408, 429, 500–599) or no answer at all.
bool isRetryableConnectFailure(const std::exception &error);

// A sound selection that could not be stored (domain "Pealmark"): code 1 when the watcher or a sound is
// no longer there, code 2 when the watcher's store could not save; its text is the one shown.
class SoundSaveError : public std::exception
{
public:
    SoundSaveError(int code, QString text);
    static SoundSaveError unavailable();

    static inline const QString domain = QStringLiteral("Pealmark");
    int code() const { return m_code; }
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_code;
    QString m_text;
    std::string m_what;
};
