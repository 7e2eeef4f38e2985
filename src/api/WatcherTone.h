#pragma once

// The colour class of a watcher's status line.
enum class WatcherTone { good, waiting, warning, danger, paused };
