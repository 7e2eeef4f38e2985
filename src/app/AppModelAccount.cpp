// The account section of the model: the short-lived account message.

#include "app/AppModel.h"

#include "platform/Clock.h"

namespace {

QCoro::Task<void> clearAccountStatusLater(QPointer<AppModel> self, Clock *clock, std::stop_token token,
                                          std::function<void()> clear)
{
    const bool slept = co_await clock->sleep(8, token);
    if (!slept || token.stop_requested() || !self)
        co_return;
    clear();
}

} // namespace

void AppModel::showAccountStatus(const QString &text)
{
    m_accountStatusTask.cancel();
    if (m_accountStatus != text) {
        m_accountStatus = text;
        Q_EMIT accountChanged();
    }
    QPointer<AppModel> self(this);
    Clock *clock = &m_clock;
    m_accountStatusTask.start(
        [self, clock](std::stop_token token) {
            return clearAccountStatusLater(self, clock, std::move(token), [self] {
                if (self && self->m_accountStatus) {
                    self->m_accountStatus.reset();
                    Q_EMIT self->accountChanged();
                }
            });
        },
        "app", "clearing the account message");
}

