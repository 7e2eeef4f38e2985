#include "sitevisits/AccessibilityPermission.h"

#include "readers/NativePageObserver.h"

#include <QDeadlineTimer>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace {

constexpr int renewMs = 2000;

struct State
{
    std::atomic<bool> granted{true};
    std::atomic<bool> checking{false};
    QDeadlineTimer next{0};
};

} // namespace

std::function<bool()> AccessibilityPermission::cached()
{
    auto state = std::make_shared<State>();
    return [state] {
        if (!state->checking && state->next.hasExpired()) {
            state->checking = true;
            state->next.setRemainingTime(renewMs);
            (void)QtConcurrent::run([state] {
                state->granted = NativePageObserver::trusted();
                state->checking = false;
            });
        }
        return state->granted.load();
    };
}
