#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <stdexcept>

// The local image classifier: a MobileNetV2 network stored as an ONNX file among the resources and run by
// OpenCV's DNN module on the CPU. Its calls block; one instance is used by one thread at a time.
class ImageClassifier
{
public:
    // The classes the network tells apart, in the order of its output.
    enum Class { drawing, hentai, neutral, porn, sexy };
    using Scores = std::array<double, 5>;
    static constexpr int inputSize = 224;

    // How an image is brought to the network's square input: stretched whole, or its centre square.
    enum class Fit { fill, centreCrop };

    // Thrown when the network cannot be run on an image or answers something other than five
    // probabilities.
    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // The network in the ONNX file at `path`; none when the file is missing or not a network OpenCV reads.
    static std::unique_ptr<ImageClassifier> load(const QString &path);
    ~ImageClassifier();

    // The class probabilities of `image` (any format, at least 1 × 1).
    Scores classify(const QImage &image, Fit fit);

private:
    struct Net;
    explicit ImageClassifier(std::unique_ptr<Net> net);
    std::unique_ptr<Net> m_net;
};
