#include "app/OwnSiteVisits.h"

#include "app/AccessibilityStepOffer.h"
#include "app/ComputerReaders.h"
#include "sitevisits/AccessibilityPermission.h"

#include <algorithm>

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
        center->permissionText = [permission] { return permission->text(AccessibilityStepOffer::agreed()); };
        // The step that lets browsers show their pages is offered once a watcher of sites is active.
        QObject::connect(center.get(), &SiteVisitCenter::changed, center.get(), [self = center.get()] {
            const QList<SiteVisitRecord> &records = self->storedRecords();
            if (std::any_of(records.cbegin(), records.cend(),
                            [](const SiteVisitRecord &record) { return record.active && !record.request.hosts().isEmpty(); }))
                AccessibilityStepOffer::shared().offer();
        });
        ComputerReaders::install(*center);
    }
    return center;
}
