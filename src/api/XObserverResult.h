#pragma once

#include "api/Monitor.h"
#include "api/XObserverFailure.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A server watcher whose post's reply count this computer reads: the rule, the post, the rule's update
// stamp the observation was started with, and how often to read.
struct XObserverRule
{
    QString id;
    QString postId;
    QString revision;
    double intervalSeconds = 0;

    bool operator==(const XObserverRule &) const = default;

    // The rule when it is an active reply-count watcher read from the post's embed page: provider "http",
    // reader "x_embed", a trigger on every event or on the replies metric, and a post id of digits only.
    // Its interval is never below 2 s. Equal rules are the only sign that a running observation is current.
    static std::optional<XObserverRule> from(const Monitor::Rule &rule);
};

// The outcome of one reading of a post's reply count: the count, or why it could not be read.
struct XObserverResult
{
    enum class Kind { reading, failure };

    Kind kind = Kind::reading;
    XObserverRule rule;
    qint64 count = 0;                                       // a reading's reply count
    XObserverFailure failure = XObserverFailure::loadFailed; // a failure's reason

    static XObserverResult reading(XObserverRule rule, qint64 count) { return {Kind::reading, std::move(rule), count}; }
    static XObserverResult failed(XObserverRule rule, XObserverFailure failure)
    {
        return {Kind::failure, std::move(rule), 0, failure};
    }

    bool operator==(const XObserverResult &) const = default;
};
