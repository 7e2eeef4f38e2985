#pragma once

#include "api/LocalMatch.h"
#include "platform/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// How a request in plain words is anchored on a kept page: the word, the terms that find the watched
// text, the kind of watch ("value_change" or new lines) and the local rule for the page's lines.
struct PageGrounding
{
    QString anchor;
    QStringList terms;
    QString operation;
    LocalMatch localMatch;

    bool operator==(const PageGrounding &) const = default;
};

void fromJson(const Json &json, PageGrounding &grounding);

// The server's answer to grounding a page: the grounding, or the label of a control to press next, or
// neither.
struct PageGroundingOutcome
{
    std::optional<PageGrounding> grounding;
    std::optional<QString> go;

    bool operator==(const PageGroundingOutcome &) const = default;
};

void fromJson(const Json &json, PageGroundingOutcome &outcome);

// One cookie of a kept page's signed-in session.
struct PageSessionCookie
{
    QString name;
    QString value;
    QString domain;
    QString path;
    std::optional<double> expires; // seconds since 1970; absent for a session cookie
    bool httpOnly = false;
    bool secure = false;
    std::optional<QString> sameSite; // "Lax" or "Strict"

    bool operator==(const PageSessionCookie &) const = default;
};

Json toJson(const PageSessionCookie &cookie);

// The web storage of one origin: (key, value) pairs.
struct PageSessionStorage
{
    QString origin;
    QList<QStringList> local;
    QList<QStringList> session;

    bool operator==(const PageSessionStorage &) const = default;
};

void fromJson(const Json &json, PageSessionStorage &storage);
Json toJson(const PageSessionStorage &storage);

// One recorded press on the way to the watched page: where (host and path) and the control's label.
struct PageSessionStep
{
    QString place;
    QString label;

    bool operator==(const PageSessionStep &) const = default;
};

void fromJson(const Json &json, PageSessionStep &step);
Json toJson(const PageSessionStep &step);
