#pragma once

#include "api/Monitor.h"
#include "api/XObserverFailure.h"

#include <QString>

#include <optional>

// A server watcher that counts the replies under a post on X, as far as observing it needs: the post,
// the update stamp sent back with every report, and the polling interval (never below 2 s). Two rules
// are equal when all four fields are: that is the only test of whether a running observation is current.
struct XObserverRule
{
    QString id;
    QString postId;
    QString revision;
    qint64 intervalSeconds = 2;

    bool operator==(const XObserverRule &) const = default;

    // The rule when it is an active reply-count watcher read from the post's embed page: provider "http",
    // reader "x_embed", a trigger on every event or on the replies metric, and a post id of digits only.
    static std::optional<XObserverRule> from(const Monitor::Rule &rule);
};

// One outcome of an observation: the count read for the rule, or why it could not be read.
struct XObserverResult
{
    XObserverRule rule;
    std::optional<qint64> value;           // a reading
    std::optional<XObserverFailure> reason; // a failure

    bool operator==(const XObserverResult &) const = default;

    static XObserverResult reading(XObserverRule rule, qint64 value) { return {std::move(rule), value, std::nullopt}; }
    static XObserverResult failure(XObserverRule rule, XObserverFailure reason) { return {std::move(rule), std::nullopt, reason}; }
    bool isReading() const { return value.has_value(); }
};
