// WinZip AES encryption (method 99). The 0x9901 extra field names the key length and the method
// the plain data was compressed with. The entry's data is a salt, a 2-byte password verifier,
// the encrypted bytes and a 10-byte authentication code. PBKDF2-HMAC-SHA1 (1000 rounds) turns
// password and salt into the AES key, the HMAC key and the verifier; AES runs in counter mode
// with a 64-bit little-endian counter that starts at 1; the code is the first 10 bytes of
// HMAC-SHA1 over the encrypted bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "archive/ZipRecords.h"

namespace kestrune {

constexpr TZipCompression kMethodWinZipAes = 99;
constexpr uint16_t kWinZipAesExtraTag = 0x9901;
constexpr int64_t kWinZipAesVerifierSize = 2;
constexpr int64_t kWinZipAesCodeSize = 10;

struct TWinZipAesExtra {
    uint16_t VendorVersion = 0;      // 1 (AE-1) keeps the CRC-32; 2 (AE-2) stores 0 in its place
    uint8_t Strength = 0;            // 1, 2, 3: AES-128, AES-192, AES-256
    uint16_t CompressionMethod = 0;  // the method of the plain data
    int KeyLength() const { return 8 * (Strength + 1); }
    int SaltLength() const { return KeyLength() / 2; }
    // Salt, verifier and authentication code: what the encryption adds to the compressed size.
    int64_t Overhead() const { return SaltLength() + kWinZipAesVerifierSize + kWinZipAesCodeSize; }
};

// The 0x9901 field of an extra field block, or nullopt when there is none or it holds a
// vendor, version or strength that this reader does not know.
std::optional<TWinZipAesExtra> FindWinZipAesExtra(TByteView extraField);

// Reads salt and verifier from source (which stands at the entry's data; encryptedSize is the
// entry's whole compressed size) and checks the password. Returns the stream over the plain
// (still compressed) data, or nullptr when the password does not fit; the source is then left
// where it stood. The stream checks the authentication code when its last byte has been read
// and raises EZipException "認証コードが一致しません" when the data was changed. Throws
// EZipException "zip ファイルを読み取る際にエラーが発生しました" for an entry too short to
// hold salt, verifier and code.
std::unique_ptr<TStream> OpenWinZipAes(TStream& source, int64_t encryptedSize, const TWinZipAesExtra& aes,
                                       std::string_view password);

}  // namespace kestrune
