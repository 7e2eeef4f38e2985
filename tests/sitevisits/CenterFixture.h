#pragma once

// A site-visit centre of one account on a manual clock and in-memory storage, driven one pass at a time:
// add a watcher, find its record, run a pass and read its status. The test gives the centre its
// observation and sets the callbacks it needs.

#include "MemoryStorage.h"
#include "support/Coro.h"

#include "platform/Clock.h"
#include "sitevisits/SiteVisitCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

class CenterTest : public ::testing::Test
{
protected:
    // Makes the centre of the account "a" and waits until its records are loaded; its visits are kept.
    void makeCenter(SiteVisitCenter::Observation observation)
    {
        center = std::make_unique<SiteVisitCenter>(memory.storage(), clock, std::move(observation));
        center->selectAccount(QStringLiteral("a"));
        runTask(center->settled());
        QObject::connect(center.get(), &SiteVisitCenter::visited, [this](const SiteVisitOccurrence &occurrence) { visits.append(occurrence); });
    }
    // The centre ends first: its callbacks reach into the test's own fixture.
    void TearDown() override { center.reset(); }

    QUuid add(const char *jsonText)
    {
        const std::optional<QUuid> id = center->watch(json::decode<SiteVisitRequest>(Json::parse(jsonText)), false);
        runTask(center->settled());
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }
    const SiteVisitRecord &record(const QUuid &id)
    {
        for (const SiteVisitRecord &r : center->storedRecords())
            if (r.id == id)
                return r;
        throw std::runtime_error("no such record");
    }
    // One pass over the given pages, `after` seconds after the last, waiting for the evaluations it started.
    void pass(const QList<OpenPage> &pages, double after = 1.0)
    {
        clock.advance(after);
        runTask(center->check(pages, true));
    }
    QString status(const QUuid &id) const { return center->statuses().value(id); }

    ManualClock clock;
    MemoryStorage memory;
    std::unique_ptr<SiteVisitCenter> center;
    QList<SiteVisitOccurrence> visits;
};
