#include "platform/Message.h"

namespace kestrune {

TMessage TMessage::Id(std::u16string format, std::vector<TMessage> arguments) {
    TMessage message(std::move(format));
    message.arguments_ = std::move(arguments);
    message.isId_ = true;
    return message;
}

std::u16string TMessage::Fill(const TTranslate& translate) const {
    if (!isId_) return text_;
    const std::u16string format = translate(text_);
    std::u16string result;
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t digit = i + 1 < format.size() ? format[i + 1] : u'\0';
        const size_t argument = digit >= u'1' && digit <= u'9' ? size_t(digit - u'1') : arguments_.size();
        if (format[i] != u'%' || argument >= arguments_.size()) {
            result += format[i];
            continue;
        }
        result += arguments_[argument].Fill(translate);
        ++i;
    }
    return result;
}

std::u16string TMessage::Text() const {
    return Fill([](const std::u16string& format) { return format; });
}

}  // namespace kestrune
