#include "platform/ImageClassifier.h"

#include "platform/Bundle.h"
#include "platform/ImageClassifierPlugin.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cmath>
#include <vector>

namespace {

// The plugin library with the network runtime, opened on the first load and kept for the program's life.
struct Runtime
{
    HkwClassifierOpen open = nullptr;
    HkwClassifierRun run = nullptr;
    HkwClassifierClose close = nullptr;
};

const Runtime *runtime()
{
    static const Runtime loaded = [] {
        Runtime r;
        QLibrary library(Bundle::pluginDir() + QStringLiteral("/libhkw-classifier-opencv.so"));
        if (!library.load()) {
            HKW_WARN("visual-detection") << "The image classifier's library could not be opened:"
                                         << library.errorString();
            return r;
        }
        r.open = reinterpret_cast<HkwClassifierOpen>(library.resolve(HKW_CLASSIFIER_OPEN));
        r.run = reinterpret_cast<HkwClassifierRun>(library.resolve(HKW_CLASSIFIER_RUN));
        r.close = reinterpret_cast<HkwClassifierClose>(library.resolve(HKW_CLASSIFIER_CLOSE));
        if (!r.open || !r.run || !r.close) {
            HKW_WARN("visual-detection") << "The image classifier's library lacks its entry points";
            r = {};
        }
        return r;
    }();
    return loaded.open ? &loaded : nullptr;
}

} // namespace

struct ImageClassifier::Net
{
    const Runtime *runtime = nullptr;
    void *handle = nullptr;
    ~Net()
    {
        if (handle)
            runtime->close(handle);
    }
};

ImageClassifier::ImageClassifier(std::unique_ptr<Net> net) : m_net(std::move(net)) {}

ImageClassifier::~ImageClassifier() = default;

std::unique_ptr<ImageClassifier> ImageClassifier::load(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        HKW_WARN("visual-detection") << "The image classifier is missing:" << Log::priv(path);
        return nullptr;
    }
    const Runtime *rt = runtime();
    if (!rt)
        return nullptr;
    char error[512] = {};
    void *handle = rt->open(QFile::encodeName(path).constData(), error, sizeof error);
    if (!handle) {
        HKW_WARN("visual-detection") << "The image classifier could not be read:" << error;
        return nullptr;
    }
    auto net = std::make_unique<Net>();
    net->runtime = rt;
    net->handle = handle;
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
    constexpr int plane = inputSize * inputSize;
    std::vector<float> planes(3 * plane);
    for (int y = 0; y < inputSize; ++y) {
        const uchar *row = input.constScanLine(y);
        for (int x = 0; x < inputSize; ++x) {
            const int at = y * inputSize + x;
            for (int c = 0; c < 3; ++c)
                planes[c * plane + at] = row[3 * x + c] / 255.0f;
        }
    }

    std::array<float, std::tuple_size_v<Scores>> out{};
    char error[512] = {};
    const int answered = m_net->runtime->run(m_net->handle, planes.data(), inputSize, out.data(), int(out.size()),
                                             error, sizeof error);
    if (answered < 0)
        throw Failure(error);
    Scores scores{};
    if (answered != int(scores.size()))
        throw Failure("the classifier did not answer five probabilities");
    for (size_t i = 0; i < scores.size(); ++i) {
        scores[i] = out[i];
        if (!std::isfinite(scores[i]))
            throw Failure("the classifier answered a value that is not a number");
    }
    return scores;
}
