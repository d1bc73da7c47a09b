// A text the user sees, kept as its parts so that a front end can put it in the user's language:
// a message id (a format in the program's own language, Japanese, with %1 … %9 where arguments go)
// and its arguments, each either a value shown as it is (a name, a path, the system's error text)
// or a message of its own. The engine raises its texts in this form; front ends translate the
// formats and then fill them in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrune {

class TMessage {
public:
    TMessage() = default;
    // A value, shown as it is: never translated, never searched for placeholders.
    TMessage(std::u16string value) : text_(std::move(value)) {}
    // A message id with the arguments for its %1, %2, … in that order.
    static TMessage Id(std::u16string format, std::vector<TMessage> arguments = {});

    bool IsId() const noexcept { return isId_; }
    // The format of a message id, or the value.
    const std::u16string& Format() const noexcept { return text_; }
    const std::vector<TMessage>& Arguments() const noexcept { return arguments_; }

    // The text with every message id's format passed through translate before its placeholders
    // are filled in. A placeholder without an argument stays as written; an argument's own text
    // is never searched for placeholders.
    using TTranslate = std::function<std::u16string(const std::u16string& format)>;
    std::u16string Fill(const TTranslate& translate) const;
    // The text in the program's own language.
    std::u16string Text() const;

private:
    std::u16string text_;
    std::vector<TMessage> arguments_;
    bool isId_ = false;
};

}  // namespace kestrune
