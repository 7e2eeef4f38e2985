#include "platform/ImageClassifier.h"

#include "platform/Log.h"

#include <QFileInfo>

#include <opencv2/dnn.hpp>

#include <cmath>

struct ImageClassifier::Net
{
    cv::dnn::Net net;
};

ImageClassifier::ImageClassifier(std::unique_ptr<Net> net) : m_net(std::move(net)) {}

ImageClassifier::~ImageClassifier() = default;

std::unique_ptr<ImageClassifier> ImageClassifier::load(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        HKW_WARN("visual-detection") << "The image classifier is missing:" << Log::priv(path);
        return nullptr;
    }
    auto net = std::make_unique<Net>();
    try {
        net->net = cv::dnn::readNetFromONNX(path.toStdString());
    } catch (const cv::Exception &e) {
        HKW_WARN("visual-detection") << "The image classifier could not be read:" << e.what();
        return nullptr;
    }
    if (net->net.empty())
        return nullptr;
    net->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return std::unique_ptr<ImageClassifier>(new ImageClassifier(std::move(net)));
}

ImageClassifier::Scores ImageClassifier::classify(const QImage &image, Fit fit)
{
    if (image.isNull())
        throw Failure("no image");
    QImage source = image;
    if (fit == Fit::centreCrop) {
        const int side = std::min(image.width(), image.height());
        source = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    const QImage input = source.convertToFormat(QImage::Format_RGB888)
                             .scaled(inputSize, inputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // One NCHW blob of RGB in 0…1, as the network was trained on.
    const int shape[] = {1, 3, inputSize, inputSize};
    cv::Mat blob(4, shape, CV_32F);
    float *planes = blob.ptr<float>();
    constexpr int plane = inputSize * inputSize;
    for (int y = 0; y < inputSize; ++y) {
        const uchar *row = input.constScanLine(y);
        for (int x = 0; x < inputSize; ++x) {
            const int at = y * inputSize + x;
            for (int c = 0; c < 3; ++c)
                planes[c * plane + at] = row[3 * x + c] / 255.0f;
        }
    }

    cv::Mat out;
    try {
        m_net->net.setInput(blob);
        out = m_net->net.forward();
    } catch (const cv::Exception &e) {
        throw Failure(e.what());
    }
    Scores scores{};
    if (out.type() != CV_32F || out.total() != scores.size())
        throw Failure("the classifier did not answer five probabilities");
    for (size_t i = 0; i < scores.size(); ++i) {
        scores[i] = out.ptr<float>()[i];
        if (!std::isfinite(scores[i]))
            throw Failure("the classifier answered a value that is not a number");
    }
    return scores;
}
