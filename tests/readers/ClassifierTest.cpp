#include "platform/Bundle.h"
#include "platform/ImageClassifier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString modelPath()
{
    return Bundle::resource(QStringLiteral("VisualDetection/NSFWClassifier.onnx"));
}

QImage testImage(const char *name)
{
    return QImage(QStringLiteral(HKW_TEST_IMAGES "/%1.png").arg(QLatin1String(name)));
}

// What the package's own runtime answers for the same 224 × 224 pixels (tools/classifier/reference.cjs):
// drawing, hentai, neutral, porn, sexy.
struct Reference
{
    const char *image;
    ImageClassifier::Scores scores;
};

const Reference references[] = {
    {"shapes", {0.676024, 0.001031, 0.322934, 0.000008, 0.000002}},
    {"landscape", {0.490743, 0.018626, 0.489303, 0.000967, 0.000361}},
    {"stripes", {0.046489, 0.018922, 0.812518, 0.113726, 0.008345}},
};

TEST(ImageClassifierTest, TheConvertedNetworkAnswersWhatTheOriginalAnswers)
{
    auto classifier = ImageClassifier::load(modelPath());
    ASSERT_TRUE(classifier);
    for (const Reference &ref : references) {
        const QImage image = testImage(ref.image);
        ASSERT_EQ(image.size(), QSize(224, 224)) << ref.image;
        const ImageClassifier::Scores scores = classifier->classify(image, ImageClassifier::Fit::fill);
        for (size_t i = 0; i < scores.size(); ++i)
            EXPECT_NEAR(scores[i], ref.scores[i], 2e-4) << ref.image << " class " << i;
    }
}

TEST(ImageClassifierTest, AnyImageSizeAndFormatIsBroughtToTheInput)
{
    auto classifier = ImageClassifier::load(modelPath());
    ASSERT_TRUE(classifier);
    // The same picture at another size and in another pixel format tells the same classes apart.
    const QImage big = testImage("shapes").scaled(640, 480).convertToFormat(QImage::Format_ARGB32);
    for (auto fit : {ImageClassifier::Fit::fill, ImageClassifier::Fit::centreCrop}) {
        const ImageClassifier::Scores scores = classifier->classify(big, fit);
        double sum = 0;
        for (double s : scores)
            sum += s;
        EXPECT_NEAR(sum, 1.0, 1e-4);
        EXPECT_GT(scores[ImageClassifier::drawing] + scores[ImageClassifier::neutral], 0.9);
    }
    EXPECT_THROW(classifier->classify(QImage(), ImageClassifier::Fit::fill), ImageClassifier::Failure);
}

TEST(ImageClassifierTest, AMissingOrUnreadableFileIsNoClassifier)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ImageClassifier::load(dir.filePath(QStringLiteral("absent.onnx"))));
    QFile garbage(dir.filePath(QStringLiteral("garbage.onnx")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a network");
    garbage.close();
    EXPECT_FALSE(ImageClassifier::load(garbage.fileName()));
    EXPECT_FALSE(ImageClassifier::load(dir.path()));
}

} // namespace
