#pragma once

#include "platform/Json.h"
#include "sitevisits/SiteVisitStorage.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QEventLoop>

#include <chrono>
#include <map>

// The site-visit documents of each account in memory; reads and writes can be refused, or only the next
// `failingWrites` writes. As protected storage does, a write takes the document at once and ends later,
// from the event loop (after `writeDelayMs`); `held` keeps writes from ending until it is cleared.
struct MemoryStorage
{
    std::map<QString, QString> saved;
    bool readable = true;
    bool writable = true;
    int failingWrites = 0;
    int writes = 0;
    int writeDelayMs = 0;
    bool held = false;
    int inFlight = 0;

    MemoryStorage() = default;
    MemoryStorage(const MemoryStorage &) = delete;
    // Writes still running end first: they reach into this object.
    ~MemoryStorage()
    {
        held = false;
        while (inFlight > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    SiteVisitStorage storage()
    {
        SiteVisitStorage s;
        s.read = [this](QString account) { return read(this, std::move(account)); };
        s.write = [this](QString account, QString text) { return write(this, std::move(account), std::move(text)); };
        return s;
    }
    static QCoro::Task<SiteVisitStorage::Reading> read(MemoryStorage *self, QString account)
    {
        if (!self->readable)
            co_return SiteVisitStorage::Reading{};
        const auto it = self->saved.find(account);
        if (it == self->saved.end())
            co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::saved, it->second};
    }
    static QCoro::Task<bool> write(MemoryStorage *self, QString account, QString text)
    {
        ++self->inFlight;
        do {
            co_await QCoro::sleepFor(std::chrono::milliseconds(self->writeDelayMs));
        } while (self->held);
        --self->inFlight;
        if (!self->writable)
            co_return false;
        if (self->failingWrites > 0) {
            --self->failingWrites;
            co_return false;
        }
        ++self->writes;
        self->saved[account] = text;
        co_return true;
    }
    Json document(const QString &account) const { return Json::parse(saved.at(account).toStdString()); }
};
