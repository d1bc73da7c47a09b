// Ctrl-C, a closed terminal or kill during a long run: the run stops between blocks, drops the
// entry it was writing (nothing of it stays) and keeps what is done; the program then exits 130.
#pragma once

#include <atomic>

namespace kestrune::cli {

constexpr int kExitInterrupted = 130;

// While it lives, SIGINT, SIGTERM and SIGHUP set Flag() instead of ending the process; a second
// signal ends it as usual. The old handlers come back when it goes.
class TInterruption {
public:
    TInterruption();
    ~TInterruption();
    TInterruption(const TInterruption&) = delete;
    TInterruption& operator=(const TInterruption&) = delete;
    const std::atomic<bool>& Flag() const;
};

}  // namespace kestrune::cli
