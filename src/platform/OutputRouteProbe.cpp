#include "platform/OutputRouteProbe.h"

#include "platform/Log.h"

#include <QMutex>

#include <algorithm>
#include <iterator>
#include <pulse/pulseaudio.h>

namespace {

// Talks to the sound server on libpulse's own thread: asks for the default sink at connection and again
// whenever the server or a sink changes, and keeps the answer under a lock. When the server cannot be
// reached, or goes away (a restart), it connects again after 1 s, 2 s, 4 s … at most 30 s apart.
class PulseOutputRouteProbe final : public OutputRouteProbe
{
public:
    PulseOutputRouteProbe()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        connect();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_start(m_loop);
    }

    ~PulseOutputRouteProbe() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_retry)
            api()->time_free(m_retry);
        dropContext();
        pa_threaded_mainloop_free(m_loop);
    }

    std::optional<AudioSinkInfo> defaultSink() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_sink;
    }

    // The waits before each new attempt to reach the sound server, the last one repeated.
    static constexpr int retrySeconds[] = {1, 2, 4, 8, 16, 30};

private:
    // Everything below runs on libpulse's thread, or under its lock.
    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(m_loop); }

    void connect()
    {
        m_context = pa_context_new(api(), "Harkwell output route");
        if (!m_context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(m_context, &PulseOutputRouteProbe::onState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            dropContext();
            scheduleRetry();
        }
    }

    void dropContext()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    // Lost or never reached: the route reads as speakers until the server answers again.
    void scheduleRetry()
    {
        store(std::nullopt);
        if (m_retry)
            return;
        const int seconds = retrySeconds[std::min<std::size_t>(m_attempt, std::size(retrySeconds) - 1)];
        if (m_attempt == 0)
            HKW_LOG("audio") << "Sound server not reachable; the output route reads as speakers until it is";
        ++m_attempt;
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(seconds) * PA_USEC_PER_SEC);
        m_retry = api()->time_new(api(), &when, &PulseOutputRouteProbe::onRetry, this);
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *self = static_cast<PulseOutputRouteProbe *>(userdata);
        api->time_free(event);
        self->m_retry = nullptr;
        self->dropContext();
        self->connect();
    }

    static void onState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<PulseOutputRouteProbe *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->m_attempt = 0;
            pa_context_set_subscribe_callback(context, &PulseOutputRouteProbe::onEvent, self);
            pa_operation_unref(pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK), nullptr, nullptr));
            self->refresh();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The context is dropped by the retry, outside its own callback.
            self->scheduleRetry();
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *userdata)
    {
        static_cast<PulseOutputRouteProbe *>(userdata)->refresh();
    }

    void refresh()
    {
        pa_operation *op = pa_context_get_server_info(m_context, &PulseOutputRouteProbe::onServerInfo, this);
        if (op)
            pa_operation_unref(op);
    }

    static void onServerInfo(pa_context *context, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<PulseOutputRouteProbe *>(userdata);
        if (!info || !info->default_sink_name || !*info->default_sink_name) {
            self->store(std::nullopt);
            return;
        }
        pa_operation *op = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                            &PulseOutputRouteProbe::onSinkInfo, self);
        if (op)
            pa_operation_unref(op);
    }

    static void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<PulseOutputRouteProbe *>(userdata);
        if (eol < 0) {
            self->store(std::nullopt);
            return;
        }
        if (eol > 0 || !info)
            return;
        AudioSinkInfo sink;
        sink.name = QString::fromUtf8(info->name ? info->name : "");
        sink.description = QString::fromUtf8(info->description ? info->description : "");
        if (const char *bus = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_BUS))
            sink.bus = QString::fromUtf8(bus);
        if (info->active_port) {
            sink.activePort = QString::fromUtf8(info->active_port->name ? info->active_port->name : "");
            switch (info->active_port->type) {
            case PA_DEVICE_PORT_TYPE_SPEAKER:
                sink.activePortKind = AudioSinkInfo::PortKind::speaker;
                break;
            case PA_DEVICE_PORT_TYPE_HEADPHONES:
                sink.activePortKind = AudioSinkInfo::PortKind::headphones;
                break;
            case PA_DEVICE_PORT_TYPE_HEADSET:
                sink.activePortKind = AudioSinkInfo::PortKind::headset;
                break;
            case PA_DEVICE_PORT_TYPE_EARPIECE:
                sink.activePortKind = AudioSinkInfo::PortKind::earpiece;
                break;
            case PA_DEVICE_PORT_TYPE_UNKNOWN:
                sink.activePortKind = AudioSinkInfo::PortKind::unknown;
                break;
            default:
                sink.activePortKind = AudioSinkInfo::PortKind::other;
                break;
            }
        }
        self->store(sink);
    }

    void store(std::optional<AudioSinkInfo> sink)
    {
        QMutexLocker lock(&m_mutex);
        m_sink = std::move(sink);
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_retry = nullptr;
    std::size_t m_attempt = 0;
    mutable QMutex m_mutex;
    std::optional<AudioSinkInfo> m_sink;
};

QMutex probeMutex;
std::shared_ptr<OutputRouteProbe> probe;

} // namespace

OutputRouteProbe &OutputRouteProbe::system()
{
    QMutexLocker lock(&probeMutex);
    if (!probe)
        probe = std::make_shared<PulseOutputRouteProbe>();
    return *probe;
}

void OutputRouteProbe::setSystem(std::shared_ptr<OutputRouteProbe> replacement)
{
    QMutexLocker lock(&probeMutex);
    probe = std::move(replacement);
}
