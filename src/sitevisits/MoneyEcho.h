#pragma once

#include <QList>
#include <QString>
#include <optional>

// Remembers the money amounts announced in the last 180 s, by place, so that an amount another source
// has just told at the same place is not announced a second time.
class MoneyEcho
{
public:
    static constexpr double window = 180.0;

    // True when `text` tells an amount that another source told at `place` within the window; records the
    // telling otherwise. `at` is wall-clock seconds.
    bool isEcho(const std::optional<QString> &place, const QString &source, const QString &text, double at);

    // The place key of a host: its registrable name, folded to letters and digits ("loja.exemplo.com.br" → "exemplo").
    static std::optional<QString> place(const std::optional<QString> &host);

    // The first currency amount of a text in cents ("R$ 1.234,56" → 123456), or none.
    static std::optional<qint64> cents(const QString &text);

    int toldCount() const { return int(m_told.size()); }

private:
    struct Told
    {
        QString place;
        QString source;
        qint64 cents;
        double at;
    };
    QList<Told> m_told;
};
