// Synthesises the program's sounds: the five built-in alert sounds (WAV) and the sound library (MP3)
// with its catalogue. Deterministic: the same build writes the same samples every time.
//   hkw-soundgen <resource folder>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double twoPi = 2 * std::numbers::pi;
const char *const sourceBase = "https://tollbeck.invalid/sound-library/";
const char *const licence = "https://creativecommons.org/publicdomain/zero/1.0/";

using Buffer = std::vector<double>;

// A small linear congruential generator, so that noise is the same on every machine.
struct Noise
{
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

double midi(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void ensure(Buffer &b, size_t n)
{
    if (b.size() < n)
        b.resize(n, 0.0);
}

// Additive voice: partials (ratio, gain, decay per second) under an attack and an exponential decay.
struct Partial
{
    double ratio, gain, decay;
};

void voice(Buffer &b, double start, double freq, double length, double gain, const std::vector<Partial> &partials,
           double attack = 0.004, double glide = 0.0)
{
    const size_t s0 = size_t(start * rate);
    const size_t n = size_t(length * rate);
    ensure(b, s0 + n);
    std::vector<double> phase(partials.size(), 0.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double env = std::min(1.0, t / attack) * std::min(1.0, (length - t) / 0.02);
        const double f = freq * std::pow(2.0, glide * t);
        double v = 0;
        for (size_t k = 0; k < partials.size(); ++k) {
            phase[k] += twoPi * f * partials[k].ratio / rate;
            v += partials[k].gain * std::exp(-partials[k].decay * t) * std::sin(phase[k]);
        }
        b[s0 + i] += gain * env * v;
    }
}

const std::vector<Partial> bell{{1, 1.0, 3.0}, {2.0, 0.35, 5.0}, {2.76, 0.3, 6.5}, {5.4, 0.12, 11.0}, {8.93, 0.06, 16.0}};
const std::vector<Partial> softBell{{1, 1.0, 2.2}, {2.0, 0.22, 3.5}, {3.0, 0.08, 5.0}};
const std::vector<Partial> marimba{{1, 1.0, 9.0}, {4.0, 0.35, 30.0}, {9.9, 0.12, 60.0}};
const std::vector<Partial> glass{{1, 1.0, 4.0}, {2.32, 0.4, 6.0}, {4.25, 0.2, 9.0}, {6.63, 0.1, 14.0}};
const std::vector<Partial> pad{{1, 1.0, 0.8}, {2.0, 0.25, 1.2}, {3.0, 0.1, 1.6}};
const std::vector<Partial> pluckish{{1, 1.0, 6.0}, {2.0, 0.5, 9.0}, {3.0, 0.3, 12.0}, {4.0, 0.15, 15.0}};
const std::vector<Partial> buzz{{1, 1.0, 3.0}, {3.0, 0.33, 3.0}, {5.0, 0.2, 3.0}, {7.0, 0.14, 3.0}};

// A short filtered noise burst: a tick, a shaker, a coin's rattle.
void tick(Buffer &b, double start, double length, double gain, double brightness, uint32_t seed)
{
    Noise noise(seed);
    const size_t s0 = size_t(start * rate);
    const size_t n = size_t(length * rate);
    ensure(b, s0 + n);
    double low = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double x = noise.next();
        low += brightness * (x - low);
        b[s0 + i] += gain * std::exp(-t / (length * 0.25)) * low;
    }
}

// Karplus–Strong string.
void pluck(Buffer &b, double start, double freq, double length, double gain, uint32_t seed)
{
    Noise noise(seed);
    const size_t period = std::max<size_t>(2, size_t(rate / freq));
    std::vector<double> line(period);
    for (double &x : line)
        x = noise.next();
    const size_t s0 = size_t(start * rate);
    const size_t n = size_t(length * rate);
    ensure(b, s0 + n);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double out = line[at];
        const double nextValue = line[(at + 1) % period];
        line[at] = 0.996 * 0.5 * (out + nextValue);
        at = (at + 1) % period;
        b[s0 + i] += gain * out * std::min(1.0, (length - t) / 0.03);
    }
}

// Normalises to a peak of -3 dBFS and adds a short tail of silence.
Buffer finish(Buffer b)
{
    double peak = 0;
    for (double x : b)
        peak = std::max(peak, std::abs(x));
    if (peak > 0)
        for (double &x : b)
            x *= 0.707 / peak;
    b.resize(b.size() + size_t(0.05 * rate), 0.0);
    return b;
}

