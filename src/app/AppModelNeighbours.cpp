// Operations of the model that belong to later work (the conversation, the account views, the alert
// intake, the watchers of this computer, kept pages). Each is the least the core needs until that work
// brings its own definition and removes it from here.

#include "app/AppModel.h"

#include "alerts/OverlayController.h"

// Kept pages: no page is kept, so no watcher's sign-in can have ended.
void AppModel::askForSignIn(const QList<Monitor> &)
{
}
