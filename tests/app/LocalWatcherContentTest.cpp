// This computer's watchers and their history as the main window's views read them from the model.

#include "IntakeFixture.h"

#include "app/AppContentModel.h"
#include "sitevisits/SiteVisitRecord.h"

namespace intake {
namespace {

TEST_F(IntakeTest, TheViewsCountAndListThisComputersWatchersAndTheirHistory)
{
    SiteVisitRequest request;
    request.host = QStringLiteral("loja.example.com");
    request.color = QStringLiteral("#16A34A");
    request.localMatch = json::decode<LocalMatch>(
        Json::parse(R"({"anyOf":[{"allOf":[{"field":"host","op":"equals","value":"loja.example.com"}]}]})"));
    SiteVisitSavedState saved;
    saved.records.append(SiteVisitRecord::make(request, true, 1'796'000'000));
    const QUuid seen = QUuid::createUuid();
    saved.history.append(SiteVisitEvent{seen, QStringLiteral("loja.example.com"), 1'796'000'100,
                                        QStringLiteral("loja.example.com \u00B7 Vendas")});
    // Saved before events named their watcher: the place stands for it.
    saved.history.append(SiteVisitEvent{QUuid::createUuid(), QStringLiteral("outra.example.com"), 1'796'000'000});
    vault->values.insert(QStringLiteral("site-visits:dev-user"), saved.encode());

    make(true, [](AppModel::Dependencies &deps) { deps.siteVisits.reset(); });
    AppContentModel content(*model);
    int changes = 0;
    QObject::connect(&content, &ContentModel::changed, [&] { ++changes; });
    startListening();
    runTask(model->siteVisits().loaded());

    EXPECT_EQ(content.siteVisitCount(), 1);
    const QList<ContentModel::SiteVisitEvent> history = content.siteVisitHistory();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.first().id, seen);
    EXPECT_EQ(history.first().title, QStringLiteral("loja.example.com \u00B7 Vendas"));
    EXPECT_EQ(history.last().title, QStringLiteral("outra.example.com"));
    EXPECT_EQ(history.first().date, QDateTime::fromSecsSinceEpoch(1'796'000'100, Qt::UTC));
    const QList<ContentModel::LocalWatcher> watchers = content.localWatchers();
    ASSERT_EQ(watchers.size(), 1);
    EXPECT_EQ(watchers.first().id, saved.records.first().id);
    EXPECT_EQ(watchers.first().ruleExplanation, request.localMatch->explanation());

    // A new watcher is counted, and the views hear of it.
    changes = 0;
    SiteVisitRequest another = request;
    another.host = QStringLiteral("outra.example.com");
    ASSERT_TRUE(model->siteVisits().watch(another, false));
    EXPECT_EQ(content.siteVisitCount(), 2);
    EXPECT_GT(changes, 0);
}

} // namespace
} // namespace intake
