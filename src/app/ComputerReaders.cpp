#include "app/ComputerReaders.h"

#include "platform/ScreenSession.h"
#include "platform/WindowList.h"
#include "readers/AppIdentity.h"
#include "readers/BrowserScripting.h"
#include "readers/NativePageObserver.h"
#include "readers/VisualPageObserver.h"
#include "sitevisits/SiteVisitCenter.h"

#include <QCoreApplication>

namespace {

QCoro::Task<VisualReading> readVisual(OpenPage page, bool wholePage)
{
    QCoro::Task<VisualPageObserver::Reading> reading = VisualPageObserver::shared().read(std::move(page), wholePage);
    const VisualPageObserver::Reading read = co_await std::move(reading);
    VisualReading out;
    switch (read.kind) {
    case VisualPageObserver::Reading::Kind::unavailable:
        out.kind = VisualReading::Kind::unavailable;
        out.status = read.status;
        break;
    case VisualPageObserver::Reading::Kind::content:
        out.kind = VisualReading::Kind::content;
        out.visible = QSet<VisualKind>(read.sample.visible.cbegin(), read.sample.visible.cend());
        out.offscreen = QSet<VisualKind>(read.sample.offscreen.cbegin(), read.sample.offscreen.cend());
        break;
    case VisualPageObserver::Reading::Kind::busy:
        out.kind = VisualReading::Kind::busy;
        break;
    }
    co_return out;
}

// The application of the display's active window, named as the readers name the applications whose pages
// they list.
std::optional<QString> frontApplication()
{
    const std::optional<qint64> pid = WindowList::activeProcess();
    if (!pid || *pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const QString identifier = AppIdentity::ofProcess(*pid);
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

} // namespace

void ComputerReaders::install(SiteVisitCenter &center)
{
    ScreenSession *session = &ScreenSession::shared();
    const auto locked = [session] { return session->isLocked(); };
    NativePageObserver::setScreenLocked(locked);
    NativePageObserver::setScriptedPages([](const VisibleApp &app) { return BrowserScripting::pages(app); });
    center.screenLocked = locked;
    center.readVisualContent = readVisual;
    center.visualBrowser = frontApplication;
    center.prepareVisuals = [] { return VisualPageObserver::shared().prepare(); };
}
