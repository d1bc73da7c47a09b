// One progress line on stderr that rewrites itself, shown only on a terminal.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kestrune::cli {

class TProgressLine {
public:
    // Shown only when enabled and stderr is a terminal.
    explicit TProgressLine(bool enabled);
    ~TProgressLine();  // ends the line when anything was shown

    // Redraws at most ten times a second unless force; text() is called only when it is drawn.
    void Show(const std::function<std::string()>& text, bool force = false);
    // Clears the line shown, so that a message printed next has the line to itself; the next Show
    // draws it again.
    void Interrupt();

private:
    bool active_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

std::string FormatBytes(uint64_t bytes);

}  // namespace kestrune::cli
