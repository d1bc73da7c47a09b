#include "app/EnglishTranslator.h"

#include <string_view>
#include <utility>

namespace kestrune {

namespace {

// Message id (the Japanese text, UTF-8) and its English.
constexpr std::pair<std::string_view, std::string_view> kCatalogue[] = {
    // The window's controls
    {"ZIP ファイル:", "ZIP file:"},
    {"解凍先:", "Extract to:"},
    {"ZIP ファイル名の文字エンコーディングを自動判別", "Detect the encoding of the names in the ZIP file"},
    {"ZIP ファイル名の文字エンコーディングをマニュアルで指定", "Choose the encoding of the names in the ZIP file"},
    {"UTF-8 形式", "UTF-8"},
    {"コードページ:", "Code page:"},
    {"解凍", "Extract"},
    {"終了", "Close"},
    // The open dialog's file types
    {"zip ファイル (*.zip)", "ZIP files (*.zip)"},
    {"すべてのファイル (*)", "All files (*)"},
    // Messages
    {"ファイルが存在しません", "The file does not exist"},
    {"解凍先フォルダが不正です", "The destination folder is not valid"},
    {"解凍が完了しました", "Extraction is complete"},
    {"スタイル '%1' が見つかりません", "Style '%1' not found"},
    {"%1 は暗号化されています。パスワードを入力してください:", "%1 is encrypted. Enter the password:"},
};

}  // namespace

QString TEnglishTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    if (!sourceText) return {};
    for (const auto& [japanese, english] : kCatalogue)
        if (japanese == sourceText) return QString::fromUtf8(english.data(), qsizetype(english.size()));
    return {};
}

}  // namespace kestrune
