// TZipFileEx: adding entries, the directory that closing writes, zipping a folder, and the
// write side of the comment, entry comment and UTF-8 properties.
#include <algorithm>
#include <array>

#include "archive/Crc32.h"
#include "archive/ZipFileEx.h"
#include "platform/DosTime.h"
#include "platform/MemoryStream.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

constexpr uint16_t kVersion20 = 20;   // 2.0: deflate and folders
constexpr int64_t kChecksumBlock = 16384;
constexpr size_t kMaxFieldLength = 0xFFFF;
constexpr size_t kMaxEntries = 0xFFFF;
constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;

// The nine fixed fields of a local header after its signature, RequiredVersion to
// ExtraFieldLength, little-endian.
constexpr size_t kLocalFixedFieldsSize = 26;
std::array<uint8_t, kLocalFixedFieldsSize> LocalFixedFields(const TZipHeader& h) {
    std::array<uint8_t, kLocalFixedFieldsSize> raw{};
    auto put16 = [&](size_t at, uint16_t v) { raw[at] = uint8_t(v), raw[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); };
    put16(0, h.RequiredVersion), put16(2, h.Flag), put16(4, h.CompressionMethod), put32(6, h.ModifiedDateTime);
    put32(10, h.CRC32), put32(14, h.CompressedSize), put32(18, h.UncompressedSize);
    put16(22, h.FileNameLength), put16(24, h.ExtraFieldLength);
    return raw;
}

void RefuseBeyondFormat(bool beyond, std::u16string_view what) {
    if (beyond) throw EZipException(FormatMessage(ZipMessages::kFormatLimit, what));
}

}  // namespace

void TZipFileEx::RequireWritableWithHandler(TZipCompression Compression) const {
    RequireWritable();
    if (!CompressionHandlers().Contains(Compression))
        throw EZipException(FormatMessage(ZipMessages::kMethodNotRegistered, CompressionMethodName(Compression)));
}

void TZipFileEx::Add(const std::u16string& SourceFileName, std::u16string_view EntryName, TZipCompression Compression) {
    RequireWritableWithHandler(Compression);
    TFileStream source(SourceFileName, TFileMode::fmOpenRead);
    const std::u16string name = EntryName.empty() ? ExtractFileName(SourceFileName) : std::u16string(EntryName);
    AddStreamEntry(source, name, Compression, FileDosDateTime(SourceFileName));
}

void TZipFileEx::Add(const TBytes& Data, std::u16string_view EntryName, TZipCompression Compression) {
    RequireWritableWithHandler(Compression);
    TBytesStream wrapper(Data);
    AddStreamEntry(wrapper, EntryName, Compression, NowDosDateTime());
}

void TZipFileEx::Add(TStream& Data, std::u16string_view EntryName, TZipCompression Compression) {
    RequireWritableWithHandler(Compression);
    AddStreamEntry(Data, EntryName, Compression, NowDosDateTime());
}

void TZipFileEx::AddStreamEntry(TStream& Data, std::u16string_view EntryName, TZipCompression Compression,
                                uint32_t ModifiedDateTime) {
    TZipHeader header;
    header.CompressionMethod = Compression;
    header.ModifiedDateTime = ModifiedDateTime;
    header.Flag = FUTF8Support ? kFlagUtf8 : 0;
    header.FileName = EncodeEntryText(EntryName);
    header.FileNameLength = uint16_t(header.FileName.size());
    header.MadeByVersion = kVersion20;
    header.RequiredVersion = kVersion20;
    Add(Data, header, nullptr);
}

