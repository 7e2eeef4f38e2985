#pragma once

// The whole road of a watcher of this computer, as the program runs it: a signed-in app model against
// the development server, its own site-visit centre polling on the system clock and reading Debian's
// chromium over the session's accessibility bus, the watcher made by a conversation turn, and each
// match reaching the band and its sound on the session's display and null sink and the server as a
// device event of the watcher's rule.

#include "IntakeFixture.h"
#include "Language.h"
#include "LiveSubjects.h"

#include "alerts/OverlayController.h"
#include "app/AccessibilityStepOffer.h"
#include "alerts/StripeWindow.h"
#include "platform/AccessibilityStep.h"
#include "sitevisits/SiteVisitCenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

namespace intake {

// Takes back the step that lets browsers show their pages, if a test agreed to it, and leaves the
// session's accessibility off as a new user's is.
inline void takeBackAccessibilityStep()
{
    AccessibilityStepOffer &offer = AccessibilityStepOffer::shared();
    if (AccessibilityStepOffer::agreed()) {
        offer.undo();
        spinUntil([&] { return !offer.busy(); }, 10000);
    }
    AccessibilityStep::setBusEnabled(false);
}

class PageWatchingRoadTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        if (Browser::program().isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        IntakeTest::SetUp();
        ASSERT_TRUE(site.isListening());
        clock = &Clock::system();
        make(false, [](AppModel::Dependencies &deps) {
            deps.siteVisits.reset();
            deps.watchPages = true;
        });
        // The stages of the watchers' bands are kept for the test; the model still gets every stage.
        auto modelTelemetry = model->overlay().onTelemetry;
        model->overlay().onTelemetry = [this, modelTelemetry](const Alert &alert, const QString &stage) {
            if (alert.coalescing && alert.coalescing->startsWith(QLatin1String("watcher:"))) {
                watcherStages.append(alert.id + QLatin1Char(':') + stage);
                watcherBands.insert(alert.id, alert);
            }
            if (modelTelemetry)
                modelTelemetry(alert, stage);
        };
        startListening();
        ASSERT_TRUE(spinUntil([&] { return model->conversation().draftStorageReady(); }, 30000));
        runTask(model->siteVisits().loaded());
        ASSERT_TRUE(model->siteVisits().storageReady());
    }

    SiteVisitCenter &center() { return dynamic_cast<SiteVisitCenter &>(model->siteVisits()); }

    // Says what to watch; the interpreter offers this watcher of this computer, the model stores it and
    // mirrors it on the server. Returns its record once it is linked to its server rule.
    SiteVisitsService::Record watchHere(Json request)
    {
        const qsizetype before = model->siteVisits().records().size();
        // A conversation that made a watcher is about that watcher: the next one starts afresh.
        if (before > 0)
            model->conversation().cancel();
        request["kind"] = "browser_site_visit";
        server.route("POST", QStringLiteral("/v1/chat/intent"),
                     StubReply::json(Json{{"kind", "connection_offer"}, {"message", "Ok."}, {"connection", request}}));
        model->conversation().ask(QStringLiteral("avise quando abrir a loja"));
        EXPECT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }, 30000));
        EXPECT_TRUE(spinUntil([&] {
            const QList<SiteVisitsService::Record> records = model->siteVisits().records();
            return records.size() == before + 1 && records.last().serverRuleId;
        }, 30000)) << "the watcher was not stored and mirrored on the server; the conversation's last line: "
                   << (model->conversation().transcript().isEmpty() ? std::string()
                                                                     : model->conversation().transcript().last().text.toStdString());
        const QList<SiteVisitsService::Record> records = model->siteVisits().records();
        if (records.size() != before + 1 || !records.last().serverRuleId)
            return {};
        // The server holds it as a device watcher of this computer.
        bool mirrored = false;
        for (const Json &monitor : dev.monitors()) {
            mirrored = mirrored
                || (monitor["rule"]["id"] == records.last().serverRuleId->toStdString()
                    && monitor["rule"]["source"]["provider"] == "device");
        }
        EXPECT_TRUE(mirrored) << dev.monitors().dump();
        return records.last();
    }

    // The device events the server received for a rule, in arrival order.
    QList<StubRequest> deviceEvents(const QString &ruleId) const
    {
        return server.requestsTo("POST", ("/v1/rules/" + ruleId + "/device-events").toUtf8());
    }

    // The first device event of a rule, once it arrives, after checking that it carries the account's
    // token; none when none arrives.
    std::optional<Json> firstDeviceEvent(const QString &ruleId)
    {
        if (!spinUntil([&] { return !deviceEvents(ruleId).isEmpty(); }, 30000))
            return std::nullopt;
        const StubRequest event = deviceEvents(ruleId).first();
        EXPECT_EQ(event.header("authorization"), "Bearer tok");
        return event.json();
    }

    // The band of this alert comes up painted in the watcher's colour, and its sound starts.
    void expectBandWithSound(const QString &band, const QColor &colour)
    {
        ASSERT_TRUE(spinUntil([&] { return bandPainted(band, colour); }, 30000)) << "bands: " << watcherStages.join(',').toStdString();
        ASSERT_TRUE(spinUntil([&] { return bandsAt(QStringLiteral("audio_started")).contains(band); }, 30000))
            << watcherStages.join(',').toStdString();
    }

    // Every band's turn has ended: a band raised from now on shows at once instead of merging with the
    // current one of its watcher.
    bool overlayIdle() { return !model->overlay().presentations().current; }

    // The watcher bands that reached a stage, in order.
    QStringList bandsAt(const QString &stage) const
    {
        QStringList ids;
        for (const QString &entry : watcherStages) {
            if (entry.endsWith(QLatin1Char(':') + stage))
                ids.append(entry.left(entry.size() - stage.size() - 1));
        }
        return ids;
    }

    // Whether the band of this alert is on every screen, mapped and drawn: the display holds pixels of
    // the watcher's colour inside each band window.
    bool bandPainted(const QString &id, const QColor &colour)
    {
        const std::optional<Alert> &current = model->overlay().presentations().current;
        const QList<StripeWindow *> &windows = model->overlay().windows();
        if (!current || current->id != id || windows.size() != QGuiApplication::screens().size())
            return false;
        for (StripeWindow *window : windows) {
            if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
                return false;
            QScreen *screen = window->screen();
            const QRect area = window->geometry().translated(-screen->geometry().topLeft());
            if (!holdsColour(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(), colour))
                return false;
        }
        return true;
    }

    static bool holdsColour(const QImage &image, const QColor &colour)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (qAbs(pixel.red() - colour.red()) <= 8 && qAbs(pixel.green() - colour.green()) <= 8
                    && qAbs(pixel.blue() - colour.blue()) <= 8)
                    return true;
            }
        }
        return false;
    }

    static StubReply html(const QByteArray &page)
    {
        return StubReply::text(200, page).withHeader("Content-Type", "text/html; charset=utf-8");
    }

    // The pages chromium shows, served apart from the account server.
    StubServer site;
    QStringList watcherStages; // "<alert id>:<stage>" of bands raised for watchers
    QHash<QString, Alert> watcherBands; // those bands' alerts by identifier
};

} // namespace intake
