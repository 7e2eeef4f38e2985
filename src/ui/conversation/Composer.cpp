#include "ui/conversation/Composer.h"

#include "platform/Text.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimeLine>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padX = 12;
constexpr int padY = 10;
constexpr double fieldFontSize = 13.5;

QString pickExample(const QString &unlike)
{
    QStringList others;
    for (const QString &example : Composer::examples())
        if (example != unlike)
            others.append(example);
    if (others.isEmpty())
        return QStringLiteral("me avise a cada venda no Stripe");
    return others.at(int(QRandomGenerator::global()->bounded(qsizetype(others.size()))));
}

} // namespace

// ---- ComposerField ----

ComposerField::ComposerField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("composerField"));
    setAccessibleName(tr("What do you want to hear about?"));
    setFrameShape(QFrame::NoFrame);
    setFont(Theme::font(fieldFontSize));
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setViewportMargins(padX, padY, padX, padY);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QPlainTextEdit#composerField { background: transparent; border: none; }"));
    // The text area lies inside the card's flat part, away from its rounded corners and border, and paints
    // the card under the text itself: the placeholder above it then repaints without the window behind.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        setFixedHeight(sizeHint().height());
    });
    setFixedHeight(sizeHint().height());
}

QString ComposerField::typed() const
{
    // The raw text keeps what the plain-text export would change (non-breaking spaces); only the
    // document's own separators become line breaks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QSize ComposerField::sizeHint() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    lines = qBound(1, lines, 5);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    return {200, lines * lineHeight + 2 * padY + 2};
}

QSize ComposerField::minimumSizeHint() const
{
    return {60, sizeHint().height()};
}

void ComposerField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), Theme::card());
    }
    QPlainTextEdit::paintEvent(event);
}

void ComposerField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void ComposerField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- SendButton ----

SendButton::SendButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(QString::fromLatin1(Icons::sym("arrow.up")))
{
    setObjectName(QStringLiteral("composerSend"));
    setToolTip(tr("Send (Return)"));
    setAccessibleName(tr("Send"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SendButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SendButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? Theme::accent() : Theme::alpha(Theme::accent(), 0.35));
    p.drawEllipse(QRectF(rect()));
    const int side = 14;
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), Icons::pixmap(m_symbol, side, Qt::white, devicePixelRatioF()));
}

// ---- ComposerPlaceholder ----

ComposerPlaceholder::ComposerPlaceholder(QWidget *field, QWidget *parent)
    : QLabel(parent)
    , m_field(field)
{
}

void ComposerPlaceholder::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void ComposerPlaceholder::showFadeFrame(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    if (!putFrame())
        update();
}

void ComposerPlaceholder::blend(const QImage &ground, const QImage &text, qreal opacity, QImage &out)
{
    // The text at the frame's strength over the ground, pixel by pixel (premultiplied colours).
    const uint strength = uint(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    const auto div255 = [](uint x) { return (x + 128 + ((x + 128) >> 8)) >> 8; };
    for (int y = 0; y < out.height(); ++y) {
        const auto *under = reinterpret_cast<const QRgb *>(ground.constScanLine(y));
        const auto *over = reinterpret_cast<const QRgb *>(text.constScanLine(y));
        auto *pixels = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb t = over[x];
            if (qAlpha(t) == 0) {
                pixels[x] = under[x];
                continue;
            }
            const uint keep = 255 - div255(uint(qAlpha(t)) * strength);
            const QRgb u = under[x];
            pixels[x] = qRgb(int(div255(uint(qRed(t)) * strength) + div255(uint(qRed(u)) * keep)),
                             int(div255(uint(qGreen(t)) * strength) + div255(uint(qGreen(u)) * keep)),
                             int(div255(uint(qBlue(t)) * strength) + div255(uint(qBlue(u)) * keep)));
        }
    }
}

