#include "archive/Encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <mutex>
#include <string>

#include "archive/CodePageTable.h"
#include "platform/AnsiCodePage.h"
#include "platform/Exceptions.h"

namespace kestrune {

namespace {

constexpr uint16_t kUtf16LE = 1200, kUtf16BE = 1201, kUtf32LE = 12000, kUtf32BE = 12001;
constexpr uint16_t kUtf7 = 65000, kUtf8 = 65001;

// ICU's to-Unicode callback that carries each byte it cannot decode as U+DC80 + byte.
void U_CALLCONV CarryUndecodableBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                                      UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close and clone carry nothing
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
        const UChar carried = UChar(0xDC00 | uint8_t(codeUnits[i]));
        ucnv_cbToUWriteUChars(args, &carried, 1, 0, status);
    }
}

class TIcuEncoding : public TEncoding {
public:
    // icuName must outlive the encoding (TCodePageTable keeps the names it was asked for).
    TIcuEncoding(uint16_t codePage, const char* icuName, const TCodePageTable* table)
        : TEncoding(codePage), icuName_(icuName), table_(table) {}

    std::u16string GetNameString(TByteView bytes) const override {
        std::u16string text;
        if (table_ && table_->Decode(bytes, text)) return text;
        UConverterToUCallback oldCallback = nullptr;
        const void* oldContext = nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(&Converter(), CarryUndecodableBytes, nullptr, &oldCallback, &oldContext, &status);
        text = DecodeWithIcu(bytes);
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(&Converter(), oldCallback, oldContext, nullptr, nullptr, &status);
        return text;
    }

    std::u16string GetString(TByteView bytes) const override {
        std::u16string text;
        if (table_ && table_->Decode(bytes, text)) return text;
        return DecodeWithIcu(bytes);
    }

    TBytes GetBytes(std::u16string_view text) const override {
        if (text.empty()) return {};
        TBytes bytes(text.size() * 4 + 8);
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = ucnv_fromUChars(&Converter(), reinterpret_cast<char*>(bytes.data()), int32_t(bytes.size()),
                                                   text.data(), int32_t(text.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                bytes.resize(size_t(length) + 1);
                continue;
            }
            bytes.resize(U_SUCCESS(status) ? size_t(length) : 0);
            return bytes;
        }
    }

private:
    std::u16string DecodeWithIcu(TByteView bytes) const {
        if (bytes.empty()) return {};
        std::u16string text(bytes.size() + 8, u'\0');
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = ucnv_toUChars(&Converter(), text.data(), int32_t(text.size()),
                                                 reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                text.resize(size_t(length) + 1);
                continue;
            }
            text.resize(U_SUCCESS(status) ? size_t(length) : 0);
            return text;
        }
    }

    // Opened the first time ICU itself is needed: names that the table decodes never need it,
    // and encodings are made per name. Opened once even where threads share the encoding.
    UConverter& Converter() const {
        std::call_once(converterOpened_, [this] {
            UErrorCode status = U_ZERO_ERROR;
            converter_.reset(ucnv_open(icuName_, &status));
            if (U_FAILURE(status)) converter_.reset();
        });
        if (!converter_) throw EEncodingError();
        return *converter_;
    }

    const char* icuName_;
    const TCodePageTable* table_;  // well-formed text of pages of one- and two-byte characters
    mutable std::once_flag converterOpened_;
    mutable std::unique_ptr<UConverter, void (*)(UConverter*)> converter_{nullptr, ucnv_close};
};

class TUtf16Encoding : public TEncoding {
public:
    explicit TUtf16Encoding(bool bigEndian) : TEncoding(bigEndian ? kUtf16BE : kUtf16LE), bigEndian_(bigEndian) {}

    std::u16string GetString(TByteView bytes) const override {
        std::u16string text(bytes.size() / 2, u'\0');  // an odd last byte is dropped
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
            text[i] = bigEndian_ ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
        }
        return text;
    }

    TBytes GetBytes(std::u16string_view text) const override {
        TBytes bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t unit : text) {
            const uint8_t high = uint8_t(unit >> 8), low = uint8_t(unit);
            bytes.push_back(bigEndian_ ? high : low);
            bytes.push_back(bigEndian_ ? low : high);
        }
        return bytes;
    }

private:
    bool bigEndian_;
};

// Strict UTF-8: anything but well-formed input (no overlong forms, no surrogates, nothing past
// U+10FFFF, nothing cut short) decodes to empty text, as the Windows converter does.
class TUtf8Encoding : public TEncoding {
public:
    TUtf8Encoding() : TEncoding(kUtf8) {}

    std::u16string GetString(TByteView bytes) const override { return StrictUtf8ToUtf16(bytes); }

    std::u16string GetNameString(TByteView bytes) const override {
        return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    TBytes GetBytes(std::u16string_view text) const override {
        const std::string utf8 = Utf16ToUtf8(text);
        return TBytes(utf8.begin(), utf8.end());
    }
};

std::unique_ptr<TEncoding> MakeIcuByNumber(uint16_t codePage) {
    // Windows numbers reach ICU under its "windows-N", "cpN" and "ibm-N" aliases.
    for (const char* prefix : {"windows-", "cp", "ibm-"}) {
        const std::string name = prefix + std::to_string(codePage);
        if (auto encoding = MakeIcuEncoding(codePage, name.c_str())) return encoding;
    }
    return nullptr;
}

std::unique_ptr<TEncoding> MakeEncoding(uint16_t codePage) {
    switch (codePage) {
        case kUtf16LE: return std::make_unique<TUtf16Encoding>(false);
        case kUtf16BE: return std::make_unique<TUtf16Encoding>(true);
        case kUtf8: return std::make_unique<TUtf8Encoding>();
        case kUtf7: return MakeIcuEncoding(codePage, "UTF-7");
        case kUtf32LE: return MakeIcuEncoding(codePage, "UTF-32LE");
        case kUtf32BE: return MakeIcuEncoding(codePage, "UTF-32BE");
        case 437: return MakeIcuEncoding(codePage, "ibm-437");
        case 932: return MakeIcuEncoding(codePage, "windows-932");
        case 20932:
        case 51932: return MakeIcuEncoding(codePage, "EUC-JP");
        case 50220:
        case 50221:
        case 50222: return MakeIso2022JpEncoding(codePage);
        case 10001: return MakeMacJapaneseEncoding();
        default: return MakeIcuByNumber(codePage);
    }
}

}  // namespace

std::unique_ptr<TEncoding> MakeIcuEncoding(uint16_t codePage, const char* icuName) {
    const TIcuConverterName converter = TCodePageTable::Find(icuName);
    if (!converter.Name) return nullptr;
    return std::make_unique<TIcuEncoding>(codePage, converter.Name, converter.Table);
}

std::unique_ptr<TEncoding> TEncoding::GetEncoding(uint16_t codePage) {
    if (codePage == 0) codePage = ANSI().CodePage();
    auto encoding = MakeEncoding(codePage);
    if (!encoding) throw EEncodingError();
    return encoding;
}

bool TEncoding::IsKnownCodePage(uint16_t codePage) { return codePage != 0 && MakeEncoding(codePage) != nullptr; }

const TEncoding& TEncoding::ANSI() {
    static const std::unique_ptr<TEncoding> ansi = [] {
        auto encoding = MakeEncoding(ReadAnsiCodePageSetting(IsKnownCodePage));
        return encoding ? std::move(encoding) : MakeEncoding(1252);
    }();
    return *ansi;
}

}  // namespace kestrune
