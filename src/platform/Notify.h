#pragma once

#include <QObject>

#include <utility>

// Stores `value` in `field` and, only when it differs from the value held, emits `signal` of `owner`:
// the rule every observable property of the program's models follows.
template<typename Owner, typename T, typename U, typename Signal>
void assignAndNotify(Owner *owner, T &field, U &&value, Signal signal)
{
    if (field == value)
        return;
    field = std::forward<U>(value);
    Q_EMIT(owner->*signal)();
}
