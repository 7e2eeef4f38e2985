#pragma once

#include <cstddef>

// The C interface of the plugin library that decodes the sound formats libsndfile lacks (AAC in .m4a and
// the like) with FFmpeg. FFmpeg's libraries are large and most users' sounds never need them, so the
// program opens this library only when a file first needs it. Errors come back as text in `error`
// (always terminated), never as exceptions across the library's edge.
extern "C" {

// Receives decoded samples: `frames` frames of 16-bit interleaved samples.
using HkwAudioAppend = void (*)(void *context, const short *samples, int frames);

// Reads the header of the file at `path`: the rate, channels and length in seconds (negative when the
// header tells none) of its first audio stream. Returns 0, or −1 with the reason in `error`.
using HkwAudioProbe = int (*)(const char *path, int *rate, int *channels, double *seconds, char *error,
                              std::size_t errorSize);

// Decodes the first audio stream of the file at `path`, up to `maxSeconds` of it, handing its samples to
// `append` and its rate and channels to `rate` and `channels` first. Returns 0, or −1 with the reason in
// `error` when the file is not sound or its samples do not decode.
using HkwAudioDecode = int (*)(const char *path, double maxSeconds, HkwAudioAppend append, void *context,
                               int *rate, int *channels, char *error, std::size_t errorSize);
}

#define HKW_AUDIO_PROBE "hkw_audio_probe"
#define HKW_AUDIO_DECODE "hkw_audio_decode"
