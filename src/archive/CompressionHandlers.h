// The process-wide registry of compression handlers, and the pass-through stream of stored data.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "archive/ZipRecords.h"

namespace kestrune {

class TZipFileEx;

// Makes the stream of one entry over the archive stream, which stands where the entry's data
// begins (or is to begin, for writing). The caller owns the result; it never owns the archive stream.
using TStreamConstructor = std::function<std::unique_ptr<TStream>(TStream& archive, TZipFileEx& zip, const TZipHeader& header)>;

// Method number → (compressing constructor, decompressing constructor). Filled before main runs:
// methods 0 and 8 both ways, and 9, 12, 14, 93 and 95 for reading only (an empty compressor).
class TCompressionHandlers {
public:
    using TPair = std::pair<TStreamConstructor, TStreamConstructor>;

    void Register(TZipCompression method, TStreamConstructor compressor, TStreamConstructor decompressor);
    // Forgets the method's pair; a method without one is left as it is.
    void Unregister(TZipCompression method) { handlers_.erase(method); }
    bool Contains(TZipCompression method) const { return handlers_.count(method) != 0; }
    // Whether the method has a pair with a compressing constructor.
    bool CanCompress(TZipCompression method) const;
    // Throws EListError "項目が見つかりません" when the method has no pair.
    const TPair& Find(TZipCompression method) const;

private:
    std::map<TZipCompression, TPair> handlers_;
};

TCompressionHandlers& CompressionHandlers();

// Stored data: reads and writes go to the archive stream wherever it stands, sizes and
// positions are the whole archive's. Whoever reads it bounds the read by the entry's size.
class TStoredStream : public TStream {
public:
    explicit TStoredStream(TStream& Stream) : FStream(Stream), FPos(Stream.Position()) {}

    int64_t Size() override { return FStream.Size(); }
    int64_t Read(void* buffer, int64_t count) override { return FStream.Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override { return FStream.Write(buffer, count); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FStream.Seek(Offset, Origin); }

private:
    TStream& FStream;
    [[maybe_unused]] int64_t FPos;  // where the entry's data began; kept for reference
};

}  // namespace kestrune
