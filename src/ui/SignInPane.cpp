#include "ui/SignInPane.h"

#include "ui/BrandMark.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

SignInPane::SignInPane(ContentModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("signInPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);

    auto *mark = new BrandMark(64, this);
    mark->setObjectName(QStringLiteral("signInBrandMark"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    // The mark's shadow room stands in for part of the spacing below it.
    column->addSpacing(-mark->margin());

    auto *greeting = new QVBoxLayout;
    greeting->setSpacing(6);
    auto *title = Controls::label(tr("One account, every screen"), 18, QFont::Bold,
                                  Controls::Tone::text, this);
    title->setObjectName(QStringLiteral("signInTitle"));
    title->setAlignment(Qt::AlignHCenter);
    greeting->addWidget(title, 0, Qt::AlignHCenter);
    auto *line = Controls::label(tr("Sign in with the same Google account as your phone. Alerts arrive on both."),
                                 12.5, QFont::Normal, Controls::Tone::secondary, this);
    line->setObjectName(QStringLiteral("signInLine"));
    line->setAlignment(Qt::AlignHCenter);
    Controls::setWrappedWidth(line, 320);
    greeting->addWidget(line, 0, Qt::AlignHCenter);
    column->addLayout(greeting);

    // Storage block.
    m_storage = new QWidget(this);
    m_storage->setObjectName(QStringLiteral("storageBlock"));
    m_storage->setMaximumWidth(340);
    auto *storage = new QVBoxLayout(m_storage);
    storage->setContentsMargins(0, 0, 0, 0);
    storage->setSpacing(10);
    m_storageText = Controls::label(QString(), 12, QFont::Normal, Controls::Tone::danger, m_storage);
    m_storageText->setObjectName(QStringLiteral("storageError"));
    m_storageText->setAlignment(Qt::AlignHCenter);
    m_storageText->setWordWrap(true);
    storage->addWidget(m_storageText);
    m_retry = Controls::quietButton(QString(), m_storage);
    m_retry->setObjectName(QStringLiteral("retrySavedAccess"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (!m_model)
            return;
        if (m_model->protectedStorageUnreadable())
            m_model->signInAgain();
        else
            m_model->retrySavedAccess();
    });
    storage->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_storage, 0, Qt::AlignHCenter);

    // Pairing block.
    auto *pairing = new Card(false, 14, this);
    m_pairing = pairing;
    m_pairing->setObjectName(QStringLiteral("pairingBlock"));
    auto *pairingColumn = new QVBoxLayout(m_pairing);
    pairingColumn->setContentsMargins(16, 16, 16, 16);
    pairingColumn->setSpacing(8);
    pairingColumn->addWidget(new Spinner(16, m_pairing), 0, Qt::AlignHCenter);
    auto *browser = Controls::label(tr("Continue in your browser with your Google account. Tollbeck signs in by itself."),
                                    12.5, QFont::Normal, Controls::Tone::text, m_pairing);
    browser->setObjectName(QStringLiteral("pairingLine"));
    browser->setAlignment(Qt::AlignHCenter);
    Controls::setWrappedWidth(browser, 300);
    pairingColumn->addWidget(browser, 0, Qt::AlignHCenter);
    m_code = Controls::label(QString(), 11, QFont::Normal, Controls::Tone::secondary, m_pairing);
    m_code->setObjectName(QStringLiteral("pairingCode"));
    m_code->setAlignment(Qt::AlignHCenter);
    // Broken into lines here, between words only: the code itself never breaks, not even at its hyphen.
    m_code->setWordWrap(false);
    m_code->setFixedWidth(codeWidth);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pairingColumn->addWidget(m_code, 0, Qt::AlignHCenter);
    column->addWidget(m_pairing, 0, Qt::AlignHCenter);

    // Sign-in button: the window's default action, so Return presses it wherever the focus is in the
    // window, while the button is shown.
    m_signIn = Controls::primaryButton(tr("Sign in with Google"), this);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setDefault(true);
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->signIn();
    });
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // A shortcut of the button's own works only while the button is visible and enabled.
        auto *shortcut = new QShortcut(QKeySequence(key), m_signIn, nullptr, nullptr, Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_block == Block::signIn)
                m_signIn->click();
        });
    }
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);

    m_failure = Controls::label(QString(), 11.5, QFont::Normal, Controls::Tone::danger, this);
    m_failure->setObjectName(QStringLiteral("signInFailure"));
    m_failure->setAlignment(Qt::AlignHCenter);
    m_failure->setWordWrap(true);
    m_failure->setFixedWidth(320);
    column->addWidget(m_failure, 0, Qt::AlignHCenter);
    column->addStretch(1);

    if (m_model)
        connect(m_model, &ContentModel::changed, this, &SignInPane::refresh);
    refresh();
}

QString SignInPane::pairingLine(const QString &code, const QFontMetrics &metrics, int width)
{
    QStringList words = tr("If the browser shows a code, it should be")
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words << code + QStringLiteral(".");
    QStringList lines;
    QString line;
    for (const QString &word : std::as_const(words)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

void SignInPane::refresh()
{
    if (!m_model)
        return;
    const auto storageError = m_model->protectedStorageError();
    const Connection connection = m_model->connection();
    if (storageError)
        m_block = Block::storage;
    else if (connection.state == Connection::State::pairing)
        m_block = Block::pairing;
    else
        m_block = Block::signIn;

    m_storage->setVisible(m_block == Block::storage);
    m_pairing->setVisible(m_block == Block::pairing);
    m_signIn->setVisible(m_block == Block::signIn);
    m_signIn->setEnabled(m_block == Block::signIn);

    if (storageError) {
        m_storageText->setText(*storageError);
        const bool retrying = m_model->isRetryingSavedAccess();
        if (m_model->protectedStorageUnreadable())
            m_retry->setText(tr("Sign in again"));
        else
            m_retry->setText(retrying ? tr("Requesting access…") : tr("Retry saved access"));
        m_retry->setEnabled(!retrying);
    }
    if (m_block == Block::pairing) {
        m_code->setText(pairingLine(connection.text, m_code->fontMetrics(), codeWidth));
        m_code->setMinimumHeight(m_code->sizeHint().height());
    }
    const bool failed = !storageError && connection.state == Connection::State::failed;
    m_failure->setVisible(failed);
    m_failure->setText(failed ? connection.text : QString());
    Controls::setWrappedWidth(m_failure, 320);
    Controls::setWrappedWidth(m_storageText, 340);
}
