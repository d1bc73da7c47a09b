// Encrypted entries: which entries are, which method compressed their data, which byte forms of
// a password are tried, and the decrypting stream that stands between the archive stream and
// the decompressor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ZipRecords.h"

namespace kestrune {

// Flag bit 0, or WinZip AES (method 99, which writers mark with bit 0 too, but not all).
bool IsEncrypted(const TZipHeader& header);

// Whether the CRC32 field holds the CRC-32 of the entry's data. WinZip AES in its second
// version (AE-2) stores 0 there, since the authentication code protects the data instead.
bool CarriesCrc32(const TZipHeader& header);

// The method that compressed the entry's data: for WinZip AES the one its 0x9901 field names,
// else the header's own. A method 99 entry without a usable 0x9901 field answers 99.
uint16_t DataCompressionMethod(const TZipHeader& header);

// The byte forms of a password, in the order they are tried: the bytes as typed (UTF-8), then,
// when those are UTF-8 text that the code page holds and writes differently, its bytes in the
// archive's code page and in code page 932 — archives made on legacy Windows encrypt with those.
std::vector<std::string> PasswordForms(const std::string& typed, uint16_t archiveCodePage = 932);

struct TDecryptedEntry {
    std::unique_ptr<TStream> Stream;  // the plain, still compressed data
    // The local header as the decompressor is to see it: the data's own method and the size of
    // the plain compressed data.
    TZipHeader Header;
};

// Whether the decrypted data, still compressed as the header says, reads whole and checks out.
using TDecryptedDataCheck = std::function<bool(std::unique_ptr<TStream> decrypted, const TZipHeader& header)>;

// Opens the decryption of an encrypted entry whose data begins where source stands; central is
// its central record, local the local header just read. Each of passwords is tried in order
// against the password check before anything is decrypted. Traditional encryption's check is one
// byte: when more than one form passes it, readsWhole picks the form whose data checks out. Throws EZipException
// "パスワードが正しくありません" when none fits, "この暗号化方式には対応していません" for
// PKWARE's strong encryption (bit 6) or a method 99 entry whose 0x9901 field is missing or
// unknown, and "zip ファイルを読み取る際にエラーが発生しました" for data too short to hold
// what the encryption puts in front of it.
TDecryptedEntry OpenDecryption(TStream& source, const TZipHeader& central, const TZipHeader& local,
                               const std::vector<std::string>& passwords, const TDecryptedDataCheck& readsWhole = {});

}  // namespace kestrune