void TZipFileEx::Add(TStream& Data, const TZipHeader& LocalHeader, TZipHeader* CentralHeader) {
    RequireWritable();
    // What the format cannot hold is refused before anything is written for the entry.
    RefuseBeyondFormat(FFiles.size() >= kMaxEntries, u"エントリが 65535 個を超えます");
    RefuseBeyondFormat(LocalHeader.FileName.size() > kMaxFieldLength, u"名前が 65535 バイトを超えます");
    RefuseBeyondFormat(LocalHeader.ExtraField.size() > kMaxFieldLength, u"拡張フィールドが 65535 バイトを超えます");
    const int64_t dataStart = Data.Position();
    const int64_t dataLength = std::max<int64_t>(0, Data.Size() - dataStart);
    RefuseBeyondFormat(dataLength > kMaxOffset, u"4 GiB を超えるデータ");
    RefuseBeyondFormat(FEndFileData > kMaxOffset, u"4 GiB を超える位置");

    FStream->SetPosition(FEndFileData);
    TZipHeader work = LocalHeader;
    work.LocalHeaderOffset = uint32_t(FEndFileData);
    work.MadeByVersion = std::max(work.MadeByVersion, kVersion20);
    work.RequiredVersion = std::max(work.RequiredVersion, kVersion20);
    work.FileNameLength = uint16_t(work.FileName.size());
    work.ExtraFieldLength = uint16_t(work.ExtraField.size());

    TZipHeader central = CentralHeader ? *CentralHeader : work;
    if (CentralHeader) {
        central.FileNameLength = uint16_t(central.FileName.size());
        central.ExtraFieldLength = uint16_t(central.ExtraField.size());
        central.LocalHeaderOffset = work.LocalHeaderOffset;
    }
    central.FileComment.resize(std::min(central.FileComment.size(), kMaxFieldLength));
    central.FileCommentLength = uint16_t(central.FileComment.size());

    WriteExactly(*FStream, kLocalHeaderSignature);
    const auto fixed = LocalFixedFields(work);
    WriteExactly(*FStream, TBytes(fixed.begin(), fixed.end()), kLocalFixedFieldsSize);
    WriteExactly(*FStream, work.FileName, work.FileNameLength);
    WriteExactly(*FStream, work.ExtraField, work.ExtraFieldLength);

    const int64_t storedStart = FStream->Position();
    work.UncompressedSize = uint32_t(dataLength);
    {
        const auto& compressor = CompressionHandlers().Find(TZipCompression(work.CompressionMethod & 0xFF)).first;
        std::unique_ptr<TStream> compressed = compressor(*FStream, *this, work);
        compressed->CopyFrom(Data, dataLength);
    }  // freeing the compressing stream finishes the compressed data
    const int64_t storedEnd = FStream->Position();
    RefuseBeyondFormat(storedEnd > kMaxOffset, u"4 GiB を超える位置");
    work.CompressedSize = uint32_t(storedEnd - storedStart);

    // The data is read a second time for its checksum, continuing from the caller's CRC32.
    Data.SetPosition(dataStart);
    TBytes block(size_t(std::min<int64_t>(std::max<int64_t>(dataLength, 1), kChecksumBlock)));
    uint32_t crc = work.CRC32;
    for (int64_t left = dataLength; left > 0;) {
        const int64_t want = std::min<int64_t>(left, int64_t(block.size()));
        Data.ReadBuffer(block.data(), want);
        crc = Crc32(crc, block.data(), size_t(want));
        left -= want;
    }
    work.CRC32 = crc;

    central.UncompressedSize = work.UncompressedSize;
    central.CompressedSize = work.CompressedSize;
    central.CRC32 = work.CRC32;
    FEndFileData = storedEnd;
    // The fields again, now with the final checksum and sizes: plain writes, counts not checked.
    FStream->SetPosition(int64_t(work.LocalHeaderOffset) + 4);
    const auto final = LocalFixedFields(work);
    FStream->Write(final.data(), kLocalFixedFieldsSize);
    FFiles.push_back(central);
    if (CentralHeader) *CentralHeader = central;
}

