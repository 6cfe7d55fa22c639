#pragma once

// A stop asked for by a signal (Ctrl-C, kill, a closed terminal). The
// handler only records the signal; every long phase (opening, counting,
// decoding, rendering, encoding, flushing) looks at it and gives up, so that
// the partial output is removed and the program exits with 128 + signal.

#include "Errors.h"

#include <atomic>

namespace torvik::cli {

inline std::atomic<int> stopSignal{0};

// Ask a running command to stop, from a signal handler.
inline void requestStop(int signal) { stopSignal.store(signal); }

inline bool stopRequested() { return stopSignal.load() != 0; }

inline void checkStop()
{
    if (stopRequested())
        throw Failure("interrupted");
}

// For the FFmpeg libraries' blocking reads and writes: non-zero stops them.
inline int interruptCallback(void*) { return stopRequested() ? 1 : 0; }

} // namespace torvik::cli
