#pragma once

// A stop asked for by a signal (Ctrl-C, kill, a closed terminal). The
// handler only records the signal; every long phase (opening, counting,
// decoding, rendering, encoding, flushing) looks at it and gives up, so that
// the partial output is removed and the program exits with 128 + signal.

#include "Errors.h"

#include <atomic>
#include <csignal>

namespace torvik::cli {

inline std::atomic<int> stopSignal{0};

// Ask a running command to stop, from a signal handler.
inline void requestStop(int signal) { stopSignal.store(signal); }

inline bool stopRequested() { return stopSignal.load() != 0; }

// The handler of the stop signals: the first asks the work to stop, which
// then removes what it had begun; a second ends the program at once, as the
// signal itself would, wherever the work is stuck.
extern "C" inline void onStopSignal(int signal)
{
    if (stopRequested()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requestStop(signal);
}

inline void checkStop()
{
    if (stopRequested())
        throw Failure("interrupted");
}

// For the FFmpeg libraries' blocking reads and writes: non-zero stops them.
inline int interruptCallback(void*) { return stopRequested() ? 1 : 0; }

} // namespace torvik::cli
