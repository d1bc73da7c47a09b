// kestrune-cli: list, test, extract and create ZIP archives with correctly decoded names.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Version.h"
#include "platform/Exceptions.h"

using namespace kestrune;
using namespace kestrune::cli;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    TOptions options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "kestrune-cli: %s\n%s", e.what(), kUsageText);
        return 2;
    }
    try {
        switch (options.Command) {
            case TCommand::Help: std::fputs(kUsageText, stdout); return 0;
            case TCommand::Version: std::fputs(VersionText().c_str(), stdout); return 0;
            case TCommand::List: return RunList(options);
            case TCommand::Extract: return RunExtract(options);
            case TCommand::Test: return RunTest(options);
            case TCommand::Create: return RunCreate(options);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", FailureLine(e).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune-cli: %s\n", e.what());
    }
    return 1;
}
