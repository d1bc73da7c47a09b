#include "platform/PasswordPrompt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

namespace kestrune {

namespace {

// The signals that end the program while it waits at the prompt (Ctrl-C, Ctrl-\, a closed
// terminal, kill): each first gives the terminal its echo back.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
termios gTerminalBeforePrompt{};

extern "C" void RestoreTerminalAndEnd(int signalNumber) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gTerminalBeforePrompt);  // async-signal-safe
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Echo off for as long as it lives; the terminal's own settings come back on every path, an
// ending signal included.
class TEchoOff {
public:
    TEchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        gTerminalBeforePrompt = saved_;
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &before_[i]);
            // An ignored signal (nohup's SIGHUP) stays ignored: it would not end the program.
            if (before_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &restore, nullptr);
        }
        handlersSet_ = true;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter key still moves to the next line
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~TEchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        if (!handlersSet_) return;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &before_[i], nullptr);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios saved_{};
    struct sigaction before_[std::size(kEndingSignals)] {};
    bool handlersSet_ = false;
    bool active_;
};

}  // namespace

std::optional<std::string> ReadPasswordWithoutEcho(std::string_view prompt) {
    if (::isatty(STDIN_FILENO) != 1) return std::nullopt;
    const TEchoOff echoOff;  // before the prompt: whatever is typed once it shows stays unseen
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);  // unbuffered: nothing typed later is taken
        if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace kestrune
