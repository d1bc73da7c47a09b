#include "archive/ZipCrypto.h"

#include <zlib.h>

#include "archive/ZipRecords.h"

namespace kestrune {

namespace {

// One step of the CRC-32 register (reflected, polynomial EDB88320) without the pre- and
// post-inversion of a whole-buffer CRC: the key schedule is defined on the raw register.
uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    static const z_crc_t* const table = get_crc_table();
    return uint32_t(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

TZipCryptoKeys::TZipCryptoKeys(std::string_view password) {
    for (const char c : password) Update(uint8_t(c));
}

void TZipCryptoKeys::Update(uint8_t plain) {
    key0_ = CrcStep(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = CrcStep(key2_, uint8_t(key1_ >> 24));
}

uint8_t TZipCryptoKeys::KeyStreamByte() const {
    const uint32_t t = (key2_ & 0xFFFF) | 2;
    return uint8_t((t * (t ^ 1)) >> 8);
}

void TZipCryptoKeys::Decrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= KeyStreamByte();
        Update(data[i]);
    }
}

uint8_t ZipCryptoCheckByte(uint16_t localFlag, uint32_t localModifiedDateTime, uint32_t crc32) {
    return (localFlag & kFlagDataDescriptor) != 0 ? uint8_t(localModifiedDateTime >> 8) : uint8_t(crc32 >> 24);
}

std::unique_ptr<TStream> OpenZipCrypto(TStream& source, int64_t encryptedSize, std::string_view password, uint8_t checkByte) {
    if (encryptedSize < kZipCryptoHeaderSize) throw EZipException(ZipMessages::kReadError);
    const int64_t start = source.Position();
    uint8_t header[kZipCryptoHeaderSize];
    ReadEncryptionFields(source, header, kZipCryptoHeaderSize);
    TZipCryptoKeys keys(password);
    keys.Decrypt(header, sizeof header);
    if (header[kZipCryptoHeaderSize - 1] != checkByte) {
        source.SetPosition(start);
        return nullptr;
    }
    return std::make_unique<TZipCryptoDecryptionStream>(source, encryptedSize - kZipCryptoHeaderSize, keys);
}

}  // namespace kestrune
