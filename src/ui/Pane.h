#pragma once

#include <QList>
#include <QString>

// The five panes of the main window, in tab order.
enum class Pane { watchers, history, sounds, look, connections };

namespace Panes {

QList<Pane> all();
// The title in the interface language.
QString title(Pane pane);
// The symbol of its tab.
QString symbol(Pane pane);
// A stable name for object names ("watchers", "history", …).
QString key(Pane pane);

} // namespace Panes
