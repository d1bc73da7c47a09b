/*
 * Redraws a status text in place by returning to column one and erasing the line before each
 * write. The shown_ flag ties the methods together: it gates the throttle, the clearing and the
 * final newline.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

#include "platform/Terminal.h"

namespace kestrune::cli {

TProgressLine::TProgressLine(bool enabled) : active_(enabled && StandardErrorIsTerminal()) {}

TProgressLine::~TProgressLine() {
    if (shown_) std::fputc('\n', stderr);
}

void TProgressLine::Show(const std::function<std::string()>& text, bool force) {
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r\033[K%s", text().c_str());
    std::fflush(stderr);
}

void TProgressLine::Interrupt() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}

std::string FormatBytes(uint64_t bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) value /= 1024, ++unit;
    // The largest uint64_t gives "16777216.0 TiB", 14 characters, since division stops at the last
    // unit.
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace kestrune::cli
