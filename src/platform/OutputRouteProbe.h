#pragma once

#include <QString>
#include <memory>
#include <optional>

// What the sound server says about the default output: enough to tell headphones from speakers.
struct AudioSinkInfo
{
    enum class PortKind { unknown, speaker, headphones, headset, earpiece, other };

    QString name;        // "alsa_output.pci-0000_00_1f.3.analog-stereo", "bluez_sink.…"
    QString description; // the name people see
    QString bus;         // the "device.bus" property: "bluetooth", "usb", "pci", …
    QString activePort;  // the active port's name, empty without ports
    PortKind activePortKind = PortKind::unknown;

    bool operator==(const AudioSinkInfo &) const = default;
};

// The default output of the sound server, kept up to date in the background. Reading it never blocks:
// it returns what the server last told.
class OutputRouteProbe
{
public:
    virtual ~OutputRouteProbe() = default;

    // The default sink as last seen; absent before the first answer or when there is none.
    virtual std::optional<AudioSinkInfo> defaultSink() const = 0;

    // The process-wide probe: PulseAudio (also PipeWire's PulseAudio service), started at first use.
    static OutputRouteProbe &system();
    // Replaces the process-wide probe (tests); nullptr restores the sound server's.
    static void setSystem(std::shared_ptr<OutputRouteProbe> probe);
};

// A probe that answers what it is told (tests).
class FixedOutputRouteProbe final : public OutputRouteProbe
{
public:
    explicit FixedOutputRouteProbe(std::optional<AudioSinkInfo> sink = std::nullopt) : m_sink(std::move(sink)) {}
    std::optional<AudioSinkInfo> defaultSink() const override { return m_sink; }
    void setDefaultSink(std::optional<AudioSinkInfo> sink) { m_sink = std::move(sink); }

private:
    std::optional<AudioSinkInfo> m_sink;
};
