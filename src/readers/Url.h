#pragma once

#include <QString>

#include <optional>

// An address kept exactly as it was written. QUrl would lower-case the scheme and host and tidy the
// path; the readers compare addresses on their text, so two addresses are equal only when their texts
// are.
class Url
{
public:
    // Nothing for text that is not an address (empty, spaces, characters an address cannot hold).
    static std::optional<Url> parse(const QString &text);

    const QString &text() const { return m_text; }
    // The scheme as written; empty when the address has none.
    const QString &scheme() const { return m_scheme; }

    bool operator==(const Url &) const = default;

private:
    QString m_text;
    QString m_scheme;
};
