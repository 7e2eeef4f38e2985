// Operations of the model that belong to later work (the conversation, the account views, the alert
// intake, the watchers of this computer, kept pages). Each is the least the core needs until that work
// brings its own definition and removes it from here.

#include "app/AppModel.h"

#include "alerts/OverlayController.h"

// Watchers of this computer: none run here yet, so there is nothing to reconcile with the server.
void AppModel::syncDeviceWatchers(const QList<Monitor> &)
{
}