bool ComposerPlaceholder::putFrame()
{
    // Not while the field may draw its caret under the text.
    QWidget *native = nativeParentWidget();
    if (!native || !m_field || m_field->hasFocus() || !isVisible())
        return false;
    const qreal ratio = devicePixelRatioF();
    if (m_ground.isNull() || m_ground.deviceIndependentSize().toSize() != size() || m_ground.devicePixelRatio() != ratio) {
        m_ground = QImage(size() * ratio, QImage::Format_RGB32);
        m_ground.setDevicePixelRatio(ratio);
        m_paintingGround = true;
        native->render(&m_ground, QPoint(), QRegion(QRect(mapTo(native, QPoint(0, 0)), size())),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_paintingGround = false;
    }
    const QImage &text = textImage();
    if (text.size() != m_ground.size())
        return false;
    if (m_frame.size() != m_ground.size()) {
        m_frame = QImage(m_ground.size(), QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(ratio);
    }
    blend(m_ground, text, m_opacity, m_frame);
    return m_pixels.put(this, m_frame);
}

const QImage &ComposerPlaceholder::textImage()
{
    const qreal ratio = devicePixelRatioF();
    ImageKey key{text(), font(), palette().color(foregroundRole()).rgba(), isEnabled(), size(), ratio};
    if (key != m_imageKey) {
        m_imageKey = std::move(key);
        m_image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(Qt::transparent);
        QPainter painter(&m_image);
        painter.setFont(font());
        style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), text(), foregroundRole());
    }
    return m_image;
}

void ComposerPlaceholder::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0.0 || m_paintingGround)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawImage(QPointF(0, 0), textImage());
}

// ---- Composer ----

const QStringList &Composer::examples()
{
    static const QStringList list{
        QStringLiteral("me avise a cada venda no Stripe"),
        QStringLiteral("toque um som quando entrar dinheiro na conta"),
        QStringLiteral("toque som de festa a cada assinatura nova na Hotmart"),
        QStringLiteral("me avise a cada 10 vendas no Stripe"),
        QStringLiteral("me avise a cada 100 curtidas nesse vídeo do YouTube"),
        QStringLiteral("me avise a cada 10 respostas nesse meu post do X"),
        QStringLiteral("me avise a cada 50 novos inscritos no meu canal"),
        QStringLiteral("avise quando esse vídeo bater 10 mil views"),
        QStringLiteral("me avise a cada 25 respostas nesse post"),
        QStringLiteral("me avise a cada 25 estrelas nesse repositório do GitHub"),
        QStringLiteral("me avise a cada cadastro novo no meu site"),
        QStringLiteral("avise na primeira visita do dia no meu site"),
        QStringLiteral("me avise quando alguém preencher o formulário de contato"),
        QStringLiteral("me lembre a cada 30 minutos de beber água"),
        QStringLiteral("me alerte às 9 da manhã nos dias úteis"),
        QStringLiteral("me avise a cada 2 horas em azul"),
        QStringLiteral("me avise quando meu webhook receber um evento"),
        QStringLiteral("conecte na minha API e avise quando o status mudar"),
        QStringLiteral("me avise em vermelho se o deploy falhar"),
    };
    return list;
}

