// Every on-disk record of the format in one place: its signature, its size, the offsets of its
// fields, and the decoding from bytes already read and the encoding to bytes about to be written.
// Which reads must be exact and which are plain is decided where the records are read; this file
// only turns bytes into fields and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "archive/LittleEndian.h"
#include "archive/ZipRecords.h"

namespace kestrune {

// A 32-bit size or offset, or a 16-bit count, holding this value says "see the Zip64 record".
constexpr uint32_t kZip64Placeholder32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Placeholder16 = 0xFFFF;
// "Version needed to extract" of an entry or archive that uses Zip64 records (APPNOTE 4.4.3.2).
constexpr uint16_t kZip64Version = 45;

// Local file header: 30 bytes, then the name and the extra field; the entry's data follows at once.
struct TLocalHeaderRecord {
    static constexpr uint32_t kSignature = 0x04034B50;
    static constexpr size_t kSize = 30;
    struct Offset {
        static constexpr size_t Signature = 0, RequiredVersion = 4, Flag = 6, CompressionMethod = 8,
                                ModifiedDateTime = 10, CRC32 = 14, CompressedSize = 18, UncompressedSize = 22,
                                FileNameLength = 26, ExtraFieldLength = 28;
    };
    // The fixed fields of `record` (kSize bytes; its signature is not looked at) into `header`,
    // the 64-bit forms set from the 32-bit fields.
    static void Decode(std::span<const uint8_t> record, TZipHeader& header);
    // Signature, fixed fields, then FileNameLength bytes of FileName and ExtraFieldLength bytes of
    // ExtraField, as `header` holds them.
    static TBytes Encode(const TZipHeader& header);
};

// Central directory header: 46 bytes, then the name, the extra field and the comment.
struct TCentralHeaderRecord {
    static constexpr uint32_t kSignature = 0x02014B50;
    static constexpr size_t kSize = 46;
    struct Offset {
        static constexpr size_t Signature = 0, MadeByVersion = 4, RequiredVersion = 6, Flag = 8, CompressionMethod = 10,
                                ModifiedDateTime = 12, CRC32 = 16, CompressedSize = 20, UncompressedSize = 24,
                                FileNameLength = 28, ExtraFieldLength = 30, FileCommentLength = 32,
                                DiskNumberStart = 34, InternalAttributes = 36, ExternalAttributes = 38,
                                LocalHeaderOffset = 42;
    };
    static void Decode(std::span<const uint8_t> record, TZipHeader& header);
    // Signature, fixed fields, then name, extra field and comment, each as long as its length field.
    static TBytes Encode(const TZipHeader& header);
};

// End of central directory record: 22 bytes, then the archive comment.
struct TDirectoryEndRecord {
    static constexpr uint32_t kSignature = 0x06054B50;
    static constexpr size_t kSize = 22;
    struct Offset {
        static constexpr size_t Signature = 0, DiskNumber = 4, CentralDirectoryDisk = 6, DiskEntryCount = 8,
                                TotalEntryCount = 10, CentralDirectorySize = 12, CentralDirectoryOffset = 16,
                                CommentLength = 20;
    };
    static TZipDirectoryEnd Decode(std::span<const uint8_t> record);
    // The record followed by CommentLength bytes of `comment`.
    static TBytes Encode(const TZipDirectoryEnd& end, TByteView comment);
};

// The Zip64 end of central directory record, for counts, sizes and offsets the 16- and 32-bit
// fields of the end record cannot hold.
struct TZip64DirectoryEnd {
    uint16_t MadeByVersion = 0;
    uint16_t RequiredVersion = 0;
    uint32_t DiskNumber = 0;
    uint32_t CentralDirectoryDisk = 0;
    uint64_t DiskEntryCount = 0;
    uint64_t TotalEntryCount = 0;
    uint64_t CentralDirectorySize = 0;
    uint64_t CentralDirectoryOffset = 0;
};

// 56 bytes without the extensible data sector, which the engine neither writes nor reads.
struct TZip64DirectoryEndRecord {
    static constexpr uint32_t kSignature = 0x06064B50;
    static constexpr size_t kSize = 56;
    struct Offset {
        // RecordSize counts the bytes after itself: kSize - 12 for a record without extension.
        static constexpr size_t Signature = 0, RecordSize = 4, MadeByVersion = 12, RequiredVersion = 14,
                                DiskNumber = 16, CentralDirectoryDisk = 20, DiskEntryCount = 24,
                                TotalEntryCount = 32, CentralDirectorySize = 40, CentralDirectoryOffset = 48;
    };
    static TZip64DirectoryEnd Decode(std::span<const uint8_t> record);
    static TBytes Encode(const TZip64DirectoryEnd& end);
};

// The Zip64 end of central directory locator: stands right before the end record and says where
// the Zip64 end record is.
struct TZip64Locator {
    uint32_t Zip64EndDisk = 0;
    uint64_t Zip64EndOffset = 0;
    uint32_t DiskCount = 1;
};

struct TZip64LocatorRecord {
    static constexpr uint32_t kSignature = 0x07064B50;
    static constexpr size_t kSize = 20;
    struct Offset {
        static constexpr size_t Signature = 0, Zip64EndDisk = 4, Zip64EndOffset = 8, DiskCount = 16;
    };
    static TZip64Locator Decode(std::span<const uint8_t> record);
    static TBytes Encode(const TZip64Locator& locator);
};

// An extra field is a row of blocks: a 16-bit tag, a 16-bit data length, the data.
struct TExtraFieldBlocks {
    static constexpr size_t kBlockHeaderSize = 4;
    // The data of the first block with `tag`; none when there is none or the row is cut short
    // before that block ends.
    static std::optional<std::span<const uint8_t>> Find(TByteView extra, uint16_t tag);
    // `extra` without its blocks tagged `tag` (a cut-short tail is kept as it is).
    static TBytes Without(TByteView extra, uint16_t tag);
    static TBytes Block(uint16_t tag, std::span<const uint8_t> data);
};

// The Zip64 extended information extra field: 64-bit values, only for the fields that hold their
// placeholder, always in the order uncompressed size, compressed size, local header offset,
// disk number (32-bit).
struct TZip64ExtraRecord {
    static constexpr uint16_t kTag = 0x0001;
    // The largest block: three 64-bit values and the disk number.
    static constexpr size_t kMaxSize = TExtraFieldBlocks::kBlockHeaderSize + 28;
    // Sets header's 64-bit forms from the block for each 32-bit field holding its placeholder;
    // the others keep the 32-bit value. Without a block a placeholder is taken as the value itself
    // (a checksum or size check then catches a lie). False when the block is there but too short
    // for a value it must hold: the records contradict each other.
    static bool Apply(TZipHeader& header);
    // The block holding `values` in the order given.
    static TBytes Encode(std::span<const uint64_t> values);
};

// The extended timestamp extra field: seconds since 1970 (UTC), signed 32-bit. Only the
// modification time is written and read; the flag byte says which times follow.
struct TExtendedTimestampRecord {
    static constexpr uint16_t kTag = 0x5455;
    static constexpr uint8_t kHasModificationTime = 0x01;
    static std::optional<int64_t> ModificationTime(TByteView extra);
    // A block with the flag byte and the modification time; `time` outside the signed 32-bit
    // range gives no block.
    static TBytes Encode(int64_t time);
};

// Whether `bytes` begin with the signature of `Record`.
template <typename Record>
bool HasSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && TLittleEndianReader(bytes).U32(Record::Offset::Signature) == Record::kSignature;
}

}  // namespace kestrune
