// The classifier's plugin library: OpenCV's DNN module behind the C interface of ImageClassifierPlugin.h.

#include "platform/ImageClassifierPlugin.h"

#include <opencv2/dnn.hpp>

#include <cstring>
#include <exception>

namespace {

void tell(char *error, std::size_t size, const char *text)
{
    if (!error || size == 0)
        return;
    std::strncpy(error, text, size - 1);
    error[size - 1] = '\0';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *hkw_classifier_open(const char *path, char *error, std::size_t errorSize)
{
    try {
        auto *net = new cv::dnn::Net(cv::dnn::readNetFromONNX(path));
        if (net->empty()) {
            delete net;
            tell(error, errorSize, "the file holds no network");
            return nullptr;
        }
        net->setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net->setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    } catch (const std::exception &e) {
        tell(error, errorSize, e.what());
        return nullptr;
    }
}

__attribute__((visibility("default"))) int hkw_classifier_run(void *handle, const float *blob, int inputSize,
                                                               float *scores, int outputCount, char *error,
                                                               std::size_t errorSize)
{
    try {
        auto *net = static_cast<cv::dnn::Net *>(handle);
        const int shape[] = {1, 3, inputSize, inputSize};
        // The blob is only read: the Mat wraps it without a copy.
        const cv::Mat input(4, shape, CV_32F, const_cast<float *>(blob));
        net->setInput(input);
        const cv::Mat out = net->forward();
        if (out.type() != CV_32F) {
            tell(error, errorSize, "the classifier did not answer probabilities");
            return -1;
        }
        const int answered = int(out.total());
        for (int i = 0; i < answered && i < outputCount; ++i)
            scores[i] = out.ptr<float>()[i];
        return answered;
    } catch (const std::exception &e) {
        tell(error, errorSize, e.what());
        return -1;
    }
}

__attribute__((visibility("default"))) void hkw_classifier_close(void *handle)
{
    delete static_cast<cv::dnn::Net *>(handle);
}
}