Composer::Composer(ConversationModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_suggestion(pickExample(QString()))
{
    setObjectName(QStringLiteral("composer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *input = new QHBoxLayout;
    input->setSpacing(8);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("composerBox"));
    m_box->installEventFilter(this);
    auto *layers = new QGridLayout(m_box);
    layers->setContentsMargins(1, 1, 1, 1);
    m_field = new ComposerField(m_box);
    layers->addWidget(m_field, 0, 0);
    m_placeholder = new ComposerPlaceholder(m_field, m_box);
    m_placeholder->setObjectName(QStringLiteral("composerPlaceholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setFont(Theme::font(fieldFontSize));
    m_placeholder->setProperty("tone", QStringLiteral("secondary"));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed over the field's first line by placePlaceholder(), no larger than its text.
    m_placeholder->raise();
    // A fade of a quarter second needs no more than 25 frames a second to look smooth.
    m_fade = new QTimeLine(250, this);
    m_fade->setUpdateInterval(40);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QTimeLine::valueChanged, this, [this](qreal progress) {
        const qreal to = m_suggestionVisible ? 1.0 : 0.0;
        // The last frame is a real repaint, so that the window's own copy shows the end of the fade.
        if (progress >= 1.0)
            m_placeholder->setOpacity(to);
        else
            m_placeholder->showFadeFrame(m_fadeFrom + (to - m_fadeFrom) * progress);
    });
    // Faded out for a rotation: the next example fades in. The swap ends even if the composer is hidden
    // meanwhile, and it repaints together with the fade's last frame.
    connect(m_fade, &QTimeLine::finished, this, [this] {
        if (m_suggestionVisible || !m_swapPending)
            return;
        m_swapPending = false;
        m_suggestion = pickExample(m_suggestion);
        m_placeholder->setText(placeholder());
        placePlaceholder();
        fade(true);
    });
    input->addWidget(m_box, 1, Qt::AlignBottom);
    m_send = new SendButton(this);
    input->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(input);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_example = new QPushButton(tr("Use this example"), this);
    m_example->setObjectName(QStringLiteral("composerExample"));
    m_example->setProperty("kind", QStringLiteral("link"));
    m_example->setCursor(Qt::PointingHandCursor);
    m_example->setFont(Theme::font(10.5));
    m_example->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("sparkles")), 10, Theme::accent()));
    footer->addWidget(m_example);
    footer->addStretch(1);
    m_models = new QToolButton(this);
    m_models->setObjectName(QStringLiteral("composerModels"));
    m_models->setPopupMode(QToolButton::InstantPopup);
    m_models->setAutoRaise(true);
    m_models->setFont(Theme::font(10.5));
    m_models->setToolTip(tr("AI is used only to create and edit watchers."));
    m_models->setStyleSheet(QStringLiteral("QToolButton#composerModels { border: none; background: transparent; color: %1; }"
                                           " QToolButton#composerModels::menu-indicator { image: none; }")
                                .arg(Theme::css(Theme::secondary())));
    m_models->setMenu(new QMenu(m_models));
    footer->addWidget(m_models);
    column->addLayout(footer);

    connect(m_field, &ComposerField::submitted, this, &Composer::send);
    connect(m_send, &SendButton::clicked, this, &Composer::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &Composer::draftChanged);
    connect(m_field, &ComposerField::focusChanged, m_box, qOverload<>(&QWidget::update));
    connect(m_example, &QPushButton::clicked, this, [this] {
        setDraft(m_suggestion);
        focusField();
    });

    m_rotation.setInterval(rotationInterval);
    m_rotation.setTimerType(Qt::CoarseTimer);
    connect(&m_rotation, &QTimer::timeout, this, &Composer::rotate);

    if (m_model) {
        connect(m_model, &ConversationModel::changed, this, &Composer::refresh);
        const auto focused = m_model->focused();
        m_focusedRule = focused ? std::optional<QString>(focused->ruleId) : std::nullopt;
        m_focusedPrivate = m_model->focusedPrivateID();
        m_focusedSiteVisit = m_model->focusedSiteVisitID();
    }
    connect(&Theme::shared(), &Theme::changed, this, [this] {
        m_example->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("sparkles")), 10, Theme::accent()));
        m_models->setStyleSheet(QStringLiteral("QToolButton#composerModels { border: none; background: transparent; color: %1; }"
                                               " QToolButton#composerModels::menu-indicator { image: none; }")
                                    .arg(Theme::css(Theme::secondary())));
        update();
    });
    refresh();
}

QString Composer::draft() const
{
    return m_field->typed();
}

void Composer::setDraft(const QString &text)
{
    if (text == draft())
        return;
    m_field->setPlainText(text);
    m_field->moveCursor(QTextCursor::End);
}

bool Composer::canSend() const
{
    if (!m_model)
        return false;
    return !Text::trimmed(draft()).isEmpty() && !m_model->isInterpreting() && m_model->draftStorageReady()
           && !m_model->protectedStorageError() && !m_model->pendingCredential();
}

QString Composer::placeholder() const
{
    if (m_model) {
        if (const auto focused = m_model->focused())
            return tr("Change “%1”…").arg(focused->name);
        if (m_model->focusedSiteVisitID() || m_model->focusedPrivateID())
            return tr("Say what to change about this watcher…");
    }
    return m_suggestion;
}

