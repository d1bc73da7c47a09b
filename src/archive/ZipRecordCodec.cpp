/*
 * Converts ZIP structures between little-endian bytes and plain structs: local and central
 * headers, the directory end with its zip64 form and locator, and tagged extra-field blocks. The
 * functions keep no state of their own; decoders read fields at fixed offsets, and encoders size a
 * buffer up front, fill it and hand it over with Take. Header decoding stores the name, extra
 * field and comment lengths but not their bytes, so the caller has to fill ExtraField before
 * TZip64ExtraRecord::Apply can replace placeholder sizes and offsets with 64-bit values. The
 * extra-field records share the block walking and framing in TExtraFieldBlocks.
 */
#include "archive/ZipRecordCodec.h"

#include <algorithm>
#include <limits>

#include "archive/LittleEndian.h"

namespace kestrune {

namespace {

// Copies the first `length` bytes of `bytes` (zeros where it is shorter) to `at`.
void PutArray(TLittleEndianWriter& out, size_t at, TByteView bytes, size_t length) {
    // The copy stops at `length` even when more bytes are supplied, so one array cannot run into
    // the next: 8 bytes given for a length of 5 write only 5.
    out.Bytes(at, std::span<const uint8_t>(bytes.data(), std::min(bytes.size(), length)));
}

// Gives the 64-bit members a usable value for archives without zip64 data.
// TZip64ExtraRecord::Apply later overwrites only those whose 32-bit field holds the placeholder,
// so this has to run before it.
void SetWideFormsFromFields(TZipHeader& h) {
    h.CompressedSize64 = h.CompressedSize;
    h.UncompressedSize64 = h.UncompressedSize;
    h.LocalHeaderOffset64 = h.LocalHeaderOffset;
}

// The nine fields that local and central headers share, at each record's own offsets.
template <typename Offset>
void DecodeSharedFields(const TLittleEndianReader& in, TZipHeader& h) {
    h.RequiredVersion = in.U16(Offset::RequiredVersion);
    h.Flag = in.U16(Offset::Flag);
    h.CompressionMethod = in.U16(Offset::CompressionMethod);
    h.ModifiedDateTime = in.U32(Offset::ModifiedDateTime);
    h.CRC32 = in.U32(Offset::CRC32);
    h.CompressedSize = in.U32(Offset::CompressedSize);
    h.UncompressedSize = in.U32(Offset::UncompressedSize);
    h.FileNameLength = in.U16(Offset::FileNameLength);
    h.ExtraFieldLength = in.U16(Offset::ExtraFieldLength);
}

// Mirror of DecodeSharedFields: a field added to one has to be added to the other, or it is lost
// in a round trip. `Offset` is the calling record's own layout, which lets one body serve both
// headers.
template <typename Offset>
void EncodeSharedFields(TLittleEndianWriter& out, const TZipHeader& h) {
    out.U16(Offset::RequiredVersion, h.RequiredVersion);
    out.U16(Offset::Flag, h.Flag);
    out.U16(Offset::CompressionMethod, h.CompressionMethod);
    out.U32(Offset::ModifiedDateTime, h.ModifiedDateTime);
    out.U32(Offset::CRC32, h.CRC32);
    out.U32(Offset::CompressedSize, h.CompressedSize);
    out.U32(Offset::UncompressedSize, h.UncompressedSize);
    out.U16(Offset::FileNameLength, h.FileNameLength);
    out.U16(Offset::ExtraFieldLength, h.ExtraFieldLength);
}

}  // namespace

void TLocalHeaderRecord::Decode(std::span<const uint8_t> record, TZipHeader& h) {
    const TLittleEndianReader in(record);
    DecodeSharedFields<Offset>(in, h);
    // A local record supplies no header offset, so the offset widened here is whatever `h` already
    // held.
    SetWideFormsFromFields(h);
}

TBytes TLocalHeaderRecord::Encode(const TZipHeader& h) {
    // The buffer is sized from the length fields, not from the arrays themselves, so the record
    // always agrees with the lengths written in it. Set those fields before encoding.
    TLittleEndianWriter out(kSize + h.FileNameLength + h.ExtraFieldLength);
    out.U32(Offset::Signature, kSignature);
    EncodeSharedFields<Offset>(out, h);
    PutArray(out, kSize, h.FileName, h.FileNameLength);
    PutArray(out, kSize + h.FileNameLength, h.ExtraField, h.ExtraFieldLength);
    return out.Take();
}

void TCentralHeaderRecord::Decode(std::span<const uint8_t> record, TZipHeader& h) {
    const TLittleEndianReader in(record);
    h.MadeByVersion = in.U16(Offset::MadeByVersion);
    DecodeSharedFields<Offset>(in, h);
    h.FileCommentLength = in.U16(Offset::FileCommentLength);
    h.DiskNumberStart = in.U16(Offset::DiskNumberStart);
    h.InternalAttributes = in.U16(Offset::InternalAttributes);
    h.ExternalAttributes = in.U32(Offset::ExternalAttributes);
    h.LocalHeaderOffset = in.U32(Offset::LocalHeaderOffset);
    // Has to follow the LocalHeaderOffset read above, otherwise the 64-bit offset would be copied
    // from the previous contents of `h`.
    SetWideFormsFromFields(h);
}

TBytes TCentralHeaderRecord::Encode(const TZipHeader& h) {
    TLittleEndianWriter out(kSize + h.FileNameLength + h.ExtraFieldLength + h.FileCommentLength);
    out.U32(Offset::Signature, kSignature);
    out.U16(Offset::MadeByVersion, h.MadeByVersion);
    EncodeSharedFields<Offset>(out, h);
    out.U16(Offset::FileCommentLength, h.FileCommentLength);
    out.U16(Offset::DiskNumberStart, h.DiskNumberStart);
    out.U16(Offset::InternalAttributes, h.InternalAttributes);
    out.U32(Offset::ExternalAttributes, h.ExternalAttributes);
    out.U32(Offset::LocalHeaderOffset, h.LocalHeaderOffset);
    PutArray(out, kSize, h.FileName, h.FileNameLength);
    PutArray(out, kSize + h.FileNameLength, h.ExtraField, h.ExtraFieldLength);
    // The variable parts follow the fixed part in the order name, extra field, comment. With
    // lengths 5, 4 and 3 they start at kSize, kSize + 5 and kSize + 9.
    PutArray(out, kSize + h.FileNameLength + h.ExtraFieldLength, h.FileComment, h.FileCommentLength);
    return out.Take();
}

TZipDirectoryEnd TDirectoryEndRecord::Decode(std::span<const uint8_t> record) {
    const TLittleEndianReader in(record);
    TZipDirectoryEnd end;
    end.DiskNumber = in.U16(Offset::DiskNumber);
    end.CentralDirectoryDisk = in.U16(Offset::CentralDirectoryDisk);
    end.DiskEntryCount = in.U16(Offset::DiskEntryCount);
    end.TotalEntryCount = in.U16(Offset::TotalEntryCount);
    end.CentralDirectorySize = in.U32(Offset::CentralDirectorySize);
    end.CentralDirectoryOffset = in.U32(Offset::CentralDirectoryOffset);
    // Only the length is kept; the comment's bytes follow the fixed part and are left for the
    // caller to read.
    end.CommentLength = in.U16(Offset::CommentLength);
    return end;
}

TBytes TDirectoryEndRecord::Encode(const TZipDirectoryEnd& end, TByteView comment) {
    TLittleEndianWriter out(kSize + end.CommentLength);
    out.U32(Offset::Signature, kSignature);
    out.U16(Offset::DiskNumber, end.DiskNumber);
    out.U16(Offset::CentralDirectoryDisk, end.CentralDirectoryDisk);
    out.U16(Offset::DiskEntryCount, end.DiskEntryCount);
    out.U16(Offset::TotalEntryCount, end.TotalEntryCount);
    out.U32(Offset::CentralDirectorySize, end.CentralDirectorySize);
    out.U32(Offset::CentralDirectoryOffset, end.CentralDirectoryOffset);
    out.U16(Offset::CommentLength, end.CommentLength);
    // CommentLength decides how much is written: a longer `comment` is cut, a shorter one is
    // padded with zeros.
    PutArray(out, kSize, comment, end.CommentLength);
    return out.Take();
}

TZip64DirectoryEnd TZip64DirectoryEndRecord::Decode(std::span<const uint8_t> record) {
    const TLittleEndianReader in(record);
    TZip64DirectoryEnd end;
    end.MadeByVersion = in.U16(Offset::MadeByVersion);
    end.RequiredVersion = in.U16(Offset::RequiredVersion);
    end.DiskNumber = in.U32(Offset::DiskNumber);
    end.CentralDirectoryDisk = in.U32(Offset::CentralDirectoryDisk);
    end.DiskEntryCount = in.U64(Offset::DiskEntryCount);
    end.TotalEntryCount = in.U64(Offset::TotalEntryCount);
    end.CentralDirectorySize = in.U64(Offset::CentralDirectorySize);
    end.CentralDirectoryOffset = in.U64(Offset::CentralDirectoryOffset);
    return end;
}

TBytes TZip64DirectoryEndRecord::Encode(const TZip64DirectoryEnd& end) {
    TLittleEndianWriter out(kSize);
    out.U32(Offset::Signature, kSignature);
    // The stored size leaves out the 4-byte signature and this 8-byte field itself, hence the 12.
    out.U64(Offset::RecordSize, kSize - 12);
    out.U16(Offset::MadeByVersion, end.MadeByVersion);
    out.U16(Offset::RequiredVersion, end.RequiredVersion);
    out.U32(Offset::DiskNumber, end.DiskNumber);
    out.U32(Offset::CentralDirectoryDisk, end.CentralDirectoryDisk);
    out.U64(Offset::DiskEntryCount, end.DiskEntryCount);
    out.U64(Offset::TotalEntryCount, end.TotalEntryCount);
    out.U64(Offset::CentralDirectorySize, end.CentralDirectorySize);
    out.U64(Offset::CentralDirectoryOffset, end.CentralDirectoryOffset);
    return out.Take();
}

TZip64Locator TZip64LocatorRecord::Decode(std::span<const uint8_t> record) {
    const TLittleEndianReader in(record);
    TZip64Locator locator;
    locator.Zip64EndDisk = in.U32(Offset::Zip64EndDisk);
    locator.Zip64EndOffset = in.U64(Offset::Zip64EndOffset);
    locator.DiskCount = in.U32(Offset::DiskCount);
    return locator;
}

TBytes TZip64LocatorRecord::Encode(const TZip64Locator& locator) {
    TLittleEndianWriter out(kSize);
    out.U32(Offset::Signature, kSignature);
    out.U32(Offset::Zip64EndDisk, locator.Zip64EndDisk);
    out.U64(Offset::Zip64EndOffset, locator.Zip64EndOffset);
    out.U32(Offset::DiskCount, locator.DiskCount);
    return out.Take();
}

// Returns the data of the first block with `tag`, without its header. The span points into
// `extra`, so it is valid only while those bytes live. An empty block gives an empty span, which
// differs from nullopt.
std::optional<std::span<const uint8_t>> TExtraFieldBlocks::Find(TByteView extra, uint16_t tag) {
    const TLittleEndianReader in(extra);
    for (size_t at = 0; at + kBlockHeaderSize <= extra.size();) {
        const uint16_t blockTag = in.U16(at);
        const size_t length = in.U16(at + 2);
        const size_t data = at + kBlockHeaderSize;
        // The loop condition guarantees data <= extra.size(), so the subtraction cannot wrap. A
        // block claiming more bytes than remain ends the search, since no later block boundary can
        // be trusted.
        if (length > extra.size() - data) return std::nullopt;
        if (blockTag == tag) return std::span<const uint8_t>(extra.data() + data, length);
        at = data + length;
    }
    return std::nullopt;
}

// Drops every block with `tag`, not just the first, and keeps the others in order.
TBytes TExtraFieldBlocks::Without(TByteView extra, uint16_t tag) {
    const TLittleEndianReader in(extra);
    TBytes kept;
    size_t at = 0;
    while (at + kBlockHeaderSize <= extra.size()) {
        const size_t end = at + kBlockHeaderSize + in.U16(at + 2);
        if (end > extra.size()) break;
        if (in.U16(at) != tag) kept.insert(kept.end(), extra.begin() + std::ptrdiff_t(at), extra.begin() + std::ptrdiff_t(end));
        at = end;
    }
    // Whatever does not form a whole block is kept unchanged. In a 10-byte field whose first block
    // has 4 data bytes, that block ends at 8 and the last 2 bytes are copied here.
    kept.insert(kept.end(), extra.begin() + std::ptrdiff_t(at), extra.end());
    return kept;
}

TBytes TExtraFieldBlocks::Block(uint16_t tag, std::span<const uint8_t> data) {
    TLittleEndianWriter out(kBlockHeaderSize + data.size());
    out.U16(0, tag);
    // The stored length counts the data only, which is how Find and Without step from block to
    // block.
    out.U16(2, uint16_t(data.size()));
    out.Bytes(kBlockHeaderSize, data);
    return out.Take();
}

// Returns false only when the block exists but is too short for a wanted value; values read before
// that point stay updated. With no placeholder or no block, the result is true and the 64-bit
// members stay as they were.
bool TZip64ExtraRecord::Apply(TZipHeader& h) {
    const bool wantUncompressed = h.UncompressedSize == kZip64Placeholder32;
    const bool wantCompressed = h.CompressedSize == kZip64Placeholder32;
    const bool wantOffset = h.LocalHeaderOffset == kZip64Placeholder32;
    if (!wantUncompressed && !wantCompressed && !wantOffset) return true;
    const auto block = TExtraFieldBlocks::Find(h.ExtraField, kTag);
    if (!block) return true;
    const TLittleEndianReader in(*block);
    size_t at = 0;
    // Each wanted value is the next 8 bytes; a block too short for one leaves it unresolved.
    const auto next = [&](bool wanted, uint64_t& target) {
        if (!wanted) return true;
        if (at + 8 > in.Size()) return false;
        target = in.U64(at);
        at += 8;
        return true;
    };
    // The order is part of the format, and values that are not wanted take no space. If only the
    // compressed size and offset are wanted, they sit at 0 and 8; a 12-byte block then yields the
    // first and fails on the second.
    return next(wantUncompressed, h.UncompressedSize64) && next(wantCompressed, h.CompressedSize64) &&
           next(wantOffset, h.LocalHeaderOffset64);
}

// Pass only the values whose 32-bit fields hold the placeholder, in the order Apply reads them:
// uncompressed size, compressed size, offset.
TBytes TZip64ExtraRecord::Encode(std::span<const uint64_t> values) {
    TLittleEndianWriter data(values.size() * 8);
    for (size_t i = 0; i < values.size(); ++i) data.U64(i * 8, values[i]);
    const TBytes bytes = data.Take();
    return TExtraFieldBlocks::Block(kTag, bytes);
}

std::optional<int64_t> TExtendedTimestampRecord::ModificationTime(TByteView extra) {
    const auto block = TExtraFieldBlocks::Find(extra, kTag);
    // One flag byte plus a 4-byte time is the least that can hold a modification time.
    if (!block || block->size() < 5) return std::nullopt;
    const TLittleEndianReader in(*block);
    if ((in.U8(0) & kHasModificationTime) == 0) return std::nullopt;
    // Going through int32_t keeps the sign, so stored 0xFFFFFFFF becomes -1 rather than
    // 4294967295.
    return int64_t(int32_t(in.U32(1)));
}

TBytes TExtendedTimestampRecord::Encode(int64_t time) {
    // A time outside the signed 32-bit range gives no bytes at all, not an empty block, so
    // appending the result adds nothing. For example, 2147483647 is encoded but 2147483648 is not.
    if (time < std::numeric_limits<int32_t>::min() || time > std::numeric_limits<int32_t>::max()) return {};
    TLittleEndianWriter data(5);
    data.U8(0, kHasModificationTime);
    data.U32(1, uint32_t(int32_t(time)));
    const TBytes bytes = data.Take();
    return TExtraFieldBlocks::Block(kTag, bytes);
}

}  // namespace kestrune
