// Traditional PKWARE encryption (flag bit 0): three 32-bit keys, stirred by the password and
// then by every plain byte, give the byte each cipher byte is XORed with. The data starts with a
// 12-byte encrypted header whose last byte checks the password.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/DecryptionStream.h"

namespace kestrune {

constexpr int64_t kZipCryptoHeaderSize = 12;

class TZipCryptoKeys {
public:
    explicit TZipCryptoKeys(std::string_view password);
    void Decrypt(uint8_t* data, size_t size);

private:
    void Update(uint8_t plain);
    uint8_t KeyStreamByte() const;

    uint32_t key0_ = 0x12345678;
    uint32_t key1_ = 0x23456789;
    uint32_t key2_ = 0x34567890;
};

// The byte a right password leaves last in the decrypted header: the CRC-32's high byte, or,
// when the local header says the sizes follow the data (bit 3, so the CRC was not known yet
// when the header was written), the high byte of the DOS time.
uint8_t ZipCryptoCheckByte(uint16_t localFlag, uint32_t localModifiedDateTime, uint32_t crc32);

// Decrypts the entry's data after its header. Made by OpenZipCrypto.
class TZipCryptoDecryptionStream : public TDecryptionStream {
public:
    TZipCryptoDecryptionStream(TStream& source, int64_t size, const TZipCryptoKeys& keys)
        : TDecryptionStream(source, size), keys_(keys) {}

protected:
    void Decrypt(uint8_t* data, size_t size) override { keys_.Decrypt(data, size); }

private:
    TZipCryptoKeys keys_;
};

// Reads the 12-byte header from source (which stands at the entry's data; encryptedSize is the
// entry's whole compressed size, header included) and checks the password against checkByte.
// Returns the stream over the data that follows, or nullptr when the password does not fit;
// the source is then left where it stood. Throws EZipException "zip ファイルを読み取る際に
// エラーが発生しました" when the entry is too short to hold the header.
std::unique_ptr<TStream> OpenZipCrypto(TStream& source, int64_t encryptedSize, std::string_view password, uint8_t checkByte);

}  // namespace kestrune
