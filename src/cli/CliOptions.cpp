#include "cli/CliOptions.h"

#include <charconv>
#include <map>

namespace kestrune::cli {

const char* const kUsageText =
    "usage: kestrune-cli list    ARCHIVE [--codepage N | --utf8 | --detect archive|name] [--json]\n"
    "       kestrune-cli extract ARCHIVE [-d DEST] [--codepage N | --utf8 | --detect archive|name] [--password PASS]\n"
    "                            [--jobs N] [--quiet]\n"
    "       kestrune-cli test    ARCHIVE [--codepage N | --utf8 | --detect archive|name] [--password PASS]\n"
    "       kestrune-cli create  ZIPFILE DIR [--codepage N | --utf8] [--store] [--jobs N]\n"
    "       kestrune-cli --help | --version\n"
    "\n"
    "Without --codepage or --utf8, names are detected automatically, by default with --detect archive.\n"
    "--detect archive reads every stored name first and decodes the legacy ones in the one Japanese\n"
    "encoding (Shift_JIS, EUC-JP, Mac Japanese) that reads the whole archive best. Names whose bytes\n"
    "show their own form (UTF-8, UTF-16, ISO-2022-JP) keep it, and a name only another encoding\n"
    "reads is read in that one.\n"
    "--detect name decodes each name alone by the encoding detected for it, as the window does.\n"
    "It tries Unicode forms, then Shift_JIS, EUC-JP, ISO-2022-JP and Mac Japanese, else the ANSI\n"
    "code page.\n"
    "extract writes into DEST/<archive name without extension>/ (DEST: the current folder).\n"
    "--jobs N extracts with N workers at once, the largest entries first (default: one per core);\n"
    "--jobs 1 extracts one entry after the other, as the window does. When entries fail, the first\n"
    "failing one in archive order is reported and every entry before it is extracted. Entries after\n"
    "it are not started once the failure is known; with more than one worker, those that were\n"
    "already extracted or under way by then stay.\n"
    "create --jobs N deflates with N workers ahead of the one writer (default: one per core).\n"
    "create stores names as UTF-8 unless --codepage is given, and deflates unless --store.\n"
    "Encrypted entries (traditional or WinZip AES) need --password; without it the password is\n"
    "asked on the terminal, and without a terminal they are refused. The password is tried as\n"
    "typed (UTF-8) and then in CP932, as Japanese Windows encrypts.\n";

namespace {

// Beyond the cores of any machine we run on; each worker holds the archive open once more.
constexpr unsigned kMaxJobs = 256;

// A whole decimal number from low to high, the option's value.
unsigned ParseNumber(const std::string& option, const std::string& text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw TUsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not '" + text + "'");
    return value;
}

TDetection ParseDetection(const std::string& text) {
    if (text == "archive") return TDetection::Archive;
    if (text == "name") return TDetection::Name;
    throw TUsageError("--detect takes 'archive' or 'name', not '" + text + "'");
}

struct TCommandShape {
    TCommand command;
    size_t positionals;
};

const std::map<std::string, TCommandShape> kCommands{
    {"list", {TCommand::List, 1}},
    {"extract", {TCommand::Extract, 1}},
    {"test", {TCommand::Test, 1}},
    {"create", {TCommand::Create, 2}},
};

}  // namespace

TOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    TOptions options;
    if (arguments.empty()) throw TUsageError("no command given");
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") return options;
    if (first == "--version") {
        options.Command = TCommand::Version;
        return options;
    }
    const auto shape = kCommands.find(first);
    if (shape == kCommands.end()) throw TUsageError("unknown command '" + first + "'");
    options.Command = shape->second.command;

    std::vector<std::string> positionals;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw TUsageError(a + " needs a value");
            return arguments[++i];
        };
        const TCommand c = options.Command;
        if (a == "--codepage") options.Names.CodePage = uint16_t(ParseNumber(a, value(), 0, 0xFFFF));
        else if (a == "--utf8") options.Names.Utf8 = true;
        else if (a == "--detect" && c != TCommand::Create) {
            options.Names.Detection = ParseDetection(value());
            options.Names.DetectionGiven = true;
        }
        else if (a == "--json" && c == TCommand::List) options.Json = true;
        else if (a == "--quiet" && c == TCommand::Extract) options.Quiet = true;
        else if (a == "-d" && c == TCommand::Extract) options.Folder = value();
        else if (a == "--jobs" && (c == TCommand::Extract || c == TCommand::Create)) options.Jobs = ParseNumber(a, value(), 1, kMaxJobs);
        else if (a == "--store" && c == TCommand::Create) options.Store = true;
        else if (a == "--password" && (c == TCommand::Extract || c == TCommand::Test)) options.Password = value();
        else if (a == "--help" || a == "-h") return TOptions{};
        else if (a.size() > 1 && a[0] == '-') throw TUsageError("unknown option '" + a + "' for " + first);
        else positionals.push_back(a);
    }
    if (options.Names.Utf8 && options.Names.CodePage) throw TUsageError("--codepage and --utf8 exclude each other");
    if (options.Names.DetectionGiven && !options.Names.Automatic())
        throw TUsageError("--detect and " + std::string(options.Names.Utf8 ? "--utf8" : "--codepage") + " exclude each other");
    if (positionals.size() != shape->second.positionals)
        throw TUsageError(first + " takes " + (shape->second.positionals == 1 ? "ARCHIVE" : "ZIPFILE DIR"));
    options.Archive = positionals[0];
    if (options.Command == TCommand::Create) options.Folder = positionals[1];
    return options;
}

}  // namespace kestrune::cli
