/*
 * Turns the options into a callable that yields a password or nothing. A password from the options
 * or a file is settled while the callable is built, the file winning over a literal one; without
 * either, the first call prompts and later calls reuse the outcome. Copies of the callable share
 * that outcome through a shared_ptr.
 */
#include "cli/PasswordSource.h"

#include <iostream>
#include <memory>
#include <mutex>

#include "cli/Translation.h"
#include "platform/FileStream.h"
#include "platform/PasswordPrompt.h"
#include "platform/Terminal.h"
#include "platform/Text.h"

namespace kestrune::cli {

namespace {

std::string WithoutLineEnd(std::string text) {
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    else if (text.ends_with('\n')) text.pop_back();
    return text;
}

std::string ReadStandardInputLine() {
    if (StandardInputIsTerminal()) return ReadPasswordWithoutEcho(Tr("Password: ")).value_or("");
    std::string line;
    std::getline(std::cin, line);
    return WithoutLineEnd(line + "\n");  // a CR before the LF goes too
}

}  // namespace

std::string ReadPasswordFile(const std::string& file) {
    if (file == "-") return ReadStandardInputLine();
    TFileStream in(Utf8ToUtf16(file), TFileMode::fmOpenRead);
    std::string text(size_t(in.Size()), '\0');
    in.ReadBuffer(text.data(), int64_t(text.size()));
    return WithoutLineEnd(std::move(text));
}

TPasswordEvent PasswordSource(const TOptions& options) {
    struct TAsked {
        std::mutex lock;
        // The outer optional tells whether the prompt has run, the inner one whether it gave a
        // password; a prompt that gave none is therefore not repeated.
        std::optional<std::optional<std::string>> answer;
    };
    auto asked = std::make_shared<TAsked>();
    std::optional<std::string> given = options.Password;
    if (options.PasswordFile) given = ReadPasswordFile(*options.PasswordFile);
    return [given, asked]() -> std::optional<std::string> {
        if (given) return given;
        // Held while the prompt waits, so concurrent callers block and then take the same answer.
        const std::lock_guard<std::mutex> hold(asked->lock);
        if (!asked->answer) asked->answer = ReadPasswordWithoutEcho(Tr("Password: "));
        return *asked->answer;
    };
}

}  // namespace kestrune::cli
