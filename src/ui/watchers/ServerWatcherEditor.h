#pragma once

#include "api/Monitor.h"

#include <QPointer>
#include <QWidget>

class WatcherListModel;

// The inline editor of a server watcher: its sound on every device, the sound library, its colour and
// animation (unless the band is drawn as a capsule), duration, volume, delivery choices, this
// computer's own sound, and a test.
class ServerWatcherEditor : public QWidget
{
    Q_OBJECT
public:
    ServerWatcherEditor(Monitor monitor, WatcherListModel *model, QWidget *parent = nullptr);
    // The watcher as it is now, when nothing the editor shows has changed.
    void setMonitor(Monitor monitor) { m_monitor = std::move(monitor); }

private:
    Monitor m_monitor;
    QPointer<WatcherListModel> m_model;
};
