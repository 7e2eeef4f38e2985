// Every tab of the main window at its smallest size, 480 × 600, on the showcase model: nothing may lie
// outside what can be seen or scrolled to, and no wrapped text may be cut.
#include "Clipping.h"
#include "Showcase.h"

#include "support/ApiTestSupport.h"
#include "support/Coro.h"

#include "ui/ContentView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The showcase, listening.
struct Showcase
{
    Showcase()
    {
        showcase::fill(model, watchers);
        model.conn = Connection::listening();
        model.monitors = 12;
    }
    MemoryDefaultsScope defaults;
    LooksModel model;
    FakeWatcherList watchers;
};

TEST(PaneLayoutTest, EveryTabFitsTheSmallestWindow)
{
    Showcase shown;
    LooksModel &model = shown.model;

    for (Pane pane : Panes::all()) {
        for (StripeBacking backing : {StripeBacking::capsule, StripeBacking::glass}) {
            if (backing == StripeBacking::capsule && pane != Pane::look)
                continue;
            model.prefs.setBacking(backing);
            ContentView view(&model, model.clock);
            view.resize(480, 600);
            view.setPane(pane);
            view.show();
            if (auto *toggle = view.paneWidget(pane)->findChild<QToolButton *>(QStringLiteral("advancedToggle")))
                toggle->setChecked(true);
            spin(50);
            EXPECT_EQ(view.size(), QSize(480, 600));
            const QStringList found = clipping::clipped(&view);
            EXPECT_TRUE(found.isEmpty()) << Panes::key(pane).toStdString() << " " << rawValue(backing).toStdString() << ":\n"
                                         << found.join(QLatin1Char('\n')).toStdString();
            for (QAbstractScrollArea *scroll : view.findChildren<QAbstractScrollArea *>()) {
                if (scroll->isVisibleTo(&view) && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << clipping::pathOf(scroll, &view).toStdString();
                }
            }
        }
    }
}

TEST(PaneLayoutTest, NoTabNamesWhatOnlyAMacHas)
{
    Showcase shown;
    LooksModel &model = shown.model;
    model.prefs.setBacking(StripeBacking::capsule);
    const QRegularExpression mac(QStringLiteral("\\b(notch|menu bar|menu-bar|barra de menus|AirPods|Mac|macOS)\\b|\u2318"),
                                 QRegularExpression::CaseInsensitiveOption);
    for (Pane pane : Panes::all()) {
        ContentView view(&model, model.clock);
        view.resize(520, 780);
        view.setPane(pane);
        if (auto *toggle = view.paneWidget(pane)->findChild<QToolButton *>(QStringLiteral("advancedToggle")))
            toggle->setChecked(true);
        view.show();
        spin(20);
        for (QWidget *widget : view.findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(&view))
                continue;
            QStringList texts{widget->toolTip(), widget->accessibleName()};
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
            for (const QString &text : texts)
                EXPECT_FALSE(mac.match(text).hasMatch()) << Panes::key(pane).toStdString() << ": " << text.toStdString();
        }
    }
}

} // namespace
