// TZipFileEx: lifecycle, opening, the end record search, the central directory, decoding of
// entry texts and the read-side accessors.
#include "archive/ZipFileEx.h"

#include <algorithm>

#include "archive/LittleEndian.h"

namespace kestrune {

namespace {
// The end record has a 16-bit comment length, so it lies within the last 65535 bytes
// (22 + 65513 of comment at the most).
constexpr int64_t kEndSearchLimit = 65535;
// Windows overlap by 4 bytes so that a signature across a border is still seen.
constexpr int64_t kEndSearchWindow = 1027;
constexpr int64_t kEndSearchStep = kEndSearchWindow - 4;
constexpr int64_t kDirectoryEndRecordBytes = 18;  // after the 4-byte signature
}  // namespace

TZipFileEx::TZipFileEx() = default;

TZipFileEx::~TZipFileEx() {
    try {
        Close();
    } catch (...) {
        // Documented: destruction never throws; Close() was already completed in full.
    }
}

void TZipFileEx::Open(const std::u16string& ZipFileName, TZipMode OpenMode, bool IsUTF8, uint16_t CodePage) {
    Close();
    if (OpenMode == zmClosed) throw EZipException(ZipMessages::kInvalidArgument);
    const TFileMode access = OpenMode == zmRead        ? TFileMode::fmOpenRead
                             : OpenMode == zmReadWrite ? TFileMode::fmOpenReadWrite
                                                       : TFileMode::fmCreate;
    auto file = std::make_unique<TFileStream>(ZipFileName, access);
    Open(*file, OpenMode, IsUTF8, CodePage);  // on failure `file` is freed here
    FFileStream = std::move(file);
}

void TZipFileEx::Open(TStream& ZipFileStream, TZipMode OpenMode, bool IsUTF8, uint16_t CodePage) {
    Close();
    if (OpenMode == zmClosed) throw EZipException(ZipMessages::kInvalidArgument);
    if (OpenMode == zmRead && ZipFileStream.Size() == 0) throw EZipException(ZipMessages::kStreamReadError);
    FStream = &ZipFileStream;
    FStartFileData = ZipFileStream.Position();
    FUTF8Requested = IsUTF8;
    if (OpenMode == zmWrite || ZipFileStream.Size() == 0) {
        // A used object starts a new archive from the values of a new one.
        FEndFileData = 0;
        FComment.clear();
    }
    if (OpenMode == zmRead || OpenMode == zmReadWrite) {
        FUTF8Support = true;  // a used object reads an archive as a new one would
        FCodePage = CodePage;
        try {
            ReadCentralDirectory();
        } catch (...) {
            DropStream();
            throw;
        }
        // Asking for UTF-8 decodes every name as UTF-8, whatever the flags say.
        if (OpenMode == zmRead && IsUTF8) FUTF8Support = true;
    }
    FMode = OpenMode;
    if (OpenMode == zmReadWrite || OpenMode == zmWrite) {
        try {
            SetUTF8Support(IsUTF8);
        } catch (...) {
            DropStream();
            throw;
        }
        FCodePage = CodePage;
    }
}

void TZipFileEx::DropStream() {
    FMode = zmClosed;
    FFiles.clear();
    FStream = nullptr;
    FFileStream.reset();
    FPasswordAsked = false;  // the next archive asks again
    FPasswordForms.clear();
}

void TZipFileEx::Close() {
    if (FMode == zmClosed) return;
    struct TDropOnExit {
        TZipFileEx& zip;
        ~TDropOnExit() { zip.DropStream(); }
    } dropOnExit{*this};
    if (FMode == zmReadWrite || FMode == zmWrite) {
        WriteCentralDirectory();
        if (FFileStream) FFileStream->Flush();
    }
}

bool TZipFileEx::IsValid(const std::u16string& ZipFileName) {
    try {
        TZipFileEx probe;
        TFileStream file(ZipFileName, TFileMode::fmOpenRead);
        probe.FStream = &file;
        TZipDirectoryEnd unused;
        const bool found = probe.FindDirectoryEnd(unused);
        probe.FStream = nullptr;
        return found;
    } catch (...) {
        return false;
    }
}

bool TZipFileEx::FindDirectoryEnd(TZipDirectoryEnd& DirectoryEnd) {
    const int64_t size = FStream->Size();
    const int64_t limit = std::min(size, kEndSearchLimit);
    TBytes window(kEndSearchWindow);
    int64_t back = 4;
    while (back < limit) {
        back = std::min(back + kEndSearchStep, limit);
        const int64_t windowStart = size - back;
        const int64_t length = std::min(kEndSearchWindow, back);
        FStream->SetPosition(windowStart);
        ReadExactly(*FStream, window, length);
        for (int64_t i = length - 4; i >= 0; --i) {
            if (ReadLE32(window.data() + i) != kDirectoryEndSignature) continue;
            const int64_t signatureAt = windowStart + i;
            // A signature too near the end has no complete record behind it: look further back.
            if (signatureAt + kDirectoryEndSize > size) continue;
            TBytes record(kDirectoryEndRecordBytes);
            FStream->SetPosition(signatureAt + 4);
            ReadExactly(*FStream, record, kDirectoryEndRecordBytes);
            TLittleEndianCursor cursor(record);
            DirectoryEnd.DiskNumber = cursor.U16();
            DirectoryEnd.CentralDirectoryDisk = cursor.U16();
            DirectoryEnd.DiskEntryCount = cursor.U16();
            DirectoryEnd.TotalEntryCount = cursor.U16();
            DirectoryEnd.CentralDirectorySize = cursor.U32();
            DirectoryEnd.CentralDirectoryOffset = cursor.U32();
            DirectoryEnd.CommentLength = cursor.U16();
            FComment.assign(DirectoryEnd.CommentLength, 0);
            if (DirectoryEnd.CommentLength > 0) {
                // A comment cut short by the end of the file keeps zeros for what is missing.
                FStream->SetPosition(signatureAt + kDirectoryEndSize);
                FStream->Read(FComment.data(), DirectoryEnd.CommentLength);
            }
            return true;
        }
    }
    return false;
}

void TZipFileEx::ReadCentralDirectory() {
    FFiles.clear();
    const int64_t size = FStream->Size();
    if (size == 0) return;
    TZipDirectoryEnd directoryEnd;
    if (!FindDirectoryEnd(directoryEnd)) throw EZipException(ZipMessages::kReadError);
    FStream->SetPosition(directoryEnd.CentralDirectoryOffset);
    FEndFileData = directoryEnd.CentralDirectoryOffset;
    // Reserve no more than the bytes behind the offset can hold: the count is not trusted.
    const int64_t room = std::max<int64_t>(0, size - directoryEnd.CentralDirectoryOffset) / kCentralHeaderSize;
    FFiles.reserve(size_t(std::min<int64_t>(directoryEnd.TotalEntryCount, room)));
    for (int i = 0; i < directoryEnd.TotalEntryCount; ++i) {
        TZipHeader header;
        ReadCentralHeader(header);
        if ((header.Flag & kFlagUtf8) == 0) FUTF8Support = false;
        FFiles.push_back(std::move(header));
    }
}

void TZipFileEx::ReadCentralHeader(TZipHeader& header) {
    uint8_t signature[4] = {};  // a plain read: bytes past the end stay zero and fail the test
    FStream->Read(signature, 4);
    if (ReadLE32(signature) != kCentralHeaderSignature) throw EZipException(ZipMessages::kBadCentralSignature);
    ReadExactly(*FStream, header.MadeByVersion);
    ReadExactly(*FStream, header.RequiredVersion);
    ReadExactly(*FStream, header.Flag);
    ReadExactly(*FStream, header.CompressionMethod);
    ReadExactly(*FStream, header.ModifiedDateTime);
    ReadExactly(*FStream, header.CRC32);
    ReadExactly(*FStream, header.CompressedSize);
    ReadExactly(*FStream, header.UncompressedSize);
    ReadExactly(*FStream, header.FileNameLength);
    ReadExactly(*FStream, header.ExtraFieldLength);
    ReadExactly(*FStream, header.FileCommentLength);
    ReadExactly(*FStream, header.DiskNumberStart);
    ReadExactly(*FStream, header.InternalAttributes);
    ReadExactly(*FStream, header.ExternalAttributes);
    ReadExactly(*FStream, header.LocalHeaderOffset);
    // Each length is at most 65535, so a hostile length costs at most 64 KiB before the read fails.
    header.FileName.resize(header.FileNameLength);
    ReadExactly(*FStream, header.FileName, header.FileNameLength);
    header.ExtraField.resize(header.ExtraFieldLength);
    ReadExactly(*FStream, header.ExtraField, header.ExtraFieldLength);
    header.FileComment.resize(header.FileCommentLength);
    ReadExactly(*FStream, header.FileComment, header.FileCommentLength);
}

std::unique_ptr<TEncoding> TZipFileEx::EntryTextEncoding(const TBytes& Bytes) const {
    std::unique_ptr<TEncoding> encoding;
    // A flag that every entry carries but this text belies is taken for a lie, not a refusal.
    if (FUTF8Support && (FUTF8Requested || IsWellFormedUtf8(Bytes))) encoding = TEncoding::GetEncoding(65001);
    else if (FBytesToStringEncoding) encoding = FBytesToStringEncoding(Bytes, FCodePage);
    else encoding = TEncoding::GetEncoding(FCodePage);
    if (!encoding) throw EEncodingError();
    return encoding;
}

std::u16string TZipFileEx::DecodeEntryText(const TBytes& Bytes) const { return EntryTextEncoding(Bytes)->GetString(Bytes); }

TBytes TZipFileEx::EncodeEntryText(std::u16string_view Text) const {
    return TEncoding::GetEncoding(FUTF8Support ? 65001 : FCodePage)->GetBytes(Text);
}

void TZipFileEx::RequireOpen() const {
    if (FMode == zmClosed) throw EZipException(ZipMessages::kNotOpen);
}

void TZipFileEx::RequireReadable() const {
    if (FMode != zmRead && FMode != zmReadWrite) throw EZipException(ZipMessages::kNotOpenForRead);
}

void TZipFileEx::RequireWritable() const {
    if (FMode != zmReadWrite && FMode != zmWrite) throw EZipException(ZipMessages::kNotOpenForWrite);
}

const TZipHeader& TZipFileEx::Entry(int Index) const {
    if (Index < 0 || size_t(Index) >= FFiles.size()) throw EArgumentOutOfRangeException();
    return FFiles[size_t(Index)];
}

int TZipFileEx::FileCount() const {
    RequireOpen();
    return int(FFiles.size());
}

std::vector<std::u16string> TZipFileEx::FileNames() const {
    RequireOpen();
    std::vector<std::u16string> names;
    names.reserve(FFiles.size());
    for (const auto& header : FFiles) names.push_back(DecodeEntryText(header.FileName));
    return names;
}

std::u16string TZipFileEx::FileName(int Index) const {
    RequireOpen();
    return DecodeEntryText(Entry(Index).FileName);
}

TZipHeader TZipFileEx::FileInfo(int Index) const {
    RequireOpen();
    return Entry(Index);
}

std::vector<TZipHeader> TZipFileEx::FileInfos() const {
    RequireOpen();
    return FFiles;
}

std::u16string TZipFileEx::FileComment(int Index) const {
    RequireOpen();
    return DecodeEntryText(Entry(Index).FileComment);
}

uint16_t TZipFileEx::FileNameCodePage(int Index) const {
    RequireOpen();
    return EntryTextEncoding(Entry(Index).FileName)->CodePage();
}

std::u16string TZipFileEx::Comment() const {
    RequireOpen();
    return DecodeEntryText(FComment);
}

int TZipFileEx::IndexOf(std::u16string_view FileName) const {
    for (size_t i = 0; i < FFiles.size(); ++i)
        if (SameTextAsciiFold(DecodeEntryText(FFiles[i].FileName), FileName)) return int(i);
    return -1;
}

}  // namespace kestrune
