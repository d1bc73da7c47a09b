// The byte stream every part of the engine reads and writes: 64-bit size and position; Read and
// Write return how many bytes they actually moved, which may be fewer than asked.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrune {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    // Throws EWriteError where the stream cannot change its size.
    virtual void SetSize(int64_t newSize);
    // Completes what the stream was given (a compressor writes its last output) and throws when
    // that fails. Streams that finish when freed do so without a word, since destructors cannot
    // throw: whoever needs to know calls Finish first. Nothing to do for most streams.
    virtual void Finish() {}

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Reads until count bytes have arrived; a read that returns nothing first throws EReadError.
    void ReadBuffer(void* buffer, int64_t count);
    // Reads until count bytes have arrived or the stream ends; returns how many arrived.
    int64_t ReadFully(void* buffer, int64_t count);
    // Writes all count bytes or throws EWriteError.
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source in bounded blocks, calling onBlock with each block's size.
    // Throws EReadError when the source ends first, after writing everything that arrived.
    void CopyFrom(TStream& source, int64_t count, const std::function<void(int64_t)>& onBlock = {});

protected:
    // The position a seek asks for, never below 0.
    static int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size);
};

}  // namespace kestrune
