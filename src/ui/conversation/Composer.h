#pragma once

#include "ui/WidgetPixels.h"
#include "ui/conversation/ConversationModel.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QUuid>

class QTimeLine;
class QPushButton;
class QToolButton;

// The request field of the composer: Return sends, Shift+Return breaks the line; it grows from one to
// five lines.
class ComposerField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ComposerField(QWidget *parent = nullptr);
    // The text exactly as typed (line breaks as "\n", every other character kept).
    QString typed() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The round send button: a white arrow (an hourglass while a turn runs) on the accent circle, dimmed
// while sending is not possible.
class SendButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SendButton(QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The composer's placeholder: plain text that fades by painting itself with an opacity, so a fade repaints
// only its own rectangle (a graphics effect would render the label offscreen at every frame). On X11 the
// frames in between go straight to the window over a copy of what lies under the text, taken when a fade
// begins, as long as the field under it shows no caret.
class ComposerPlaceholder : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    explicit ComposerPlaceholder(QWidget *field, QWidget *parent = nullptr);
    qreal opacity() const { return m_opacity; }
    // Sets the opacity and repaints.
    void setOpacity(qreal opacity);
    // A frame in the middle of a fade: the opacity, shown the cheapest way there is.
    void showFadeFrame(qreal opacity);
    // What lies under the text may have changed: the next frame copies it again.
    void forgetGround() { m_ground = QImage(); }
    // A frame of the fade: `text` (premultiplied, the size of `ground`) at `opacity` over `ground`, into
    // `out` of the same size, as a painter with that opacity draws it.
    static void blend(const QImage &ground, const QImage &text, qreal opacity, QImage &out);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage &textImage();
    bool putFrame();

    // What the text image was drawn from.
    struct ImageKey
    {
        QString text;
        QFont font;
        QRgb colour = 0;
        bool enabled = false;
        QSize size;
        qreal ratio = 0;
        bool operator==(const ImageKey &) const = default;
    };

    QPointer<QWidget> m_field;
    // The text drawn once at full strength; a frame of the fade only blends it.
    QImage m_image;
    ImageKey m_imageKey;
    QImage m_ground;
    QImage m_frame;
    WidgetPixels m_pixels;
    bool m_paintingGround = false;
    qreal m_opacity = 1.0;
};

// Where the user says in plain words what to hear about, or what to change about the watcher whose
// conversation is open. Sending empties the field and hands the text, as typed, to the model. While
// the field is empty, a placeholder shows the watcher being changed or an example request that
// changes every 6 s; the footer offers the example and the menu of interpreter models.
class Composer : public QWidget
{
    Q_OBJECT
public:
    // The example requests, offered unchanged in every interface language.
    static const QStringList &examples();
    static constexpr int rotationInterval = 6000; // ms

    explicit Composer(ConversationModel *model, QWidget *parent = nullptr);

    QString draft() const;
    void setDraft(const QString &text);

    bool canSend() const;
    QString placeholder() const;
    QString suggestion() const { return m_suggestion; }
    bool suggestionVisible() const { return m_suggestionVisible; }
    void send();
    // One tick of the example rotation (the timer's; tests call it directly).
    void rotate();

    ComposerField *field() const { return m_field; }
    SendButton *sendButton() const { return m_send; }
    ComposerPlaceholder *placeholderLabel() const { return m_placeholder; }
    QPushButton *exampleButton() const { return m_example; }
    QToolButton *modelMenu() const { return m_models; }
    bool rotating() const { return m_rotation.isActive(); }

public Q_SLOTS:
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draftChanged();
    void fade(bool visible);
    void placePlaceholder();
    void focusField();
    void rebuildModelMenu();

    QPointer<ConversationModel> m_model;
    QWidget *m_box;
    ComposerField *m_field;
    ComposerPlaceholder *m_placeholder;
    QTimeLine *m_fade;
    qreal m_fadeFrom = 1.0;
    bool m_swapPending = false;
    SendButton *m_send;
    QPushButton *m_example;
    QToolButton *m_models;
    QTimer m_rotation;
    QString m_suggestion;
    bool m_suggestionVisible = true;
    // The focus the last refresh saw (keyboard focus moves to the field when it changes).
    std::optional<QString> m_focusedRule;
    std::optional<QUuid> m_focusedPrivate;
    std::optional<QUuid> m_focusedSiteVisit;
};
