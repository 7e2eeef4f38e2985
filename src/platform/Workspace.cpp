#include "platform/Workspace.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QMutex>

namespace Workspace {
namespace {
QMutex openerMutex;
Opener customOpener;
} // namespace

bool mayOpen(const QUrl &url, Origin origin)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (origin == Origin::Outside)
        return scheme == QLatin1String("https");
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool open(const QUrl &url, Origin origin)
{
    if (!mayOpen(url, origin)) {
        HKW_WARN("app") << "refused to open an address:" << Log::priv(url.toString());
        return false;
    }
    Opener opener;
    {
        QMutexLocker lock(&openerMutex);
        opener = customOpener;
    }
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void setOpener(Opener opener)
{
    QMutexLocker lock(&openerMutex);
    customOpener = std::move(opener);
}

} // namespace Workspace
