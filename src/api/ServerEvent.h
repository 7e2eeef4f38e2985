#pragma once

#include "api/Alert.h"

#include <optional>

// One element of the alert event stream: an alert, or word that the account's watchers changed.
struct ServerEvent
{
    enum class Kind { alert, rulesChanged };

    Kind kind = Kind::rulesChanged;
    std::optional<Alert> alert; // present exactly when kind is alert

    static ServerEvent makeAlert(Alert alert)
    {
        ServerEvent event;
        event.kind = Kind::alert;
        event.alert = std::move(alert);
        return event;
    }
    static ServerEvent rulesChanged() { return ServerEvent(); }

    bool operator==(const ServerEvent &) const = default;
};
