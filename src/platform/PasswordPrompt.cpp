#include "platform/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace kestrune {

namespace {

// Echo off for as long as it lives; the terminal's own settings come back on every path.
class TEchoOff {
public:
    TEchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter key still moves to the next line
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~TEchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios saved_{};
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
