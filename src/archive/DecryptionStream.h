// The common half of the decrypting streams: a fixed number of encrypted bytes read from the
// archive stream and decrypted in place as they pass.
#pragma once

#include <cstdint>

#include "platform/Stream.h"

namespace kestrune {

// Reads exactly `size` encrypted bytes from `source`, starting where it stands when made. It
// keeps its own input position, as the inflate stream does, so other use of the source between
// reads does not disturb it; it never owns the source. Reading is sequential: seeking forward
// reads on, seeking back is refused (a cipher stream cannot step back without starting over).
// Reads count bytes that the encryption puts around the data (a header, a salt, an
// authentication code), however the source hands them out; fewer raise EZipException
// "zip ファイルを読み取る際にエラーが発生しました".
void ReadEncryptionFields(TStream& source, uint8_t* out, int64_t count);

class TDecryptionStream : public TStream {
public:
    TDecryptionStream(TStream& source, int64_t size);

    // Returns fewer bytes than asked only at the end of the encrypted bytes, or when the source
    // ends first (a cut archive).
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }

protected:
    virtual void Decrypt(uint8_t* data, size_t size) = 0;
    // Called once, right after the last encrypted byte was read and before it is handed on:
    // where an authentication code is checked, so that no caller sees the end of data that
    // failed its check. The source then stands just past the encrypted bytes.
    virtual void AtEndOfData(TStream& source) { (void)source; }

private:
    TStream& source_;
    int64_t sourcePosition_;  // where the next encrypted byte lies in the source
    int64_t size_;
    int64_t position_ = 0;    // plain bytes handed out so far
};

}  // namespace kestrune
