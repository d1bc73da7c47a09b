#include "cli/OverwritePrompt.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/Translation.h"
#include "platform/DisplayText.h"

namespace kestrune::cli {

namespace {

bool ReadLine(std::string& line) {
    std::fflush(stderr);
    return static_cast<bool>(std::getline(std::cin, line));
}

}  // namespace

TOverwriteAnswer AskOverwriteOnTerminal(const TOverwriteQuestion& question, std::u16string& newName) {
    for (;;) {
        std::fprintf(stderr, Tr("replace %s? [y]es, [n]o, [A]ll, [N]one, [r]ename: "), DisplayText(question.Path).c_str());
        std::string answer;
        if (!ReadLine(answer)) return TOverwriteAnswer::Abort;
        if (answer == "y" || answer == "yes") return TOverwriteAnswer::Yes;
        if (answer == "n" || answer == "no") return TOverwriteAnswer::No;
        if (answer == "A") return TOverwriteAnswer::All;
        if (answer == "N") return TOverwriteAnswer::None;
        if (answer == "r" || answer == "rename") {
            std::fputs(Tr("new name: "), stderr);
            std::string name;
            if (!ReadLine(name)) return TOverwriteAnswer::Abort;
            if (name.empty()) continue;
            newName = Utf8ToUtf16(name);
            return TOverwriteAnswer::Rename;
        }
    }
}

}  // namespace kestrune::cli