bool write(const std::filesystem::path &path, const Buffer &b, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "soundgen: cannot write %s: %s\n", path.string().c_str(), sf_strerror(nullptr));
        return false;
    }
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        double quality = 0.3; // VBR quality, 0 best
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    std::vector<short> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        pcm[i] = short(std::lround(std::clamp(b[i], -1.0, 1.0) * 32767.0));
    const sf_count_t written = sf_write_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    return written == sf_count_t(pcm.size());
}

// The length of a sound file as a decoder reads it, in seconds.
double measure(const std::filesystem::path &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    std::vector<short> block(4096 * std::max(1, info.channels));
    sf_count_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), 4096);
        if (got <= 0)
            break;
        frames += got;
    }
    sf_close(file);
    return double(frames) / double(info.samplerate);
}

// ---- the five built-in sounds ----

Buffer cash()
{
    Buffer b;
    tick(b, 0.0, 0.05, 0.5, 0.6, 11);
    voice(b, 0.02, midi(88), 0.5, 0.6, bell);
    voice(b, 0.11, midi(93), 0.7, 0.7, bell);
    for (int i = 0; i < 6; ++i)
        tick(b, 0.16 + 0.035 * i, 0.03, 0.25 / (1 + i), 0.9, 20 + i);
    return finish(b);
}

Buffer softChime()
{
    Buffer b;
    voice(b, 0.0, midi(72), 1.1, 0.6, softBell, 0.01);
    voice(b, 0.14, midi(79), 1.0, 0.5, softBell, 0.01);
    return finish(b);
}

Buffer bubble()
{
    Buffer b;
    voice(b, 0.0, midi(64), 0.12, 0.8, {{1, 1.0, 22.0}}, 0.003, 3.2);
    voice(b, 0.11, midi(69), 0.12, 0.7, {{1, 1.0, 22.0}}, 0.003, 3.4);
    voice(b, 0.2, midi(74), 0.16, 0.6, {{1, 1.0, 18.0}}, 0.003, 3.0);
    return finish(b);
}

Buffer woodTick()
{
    Buffer b;
    voice(b, 0.0, midi(79), 0.18, 0.8, marimba, 0.001);
    tick(b, 0.0, 0.015, 0.3, 0.5, 7);
    voice(b, 0.12, midi(84), 0.2, 0.6, marimba, 0.001);
    return finish(b);
}

Buffer sparkle()
{
    Buffer b;
    const double notes[] = {84, 88, 91, 96, 100};
    for (int i = 0; i < 5; ++i)
        voice(b, 0.055 * i, midi(notes[i]), 0.6, 0.5, glass, 0.002);
    for (int i = 0; i < 4; ++i)
        tick(b, 0.05 + 0.07 * i, 0.02, 0.12, 0.95, 40 + i);
    return finish(b);
}

// ---- the sound library ----

struct LibrarySound
{
    std::string id, title, category;
    std::function<Buffer()> make;
};

Buffer arpeggio(std::vector<double> notes, double step, const std::vector<Partial> &timbre, double length, double gain = 0.6)
{
    Buffer b;
    for (size_t i = 0; i < notes.size(); ++i)
        voice(b, step * double(i), midi(notes[i]), length, gain, timbre, 0.003);
    return finish(b);
}

Buffer chord(std::vector<double> notes, const std::vector<Partial> &timbre, double length, double attack)
{
    Buffer b;
    for (double note : notes)
        voice(b, 0, midi(note), length, 0.4, timbre, attack);
    return finish(b);
}

