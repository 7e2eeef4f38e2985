#pragma once

#include <cstddef>

// The C interface of the classifier's plugin library. The network runtime (OpenCV with its protobuf and
// BLAS) is large, and most users never add an image watcher, so the program opens this library only when a
// classifier is first loaded. Errors come back as text in `error` (always terminated), never as exceptions
// across the library's edge.
extern "C" {

// The network read from the ONNX file at `path`, or null with the reason in `error`.
using HkwClassifierOpen = void *(*)(const char *path, char *error, std::size_t errorSize);

// Runs the network on one NCHW blob of `inputSize` × `inputSize` RGB floats; writes `outputCount` scores.
// Returns the number of scores the network answered (which may differ from `outputCount`), or −1 with the
// reason in `error`.
using HkwClassifierRun = int (*)(void *net, const float *blob, int inputSize, float *scores, int outputCount,
                                 char *error, std::size_t errorSize);

using HkwClassifierClose = void (*)(void *net);
}

#define HKW_CLASSIFIER_OPEN "hkw_classifier_open"
#define HKW_CLASSIFIER_RUN "hkw_classifier_run"
#define HKW_CLASSIFIER_CLOSE "hkw_classifier_close"
