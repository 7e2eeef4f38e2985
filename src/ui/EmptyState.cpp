#include "ui/EmptyState.h"

#include "ui/Controls.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &message, QWidget *extra,
                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(10);
    auto *glyph = new SymbolView(symbol, 28, &Theme::accent, this);
    glyph->setObjectName(QStringLiteral("emptyStateSymbol"));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    m_title = Controls::label(title, 14, QFont::DemiBold, Controls::Tone::text, this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = Controls::label(message, 12, QFont::Normal, Controls::Tone::secondary, this);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(320);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::message() const
{
    return m_message->text();
}
