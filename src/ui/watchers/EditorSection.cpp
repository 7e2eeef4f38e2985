#include "ui/watchers/EditorSection.h"

#include "ui/Controls.h"
#include "ui/watchers/FlowLayout.h"

#include <QVBoxLayout>

EditorSection::EditorSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    // Upper-cased by the default Unicode rules, whatever the locale ("Animação" → "ANIMAÇÃO").
    m_caption = Controls::label(title.toUpper(), 9.5, QFont::DemiBold, Controls::Tone::secondary, this);
    QFont font = m_caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_caption->setFont(font);
    m_caption->setObjectName(QStringLiteral("editorSectionCaption"));
    column->addWidget(m_caption);
    auto *chips = new QWidget(this);
    m_flow = new FlowLayout(6, chips);
    column->addWidget(chips);
    setAccessibleName(title);
}

void EditorSection::add(QWidget *widget)
{
    m_flow->addWidget(widget);
}
