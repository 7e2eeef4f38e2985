#include "platform/Workspace.h"

#include "platform/BrowserLauncher.h"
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

namespace {

bool openChecked(const QUrl &url, Origin origin, const QStringList *family)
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
    if (family && BrowserLauncher::open(url, *family))
        return true;
    return QDesktopServices::openUrl(url);
}

} // namespace

bool open(const QUrl &url, Origin origin)
{
    return openChecked(url, origin, nullptr);
}

bool openIn(const QUrl &url, Origin origin, const QStringList &family)
{
    return openChecked(url, origin, &family);
}

void setOpener(Opener opener)
{
    QMutexLocker lock(&openerMutex);
    customOpener = std::move(opener);
}

} // namespace Workspace
