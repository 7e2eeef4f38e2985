#pragma once

class SiteVisitCenter;

// The readers of this computer, as the program wires them into the observation engine: the shared image
// observer and the application in front for image watchers, browser tabs read over the browsers' DevTools
// ports, and the one screen-lock state that the engine, the page walk and the page geometry all follow.
namespace ComputerReaders {

// Sets every reader of `center` and the page walk's process-wide sources. Made on the main thread.
void install(SiteVisitCenter &center);

} // namespace ComputerReaders
