// Code-page text conversion: an encoding object turns a byte array into text and back for one
// numbered code page (Windows numbering). Built on ICU, with converters of our own for the
// forms ICU lacks or treats differently (strict UTF-8, UTF-16 without a mark, ISO-2022-JP as
// Windows reads it, Mac Japanese).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace kestrune {

class TEncoding {
public:
    virtual ~TEncoding() = default;

    // A new encoding object for codePage; 0 means the system's ANSI code page. Throws
    // EEncodingError "コード ページが無効です" for a number no converter knows (65534, say).
    static std::unique_ptr<TEncoding> GetEncoding(uint16_t codePage);
    // The shared system ANSI encoding; never freed.
    static const TEncoding& ANSI();
    // Whether GetEncoding(codePage) would succeed.
    static bool IsKnownCodePage(uint16_t codePage);

    // The whole array as text. Never throws for bad input: UTF-8 that is not well-formed gives
    // empty text, an odd last byte of UTF-16 is dropped, unmappable bytes become substitutes.
    // No byte-order mark is removed.
    virtual std::u16string GetString(TByteView bytes) const = 0;
    // The array as a name: as GetString, but each byte this code page cannot decode is carried as
    // U+DC80 + byte (as platform/Text.h carries bytes that are not UTF-8), never replaced by a
    // substitute that other bytes would give too. Code pages without a byte-wise form decode as
    // GetString does.
    virtual std::u16string GetNameString(TByteView bytes) const { return GetString(bytes); }
    // The whole text in this code page; characters it lacks become substitute bytes. No mark.
    virtual TBytes GetBytes(std::u16string_view text) const = 0;

    uint16_t CodePage() const { return codePage_; }

protected:
    explicit TEncoding(uint16_t codePage) : codePage_(codePage) {}

private:
    uint16_t codePage_;
};

// Constructors of the converters that are not plain ICU tables; GetEncoding picks them.
std::unique_ptr<TEncoding> MakeIso2022JpEncoding(uint16_t codePage);
std::unique_ptr<TEncoding> MakeMacJapaneseEncoding();
// An ICU converter by its ICU name, answering codePage; nullptr when ICU does not know the name.
std::unique_ptr<TEncoding> MakeIcuEncoding(uint16_t codePage, const char* icuName);

}  // namespace kestrune
