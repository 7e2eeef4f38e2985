#pragma once

#include "IntakeFixture.h"
#include "WatcherFakes.h"
#include "QtPrinters.h"

#include "api/ParsedIntent.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"

namespace watchers {

// An app model over the fakes, connected to the development server.
class WatcherModelTest : public intake::IntakeTest
{
protected:
    void build()
    {
        make(true, [this](AppModel::Dependencies &deps) {
            auto visits = std::make_unique<FakeSiteVisits>();
            local = visits.get();
            deps.siteVisits = std::move(visits);
            auto privateChats = std::make_unique<FakePrivateChats>();
            chats = privateChats.get();
            deps.privateChats = std::move(privateChats);
            auto pages = std::make_unique<FakeKeptPages>();
            kept = pages.get();
            deps.keptPages = std::move(pages);
        });
    }

    const WatcherRow &row(const QString &id)
    {
        for (const WatcherRow &r : model->watcherList().rows()) {
            if (r.model.id == id)
                return r;
        }
        ADD_FAILURE() << "no row " << id.toStdString();
        static const WatcherRow none;
        return none;
    }

    QStringList ids()
    {
        QStringList list;
        for (const WatcherRow &r : model->watcherList().rows())
            list.append(r.model.id);
        return list;
    }

    // A watcher made on the development server, then listed by the model.
    Monitor create(const char *name, Json delivery = Json::object(), Json source = Json{{"provider", "stripe"}})
    {
        delivery["soundKey"] = delivery.value("soundKey", std::string("cash"));
        delivery["urgency"] = delivery.value("urgency", std::string("normal"));
        const Json intent{{"name", name}, {"source", source}, {"trigger", {{"mode", "every_event"}}}, {"delivery", delivery}};
        const QString id = runTask(model->api().createListener(ParsedIntent{intent}, QString::fromUtf8(name), {})).id;
        runTask(model->session().refreshMonitors(true, false));
        return listed(id);
    }

    // The watcher as the model lists it now.
    Monitor listed(const QString &id) const
    {
        for (const Monitor &monitor : model->session().monitors()) {
            if (monitor.rule.id == id)
                return monitor;
        }
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }

    FakeSiteVisits *local = nullptr;
    FakePrivateChats *chats = nullptr;
    FakeKeptPages *kept = nullptr;
};

} // namespace watchers
