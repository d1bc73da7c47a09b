#include "platform/Exceptions.h"

#include "platform/Text.h"

namespace kestrune {

Exception::Exception(std::u16string format, std::vector<TMessage> arguments)
    : Exception(TMessage::Id(std::move(format), std::move(arguments))) {}

Exception::Exception(TMessage message)
    : id_(std::move(message)), message_(id_.Text()), utf8_(Utf16ToUtf8(message_)) {}

}  // namespace kestrune
