// Asking for a password on the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Writes prompt to standard error and reads one line from standard input with echo turned off,
// restoring the terminal afterwards; returns the line's bytes without its line end. Returns
// nullopt, without asking, when standard input is not a terminal, and also when it ends
// before a line was typed.
std::optional<std::string> ReadPasswordWithoutEcho(std::string_view prompt);

}  // namespace kestrune
