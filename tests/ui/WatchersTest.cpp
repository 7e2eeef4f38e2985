// The watchers tab on a fake watcher list: the wrapping chip layout, the rows of every kind, the inline
// editors and the pane around them.
#include "FakeContentModel.h"
#include "FakeConversationModel.h"
#include "FakeWatcherList.h"
#include "alerts/AlertPresentation.h"
#include "support/ApiTestSupport.h"
#include "support/Coro.h"
#include "support/EditorChips.h"
#include "support/Language.h"

#include "alerts/AlertText.h"
#include "alerts/SoundLibrary.h"
#include "api/Alert.h"
#include "ui/ContentView.h"
#include "ui/Controls.h"
#include "ui/conversation/Composer.h"
#include "ui/conversation/ConversationArea.h"
#include "ui/conversation/ConversationDock.h"
#include "ui/watchers/EditorBlocks.h"
#include "ui/watchers/EditorSection.h"
#include "ui/watchers/FlowLayout.h"
#include "ui/watchers/LocalWatcherEditor.h"
#include "ui/watchers/WatcherRowView.h"
#include "ui/watchers/WatchersPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A child of a fixed size.
class Box : public QWidget
{
public:
    Box(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

Monitor monitor(const char *id, Monitor::Rule::Delivery delivery = {})
{
    Monitor m;
    m.rule.id = QString::fromLatin1(id);
    m.rule.name = QStringLiteral("Vendas");
    m.rule.source.provider = QStringLiteral("stripe");
    m.rule.delivery = std::move(delivery);
    return m;
}

WatcherRow serverRow(const Monitor &m, QStringList *ran = nullptr)
{
    WatcherRow row;
    row.model.id = m.rule.id;
    row.model.place = WatcherRowModel::Place::server;
    row.model.title = m.rule.name;
    row.model.source = QStringLiteral("Stripe");
    row.model.cadence = QStringLiteral("Tempo real");
    row.model.cadenceHelp = QStringLiteral("Ouve cada evento.");
    row.model.status = QStringLiteral("Ouvindo");
    row.model.tint = QColor(QStringLiteral("#2563EB"));
    row.model.symbol = QStringLiteral("creditcard.fill");
    const auto record = [ran](const char *what) {
        return [ran, what] {
            if (ran)
                ran->append(QString::fromLatin1(what));
        };
    };
    row.actions.open = record("open");
    row.actions.toggle = record("toggle");
    row.actions.remove = record("remove");
    row.editor.kind = WatcherEditors::Server{m};
    return row;
}

WatcherEditors::Local localEditorValues(QStringList *calls)
{
    WatcherEditors::Local local;
    local.color = QStringLiteral("#2563eb");
    local.durationMs = 8000;
    local.volume = 1.0;
    local.restyle = [calls](std::optional<QString> color, std::optional<QString> sound, std::optional<qint64> duration,
                           std::optional<double> volume) {
        calls->append(QStringLiteral("restyle %1 %2 %3 %4")
                          .arg(color.value_or(QStringLiteral("-")), sound.value_or(QStringLiteral("-")),
                               duration ? QString::number(*duration) : QStringLiteral("-"),
                               volume ? QString::number(*volume) : QStringLiteral("-")));
    };
    return local;
}

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

class WatchersTest : public ::testing::Test
{
protected:
    MemoryDefaultsScope defaults;
    FakeWatcherList list;
};

} // namespace

TEST(FlowLayoutTest, WrapsAtTheWidthsATableGives)
{
    struct Case
    {
        const char *name;
        QList<QSize> children;
        std::optional<int> width;
        QSize size;
        QList<QPoint> places;
    };
    const QSize c50(50, 20);
    const QList<Case> cases{
        {"nothing, no width", {}, std::nullopt, {0, 0}, {}},
        {"nothing in a width", {}, 110, {110, 0}, {}},
        {"no width: one line", {c50, c50, c50}, std::nullopt, {162, 20}, {{0, 0}, {56, 0}, {112, 0}}},
        {"the third wraps", {c50, c50, c50}, 110, {110, 46}, {{0, 0}, {56, 0}, {0, 26}}},
        {"ending on the edge stays", {c50, c50}, 106, {106, 20}, {{0, 0}, {56, 0}}},
        {"one past the edge wraps", {c50, c50}, 105, {105, 46}, {{0, 0}, {0, 26}}},
        {"too wide stands alone", {QSize(200, 20), c50}, 110, {110, 46}, {{0, 0}, {0, 26}}},
        {"tops aligned, tallest sets the line", {QSize(50, 10), QSize(50, 30), c50}, 110, {110, 56}, {{0, 0}, {56, 0}, {0, 36}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto *flow = new FlowLayout(6, &host);
        QList<Box *> boxes;
        for (const QSize &size : c.children) {
            boxes << new Box(size, &host);
            flow->addWidget(boxes.last());
        }
        EXPECT_EQ(flow->sizeThatFits(c.width), c.size);
        if (c.width) {
            EXPECT_EQ(flow->heightForWidth(*c.width), c.size.height());
            flow->setGeometry(QRect(0, 0, *c.width, c.size.height()));
            for (int i = 0; i < boxes.size(); ++i) {
                EXPECT_EQ(boxes[i]->geometry().topLeft(), c.places[i]) << i;
                EXPECT_EQ(boxes[i]->geometry().size(), c.children[i]) << i;
            }
        }
    }
}

TEST(FlowLayoutTest, SectionCaptionsAreCapitals)
{
    EditorSection s(QStringLiteral("Animação"));
    EXPECT_EQ(s.caption()->text(), QStringLiteral("ANIMAÇÃO"));
    EXPECT_EQ(s.title(), QStringLiteral("Animação"));
}

TEST_F(WatchersTest, ARowOfEachKindShowsItsTexts)
{
    struct Case
    {
        const char *name;
        std::function<void(WatcherRowModel &)> change;
        std::function<void(WatcherRowView &)> check;
    };
    const QList<Case> cases{
        {"a server watcher",
         [](WatcherRowModel &) {},
         [](WatcherRowView &v) {
             EXPECT_EQ(v.titleLabel()->text(), QStringLiteral("Vendas"));
             EXPECT_EQ(v.cadenceLabel()->text(), QStringLiteral("Tempo real"));
             EXPECT_EQ(v.cadenceLabel()->toolTip(),
                       expected("Roda no servidor ou em outro aparelho da sua conta, mesmo com o computador desligado. ",
                                "Runs on the server or another device of your account, even with the computer off. ")
                           + QStringLiteral("Ouve cada evento."));
             EXPECT_FALSE(v.sourceLabel()->isHidden());
             EXPECT_EQ(v.sourceLabel()->text(), QStringLiteral("Stripe"));
             EXPECT_TRUE(v.valueLabel()->isHidden());
             EXPECT_TRUE(v.countBadge()->isHidden());
             EXPECT_TRUE(v.pauseButton()->isHidden()) << "buttons wait for the pointer";
             EXPECT_EQ(v.statusLabel()->property("tone").toString(), QStringLiteral("secondary"));
             EXPECT_FALSE(v.graphicsEffect()->isEnabled());
         }},
        {"a watcher of this computer with occurrences, failing",
         [](WatcherRowModel &m) {
             m.place = WatcherRowModel::Place::thisMac;
             m.source.reset();
             m.count = QStringLiteral("3");
             m.value = QStringLiteral("R$ 10,00");
             m.tone = WatcherTone::danger;
         },
         [](WatcherRowView &v) {
             EXPECT_TRUE(v.cadenceLabel()->toolTip().startsWith(
                 expected("Roda neste computador e fica salvo na sua conta. ", "Runs on this computer and is saved in your account. ")));
             EXPECT_TRUE(v.sourceLabel()->isHidden());
             EXPECT_FALSE(v.countBadge()->isHidden());
             EXPECT_EQ(v.countBadge()->toolTip(),
                       QStringLiteral("3") + expected(" ocorrências desde que foi criado", " occurrences since it was created"));
             EXPECT_FALSE(v.valueLabel()->isHidden());
             EXPECT_EQ(v.valueLabel()->text(), QStringLiteral("R$ 10,00"));
             EXPECT_EQ(v.statusLabel()->property("tone").toString(), QStringLiteral("danger"));
         }},
        {"a paused watcher",
         [](WatcherRowModel &m) {
             m.isActive = false;
             m.tone = WatcherTone::paused;
         },
         [](WatcherRowView &v) {
             auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(v.graphicsEffect());
             ASSERT_TRUE(opacity);
             EXPECT_TRUE(opacity->isEnabled());
             EXPECT_DOUBLE_EQ(opacity->opacity(), 0.72);
             EXPECT_EQ(v.pauseButton()->symbol(), QStringLiteral("play.fill"));
             EXPECT_EQ(v.pauseButton()->toolTip(), expected("Retomar", "Resume"));
         }},
        {"the focused watcher",
         [](WatcherRowModel &m) { m.isFocused = true; },
         [](WatcherRowView &v) {
             EXPECT_FALSE(v.pauseButton()->isHidden()) << "the focused row shows its buttons";
             EXPECT_EQ(v.pauseButton()->symbol(), QStringLiteral("pause.fill"));
             EXPECT_EQ(v.pauseButton()->toolTip(), expected("Pausar", "Pause"));
             EXPECT_EQ(v.property("card").toString(), QStringLiteral("raised14"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WatcherRow row = serverRow(monitor("r1"));
        c.change(row.model);
        WatcherRowView view(row, &list);
        view.resize(480, 140);
        c.check(view);
    }
}

TEST_F(WatchersTest, AStatusTooWideForTheRowStacksItsValue)
{
    WatcherRow row = serverRow(monitor("r1"));
    row.model.value = QStringLiteral("R$ 1.250,00 · meta R$ 2.000,00");
    WatcherRowView view(row, &list);
    view.resize(600, 140);
    view.show();
    QApplication::processEvents();
    EXPECT_FALSE(view.valueStacked());
    row.model.status = QStringLiteral("Verificado há 3 minutos, próxima verificação em 2 minutos");
    view.setRow(row);
    view.resize(260, 140);
    QApplication::processEvents();
    EXPECT_TRUE(view.valueStacked());
    row.model.value.reset();
    view.setRow(row);
    EXPECT_FALSE(view.valueStacked());
}

// Whether a label shows its whole text: all of it, on the lines it needs, or cut with an ellipsis and
// the whole of it in its tooltip. Anything else (clipped lines, a word cut at the edge) is a failure.
::testing::AssertionResult showsWhole(const QLabel *label, const QString &text)
{
    const QRect inside = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    for (const QString &line : label->text().split(QChar::LineSeparator)) {
        if (!label->wordWrap() && metrics.horizontalAdvance(line) > inside.width() + 1)
            return ::testing::AssertionFailure() << "a line is cut at the edge: " << line.toStdString();
    }
    if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 1)
        return ::testing::AssertionFailure() << "lines are cut: " << label->height() << " high, needs " << label->heightForWidth(label->width());
    if (label->text() == text)
        return ::testing::AssertionSuccess();
    if (label->text().endsWith(QChar(0x2026)) && label->toolTip() == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows \"" << label->text().toStdString() << "\" with the tooltip \""
                                         << label->toolTip().toStdString() << "\"";
}

// Whether `inner` lies within each of its ancestors up to `outer`, so that none of them cuts it.
bool within(const QWidget *inner, const QWidget *outer)
{
    for (const QWidget *up = inner->parentWidget(); up; up = up->parentWidget()) {
        if (!up->rect().adjusted(-1, -1, 1, 1).contains(QRect(inner->mapTo(up, QPoint(0, 0)), inner->size())))
            return false;
        if (up == outer)
            return true;
    }
    return false;
}

// The rectangle of `widget` in the coordinates of `row`.
QRect placeIn(const QWidget *widget, const QWidget *row)
{
    return QRect(widget->mapTo(row, QPoint(0, 0)), widget->size());
}

TEST_F(WatchersTest, LongTextsOfARowShowWholeOrEndInAnEllipsis)
{
    const QString status = expected("O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir "
                                    "(ou no menu do Tollbeck na bandeja) e reinicie Chromium.",
                                    "Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck's "
                                    "tray menu), then restart Chromium.");
    const QString source = QStringLiteral("painel.loja-com-um-nome-bem-comprido.example.com.br/relatorios/vendas-do-mes");
    const QString title = QStringLiteral("Vendas da loja acima de R$ 500 no cartão, no Pix e no boleto, de segunda a sexta, "
                                         "com aviso no celular e no computador");
    WatcherRow row = serverRow(monitor("r1"));
    row.model.status = status;
    row.model.source = source;
    row.model.title = title;
    row.model.value = QStringLiteral("R$ 1.250,00");
    list.rows = {row, serverRow(monitor("r2"))};
    WatchersPane pane(&list);
    for (int width : {480, 520, 680}) {
        SCOPED_TRACE(width);
        pane.resize(width, 900);
        pane.show();
        spin(20);
        WatcherRowView *view = pane.row(QStringLiteral("r1"));
        for (QLabel *label : {static_cast<QLabel *>(view->statusLabel()), static_cast<QLabel *>(view->sourceLabel()),
                              static_cast<QLabel *>(view->titleLabel())}) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_TRUE(within(label, view));
        }
        EXPECT_TRUE(showsWhole(view->statusLabel(), status));
        EXPECT_EQ(view->statusLabel()->text(), status) << "an instruction this long still shows whole";
        EXPECT_TRUE(within(view->valueLabel(), view));
        EXPECT_FALSE(placeIn(view->statusLabel(), view).intersects(placeIn(view->moreButton(), view))) << "the menu button covers the status";
        EXPECT_TRUE(showsWhole(view->sourceLabel(), source));
        EXPECT_TRUE(showsWhole(view->titleLabel(), title));
        // A row with a short status keeps the common height; the long one grows by its lines.
        const int common = pane.row(QStringLiteral("r2"))->height();
        EXPECT_GE(common, 130);
        EXPECT_GT(view->height(), common);
    }
}

TEST_F(WatchersTest, WithoutASourceTheCadenceStaysBesideItsIcon)
{
    WatcherRow withSource = serverRow(monitor("r1"));
    WatcherRow without = serverRow(monitor("r2"));
    without.model.source.reset();
    list.rows = {withSource, without};
    WatchersPane pane(&list);
    pane.resize(520, 700);
    pane.show();
    spin(20);
    const QLabel *beside = pane.row(QStringLiteral("r1"))->cadenceLabel();
    const QLabel *alone = pane.row(QStringLiteral("r2"))->cadenceLabel();
    EXPECT_TRUE(alone->isVisible());
    EXPECT_EQ(alone->mapTo(pane.row(QStringLiteral("r2")), QPoint(0, 0)), beside->mapTo(pane.row(QStringLiteral("r1")), QPoint(0, 0)));
}

TEST_F(WatchersTest, TheConversationsTitleEndsInAnEllipsis)
{
    FakeConversationModel chat;
    ConversationArea area(&chat);
    area.resize(480, 600);
    area.show();
    const QString name = QStringLiteral("Vendas no Stripe acima de R$ 500 feitas com cartão de crédito internacional na loja do centro");
    chat.set([&](auto &m) { m.focus = ConversationModel::FocusedWatcher{QStringLiteral("r1"), name}; });
    spin(20);
    EXPECT_TRUE(showsWhole(area.dock()->title(), name));
    EXPECT_NE(area.dock()->title()->text(), name) << "too long for the dock's width";
}

TEST_F(WatchersTest, MenusFollowTheRowsActions)
{
    QStringList ran;
    WatcherRow row = serverRow(monitor("r1"), &ran);
    WatcherRowView view(row, &list);
    std::unique_ptr<QMenu> menu(view.makeMenu(nullptr));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{expected("Conversar sobre este monitor", "Talk about this watcher"),
                           expected("Som, cor e duração…", "Sound, colour and duration…"), expected("Pausar", "Pause"),
                           QStringLiteral("—"), expected("Excluir…", "Delete…")}));
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(view.editing()) << "the menu toggles the editor";
    EXPECT_TRUE(view.editorButton()->isActive());
    menu->actions().at(2)->trigger();
    menu->actions().at(4)->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("toggle"), QStringLiteral("remove")}));

    row.model.isFocused = true;
    row.model.isActive = false;
    row.actions.test = [] {};
    row.actions.check = [] {};
    row.actions.keepOpen = [] {};
    row.actions.signIn = [] {};
    view.setRow(row);
    menu.reset(view.makeMenu(nullptr));
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{expected("Fechar conversa", "Close conversation"), expected("Som, cor e duração…", "Sound, colour and duration…"),
                           expected("Testar alerta", "Test the alert"), expected("Verificar agora", "Check now"),
                           expected("Manter a página aberta no Tollbeck…", "Keep the page open in Tollbeck…"),
                           expected("Entrar de novo…", "Sign in again…"), expected("Retomar", "Resume"), QStringLiteral("—"),
                           expected("Excluir…", "Delete…")}));
    menu->actions().at(1)->trigger();
    EXPECT_FALSE(view.editing()) << "and toggles it back";
    EXPECT_EQ(view.moreButton()->accessibleName(), expected("Mais ações", "More actions"));
}

