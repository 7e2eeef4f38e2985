#include "ui/keptpages/KeptPagesSection.h"

#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageSites.h"
#include "keptpages/KeptPages.h"
#include "ui/Controls.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label of one line that gives way to the buttons beside it: text too long for its width ends in an
// ellipsis, and the whole text is in its tooltip.
class OneLineLabel : public QLabel
{
public:
    OneLineLabel(const QString &text, double pixelSize, QFont::Weight weight, Controls::Tone tone, QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setToolTip(text);
        setFont(Theme::font(pixelSize, weight));
        Controls::setTone(this, tone);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")), QLabel::minimumSizeHint().height()}; }

    // What shows at the label's width now.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }
};

} // namespace

KeptPagesSection::KeptPagesSection(KeptPages &pages, QWidget *parent) : QWidget(parent), m_pages(&pages)
{
    setObjectName(QStringLiteral("keptPagesSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_headingHolder = new QWidget(this);
    auto *headingLayout = new QVBoxLayout(m_headingHolder);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_headingHolder);
    QLabel *explanation = Controls::label(
        tr("For sites without an API key: sign in once here and Tollbeck keeps the page open and reading, day and night, even with your browser closed and the screen locked."),
        11.5, QFont::Normal, Controls::Tone::secondary, this);
    explanation->setWordWrap(true);
    m_column->addWidget(explanation);

    auto *card = new Card(false, 14, this);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    cardColumn->addLayout(m_rows);
    auto *addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(10, 10, 10, 10);
    addressRow->setSpacing(8);
    m_address = new QLineEdit(card);
    m_address->setObjectName(QStringLiteral("keptPageAddress"));
    m_address->setPlaceholderText(tr("address, e.g. %1").arg(QStringLiteral("painel.minhaloja.com.br")));
    m_address->setAccessibleName(tr("Page address"));
    QFont font = m_address->font();
    font.setPixelSize(12);
    m_address->setFont(font);
    m_open = Controls::primaryButton(tr("Open"), card);
    m_open->setObjectName(QStringLiteral("keptPageOpen"));
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_open);
    cardColumn->addLayout(addressRow);
    m_column->addWidget(card);

    connect(m_address, &QLineEdit::textChanged, this, &KeptPagesSection::updateButton);
    connect(m_address, &QLineEdit::returnPressed, this, &KeptPagesSection::open);
    connect(m_open, &QPushButton::clicked, this, &KeptPagesSection::open);
    connect(&pages, &KeptPages::pagesChanged, this, &KeptPagesSection::rebuild);
    rebuild();
    updateButton();
}

std::optional<QUrl> KeptPagesSection::addressOf(const QString &typed)
{
    const QString text = KeptPageSites::withScheme(typed.trimmed());
    const QUrl address(text, QUrl::StrictMode);
    // The scheme as typed: QUrl lower-cases it, so it is read from the text itself.
    const QString scheme = text.left(text.indexOf(QStringLiteral("://")));
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
        return std::nullopt;
    return address;
}

void KeptPagesSection::open()
{
    const std::optional<QUrl> address = addressOf(m_address->text());
    if (!address || !m_pages)
        return;
    m_pages->show(*address);
    m_address->clear();
}

void KeptPagesSection::updateButton()
{
    m_open->setEnabled(m_address->text().trimmed().size() >= 4);
}

void KeptPagesSection::rebuild()
{
    Controls::clearLayout(m_headingHolder->layout());
    Controls::clearLayout(m_rows);
    if (!m_pages)
        return;
    const QList<KeptPage *> pages = m_pages->pages;
    m_headingHolder->layout()->addWidget(new SectionHeading(
        tr("Pages open in Tollbeck"),
        pages.isEmpty() ? std::nullopt : std::optional<QString>(QString::number(pages.size())), m_headingHolder));
    for (KeptPage *page : pages) {
        if (page != pages.first())
            m_rows->addWidget(Controls::hairline());
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("keptPageRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        line->addWidget(new SymbolView(QString::fromLatin1(Icons::sym("macwindow")), 16, [] { return Theme::accent(); }, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString name = !page->title.isEmpty() ? page->title : !page->url.host().isEmpty() ? page->url.host()
                                                                                                 : page->url.toString();
        QLabel *nameLabel = new OneLineLabel(name, 12.5, QFont::DemiBold, Controls::Tone::text, row);
        nameLabel->setObjectName(QStringLiteral("keptPageName"));
        texts->addWidget(nameLabel);
        QLabel *detail = nullptr;
        if (page->moved) {
            auto *warning = new ElidedLabel(2, 11, QFont::Normal, Controls::Tone::warning, row);
            warning->setFullText(tr("It opened another page; you may need to sign in again. Choose Show."));
            // Wraps within the row's width, so the buttons keep their place.
            warning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            detail = warning;
        } else {
            detail = new OneLineLabel(page->url.toString(), 11, QFont::Normal, Controls::Tone::secondary, row);
        }
        detail->setObjectName(QStringLiteral("keptPageDetail"));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto *show = new IconButton(QString::fromLatin1(Icons::sym("eye")), tr("Show"), std::nullopt, false, row);
        show->setObjectName(QStringLiteral("keptPageShow"));
        auto *stop = new IconButton(QString::fromLatin1(Icons::sym("xmark")), tr("Stop keeping it open"),
                                              std::nullopt, false, row);
        stop->setObjectName(QStringLiteral("keptPageStop"));
        line->addWidget(show);
        line->addWidget(stop);
        QPointer<KeptPage> weak(page);
        connect(show, &IconButton::clicked, this, [this, weak] {
            if (m_pages && weak)
                m_pages->show(weak.data());
        });
        connect(stop, &IconButton::clicked, this, [this, weak] {
            if (m_pages && weak)
                m_pages->stop(weak.data());
        });
        // A page's name, address or warning changes without the list changing.
        connect(page, &KeptPage::changed, this, &KeptPagesSection::rebuild, Qt::UniqueConnection);
        m_rows->addWidget(row);
    }
    if (!pages.isEmpty())
        m_rows->addWidget(Controls::hairline());
}
