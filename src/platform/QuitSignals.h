#pragma once

// Turns SIGTERM and SIGINT into a normal quit of the event loop: the handler only writes a byte to a pipe
// that the event loop reads, and the loop then calls QCoreApplication::quit(), so that everything that
// runs at quit (aboutToQuit) runs as it does when the user quits. Installed once, after the application
// object exists.
namespace QuitSignals {
void install();
}
