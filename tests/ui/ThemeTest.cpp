// The design tokens, the style sheet for both appearances, and the symbol table.
#include "support/ApiTestSupport.h"

#include "platform/DesktopSettings.h"
#include "platform/LocaleFormat.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct ForcedAppearance
{
    ~ForcedAppearance() { Theme::shared().setForcedDark(std::nullopt); }
};

TEST(ThemeTest, AppearanceRecoloursEveryTokenButTheBrand)
{
    ForcedAppearance restore;
    Theme::shared().setForcedDark(false);
    EXPECT_EQ(Theme::card(), QColor(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(Theme::accent(), QColor(QStringLiteral("#2563EB")));
    const QList<QColor> light = {Theme::card(), Theme::cardRaised(), Theme::fill(), Theme::stroke(), Theme::accent(),
                                 Theme::good(), Theme::warning(), Theme::danger(), Theme::canvas(), Theme::text()};
    const QString lightSheet = Theme::shared().styleSheet();
    const QGradientStops lightBrand = Theme::brand(QRectF(0, 0, 10, 10)).stops();

    QSignalSpy changed(&Theme::shared(), &Theme::changed);
    Theme::shared().setForcedDark(true);
    EXPECT_EQ(changed.count(), 1);
    const QList<QColor> dark = {Theme::card(), Theme::cardRaised(), Theme::fill(), Theme::stroke(), Theme::accent(),
                                Theme::good(), Theme::warning(), Theme::danger(), Theme::canvas(), Theme::text()};
    EXPECT_EQ(Theme::card(), QColor(QStringLiteral("#23252B")));
    EXPECT_EQ(Theme::danger(), QColor(QStringLiteral("#F87171")));
    for (int i = 0; i < light.size(); ++i)
        EXPECT_NE(light[i], dark[i]) << i;
    EXPECT_NE(Theme::shared().styleSheet(), lightSheet);
    EXPECT_TRUE(Theme::shared().styleSheet().contains(QStringLiteral("#23252B"), Qt::CaseInsensitive));
    EXPECT_EQ(Theme::brand(QRectF(0, 0, 10, 10)).stops(), lightBrand);
    EXPECT_EQ(lightBrand.first().second, QColor(QStringLiteral("#2563EB")));
    EXPECT_EQ(lightBrand.last().second, QColor(QStringLiteral("#7C3AED")));
}

TEST(ThemeTest, FollowsTheDesktopColourScheme)
{
    ForcedAppearance restore;
    Theme::shared().setForcedDark(std::nullopt);
    DesktopSettings::shared().setPrefersDark(false);
    EXPECT_FALSE(Theme::shared().isDark());
    QSignalSpy changed(&Theme::shared(), &Theme::changed);
    DesktopSettings::shared().setPrefersDark(true);
    EXPECT_TRUE(Theme::shared().isDark());
    EXPECT_GE(changed.count(), 1);
    // Other desktop settings leave the colours alone, so the windows are not restyled for them.
    const qsizetype announced = changed.count();
    DesktopSettings::shared().setPortalValues(true, true);
    DesktopSettings::shared().setPortalValues(false, false);
    EXPECT_EQ(changed.count(), announced);
    DesktopSettings::shared().setPrefersDark(false);
}

TEST(ThemeTest, EverySymbolUsedHasAnIcon)
{
    const QRegularExpression use(QStringLiteral("sym\\(\"([^\"]+)\"\\)"));
    const QRegularExpression bypass(QStringLiteral("(Icons::(pixmap|icon)|SymbolView|IconButton)\\(QStringLiteral"));
    // A symbol name chosen in a statement about symbols (a row's symbol, a table of them) as a plain literal.
    const QRegularExpression literal(
        QStringLiteral("symbol[^;]*(QStringLiteral|QLatin1String|fromLatin1)\\(\"[a-z0-9]+(\\.[a-z0-9]+)+\"\\)"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> used;
    // Views outside src/ui (the kept pages' own) draw symbols too.
    QDirIterator files(QStringLiteral(HKW_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(bypass.match(text).hasMatch()) << file.fileName().toStdString() << " names a symbol without sym()";
        const QRegularExpressionMatch unmarked = literal.match(text);
        EXPECT_FALSE(unmarked.hasMatch()) << file.fileName().toStdString() << " chooses a symbol without sym(): "
                                          << unmarked.captured(0).right(80).toStdString();
        for (auto it = use.globalMatch(text); it.hasNext();)
            used.insert(it.next().captured(1));
    }
    EXPECT_GE(used.size(), 14);
    const QStringList known = Icons::known();
    for (const QString &symbol : used) {
        EXPECT_TRUE(known.contains(symbol)) << symbol.toStdString();
        const QPixmap drawn = Icons::pixmap(symbol, 16, Qt::red);
        const QImage image = drawn.toImage();
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << symbol.toStdString() << " draws nothing (" << Icons::file(symbol).toStdString() << ")";
    }
    EXPECT_TRUE(Icons::file(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST(ThemeTest, ControlsFollowTheirState)
{
    ChoiceChip chip(QStringLiteral("Pix"), std::nullopt, std::nullopt, false);
    const QSize plain = chip.sizeHint();
    ChoiceChip both(QStringLiteral("Pix"), QStringLiteral("bell.fill"), QColor(Qt::red), false);
    EXPECT_EQ(both.sizeHint().width(), plain.width() + 13 + 15);
    IconButton button(QStringLiteral("bell.fill"), QStringLiteral("Tocar"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Tocar"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Tocar"));
    EXPECT_EQ(button.sizeHint(), QSize(26, 26));
    QLabel *l = Controls::label(QStringLiteral("<b>x</b>"), 12);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    delete l;
}

TEST(ThemeTest, LocaleFormatting)
{
    EXPECT_EQ(LocaleFormat::currency(19.9, QStringLiteral("brl"), QStringLiteral("pt_BR.UTF-8")), QStringLiteral("R$\u00A019,90"));
    EXPECT_EQ(LocaleFormat::currency(19.9, QStringLiteral("BRL"), QStringLiteral("en_US")), QStringLiteral("R$19.90"));
    EXPECT_EQ(LocaleFormat::currency(5, QStringLiteral("usd"), QStringLiteral("en_US")), QStringLiteral("$5.00"));
    EXPECT_EQ(LocaleFormat::integer(1500, QStringLiteral("en_US")), QStringLiteral("1,500"));
    EXPECT_EQ(LocaleFormat::integer(1500, QStringLiteral("pt_BR")), QStringLiteral("1.500"));
    // A code that is no currency still gives a text.
    EXPECT_FALSE(LocaleFormat::currency(1, QStringLiteral("??"), QStringLiteral("en_US")).isEmpty());
}

} // namespace
