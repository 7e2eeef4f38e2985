#include "platform/Job.h"

#include <algorithm>

JobBase::JobBase(Describe describe, QObject *parent) : QObject(parent), m_describe(std::move(describe)) {}

JobBase::~JobBase()
{
    // The work stops; the slot's own destruction would do it too, but the run must be void first.
    ++m_run;
    m_slot.cancel();
}

quint64 JobBase::begin(std::stop_token &token)
{
    token = m_slot.renew();
    m_state = State::running;
    m_errorText.clear();
    m_percent = 0;
    return ++m_run;
}

void JobBase::cancel()
{
    if (m_state != State::running)
        return;
    ++m_run;
    m_slot.cancel();
    settle(State::cancelled);
}

void JobBase::progress(quint64 run, int percent)
{
    if (!current(run))
        return;
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    Q_EMIT progressed(percent);
}

void JobBase::succeed(quint64 run)
{
    if (!current(run))
        return;
    if (m_percent != 100) {
        m_percent = 100;
        Q_EMIT progressed(100);
    }
    settle(State::succeeded);
}

void JobBase::fail(quint64 run, const std::exception &error)
{
    failWithText(run, m_describe ? m_describe(error) : QString::fromUtf8(error.what()));
}

void JobBase::failWithText(quint64 run, const QString &text)
{
    if (!current(run))
        return;
    m_errorText = text;
    settle(State::failed);
}

void JobBase::settle(State state)
{
    m_state = state;
    Q_EMIT finished();
}
