#pragma once

#include <QString>
#include <QStringList>

// Shortens an alert's title and body into the two texts of the band.
namespace AlertText {

struct Brief
{
    QString title; // the shortened title: parts joined with " · "
    QString line;  // the shortened body line
    bool operator==(const Brief &) const = default;
};

Brief brief(const QString &title, const QString &body);

// At most two money amounts of a text, in order of appearance: "R$ 1.250,00", "€5".
QStringList amounts(const QString &text);

// The steps of brief(), exposed for their own tests.
QString clean(const QString &text);
QString firstClause(const QString &text);
QString cut(const QString &text, int limit);

} // namespace AlertText

// Alert durations as the watcher editors show and read them.
namespace AlertDuration {

QString label(qint64 milliseconds);
std::optional<qint64> milliseconds(const QString &text);

} // namespace AlertDuration
