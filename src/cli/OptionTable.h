// The options of kestrune-cli as data: which commands take each, what value it needs and what it
// does. The parser and the help text read the same table, so they cannot disagree.
#pragma once

#include <vector>

#include "cli/CliOptions.h"
#include "cli/Translation.h"

namespace kestrune::cli {

constexpr unsigned CommandBit(TCommand command) { return 1u << unsigned(command); }

struct TOptionForm {
    const char* name;       // "--stdout", or the short form where there is no long one ("-d")
    const char* shortName;  // "-p", or nullptr
    const char* value;      // the value's placeholder ("N|NAME"), nullptr for a switch
    unsigned commands;      // CommandBit of each command that takes it
    const char* help;       // one line, in English: Tr gives it in the user's language
};

// The options command takes, in the order help shows them.
std::vector<TOptionForm> OptionsOf(TCommand command);

}  // namespace kestrune::cli
