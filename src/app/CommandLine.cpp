#include "app/CommandLine.h"

#include <string_view>

namespace kestrune {

namespace {

constexpr std::string_view kHelp =
    "Usage: kestrune [ARCHIVE]\n"
    "       kestrune --help | --version\n"
    "\n"
    "Opens the Kestrune window, which extracts a ZIP archive into a folder named after it and\n"
    "decodes file names stored in a Japanese legacy encoding. ARCHIVE, when a file exists there,\n"
    "is the archive the window starts with.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "kestrune-cli lists, extracts, tests and creates archives from the command line.\n";

}  // namespace

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--version") return std::string("kestrune ") + KESTRUNE_VERSION + "\n";
    if (first == "--help" || first == "-h") return std::string(kHelp);
    return std::nullopt;
}

}  // namespace kestrune
