#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

// Why a probe could not read a post's reply count.
class XEmbedProbeError : public std::exception
{
public:
    enum class Kind { busy, timedOut, loadFailed, dataUnavailable, invalidResponse, webContentTerminated };
    explicit XEmbedProbeError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return "the post's reply count could not be read"; }

private:
    Kind m_kind;
};

// A read that was called off: by cancel(), or because its observation ended.
class XProbeCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "the read was cancelled"; }
};

// Reads the reply count of one post on X, one read at a time. Main thread only.
class XPostProbing
{
public:
    virtual ~XPostProbing() = default;
    // The post's reply count. Throws XEmbedProbeError, or XProbeCancelled when the read is called off.
    virtual QCoro::Task<qint64> replyCount(QString postId) = 0;
    // Ends a pending read with XProbeCancelled and drops the probe's page.
    virtual void cancel() = 0;
};
