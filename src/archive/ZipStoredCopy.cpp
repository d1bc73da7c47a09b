// TZipFileEx: entries copied as they are stored, without decoding or recompressing them, and the
// archive comment as bytes; for front ends that rewrite an archive's names and keep its data.
#include "archive/WindowStream.h"
#include "archive/ZipFileEx.h"
#include "archive/ZipRecordCodec.h"

namespace kestrune {

int64_t TZipFileEx::CheckedDataStart(int Index, TZipHeader& LocalHeader) {
    RequireReadable();
    if (Index < 0 || size_t(Index) >= FDirectory->Files.size()) throw EZipException(ZipMessages::kFileNotFound);
    const TZipHeader& central = FDirectory->Files[size_t(Index)];
    LocalHeader = TZipHeader();
    ReadLocalHeader(central, LocalHeader);

    // The local header's real extent and the data behind it must end before whatever comes next:
    // entries that share bytes (a zip bomb's many records over one header) are refused.
    const int64_t headerAt = FStartFileData + int64_t(central.LocalHeaderOffset64);
    const int64_t dataAt = headerAt + int64_t(TLocalHeaderRecord::kSize) + LocalHeader.FileNameLength + LocalHeader.ExtraFieldLength;
    const int64_t limit = DataLimit(Index);
    if (dataAt > limit || central.CompressedSize64 > uint64_t(limit - dataAt)) throw EZipException(ZipMessages::kOverlap);
    return dataAt;
}

std::unique_ptr<TStream> TZipFileEx::ReadStored(int Index, TZipHeader& LocalHeader) {
    const int64_t dataAt = CheckedDataStart(Index, LocalHeader);
    return std::make_unique<TWindowStream>(*FStream, dataAt, int64_t(FDirectory->Files[size_t(Index)].CompressedSize64));
}

void TZipFileEx::AddStored(TStream& StoredData, const TZipHeader& LocalHeader, const TZipHeader& CentralHeader) {
    RequireWritable();
    TZipHeader local = LocalHeader, central = CentralHeader;
    for (TZipHeader* h : {&local, &central}) {
        h->CRC32 = CentralHeader.CRC32;
        h->CompressedSize64 = CentralHeader.CompressedSize64;
        h->UncompressedSize64 = CentralHeader.UncompressedSize64;
        h->DiskNumberStart = 0;
    }
    const int64_t stored = int64_t(CentralHeader.CompressedSize64);
    AddEntry(
        local, &central, int64_t(CentralHeader.UncompressedSize64),
        [&](const TZipHeader&) {
            FStream->CopyFrom(StoredData, stored);
            return CentralHeader.CRC32;
        },
        (LocalHeader.Flag & kFlagDataDescriptor) != 0);
}

TBytes TZipFileEx::CommentBytes() const {
    RequireOpen();
    return FComment;
}

void TZipFileEx::SetCommentBytes(TBytes Value) {
    RequireWritable();
    FComment = std::move(Value);
    if (FComment.size() > 0xFFFF) FComment.resize(0xFFFF);
}

}  // namespace kestrune
