#pragma once

// The server watcher the alert benchmarks list (every sale of a payment provider, with the cash sound),
// and its alerts.

#include "platform/Json.h"

#include <QString>

#include <string>

inline Json salesWatcher()
{
    return Json{{"rule",
                 {{"id", "rule-sales"},
                  {"name", "Vendas"},
                  {"source", {{"provider", "stripe"}}},
                  {"trigger", {{"mode", "every_event"}}},
                  {"delivery", {{"soundKey", "cash"}, {"urgency", "high"}}},
                  {"active", true},
                  {"updatedAt", "2026-12-01T10:00:00Z"}}},
                {"health", "healthy"}};
}

// The alert of the `i`-th sale, its identifier `id`.
inline Json saleAlert(const QString &id, int i)
{
    return Json{{"eventId", id.toStdString()},
                {"ruleId", "rule-sales"},
                {"title", "Nova venda"},
                {"body", "Loja Centro · pedido " + std::to_string(48000 + i)},
                {"soundKey", "cash"},
                {"urgency", "high"},
                {"level", "done"}};
}
