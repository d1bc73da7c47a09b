// Exception classes shared by every layer. Each carries its message as a message id with its
// arguments (TMessage), which front ends translate, and as the UTF-16 text in the program's own
// language; what() gives that text in UTF-8 for printing.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/Message.h"

namespace kestrune {

// Which kind of fault a failure is, for front ends that act on it (ask for a password again,
// tell a hostile archive from a damaged one). The message stays the user's text.
enum class TFailureKind { Other, UnsafeName, Link, Unsupported, Damaged, Password, Disk, Cancelled };

class Exception : public std::exception {
public:
    // format is a message id; arguments fill its %1, %2, ….
    explicit Exception(std::u16string format, std::vector<TMessage> arguments = {});
    explicit Exception(TMessage message);
    // The text in the program's own language (Japanese), as raised.
    const std::u16string& Message() const noexcept { return message_; }
    // The same as a message id with its arguments, for front ends that translate it.
    const TMessage& MessageId() const noexcept { return id_; }
    const char* what() const noexcept override { return utf8_.c_str(); }
    // What the failure concerns, for front ends that show it beside the message (an archive
    // entry's name); empty when nothing in particular. The message itself stays as raised.
    const std::u16string& Subject() const noexcept { return subject_; }
    void SetSubject(std::u16string subject) { subject_ = std::move(subject); }
    TFailureKind Kind() const noexcept { return kind_; }
    void SetKind(TFailureKind kind) { kind_ = kind; }

private:
    TMessage id_;
    std::u16string message_;
    std::string utf8_;
    std::u16string subject_;
    TFailureKind kind_ = TFailureKind::Other;
};

// Declares an exception class whose default message is the platform's fixed text for it.
#define KESTRUNE_DECLARE_EXCEPTION(Name, DefaultText)                          \
    class Name : public Exception {                                           \
    public:                                                                   \
        Name() : Exception(DefaultText) {}                                    \
        explicit Name(std::u16string format, std::vector<TMessage> arguments = {}) \
            : Exception(std::move(format), std::move(arguments)) {}           \
        explicit Name(TMessage message) : Exception(std::move(message)) {}    \
    };

KESTRUNE_DECLARE_EXCEPTION(EArgumentOutOfRangeException, u"引数が範囲外です")
KESTRUNE_DECLARE_EXCEPTION(EListError, u"項目が見つかりません")
KESTRUNE_DECLARE_EXCEPTION(EReadError, u"ストリームからの読み取りエラー")
KESTRUNE_DECLARE_EXCEPTION(EWriteError, u"ストリームへの書き込みエラー")
KESTRUNE_DECLARE_EXCEPTION(EArgumentException, u"パスに無効な文字が含まれています")
KESTRUNE_DECLARE_EXCEPTION(EDirectoryNotFoundException, u"指定されたパスが見つかりません")
KESTRUNE_DECLARE_EXCEPTION(EEncodingError, u"コード ページが無効です")
KESTRUNE_DECLARE_EXCEPTION(EFOpenError, u"")
KESTRUNE_DECLARE_EXCEPTION(EFCreateError, u"")
KESTRUNE_DECLARE_EXCEPTION(EZDecompressionError, u"data error")
KESTRUNE_DECLARE_EXCEPTION(EZCompressionError, u"stream error")
// A symbolic link stands where a folder below the target folder must be.
KESTRUNE_DECLARE_EXCEPTION(ELinkInPath, u"展開先の中にシンボリック リンクがあります")

#undef KESTRUNE_DECLARE_EXCEPTION

// The formats of the platform's messages that name a file; %1 is the full path, %2 the system's
// error text.
namespace PlatformMessages {
inline constexpr char16_t kCannotCreate[] = u"ファイル \"%1\" を作成できません。%2";
inline constexpr char16_t kCannotOpen[] = u"ファイル %1 は開けません。 %2 ";
inline constexpr char16_t kCannotWrite[] = u"ファイル \"%1\" に書き込めません。%2";
// %1: the system's error text.
inline constexpr char16_t kPathNotFoundBecause[] = u"指定されたパスが見つかりません: %1";
}  // namespace PlatformMessages

}  // namespace kestrune
