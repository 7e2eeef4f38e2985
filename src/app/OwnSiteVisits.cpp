#include "app/OwnSiteVisits.h"

#include "app/AccessibilityStepOffer.h"
#include "app/ComputerReaders.h"
#include "platform/AccessibilityStep.h"
#include "readers/ReadingAdvice.h"
#include "sitevisits/AccessibilityPermission.h"


namespace {

QCoro::Task<SiteVisitStorage::Reading> readDocument(AppModel::ReadSaved read, QString account)
{
    const ProtectedKeychainStore::ReadResult result = co_await read(SiteVisitStorage::key(account));
    switch (result.kind()) {
    case ProtectedKeychainStore::ReadResult::Kind::value:
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::saved, result.text()};
    case ProtectedKeychainStore::ReadResult::Kind::missing:
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
    case ProtectedKeychainStore::ReadResult::Kind::unavailable:
        break;
    }
    co_return SiteVisitStorage::Reading{};
}

QCoro::Task<bool> writeDocument(AppModel::WriteSaved write, QString account, QString text)
{
    co_return co_await write(std::move(text), SiteVisitStorage::key(account));
}

// The protected-storage pair over the model's reads and writes of protected keys.
SiteVisitStorage storage(AppModel::ReadSaved read, AppModel::WriteSaved write)
{
    SiteVisitStorage storage;
    storage.read = [read](QString account) { return readDocument(read, std::move(account)); };
    storage.write = [write](QString account, QString text) { return writeDocument(write, std::move(account), std::move(text)); };
    return storage;
}

} // namespace

std::unique_ptr<SiteVisitCenter> OwnSiteVisits::make(AppModel::ReadSaved read, AppModel::WriteSaved write, Clock &clock, bool poll)
{
    SiteVisitCenter::Observation observation;
    observation.poll = poll;
    auto center = std::make_unique<SiteVisitCenter>(storage(std::move(read), std::move(write)), clock, std::move(observation));
    if (poll) {
        auto permission = std::make_shared<AccessibilityPermission>();
        center->isPermitted = [permission] { return permission->granted(); };
        center->permissionText = [] { return ReadingAdvice::busSilent(AccessibilityStep::agreed()); };
        center->hiddenBrowsers = [permission] { return permission->hiddenBrowsers(); };
        center->hiddenBrowsersText = [](const QStringList &browsers) { return ReadingAdvice::restart(browsers, AccessibilityStep::agreed()); };
        // Every watcher reads through the accessibility interface: the step that lets browsers show their
        // pages is offered once one is active.
        QObject::connect(center.get(), &SiteVisitCenter::changed, center.get(), [self = center.get()] {
            if (self->needsPageReading())
                AccessibilityStepOffer::shared().offer();
        });
        ComputerReaders::install(*center);
    }
    return center;
}
