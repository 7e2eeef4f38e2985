#include "alerts/Color.h"
#include "alerts/StripeRenderer.h"
#include "alerts/StripeView.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

Alert bandAlert(Style style, QStringList colors, double intensity, QString title = QStringLiteral("Loja"),
                QString body = QStringLiteral("Venda de R$ 120,00"))
{
    Alert a;
    a.id = QStringLiteral("e1");
    a.title = std::move(title);
    a.body = std::move(body);
    a.style = style;
    a.colors = std::move(colors);
    a.intensity = intensity;
    a.speed = 1;
    a.durationMs = 6000;
    return a;
}

QImage render(const Alert &alert, StripeBacking backing, double t, QSize size = {400, 26}, bool reduceMotion = false,
              std::optional<std::pair<double, double>> notch = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StripeRenderer(alert, backing, notch).draw(painter, size, t, reduceMotion);
    painter.end();
    return image;
}

// Channels within a rounding step.
void expectPixel(const QImage &image, int x, int y, QColor expected, int tolerance = 2)
{
    const QColor got = QColor::fromRgba(image.pixel(x, y));
    EXPECT_NEAR(got.red(), expected.red(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.green(), expected.green(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.blue(), expected.blue(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.alpha(), expected.alpha(), tolerance) << "at " << x << "," << y;
}

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

} // namespace

TEST(StripeRenderer, SolidBackingUnderTheAnimation)
{
    const QColor back = opaqueBacking(red);
    // Siren at t = 0.1: red on the left half, blue on the right, added to the dark backing.
    const QImage siren = render(bandAlert(Style::siren, {"#FF0000", "#0000FF"}, 1), StripeBacking::solid, 0.1);
    expectPixel(siren, 199, 2, QColor(255, back.green(), back.blue()));
    expectPixel(siren, 395, 13, QColor(back.red(), back.green(), 255));
    // 0.35 s later the halves swap.
    const QImage swapped = render(bandAlert(Style::siren, {"#FF0000", "#0000FF"}, 1), StripeBacking::solid, 0.45);
    expectPixel(swapped, 395, 13, QColor(255, back.green(), back.blue()));

    // Fill from t = 0.625 covers the whole band.
    const QImage fill = render(bandAlert(Style::fill, {"#FF0000"}, 1), StripeBacking::solid, 1.0);
    const double a = ((std::sin(2 * M_PI * 0.5 * 1.0) + 1) * 0.5 * 0.25 + 0.55);
    expectPixel(fill, 300, 13, QColor(std::min(255, int(back.red() + 255 * a + 0.5)), 0, 0), 3);

    // Blink: full in the first half second, 5 % in the second.
    const QImage on = render(bandAlert(Style::blink, {"#0000FF"}, 1), StripeBacking::solid, 0.2);
    expectPixel(on, 395, 13, QColor(0, 0, 255));
    const QImage off = render(bandAlert(Style::blink, {"#0000FF"}, 1), StripeBacking::solid, 0.7);
    expectPixel(off, 395, 13, QColor(0, 0, opaqueBacking(blue).blue() + 13));
}

TEST(StripeRenderer, ZeroIntensityDrawsOnlyBackingAndLabel)
{
    for (Style style : allCases<Style>()) {
        SCOPED_TRACE(rawValue(style).toStdString());
        const QImage image = render(bandAlert(style, {"#FF0000", "#00FF00"}, 0), StripeBacking::solid, 0.9);
        for (int x : {260, 330, 399})
            expectPixel(image, x, 13, opaqueBacking(red), 0);
        // The label is still drawn: some white text near the start.
        bool text = false;
        for (int x = 20; x < 60 && !text; ++x)
            for (int y = 0; y < 26 && !text; ++y)
                text = QColor::fromRgba(image.pixel(x, y)).lightness() > 150;
        EXPECT_TRUE(text);
    }
}

TEST(StripeRenderer, GlassIsSeeThroughBeyondTheLabelPlate)
{
    const QImage image = render(bandAlert(Style::pulse, {"#FF0000"}, 0), StripeBacking::glass, 0);
    // 10 % of the colour beyond the plate; the plate is opaque at its start.
    expectPixel(image, 398, 13, QColor(26, 0, 0, 26));
    EXPECT_EQ(QColor::fromRgba(image.pixel(5, 2)).alpha(), 255);
    // On a narrow band the plate spans the band and fades out at its end.
    const QImage narrow = render(bandAlert(Style::pulse, {"#FF0000"}, 0), StripeBacking::glass, 0, {60, 26});
    EXPECT_EQ(QColor::fromRgba(narrow.pixel(30, 2)).alpha(), 255);
    EXPECT_LT(QColor::fromRgba(narrow.pixel(59, 2)).alpha(), 64);
}

TEST(StripeRenderer, CapsuleIsABlackIslandWithADot)
{
    const Alert alert = bandAlert(Style::siren, {"#FF0000", "#0000FF"}, 1);
    const StripeRenderer renderer(alert, StripeBacking::capsule);
    const QRectF island = renderer.coveredShape({400, 26}).boundingRect();
    EXPECT_NEAR(island.center().x(), 200, 0.01);
    // Still frame (reduce motion): the dot is fully opaque.
    const QImage still = render(alert, StripeBacking::capsule, 0.62, {400, 26}, true);
    expectPixel(still, 2, 13, QColor(0, 0, 0, 0), 0); // outside the island: nothing, no style animation
    expectPixel(still, int(island.left()) + 3, 3, QColor(0, 0, 0, 255), 0);
    expectPixel(still, int(island.left() + 14 + 3.5), 13, red, 0);
    // Animated: the dot breathes (t = 0.9375: the sine's low point, opacity 0.45).
    const QImage low = render(alert, StripeBacking::capsule, 0.9375);
    const QColor dot = QColor::fromRgba(low.pixel(int(island.left() + 14 + 3.5), 13));
    EXPECT_NEAR(dot.red(), int(0.45 * 255), 3);

    // With a notch the island starts 14 points left of it and its text follows it.
    const StripeRenderer notched(alert, StripeBacking::capsule, std::pair{180.0, 220.0});
    const QRectF around = notched.coveredShape({400, 26}).boundingRect();
    EXPECT_NEAR(around.left(), 166, 0.01);

    // A text wider than 0.45 of the band: the island is sized for 0.45 of it.
    const Alert wordy = bandAlert(Style::pulse, {"#FF0000"}, 1, QStringLiteral("Um título bem comprido"),
                                  QStringLiteral("com uma mensagem ainda mais comprida que não cabe"));
    EXPECT_NEAR(StripeRenderer(wordy, StripeBacking::capsule).coveredShape({200, 26}).boundingRect().width(),
                0.45 * 200 + 43, 0.01);
}

TEST(StripeRenderer, OneColourServesEveryLayer)
{
    // Siren with one colour shows it on both halves; ripple and aurora draw with it.
    const QImage siren = render(bandAlert(Style::siren, {"#0000FF"}, 1), StripeBacking::solid, 0.5);
    expectPixel(siren, 395, 13, QColor(0, 0, 255));
    expectPixel(siren, 150, 2, QColor(0, 0, 255));
    const QImage ripple = render(bandAlert(Style::ripple, {"#0000FF"}, 1), StripeBacking::solid, 0);
    // t = 0: the first ring sits at the centre at full strength.
    expectPixel(ripple, 200, 13, QColor(0, 0, 255));
}

TEST(StripeRenderer, ReduceMotionHoldsAStillFrame)
{
    EXPECT_DOUBLE_EQ(StripeRenderer::animationTime(5, 0.7, true), 0.62);
    EXPECT_DOUBLE_EQ(StripeRenderer::animationTime(5, 0.7, false), 3.5);

    auto defaults = std::make_shared<MemoryDefaults>();
    UserDefaults::setStandard(defaults);
    StripeView view(bandAlert(Style::pulse, {"#FF0000"}, 1), 1000, StripeBacking::solid, std::nullopt);
    view.tick(1002);
    EXPECT_DOUBLE_EQ(view.elapsed(), 2);
    defaults->setValue("hkw.reduceMotion", true);
    view.tick(1005);
    EXPECT_DOUBLE_EQ(view.elapsed(), 2);
    EXPECT_DOUBLE_EQ(view.animationTime(), 0.62);
    UserDefaults::setStandard(nullptr);
}

// Writes a picture of every style on every backing into the build folder, over a stand-in top panel.
TEST(StripeRenderer, Screenshots)
{
    const QString folder = qEnvironmentVariable("HKW_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HKW_SCREENSHOT_DIR not set";
    QDir().mkpath(folder);
    const QSize size(900, 32);
    for (StripeBacking backing : allCases<StripeBacking>()) {
        for (Style style : allCases<Style>()) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x1C, 0x1C, 0x1E));
            QPainter painter(&image);
            painter.setPen(QColor(0xF2, 0xF2, 0xF2));
            painter.drawText(QRect(10, 0, 300, 32), Qt::AlignVCenter, QStringLiteral("Activities   Files   Terminal"));
            painter.drawText(QRect(600, 0, 290, 32), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Wed 10:42"));
            Alert alert;
            alert.id = QStringLiteral("shot");
            alert.title = QStringLiteral("Loja Centro");
            alert.body = QStringLiteral("Nova venda de R$ 240,00 · pedido 1042");
            alert.glyph = QStringLiteral("$");
            alert.style = style;
            alert.colors = QStringList{"#25D07A", "#3FA9FF", "#7A5CFF"};
            alert.intensity = 0.8;
            StripeRenderer(alert, backing).draw(painter, size, 0.9, false);
            painter.end();
            const QString path = QStringLiteral("%1/band-%2-%3.png").arg(folder, rawValue(backing), rawValue(style));
            EXPECT_TRUE(image.save(path));
        }
    }
}
