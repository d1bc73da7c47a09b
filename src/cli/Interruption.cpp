#include "cli/Interruption.h"

#include <csignal>

namespace kestrune::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> gInterrupted{false};
struct sigaction gOld[3];

extern "C" void OnSignal(int signal) {
    gInterrupted = true;
    // The next one ends the process, should the run not stop soon enough.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
}

}  // namespace

TInterruption::TInterruption() {
    gInterrupted = false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &gOld[i]);
}

TInterruption::~TInterruption() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &gOld[i], nullptr);
}

const std::atomic<bool>& TInterruption::Flag() const { return gInterrupted; }

}  // namespace kestrune::cli
