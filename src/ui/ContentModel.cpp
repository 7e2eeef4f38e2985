#include "ui/ContentModel.h"

QCoro::Task<void> ContentModel::saveSounds(QString, MonitorSoundSelection)
{
    co_return;
}

QCoro::Task<QStringList> ContentModel::unreadableSounds()
{
    co_return QStringList();
}

QCoro::Task<void> ContentModel::refreshServers()
{
    co_return;
}

QCoro::Task<void> ContentModel::refreshSecrets()
{
    co_return;
}