std::vector<LibrarySound> library()
{
    return {
        {"coin_drop", "Coin Drop", "vendas", [] {
             Buffer b;
             for (int i = 0; i < 4; ++i)
                 voice(b, 0.09 * i * (1.0 - 0.15 * i), midi(96 - i), 0.25, 0.6 / (1 + 0.4 * i), glass, 0.001);
             return finish(b);
         }},
        {"register_bell", "Register Bell", "vendas", [] {
             Buffer b;
             tick(b, 0, 0.08, 0.5, 0.4, 3);
             voice(b, 0.06, midi(91), 0.9, 0.7, bell);
             return finish(b);
         }},
        {"sale_fanfare", "Sale Fanfare", "vendas", [] { return arpeggio({72, 76, 79, 84}, 0.08, bell, 0.6); }},

        {"level_up", "Level Up", "conquistas", [] { return arpeggio({67, 71, 74, 79, 83}, 0.06, pluckish, 0.4); }},
        {"trophy", "Trophy", "conquistas", [] {
             Buffer b;
             voice(b, 0, midi(72), 0.25, 0.5, buzz, 0.01);
             voice(b, 0.2, midi(79), 0.7, 0.6, bell);
             voice(b, 0.2, midi(84), 0.7, 0.4, bell);
             return finish(b);
         }},
        {"goal_reached", "Goal Reached", "conquistas", [] { return arpeggio({76, 79, 83, 88}, 0.1, glass, 0.6); }},

        {"confetti", "Confetti", "celebracoes", [] {
             Buffer b;
             for (int i = 0; i < 10; ++i)
                 tick(b, 0.03 * i, 0.05, 0.3, 0.3 + 0.06 * i, 100 + i);
             voice(b, 0.05, midi(84), 0.6, 0.5, glass);
             voice(b, 0.12, midi(88), 0.6, 0.5, glass);
             return finish(b);
         }},
        {"party_horn", "Party Horn", "celebracoes", [] {
             Buffer b;
             voice(b, 0, midi(67), 0.45, 0.7, buzz, 0.02, 0.6);
             return finish(b);
         }},
        {"cheer_chord", "Cheer Chord", "celebracoes", [] { return chord({60, 64, 67, 72}, bell, 1.0, 0.005); }},

        {"soft_tap", "Soft Tap", "discretos", [] {
             Buffer b;
             voice(b, 0, midi(76), 0.15, 0.5, marimba, 0.002);
             return finish(b);
         }},
        {"hush_ping", "Hush Ping", "discretos", [] {
             Buffer b;
             voice(b, 0, midi(81), 0.5, 0.4, {{1, 1.0, 7.0}}, 0.01);
             return finish(b);
         }},
        {"quiet_knock", "Quiet Knock", "discretos", [] {
             Buffer b;
             voice(b, 0, midi(55), 0.12, 0.7, marimba, 0.001);
             voice(b, 0.14, midi(55), 0.12, 0.6, marimba, 0.001);
             return finish(b);
         }},

        {"message_pop", "Message Pop", "mensagens", [] {
             Buffer b;
             voice(b, 0, midi(70), 0.14, 0.8, {{1, 1.0, 20.0}}, 0.002, 2.5);
             return finish(b);
         }},
        {"two_tone", "Two Tone", "mensagens", [] { return arpeggio({79, 86}, 0.11, softBell, 0.45); }},
        {"note_in", "Note In", "mensagens", [] {
             Buffer b;
             pluck(b, 0, midi(76), 0.5, 0.6, 5);
             pluck(b, 0.09, midi(83), 0.5, 0.5, 6);
             return finish(b);
         }},

        {"alert_triple", "Alert Triple", "atencao", [] { return arpeggio({84, 84, 84}, 0.16, buzz, 0.12); }},
        {"rising_call", "Rising Call", "atencao", [] {
             Buffer b;
             voice(b, 0, midi(72), 0.6, 0.6, pluckish, 0.01, 1.2);
             return finish(b);
         }},
        {"look_here", "Look Here", "atencao", [] { return arpeggio({88, 81, 88}, 0.13, glass, 0.3); }},

        {"reminder_bells", "Reminder Bells", "lembretes", [] { return arpeggio({79, 76, 72}, 0.18, softBell, 0.7); }},
        {"gentle_nudge", "Gentle Nudge", "lembretes", [] {
             Buffer b;
             voice(b, 0, midi(69), 0.2, 0.6, marimba, 0.002);
             voice(b, 0.25, midi(74), 0.3, 0.6, marimba, 0.002);
             return finish(b);
         }},
        {"clock_tock", "Clock Tock", "lembretes", [] {
             Buffer b;
             for (int i = 0; i < 3; ++i) {
                 voice(b, 0.22 * i, midi(i % 2 ? 67 : 72), 0.1, 0.6, marimba, 0.001);
                 tick(b, 0.22 * i, 0.01, 0.2, 0.6, 60 + i);
             }
             return finish(b);
         }},

        {"boing", "Boing", "divertidos", [] {
             Buffer b;
             voice(b, 0, midi(50), 0.5, 0.8, {{1, 1.0, 5.0}, {2, 0.2, 8.0}}, 0.002, 1.6);
             return finish(b);
         }},
        {"bloop_bleep", "Bloop Bleep", "divertidos", [] {
             Buffer b;
             voice(b, 0, midi(60), 0.12, 0.7, {{1, 1.0, 15.0}}, 0.002, 4.0);
             voice(b, 0.13, midi(79), 0.1, 0.6, {{1, 1.0, 15.0}}, 0.002, -3.0);
             return finish(b);
         }},
        {"toy_piano", "Toy Piano", "divertidos", [] { return arpeggio({84, 86, 88, 91, 88}, 0.09, glass, 0.25); }},

        {"fairy_dust", "Fairy Dust", "magicos", [] { return arpeggio({88, 91, 95, 98, 100, 103}, 0.045, glass, 0.5, 0.4); }},
        {"spell_cast", "Spell Cast", "magicos", [] {
             Buffer b;
             voice(b, 0, midi(72), 0.9, 0.5, pad, 0.15, 0.8);
             for (int i = 0; i < 5; ++i)
                 voice(b, 0.1 + 0.08 * i, midi(91 + 2 * i), 0.4, 0.3, glass, 0.002);
             return finish(b);
         }},
        {"shimmer", "Shimmer", "magicos", [] { return chord({84, 88, 91, 95}, glass, 1.1, 0.08); }},

        {"low_buzz", "Low Buzz", "erros", [] {
             Buffer b;
             voice(b, 0, midi(43), 0.35, 0.8, buzz, 0.005);
             return finish(b);
         }},
        {"down_step", "Down Step", "erros", [] { return arpeggio({67, 63}, 0.15, buzz, 0.2); }},
        {"thud", "Thud", "erros", [] {
             Buffer b;
             voice(b, 0, midi(40), 0.3, 0.9, {{1, 1.0, 12.0}, {2, 0.3, 20.0}}, 0.001, -1.0);
             tick(b, 0, 0.03, 0.3, 0.2, 9);
             return finish(b);
         }},

        {"still_water", "Still Water", "calmos", [] { return chord({60, 67, 72}, pad, 1.4, 0.25); }},
        {"evening_bell", "Evening Bell", "calmos", [] {
             Buffer b;
             voice(b, 0, midi(65), 1.5, 0.6, softBell, 0.02);
             return finish(b);
         }},
        {"soft_harp", "Soft Harp", "calmos", [] {
             Buffer b;
             const double notes[] = {60, 64, 67, 71};
             for (int i = 0; i < 4; ++i)
                 pluck(b, 0.12 * i, midi(notes[i]), 0.9, 0.5, 70 + i);
             return finish(b);
         }},
    };
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hkw-soundgen <resource folder>\n");
        return 64;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    fs::create_directories(root / "sounds");
    fs::create_directories(root / "SoundLibrary");

    const std::pair<const char *, Buffer (*)()> builtIns[] = {
        {"cash", cash}, {"soft_chime", softChime}, {"bubble", bubble}, {"wood_tick", woodTick}, {"sparkle", sparkle},
    };
    for (const auto &[name, make] : builtIns) {
        if (!write(root / "sounds" / (std::string(name) + ".wav"), make(), SF_FORMAT_WAV | SF_FORMAT_PCM_16))
            return 1;
    }

    std::ostringstream catalogue;
    catalogue << "[\n";
    bool first = true;
    for (const LibrarySound &sound : library()) {
        const std::string file = "hkw_" + sound.id + ".mp3";
        const fs::path path = root / "SoundLibrary" / file;
        if (!write(path, sound.make(), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
            return 1;
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", measure(path));
        catalogue << (first ? "" : ",\n") << "  {\"id\": " << jsonString(sound.id) << ", \"title\": " << jsonString(sound.title)
                  << ", \"category\": " << jsonString(sound.category) << ", \"duration\": " << duration
                  << ", \"file\": " << jsonString(file) << ", \"author\": \"Tollbeck\", \"sourceUrl\": "
                  << jsonString(std::string(sourceBase) + sound.id) << ", \"licenseUrl\": " << jsonString(licence) << "}";
        first = false;
    }
    catalogue << "\n]\n";
    std::ofstream(root / "SoundLibrary" / "catalog.json") << catalogue.str();
    return 0;
}