TEST_F(WatchersTest, OpeningAnEditorChangingAChipAndClosingItCallsTheOperationOnce)
{
    const Monitor m = monitor("r1");
    WatcherRowView view(serverRow(m), &list);
    view.editorButton()->click();
    ASSERT_TRUE(view.editing());
    ASSERT_TRUE(view.editor());
    QWidget *editor = view.editor();

    // Absent delivery choices show their defaults.
    for (const auto &[title, chosen] : QList<std::pair<QString, QString>>{
             {expected("Tocar em", "Play on"), expected("Celular e computador", "Phone and computer")},
             {expected("Alertar", "Alert"), expected("Sempre", "Always")},
             {expected("Texto do alerta", "Alert text"), expected("Resumido", "Brief")},
             {expected("Aviso na tela", "On screen"), expected("Mostrar", "Show")},
             {expected("Repetir o som", "Repeat the sound"), expected("Uma vez", "Once")},
             {expected("Volume no celular", "Volume on the phone"), expected("Toques e notificações", "Ring and notifications")},
             {expected("Vibração no celular", "Vibration on the phone"), expected("Padrão", "Standard")},
         })
        EXPECT_EQ(selectedChips(editor, title), QStringList{chosen}) << title.toStdString();
    EXPECT_FALSE(editor->findChild<QLabel *>(QStringLiteral("alarmNote")));

    editorChip(editor, expected("Tocar em", "Play on"), expected("Celular e computador", "Phone and computer"))->click();
    EXPECT_TRUE(list.calls.isEmpty()) << "the selected chip sends nothing";
    editorChip(editor, expected("Tocar em", "Play on"), expected("Só no computador", "Computer only"))->click();
    editorChip(editor, expected("Repetir o som", "Repeat the sound"), expected("Até eu parar (alarme)", "Until I stop it (alarm)"))->click();
    view.editorButton()->click();
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(list.calls, (QStringList{QStringLiteral("setChoice r1 playOn computer"), QStringLiteral("setChoice r1 alarm true")}));
}

