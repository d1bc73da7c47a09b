// kestrune-cli: list, test, extract, convert and create ZIP archives with correctly decoded names.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Conversion.h"
#include "cli/HelpText.h"
#include "cli/Listing.h"
#include "cli/Version.h"
#include "platform/DosTime.h"
#include "platform/Exceptions.h"
#include "platform/SystemMessages.h"

using namespace kestrune;
using namespace kestrune::cli;

namespace {

// The result becomes the exit status of the process. Exceptions are not handled here but pass to
// main.
int RunCommand(const TOptions& options) {
    switch (options.Command) {
        case TCommand::Help:
            std::fputs((options.HelpTopic ? CommandHelp(*options.HelpTopic) : FullHelp()).c_str(), stdout);
            return 0;
        case TCommand::Version: std::fputs(VersionText().c_str(), stdout); return 0;
        case TCommand::List: return RunList(options);
        case TCommand::Extract: return RunExtract(options);
        case TCommand::Test: return RunTest(options);
        case TCommand::Convert: return RunConvert(options);
        case TCommand::Create: return RunCreate(options);
        case TCommand::CompleteNames: return RunCompleteNames(options);
    }
    // Reached only when Command holds none of the values above; it gives the same status as a
    // usage error.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ReadTimeZoneOnce();
    UseLocaleForSystemMessages();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    TOptions options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const TUsageError& e) {
        // The message and the hint go to stderr, so standard output stays empty for a script that
        // reads it.
        std::fprintf(stderr, "kestrune-cli: %s\n%s", e.what(), UsageHint(e.Command).c_str());
        return 2;
    }
    // Exception comes first so that FailureLine words its message; other standard exceptions show
    // their what() text after the program name.
    try {
        return RunCommand(options);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", FailureLine(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune-cli: %s\n", e.what());
    }
    // Both handlers fall through to here, which keeps a command that threw (1) distinct from a
    // command line that did not parse (2).
    return 1;
}
