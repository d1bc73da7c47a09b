// Exception classes shared by every layer. Each carries its message as UTF-16 text, the form in
// which the user sees it; what() gives the same text in UTF-8 for printing.
#pragma once

#include <exception>
#include <string>

namespace kestrune {

// Which kind of fault a failure is, for front ends that act on it (ask for a password again,
// tell a hostile archive from a damaged one). The message stays the user's text.
enum class TFailureKind { Other, UnsafeName, Link, Unsupported, Damaged, Password, Disk, Cancelled };

class Exception : public std::exception {
public:
    explicit Exception(std::u16string message);
    const std::u16string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }
    // What the failure concerns, for front ends that show it beside the message (an archive
    // entry's name); empty when nothing in particular. The message itself stays as raised.
    const std::u16string& Subject() const noexcept { return subject_; }
    void SetSubject(std::u16string subject) { subject_ = std::move(subject); }
    TFailureKind Kind() const noexcept { return kind_; }
    void SetKind(TFailureKind kind) { kind_ = kind; }

private:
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
        explicit Name(std::u16string message) : Exception(std::move(message)) {} \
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

}  // namespace kestrune
