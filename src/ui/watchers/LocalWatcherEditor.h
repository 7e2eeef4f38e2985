#pragma once

#include "api/Alert.h"
#include "ui/watchers/WatcherRow.h"

#include <QWidget>

// The inline editor of a watcher of this computer: evidence of what it reads, for a watcher of on-screen
// images its scope and repeats, then colour, sound, the sound library, duration, volume and, when it is
// mirrored to a listed server watcher, that watcher's delivery choices. It changes the watcher only
// through the closures it is given.
class LocalWatcherEditor : public QWidget
{
    Q_OBJECT
public:
    explicit LocalWatcherEditor(const WatcherEditors::Local &watcher, QWidget *parent = nullptr);

    struct RepeatChoice
    {
        QString title;
        std::optional<qint64> value;
    };
    // The repeat choices of a watcher of on-screen images, in the interface language.
    static const QList<RepeatChoice> &repeatChoices();
    // The five colours and the level that titles each.
    static const QList<std::pair<QString, Level>> &colourChoices();
};
