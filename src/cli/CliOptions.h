// The command line of kestrune-cli, parsed into one value.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::cli {

enum class TCommand { Help, Version, List, Extract, Test, Create };

// How automatic detection reads names: in the light of the whole archive, or each name alone.
enum class TDetection { Archive, Name };

// How stored names are decoded (or, for create, encoded).
struct TNameEncoding {
    bool Utf8 = false;                  // --utf8
    std::optional<uint16_t> CodePage;   // --codepage N; neither option: automatic detection
    TDetection Detection = TDetection::Archive;  // --detect archive|name
    bool DetectionGiven = false;
    bool Automatic() const { return !Utf8 && !CodePage; }
};

struct TOptions {
    TCommand Command = TCommand::Help;
    std::string Archive;       // ARCHIVE, or ZIPFILE for create
    std::string Folder;        // -d DEST for extract, DIR for create
    TNameEncoding Names;
    bool Json = false;
    bool Quiet = false;
    bool Store = false;
    std::optional<std::string> Password;  // --password PASS for extract and test
    std::optional<unsigned> Jobs;         // --jobs N for extract and create; none: one worker per core
};

// Bad usage: kestrune-cli prints the message with the usage text and exits 2.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TOptions ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsageText;

}  // namespace kestrune::cli
