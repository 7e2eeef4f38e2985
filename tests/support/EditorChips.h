#pragma once

// Finding the chips of an inline watcher editor by the title of their section and their own title.

#include "ui/Controls.h"
#include "ui/watchers/EditorSection.h"

#include <QStringList>
#include <gtest/gtest.h>

inline EditorSection *editorSection(QWidget *root, const QString &title)
{
    for (EditorSection *s : root->findChildren<EditorSection *>()) {
        if (s->title() == title)
            return s;
    }
    return nullptr;
}

inline QList<ChoiceChip *> editorChips(QWidget *root, const QString &section)
{
    EditorSection *s = editorSection(root, section);
    return s ? s->findChildren<ChoiceChip *>() : QList<ChoiceChip *>();
}

inline ChoiceChip *editorChip(QWidget *root, const QString &section, const QString &title)
{
    for (ChoiceChip *c : editorChips(root, section)) {
        if (c->text() == title)
            return c;
    }
    ADD_FAILURE() << "no chip " << title.toStdString() << " in " << section.toStdString();
    return nullptr;
}

// The titles of a section's selected chips.
inline QStringList selectedChips(QWidget *root, const QString &section)
{
    QStringList out;
    for (ChoiceChip *c : editorChips(root, section)) {
        if (c->selected())
            out << c->text();
    }
    return out;
}