void TZipFileEx::WriteCentralDirectory() {
    FStream->SetPosition(FEndFileData);
    for (const TZipHeader& h : FFiles) {
        WriteExactly(*FStream, kCentralHeaderSignature);
        WriteExactly(*FStream, h.MadeByVersion);
        WriteExactly(*FStream, h.RequiredVersion);
        WriteExactly(*FStream, h.Flag);
        WriteExactly(*FStream, h.CompressionMethod);
        WriteExactly(*FStream, h.ModifiedDateTime);
        WriteExactly(*FStream, h.CRC32);
        WriteExactly(*FStream, h.CompressedSize);
        WriteExactly(*FStream, h.UncompressedSize);
        WriteExactly(*FStream, h.FileNameLength);
        WriteExactly(*FStream, h.ExtraFieldLength);
        WriteExactly(*FStream, h.FileCommentLength);
        WriteExactly(*FStream, h.DiskNumberStart);
        WriteExactly(*FStream, h.InternalAttributes);
        WriteExactly(*FStream, h.ExternalAttributes);
        WriteExactly(*FStream, h.LocalHeaderOffset);
        WriteExactly(*FStream, h.FileName, h.FileNameLength);
        WriteExactly(*FStream, h.ExtraField, h.ExtraFieldLength);
        WriteExactly(*FStream, h.FileComment, h.FileCommentLength);
    }
    if (FComment.size() > kMaxFieldLength) FComment.resize(kMaxFieldLength);
    const int64_t directoryEnd = FStream->Position();
    const auto entryCount = uint16_t(FFiles.size());
    WriteExactly(*FStream, kDirectoryEndSignature);
    WriteExactly(*FStream, uint16_t(0));  // DiskNumber
    WriteExactly(*FStream, uint16_t(0));  // CentralDirectoryDisk
    WriteExactly(*FStream, entryCount);   // DiskEntryCount
    WriteExactly(*FStream, entryCount);   // TotalEntryCount
    WriteExactly(*FStream, uint32_t(directoryEnd - FEndFileData));
    WriteExactly(*FStream, uint32_t(FEndFileData));
    WriteExactly(*FStream, uint16_t(FComment.size()));
    WriteExactly(*FStream, FComment, int64_t(FComment.size()));
    // Cut what an earlier, longer directory left behind: the backward search for the end record
    // would otherwise find the stale one.
    if (FMode == zmReadWrite && FStream->Size() > FStream->Position()) FStream->SetSize(FStream->Position());
}

void TZipFileEx::ZipDirectoryContents(const std::u16string& ZipFileName, const std::u16string& Path, bool IsUTF8,
                                      uint16_t CodePage, TZipCompression Compression,
                                      const std::function<void(const std::u16string&)>& OnFileAdded) {
    TZipFileEx zip;
    zip.Open(ZipFileName, zmWrite, IsUTF8, CodePage);
    const std::u16string folder = IncludeTrailingPathDelimiter(Path.empty() ? GetCurrentDir() : Path);
    const std::u16string archiveFullPath = ExpandFileName(ZipFileName);
    ForEachFileBelow(folder, [&](const std::u16string& relative) {
        const std::u16string source = folder + relative;
        if (ExpandFileName(source) == archiveFullPath) return;  // the archive being written
        zip.Add(source, relative, Compression);
        if (OnFileAdded) OnFileAdded(source);
    });
    zip.Close();
}

void TZipFileEx::SetComment(std::u16string_view Value) {
    FComment = EncodeEntryText(Value);
    RequireWritable();
    if (FComment.size() > kMaxFieldLength) FComment.resize(kMaxFieldLength);
}

void TZipFileEx::SetFileComment(int Index, std::u16string_view Value) {
    RequireWritable();
    if (Index < 0 || size_t(Index) >= FFiles.size()) throw EArgumentOutOfRangeException();
    TZipHeader& header = FFiles[size_t(Index)];
    header.FileComment = EncodeEntryText(Value);
    header.FileComment.resize(std::min(header.FileComment.size(), kMaxFieldLength));
    header.FileCommentLength = uint16_t(header.FileComment.size());
}

void TZipFileEx::SetUTF8Support(bool Value) {
    if (Value == FUTF8Support) return;
    RequireWritable();
    if (!FFiles.empty()) throw EZipException(ZipMessages::kMustBeEmpty);
    FUTF8Support = Value;
}

}  // namespace kestrune