void Composer::send()
{
    if (!canSend())
        return;
    const QString text = draft();
    m_field->clear();
    m_model->ask(text);
}

void Composer::draftChanged()
{
    if (m_model)
        m_model->setHasChatDraft(!Text::trimmed(draft()).isEmpty());
    refresh();
}

void Composer::rotate()
{
    if (!draft().isEmpty() || (m_model && m_model->focused()))
        return;
    m_swapPending = true;
    fade(false);
}

void Composer::fade(bool visible)
{
    m_suggestionVisible = visible;
    m_fade->stop();
    m_fadeFrom = m_placeholder->opacity();
    m_placeholder->forgetGround();
    m_fade->setCurrentTime(0);
    m_fade->start();
}

void Composer::focusField()
{
    if (m_field->isEnabled())
        m_field->setFocus(Qt::OtherFocusReason);
}

void Composer::rebuildModelMenu()
{
    QMenu *menu = m_models->menu();
    menu->clear();
    const QList<QPair<ModelTier, QString>> models = m_model->availableModels();
    const ModelTier current = m_model->modelTier();
    for (const auto &[tier, name] : models) {
        QAction *entry = menu->addAction(name);
        if (tier == current)
            entry->setIcon(Icons::icon(QString::fromLatin1(Icons::sym("checkmark")), 12, Theme::text()));
        connect(entry, &QAction::triggered, this, [this, tier = tier] {
            if (m_model)
                m_model->selectModel(tier);
        });
    }
    menu->addSeparator();
    menu->addAction(tr("Used to understand and set up your request."))->setEnabled(false);
    menu->addAction(tr("Monitoring: no AI calls"))->setEnabled(false);
    const auto modelName = m_model->interpretationModel();
    m_models->setText(modelName ? tr("Chat AI: %1").arg(*modelName)
                                : tr("No AI model configured"));
    m_models->setEnabled(!m_model->isInterpreting() && !models.isEmpty());
}

void Composer::refresh()
{
    if (!m_model)
        return;
    const bool editable = !m_model->pendingCredential() && m_model->draftStorageReady() && !m_model->protectedStorageError();
    m_field->setEnabled(editable);
    m_send->setEnabled(canSend());
    m_send->setSymbol(QString::fromLatin1(m_model->isInterpreting() ? Icons::sym("hourglass") : Icons::sym("arrow.up")));

    const bool empty = draft().isEmpty();
    m_placeholder->setText(placeholder());
    placePlaceholder();
    m_placeholder->setVisible(empty);
    const auto focused = m_model->focused();
    m_example->setVisible(empty && !focused);
    rebuildModelMenu();

    // Keyboard focus goes to the field when the conversation moves to another watcher.
    const std::optional<QString> rule = focused ? std::optional<QString>(focused->ruleId) : std::nullopt;
    const auto privateID = m_model->focusedPrivateID();
    const auto siteVisitID = m_model->focusedSiteVisitID();
    if (rule != m_focusedRule || privateID != m_focusedPrivate || siteVisitID != m_focusedSiteVisit) {
        m_focusedRule = rule;
        m_focusedPrivate = privateID;
        m_focusedSiteVisit = siteVisitID;
        focusField();
    }
}

void Composer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_rotation.start();
    focusField();
}

void Composer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_rotation.stop();
}

void Composer::placePlaceholder()
{
    // Where the field's first line stands: inside the one-pixel border and the field's padding.
    const int room = std::max(0, m_box->width() - 2 - 2 * padX);
    const QSize text = m_placeholder->sizeHint();
    m_placeholder->setGeometry(1 + padX, 1 + padY, std::min(text.width(), room), text.height());
}

bool Composer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::Resize)
        placePlaceholder();
    if (watched == m_box && event->type() == QEvent::Paint) {
        QPainter p(m_box);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(m_box->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_field->hasFocus() ? Theme::alpha(Theme::accent(), 0.6) : Theme::stroke(), 1));
        p.setBrush(Theme::card());
        p.drawRoundedRect(r, 12, 12);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