TEST_F(WatchersTest, TheServerEditorShowsTheDeliveryItIsGiven)
{
    struct Case
    {
        const char *name;
        std::function<void(Monitor::Rule::Delivery &)> change;
        StripeBacking backing;
        std::function<void(QWidget *)> check;
    };
    const QString sound = expected("Som · em todos os aparelhos", "Sound · on every device");
    const QString colour = expected("Cor", "Colour");
    const QString animation = expected("Animação", "Animation");
    const QString time = expected("Tempo na tela", "Time on screen");
    const QString volume = expected("Volume deste monitor", "This watcher's volume");
    const QList<Case> cases{
        {"library sounds select no built-in sound", [](auto &d) {
             d.soundKey = SoundKey::cash;
             d.audioAssetIds = QStringList{QStringLiteral("a1")};
         }, StripeBacking::solid, [&](QWidget *e) { EXPECT_TRUE(selectedChips(e, sound).isEmpty()); }},
        {"a built-in sound", [](auto &d) { d.soundKey = SoundKey::bubble; }, StripeBacking::solid,
         [&](QWidget *e) { EXPECT_EQ(selectedChips(e, sound), QStringList{label(SoundKey::bubble)}); }},
        {"a capsule band has no colour or animation", [](auto &) {}, StripeBacking::capsule, [&](QWidget *e) {
             EXPECT_FALSE(editorSection(e, colour));
             EXPECT_FALSE(editorSection(e, animation));
         }},
        {"the level comes from the urgency, and the duration from the level", [](auto &d) { d.urgency = Urgency::high; },
         StripeBacking::glass, [&](QWidget *e) {
             EXPECT_EQ(selectedChips(e, colour), QStringList{title(Level::warn)});
             EXPECT_TRUE(selectedChips(e, animation).isEmpty()) << "no style, none selected";
             EXPECT_EQ(e->findChild<DurationEditor *>()->field()->text(),
                       DurationEditor::text(Presentation::preset(Level::warn).durationMs));
             EXPECT_EQ(selectedChips(e, volume), QStringList{QStringLiteral("100%")});
         }},
        {"a volume between presets selects none", [](auto &d) { d.volume = 0.3; }, StripeBacking::solid, [&](QWidget *e) {
             EXPECT_TRUE(selectedChips(e, volume).isEmpty());
             EXPECT_EQ(e->findChild<VolumeEditor *>()->slider()->value(), 6);
         }},
        {"an alarm explains itself", [](auto &d) { d.alarm = true; }, StripeBacking::solid,
         [&](QWidget *e) { EXPECT_TRUE(e->findChild<QLabel *>(QStringLiteral("alarmNote"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Monitor::Rule::Delivery d;
        c.change(d);
        list.stripe = c.backing;
        WatcherRowView view(serverRow(monitor("r1", d)), &list);
        view.setEditing(true);
        c.check(view.editor());
    }
}

TEST_F(WatchersTest, TheServerEditorsOwnChangesAndPreviews)
{
    Monitor::Rule::Delivery d;
    d.soundKey = SoundKey::cash;
    WatcherRowView view(serverRow(monitor("r1", d)), &list);
    view.setEditing(true);
    QWidget *e = view.editor();

    editorChip(e, expected("Cor", "Colour"), title(Level::critical))->click();
    EXPECT_EQ(list.calls, (QStringList{QStringLiteral("update r1 level=critical style=-"),
                                       QStringLiteral("preview Vendas critical sound=cash rule=-")}));
    list.calls.clear();

    // The sound goes to the server first; only what it took is previewed.
    editorChip(e, expected("Som · em todos os aparelhos", "Sound · on every device"), label(SoundKey::sparkle))->click();
    spin(20);
    EXPECT_EQ(list.calls, (QStringList{QStringLiteral("setMonitorSound r1 sparkle []"),
                                       QStringLiteral("preview Vendas - sound=sparkle rule=r1")}));
    list.calls.clear();
    list.soundFails = true;
    editorChip(e, expected("Som · em todos os aparelhos", "Sound · on every device"), label(SoundKey::bubble))->click();
    spin(20);
    EXPECT_EQ(list.calls, QStringList{QStringLiteral("setMonitorSound r1 bubble []")});
    list.calls.clear();

    // This computer only: no preference yet.
    const QString here = expected("Só neste computador", "On this computer only");
    EXPECT_EQ(selectedChips(e, here), QStringList{expected("Mesmo som", "Same sound")});
    editorChip(e, here, expected("Silenciar som aqui", "Mute sound here"))->click();
    EXPECT_EQ(list.calls, QStringList{QStringLiteral("setLocal r1 - muted=1 preserve=1")});
    list.calls.clear();

    // A preference comes back: the editor follows it.
    SurfacePreference p;
    p.ruleId = QStringLiteral("r1");
    p.soundKey = SoundKey::bubble;
    p.muted = true;
    list.here.insert(QStringLiteral("r1"), p);
    view.setRow(serverRow(monitor("r1", d)));
    e = view.editor();
    EXPECT_EQ(selectedChips(e, here), (QStringList{expected("Som silenciado aqui", "Sound muted here"), label(SoundKey::bubble)}));
    editorChip(e, here, label(SoundKey::woodTick))->click();
    editorChip(e, here, expected("Mesmo som", "Same sound"))->click();
    editorChip(e, here, expected("Som silenciado aqui", "Sound muted here"))->click();
    EXPECT_EQ(list.calls, (QStringList{QStringLiteral("setLocal r1 wood_tick muted=1 preserve=0"),
                                       QStringLiteral("setLocal r1 - muted=1 preserve=0"),
                                       QStringLiteral("setLocal r1 bubble muted=0 preserve=1")}));
    list.calls.clear();

    e->findChild<QPushButton *>(QStringLiteral("testDelivery"))->click();
    EXPECT_EQ(list.calls, QStringList{QStringLiteral("preview Vendas - sound=cash rule=r1")});
}

TEST_F(WatchersTest, TheMoreActionsMenuStaysOnTheScreen)
{
    WatcherRowView view(serverRow(monitor("r1")), &list);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    view.resize(420, view.sizeHint().height());
    view.move(screen.right() + 1 - view.width(), screen.top() + 40);
    view.show();
    auto *more = view.findChild<QToolButton *>(QStringLiteral("moreActions"));
    ASSERT_TRUE(more);
    more->click();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    const QRect placed = menu->geometry();
    menu->close();
    EXPECT_LE(placed.right(), screen.right());
    EXPECT_GE(placed.left(), screen.left());
    EXPECT_GE(placed.top(), more->mapToGlobal(QPoint(0, more->height())).y() - 1) << "under its button";
    EXPECT_EQ(placed.right(), more->mapToGlobal(QPoint(more->width() - 1, 0)).x()) << "opening leftward from the trailing edge";
}

TEST_F(WatchersTest, TypedSecondsStayUntilAppliedOrTheDurationChanges)
{
    Monitor::Rule::Delivery d;
    d.durationMs = 8000;
    Monitor m = monitor("r1", d);
    WatcherRowView view(serverRow(m), &list);
    view.setEditing(true);
    QWidget *editor = view.editor();
    const auto field = [&] { return view.editor()->findChild<DurationEditor *>()->field(); };
    field()->setText(QStringLiteral("12"));

    // The server's stamp changes: the same editor, with what was typed.
    m.rule.updatedAt = QStringLiteral("2026-12-17T03:00:00Z");
    view.setRow(serverRow(m));
    EXPECT_EQ(view.editor(), editor);
    EXPECT_EQ(field()->text(), QStringLiteral("12"));
    // Something else the editor shows changes: built again, still with what was typed.
    m.rule.delivery.style = Style::siren;
    view.setRow(serverRow(m));
    EXPECT_NE(view.editor(), editor);
    EXPECT_EQ(field()->text(), QStringLiteral("12"));
    // The duration itself changes: the field shows it.
    m.rule.delivery.durationMs = 5000;
    view.setRow(serverRow(m));
    EXPECT_EQ(field()->text(), QStringLiteral("5"));
    field()->setText(QStringLiteral("12"));
    view.editor()->findChild<DurationEditor *>()->applyButton()->click();
    EXPECT_EQ(list.calls.last(), QStringLiteral("setAlertDuration r1 12000"));
}

TEST_F(WatchersTest, TheLibraryButtonOpensTheLibraryOnItsWatcher)
{
    FakeContentModel content;
    content.watchers = &list;
    list.rows = {serverRow(monitor("r1"))};
    ContentView view(&content, content.clock);
    auto *pane = qobject_cast<WatchersPane *>(view.paneWidget(Pane::watchers));
    ASSERT_TRUE(pane) << "the watchers tab is no longer empty";
    pane->row(QStringLiteral("r1"))->setEditing(true);
    auto *button = pane->row(QStringLiteral("r1"))->editor()->findChild<SoundLibraryButton *>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), expected("Escolher entre todos os ", "Choose from all ")
                                  + QString::number(SoundLibrary::all().size() + 5) + expected(" sons…", " sounds…"));
    button->click();
    EXPECT_EQ(view.soundTargetID(), QStringLiteral("server:r1"));
    EXPECT_EQ(view.pane(), Pane::sounds);
}

TEST_F(WatchersTest, DurationAndVolumeEditors)
{
    EXPECT_EQ(VolumeEditor::label(0.5), QStringLiteral("50%"));
    EXPECT_EQ(VolumeEditor::label(0.125), QStringLiteral("13%"));
    EXPECT_EQ(DurationEditor::text(8000), QStringLiteral("8"));
    EXPECT_EQ(DurationEditor::text(0), QStringLiteral("0"));
    EXPECT_EQ(DurationEditor::text(2500), QLocale().toString(2.5));

    QList<qint64> saved;
    DurationEditor duration(8000, [&](qint64 ms) { saved << ms; });
    EXPECT_EQ(duration.field()->text(), QStringLiteral("8"));
    for (const char *text : {"", "abc"}) {
        duration.field()->setText(QString::fromLatin1(text));
        EXPECT_FALSE(duration.applyButton()->isEnabled()) << text;
    }
    for (const char *text : {"2,5", "2.5", "0"}) {
        duration.field()->setText(QString::fromLatin1(text));
        ASSERT_TRUE(duration.applyButton()->isEnabled()) << text;
        duration.applyButton()->click();
    }
    QTest::keyClick(duration.field(), Qt::Key_Return);
    EXPECT_EQ(saved, (QList<qint64>{2500, 2500, 0})) << "Return applies nothing";

    QList<double> volumes;
    VolumeEditor volume(1.0, [&](double v) { volumes << v; });
    volume.slider()->setSliderDown(true);
    volume.slider()->setValue(7);
    volume.slider()->setValue(9);
    EXPECT_TRUE(volumes.isEmpty()) << "nothing is saved while dragging";
    volume.slider()->setSliderDown(false);
    EXPECT_EQ(volumes, QList<double>{0.45});

    // A wheel over the slider is left to the list it stands in (which scrolls) until the slider has the focus.
    volumes.clear();
    VolumeEditor inList(0.5, [&](double v) { volumes << v; });
    inList.show();
    QApplication::setActiveWindow(&inList);
    QSlider *slider = inList.slider();
    const auto wheel = [&] {
        const QPointF at = QPointF(slider->rect().center());
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(slider, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel());
    EXPECT_EQ(slider->value(), 10);
    EXPECT_TRUE(volumes.isEmpty());
    EXPECT_FALSE(slider->hasFocus());
    slider->setFocus();
    EXPECT_TRUE(wheel());
    EXPECT_LT(slider->value(), 10) << "a focused slider takes the wheel, a choice of its own";
    EXPECT_EQ(volumes, QList<double>{slider->value() / 20.0});
}

TEST_F(WatchersTest, TheLocalEditorShowsItsConditions)
{
    QStringList calls;
    struct Case
    {
        const char *name;
        std::function<void(WatcherEditors::Local &)> change;
        std::function<void(LocalWatcherEditor &)> check;
    };
    const QString repeat = expected("Repetir o aviso", "Repeat the alert");
    const auto imageWatcher = [&](WatcherEditors::Local &s) {
        s.visualDetector = QStringLiteral("nudity");
        s.setWholePage = [&](bool on) { calls << QStringLiteral("wholePage %1").arg(int(on)); };
        s.setAlertRepeats = [&](std::optional<qint64> n) { calls << QStringLiteral("repeats %1").arg(n ? QString::number(*n) : QStringLiteral("-")); };
    };
    const QList<Case> cases{
        {"a plain watcher", [](auto &) {}, [&](LocalWatcherEditor &e) {
             EXPECT_FALSE(editorSection(&e, repeat));
             EXPECT_FALSE(e.findChild<QCheckBox *>());
             EXPECT_FALSE(e.findChild<SoundLibraryButton *>()) << "no target, no library";
             EXPECT_FALSE(e.findChild<DeliveryChoicesEditor *>());
             EXPECT_EQ(selectedChips(&e, expected("Cor", "Colour")), QStringList{title(Level::info)}) << "lower case still selects";
             EXPECT_EQ(selectedChips(&e, expected("Som", "Sound")), QStringList{label(SoundKey::softChime)});
             editorChip(&e, expected("Cor", "Colour"), title(Level::critical))->click();
             editorChip(&e, expected("Som", "Sound"), label(SoundKey::cash))->click();
             EXPECT_EQ(calls, (QStringList{QStringLiteral("restyle #DC2626 - - -"), QStringLiteral("restyle - cash - -")}));
         }},
        {"library sounds select no sound chip", [](auto &s) { s.audioAssetIds = {QStringLiteral("a1")}; },
         [&](LocalWatcherEditor &e) { EXPECT_TRUE(selectedChips(&e, expected("Som", "Sound")).isEmpty()); }},
        {"an image watcher repeating while on screen", imageWatcher, [&](LocalWatcherEditor &e) {
             EXPECT_EQ(selectedChips(&e, repeat), QStringList{expected("Enquanto estiver na tela", "While it stays on screen")});
             editorChip(&e, repeat, expected("Só a primeira vez", "Only the first time"))->click();
             editorChip(&e, repeat, expected("Enquanto estiver na tela", "While it stays on screen"))->click();
             e.findChild<QCheckBox *>(QStringLiteral("wholePage"))->click();
             EXPECT_EQ(calls, (QStringList{QStringLiteral("repeats 0"), QStringLiteral("repeats -"), QStringLiteral("wholePage 1")}));
         }},
        {"an image watcher repeating twice", [&](auto &s) { imageWatcher(s); s.alertRepeats = 2; },
         [&](LocalWatcherEditor &e) { EXPECT_TRUE(selectedChips(&e, repeat).isEmpty()); }},
        {"another detector", [&](auto &s) { imageWatcher(s); s.visualDetector = QStringLiteral("faces"); },
         [&](LocalWatcherEditor &e) {
             EXPECT_FALSE(editorSection(&e, repeat));
             EXPECT_FALSE(e.findChild<QCheckBox *>());
         }},
        {"one evidence text shows neither", [](auto &s) { s.evidenceLabel = QStringLiteral("Só texto"); },
         [&](LocalWatcherEditor &e) { EXPECT_FALSE(e.findChild<QWidget *>(QStringLiteral("evidence"))); }},
        {"both evidence texts and a mirrored delivery", [&](auto &s) {
             s.evidenceLabel = QStringLiteral("Só texto");
             s.evidenceDetail = QStringLiteral("<b>Lê</b> o texto da página.");
             s.soundTargetID = QStringLiteral("site:ABC");
             s.choices = Monitor::Rule::Delivery{};
             s.setChoice = [&](const QString &f, const QString &v) { calls << f + QLatin1Char(' ') + v; };
         }, [&](LocalWatcherEditor &e) {
             auto *evidence = e.findChild<QWidget *>(QStringLiteral("evidence"));
             ASSERT_TRUE(evidence);
             QStringList texts;
             for (QLabel *l : evidence->findChildren<QLabel *>()) {
                 texts << l->text();
                 EXPECT_EQ(l->textFormat(), Qt::PlainText);
             }
             EXPECT_EQ(texts, (QStringList{QStringLiteral("Só texto"), QStringLiteral("<b>Lê</b> o texto da página.")}));
             EXPECT_EQ(e.findChild<SoundLibraryButton *>()->targetID(), QStringLiteral("site:ABC"));
             EXPECT_EQ(selectedChips(&e, expected("Tocar em", "Play on")), QStringList{expected("Celular e computador", "Phone and computer")});
             editorChip(&e, expected("Vibração no celular", "Vibration on the phone"), expected("Pulsos", "Pulses"))->click();
             EXPECT_EQ(calls, QStringList{QStringLiteral("vibration pulses")});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        WatcherEditors::Local local = localEditorValues(&calls);
        c.change(local);
        LocalWatcherEditor editor(local);
        c.check(editor);
    }

    // An image watcher in a Wayland session says what reading the screen needs there, and nothing else does.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-hkw-test");
    WatcherEditors::Local images = localEditorValues(&calls);
    imageWatcher(images);
    LocalWatcherEditor underWayland(images);
    LocalWatcherEditor plain(localEditorValues(&calls));
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", wayland);
    QLabel *note = underWayland.findChild<QLabel *>(QStringLiteral("screenCaptureNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), expected("Ler a tela precisa de uma sessão X11. Nesta sessão Wayland, só as janelas de programas X11 podem ser lidas.",
                                     "Reading the screen needs an X11 session. In this Wayland session, only windows of X11 programs can be read."));
    EXPECT_FALSE(plain.findChild<QLabel *>(QStringLiteral("screenCaptureNote")));
}

TEST_F(WatchersTest, ThePaneKeepsRowsAndOpenEditorsAsStatusesChange)
{
    list.rows = {serverRow(monitor("r1")), serverRow(monitor("r2"))};
    list.numbers = {2, 1, 1};
    WatchersPane pane(&list);
    EXPECT_EQ(pane.heading()->text(), expected("2 no servidor · 1 neste computador · 1 em outros aparelhos",
                                               "2 on the server · 1 on this computer · 1 on other devices"));
    EXPECT_TRUE(pane.warning()->isHidden());
    EXPECT_TRUE(pane.emptyState()->isHidden());
    WatcherRowView *first = pane.row(QStringLiteral("r1"));
    first->setEditing(true);
    QWidget *editor = first->editor();
    auto *seconds = editor->findChild<DurationEditor *>()->field();
    seconds->setText(QStringLiteral("12"));

    // A status changes and the order flips: the same views, the editor untouched.
    list.rows[0].model.status = QStringLiteral("Erro");
    std::swap(list.rows[0], list.rows[1]);
    list.numbers = {2, 1, 0};
    list.announce();
    EXPECT_EQ(pane.rows(), (QList<WatcherRowView *>{pane.row(QStringLiteral("r2")), first}));
    EXPECT_EQ(first->statusLabel()->text(), QStringLiteral("Erro"));
    EXPECT_EQ(first->editor(), editor);
    EXPECT_EQ(seconds->text(), QStringLiteral("12"));
    EXPECT_EQ(pane.heading()->text(), expected("2 no servidor · 1 neste computador", "2 on the server · 1 on this computer"));

    // What the editor shows changed: it is built again from the new values.
    Monitor::Rule::Delivery louder;
    louder.volume = 0.5;
    list.rows[1] = serverRow(monitor("r1", louder));
    list.announce();
    EXPECT_NE(first->editor(), editor);
    EXPECT_EQ(selectedChips(first->editor(), expected("Volume deste monitor", "This watcher's volume")), QStringList{QStringLiteral("50%")});

    // Escape folds every editor.
    pane.row(QStringLiteral("r2"))->setEditing(true);
    list.collapse();
    EXPECT_FALSE(first->editing());
    EXPECT_FALSE(pane.row(QStringLiteral("r2"))->editing());

    // A watcher that went away leaves; none left shows the empty state.
    list.rows.clear();
    list.announce();
    EXPECT_TRUE(pane.rows().isEmpty());
    EXPECT_FALSE(pane.emptyState()->isHidden());
}

TEST_F(WatchersTest, TheEmptyPaneOffersThreeExamplesThatFillTheComposer)
{
    FakeContentModel model;
    model.watchers = &list;
    FakeConversationModel chat;
    model.chat = &chat;
    ContentView view(&model, model.clock);
    view.setPane(Pane::watchers);
    auto *pane = qobject_cast<WatchersPane *>(view.paneWidget(Pane::watchers));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(view.conversationArea(), nullptr);
    EXPECT_FALSE(pane->emptyState()->isHidden());

    const QList<QPushButton *> examples = pane->exampleButtons();
    ASSERT_EQ(examples.size(), 3);
    QStringList texts;
    for (QPushButton *example : examples) {
        EXPECT_TRUE(Composer::examples().contains(example->text())) << example->text().toStdString();
        texts << example->text();
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 3);

    // Pressing one replaces what was typed.
    Composer *composer = view.conversationArea()->composer();
    composer->setDraft(QStringLiteral("algo digitado"));
    examples.at(1)->click();
    EXPECT_EQ(composer->draft(), examples.at(1)->text());

    // A watcher appears: the examples go with the empty state.
    list.rows = {serverRow(monitor("r1"))};
    list.announce();
    EXPECT_TRUE(pane->emptyState()->isHidden());
}

TEST_F(WatchersTest, StorageWarningAndItsRetry)
{
    list.warning = QStringLiteral("Protected storage is unavailable.");
    WatchersPane pane(&list);
    EXPECT_FALSE(pane.warning()->isHidden());
    EXPECT_EQ(pane.retryButton()->text(), expected("Tentar acesso salvo de novo", "Retry saved access"));
    pane.retryButton()->click();
    EXPECT_EQ(list.calls, QStringList{QStringLiteral("retrySavedAccess")});
    list.retrying = true;
    list.announce();
    EXPECT_EQ(pane.retryButton()->text(), expected("Pedindo acesso…", "Requesting access…"));
    EXPECT_FALSE(pane.retryButton()->isEnabled());
}

TEST_F(WatchersTest, RemovingAsksFirst)
{
    for (const auto place : {WatcherRowModel::Place::server, WatcherRowModel::Place::thisMac}) {
        QStringList ran;
        WatcherRow row = serverRow(monitor("r1"), &ran);
        row.model.title = QStringLiteral("Vendas \"grandes\"");
        row.model.place = place;
        list.rows = {row};
        WatchersPane pane(&list);
        std::unique_ptr<QMenu> menu(pane.row(QStringLiteral("r1"))->makeMenu(nullptr));
        menu->actions().last()->trigger();
        QMessageBox *box = pane.removal();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), expected("Excluir “Vendas \"grandes\"”?", "Delete “Vendas \"grandes\"”?"));
        EXPECT_EQ(box->informativeText(), place == WatcherRowModel::Place::thisMac
                                              ? expected("O monitor para de ouvir e é removido deste computador.",
                                                         "The watcher stops listening and is removed from this computer.")
                                              : expected("O monitor para de ouvir e sai de todos os seus aparelhos.",
                                                         "The watcher stops listening and leaves all your devices."));
        EXPECT_TRUE(ran.isEmpty()) << "nothing is removed before the answer";
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == expected("Cancelar", "Cancel"))
                b->click();
        }
        spin(10);
        EXPECT_TRUE(ran.isEmpty()) << "cancelling removes nothing";
        EXPECT_FALSE(pane.removal());

        menu->actions().last()->trigger();
        ASSERT_TRUE(pane.removal());
        pane.removal()->findChild<QPushButton *>(QStringLiteral("confirmRemoval"))->click();
        spin(10);
        EXPECT_EQ(ran, QStringList{QStringLiteral("remove")});
        EXPECT_FALSE(pane.removal());
    }
}
