#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

// Paces the alerts of the overlay: one element's turn runs at a time, the others wait in arrival order,
// and an element whose coalescing key matches one already current or waiting merges with it. Separately
// it keeps the bands still to be shown, each with its start and (unless sticky) its expiry, as a band may
// outlast its turn. A plain value: no timers; its owner drives it and reads it to draw. Times are seconds
// on whatever clock the owner passes in.
template<typename T>
class AlertPresentationQueue
{
public:
    struct Entry
    {
        T element;
        double startedAt = 0;
        std::optional<double> expiresAt; // absent for a sticky band
    };

    std::function<QString(const T &)> identity;
    std::function<bool(const T &)> isSticky;
    std::function<std::optional<QString>(const T &)> coalescing;

    std::optional<T> current;
    QList<T> pending;
    QList<Entry> visible; // oldest first; the last one is drawn

    AlertPresentationQueue(std::function<QString(const T &)> identityOf, std::function<bool(const T &)> stickyOf,
                           std::function<std::optional<QString>(const T &)> coalescingOf)
        : identity(std::move(identityOf)), isSticky(std::move(stickyOf)), coalescing(std::move(coalescingOf))
    {
    }

    // Offers an element; true when it became current at once (the caller then starts its turn).
    bool enqueue(const T &element)
    {
        if (!current) {
            current = element;
            return true;
        }
        const std::optional<QString> key = coalescing(element);
        if (!key) {
            pending.append(element);
            return false;
        }
        if (coalescing(*current) == key)
            return false;
        for (T &waiting : pending) {
            if (coalescing(waiting) == key) {
                waiting = element;
                return false;
            }
        }
        pending.append(element);
        return false;
    }

    // Starts the current element's turn at `at`; returns the turn's length in seconds.
    double beginCurrent(double at, double visualSeconds, double soundSeconds, bool shows)
    {
        if (!current)
            return 0;
        if (!shows)
            return soundSeconds;
        const QString id = identity(*current);
        QList<Entry> kept;
        for (const Entry &entry : std::as_const(visible)) {
            if (isSticky(entry.element) && identity(entry.element) != id)
                kept.append(entry);
        }
        visible = kept;
        const bool sticky = isSticky(*current);
        const double length = std::max(visualSeconds, soundSeconds);
        visible.append(Entry{*current, at, sticky ? std::nullopt : std::optional<double>(at + length)});
        return sticky ? soundSeconds : length;
    }

    // The current element's sound turned out to last `soundSeconds` from its turn's start: its band's
    // expiry follows, and the answer is its turn's new length, as beginCurrent would have given.
    double retimeCurrent(double visualSeconds, double soundSeconds, bool shows)
    {
        if (!current)
            return 0;
        if (!shows || isSticky(*current))
            return soundSeconds;
        const double length = std::max(visualSeconds, soundSeconds);
        const QString id = identity(*current);
        for (Entry &entry : visible) {
            if (identity(entry.element) == id)
                entry.expiresAt = entry.startedAt + length;
        }
        return length;
    }

    // The earliest expiry among the visible bands; absent when none has one.
    std::optional<double> nextExpiration() const
    {
        std::optional<double> next;
        for (const Entry &entry : visible) {
            if (entry.expiresAt && (!next || *entry.expiresAt < *next))
                next = entry.expiresAt;
        }
        return next;
    }

    // Removes every element of one identity; true when the current element was among them.
    bool removeAll(const QString &id)
    {
        pending.removeIf([&](const T &element) { return identity(element) == id; });
        visible.removeIf([&](const Entry &entry) { return identity(entry.element) == id; });
        if (current && identity(*current) == id) {
            current.reset();
            return true;
        }
        return false;
    }

    // The first waiting element becomes current; the slot empties when nothing waits.
    void promoteNext()
    {
        if (pending.isEmpty()) {
            current.reset();
            return;
        }
        current = pending.takeFirst();
    }

    // Drops the bands whose expiry is not after `now`.
    void dropExpired(double now)
    {
        visible.removeIf([&](const Entry &entry) { return entry.expiresAt && *entry.expiresAt <= now; });
    }

    void clear()
    {
        current.reset();
        pending.clear();
        visible.clear();
    }
};
