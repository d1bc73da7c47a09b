// The end of an entry's reading chain: delivers exactly the entry's size and checks, as the
// bytes pass, that the data is what the central directory says.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Stream.h"

namespace kestrune {

// Layers: the streams of the chain, the one read from last (the window onto the compressed
// bytes first, the decompressor last); owned, and freed from the last to the first, since each
// reads from the one before it.
// Reading delivers at most ExpectedSize bytes and computes their CRC-32 on the way. When the
// last byte has passed (or at Finish), the data must end there and, when ExpectedCrc is given,
// match it: otherwise EZipException "サイズが一致しません" or "CRC が一致しません"; the bytes of the
// read that fails so are in its buffer and counted by Position(), so that a caller streaming the
// data on can pass them before it reports the failure. A chain that ends
// early returns fewer bytes, as any stream does; callers that need the whole size fail on it.
class TEntryCheckStream : public TStream {
public:
    TEntryCheckStream(std::vector<std::unique_ptr<TStream>> Layers, uint64_t ExpectedSize, bool CheckCrc,
                      uint32_t ExpectedCrc);
    ~TEntryCheckStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only the position can be asked for, and forward seeks made by reading on.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(expectedSize_); }

    // Checks the end as the last byte does: for an empty entry, or a reader that stopped early
    // (which then fails with the read error "ストリームからの読み取りエラー").
    void Finish() override;

private:
    void CheckEnd();

    std::vector<std::unique_ptr<TStream>> layers_;
    uint64_t expectedSize_;
    bool checkCrc_;
    uint32_t expectedCrc_;
    uint64_t delivered_ = 0;
    uint32_t crc_ = 0;
    bool endChecked_ = false;
};

}  // namespace kestrune
