#include "archive/ParallelZip.h"

#include <zlib.h>

#include <algorithm>

#include "archive/Crc32.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/RawBuffer.h"

namespace kestrune {

namespace {

// Large enough that deflate's blocks barely notice the cut, small enough to share a large file
// among the workers and to keep the pieces waiting in memory to a few megabytes.
constexpr int64_t kPieceSize = 256 * 1024;
constexpr int64_t kWindowSize = 32 * 1024;  // deflate's history: what primes the next piece
constexpr size_t kPiecesAheadPerWorker = 4;

}  // namespace

// Raw deflate at zlib's default level, reused from piece to piece.
class TPieceDeflater {
public:
    TPieceDeflater() {
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZCompressionError();
    }
    ~TPieceDeflater() { deflateEnd(&stream_); }
    TPieceDeflater(const TPieceDeflater&) = delete;
    TPieceDeflater& operator=(const TPieceDeflater&) = delete;

    // Deflates data[history .. size) after the history data[0 .. history); a piece that is not
    // the file's last ends on a byte boundary without a final block, so the next one follows it.
    TBytes Deflate(uint8_t* data, size_t history, size_t size, bool last) {
        deflateReset(&stream_);
        if (history > 0) deflateSetDictionary(&stream_, data, uInt(history));
        TBytes out(deflateBound(&stream_, uLong(size - history)) + 16);
        stream_.next_in = data + history;
        stream_.avail_in = uInt(size - history);
        stream_.next_out = out.data();
        stream_.avail_out = uInt(out.size());
        const int code = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (code == Z_STREAM_ERROR || stream_.avail_in != 0) throw EZCompressionError();
        out.resize(out.size() - stream_.avail_out);
        return out;
    }

private:
    z_stream stream_{};
};

TParallelZip::TParallelZip(TZipFileEx& zip, unsigned jobs, std::vector<TListedFile> files)
    : zip_(zip), jobs_(jobs), files_(std::move(files)) {
    for (size_t f = 0; f < files_.size(); ++f) {
        const int64_t size = std::max<int64_t>(files_[f].Size, 0);
        firstPiece_.push_back(pieces_.size());
        int64_t offset = 0;
        do {
            const int64_t length = std::min(kPieceSize, size - offset);
            pieces_.push_back(TPiece{f, offset, length, offset + length >= size, false, {}, 0, {}});
            offset += length;
        } while (offset < size);
    }
    firstPiece_.push_back(pieces_.size());
    for (unsigned w = 0; w < jobs_; ++w) workers_.emplace_back([this] { Work(); });
}

void TParallelZip::Add(size_t file, const std::function<TZipHeader()>& header) {
    const size_t firstPiece = firstPiece_[file], endPiece = firstPiece_[file + 1];
    // Add opens the file before anything else: so does the first piece.
    if (TPiece& first = Await(firstPiece); first.failure) std::rethrow_exception(first.failure);
    zip_.AddEntry(header(), nullptr, std::max<int64_t>(files_[file].Size, 0), [&](const TZipHeader& work) {
        uint32_t crc = work.CRC32;
        for (size_t k = firstPiece; k < endPiece; ++k) {
            TPiece& piece = Await(k);
            if (piece.failure) std::rethrow_exception(piece.failure);
            zip_.FStream->WriteBuffer(piece.output.data(), int64_t(piece.output.size()));
            crc = uint32_t(crc32_combine64(crc, piece.crc, piece.length));
            Release(k);
        }
        return crc;
    });
}

void TParallelZip::Work() {
    TPieceDeflater deflater;
    TRawBuffer input(size_t(kWindowSize + kPieceSize));
    for (;;) {
        size_t k;
        {
            std::unique_lock hold(lock_);
            changed_.wait(hold, [&] { return stopping_ || next_ >= pieces_.size() || next_ < written_ + jobs_ * kPiecesAheadPerWorker; });
            if (stopping_ || next_ >= pieces_.size()) return;
            k = next_++;
        }
        TPiece& piece = pieces_[k];
        try {
            Compress(piece, deflater, input.data());
        } catch (...) {
            piece.failure = std::current_exception();
        }
        {
            const std::lock_guard hold(lock_);
            piece.done = true;
        }
        changed_.notify_all();
    }
}

void TParallelZip::Compress(TPiece& piece, TPieceDeflater& deflater, uint8_t* input) {
    // Opened as the one-by-one path opens it: a file that cannot be read fails with the same message.
    const TListedFile& file = files_[piece.file];
    const std::unique_ptr<TFileStream> source = TFileStream::OpenListedFile(file.Path, file.Size, file.ThroughLink);
    const int64_t history = std::min(piece.offset, kWindowSize);
    source->SetPosition(piece.offset - history);
    const int64_t wanted = history + piece.length;
    int64_t got = 0;
    while (got < wanted) {
        const int64_t n = source->Read(input + got, wanted - got);
        if (n <= 0) throw EReadError();  // the file shrank since it was listed
        got += n;
    }
    piece.crc = Crc32(0, input + history, size_t(piece.length));
    piece.output = deflater.Deflate(input, size_t(history), size_t(wanted), piece.last);
}

TParallelZip::TPiece& TParallelZip::Await(size_t k) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return pieces_[k].done; });
    return pieces_[k];
}

void TParallelZip::Release(size_t k) {
    TBytes().swap(pieces_[k].output);
    {
        const std::lock_guard hold(lock_);
        written_ = k + 1;
    }
    changed_.notify_all();
}

void TParallelZip::Stop() {
    {
        const std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    workers_.clear();  // joins
}

}  // namespace kestrune
