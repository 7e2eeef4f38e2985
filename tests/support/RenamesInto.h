#pragma once

// Counts the files that appear in a folder under their final name, as each atomic write of a file ends
// with one (a rename, or the link of a file written unnamed; inotify).

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

class RenamesInto
{
public:
    // Counts the files whose name ends with `suffix` that appear in `folder`.
    explicit RenamesInto(const QString &folder, QByteArray suffix = ".json")
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_suffix(std::move(suffix))
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CREATE) < 0)
            return;
        m_watching = true;
        // Drained as events arrive on the event loop too, so that the kernel's queue never overflows.
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    RenamesInto(const RenamesInto &) = delete;
    RenamesInto &operator=(const RenamesInto &) = delete;
    ~RenamesInto()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool watching() const { return m_watching; }
    int count()
    {
        drain();
        return m_count;
    }
    void reset()
    {
        drain();
        m_count = 0;
    }

private:
    void drain()
    {
        if (m_fd < 0)
            return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && QByteArray(event->name).endsWith(m_suffix))
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    QByteArray m_suffix;
    bool m_watching = false;
    int m_count = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
