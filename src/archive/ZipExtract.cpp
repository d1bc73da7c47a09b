// TZipFileEx: entry streams, reading entries into memory and extracting them to files.
#include <algorithm>

#include "archive/EntryPath.h"
#include "archive/StreamChain.h"
#include "archive/ZipDecryption.h"
#include "archive/ZipFileEx.h"
#include "archive/ZipRecordCodec.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

constexpr size_t kFirstGrowingReadSize = 4096;

// Local header arrays are read without checking the count: what the archive ends before stays 0.
void ReadPlain(TStream& stream, TBytes& bytes, uint16_t length) {
    bytes.assign(length, 0);
    if (length > 0) stream.Read(bytes.data(), length);
}

// The destination folder as a full path without a trailing "/": computed once per extraction,
// since a relative destination costs a look-up of the current folder each time.
std::u16string DestinationRoot(std::u16string_view path) { return ExcludeTrailingPathDelimiter(ExpandFileName(path)); }

}  // namespace

void TZipFileEx::RegisterCompressionHandler(TZipCompression Compression, TStreamConstructor Compressor,
                                            TStreamConstructor Decompressor) {
    CompressionHandlers().Register(Compression, std::move(Compressor), std::move(Decompressor));
}

void TZipFileEx::Read(int Index, std::unique_ptr<TStream>& Stream, TZipHeader& LocalHeader) {
    RequireReadable();
    if (Index < 0 || size_t(Index) >= FFiles.size()) throw EZipException(ZipMessages::kFileNotFound);
    const TZipHeader& central = FFiles[size_t(Index)];
    LocalHeader = TZipHeader();
    ReadLocalHeader(central, LocalHeader);
    if (IsEncrypted(central)) {
        // Password checked before anything is handed out: a wrong one writes nothing.
        TDecryptedEntry plain = OpenDecryption(*FStream, central, LocalHeader, PasswordForms());
        const auto& decompressor = CompressionHandlers().Find(TZipCompression(plain.Header.CompressionMethod & 0xFF)).second;
        auto decompressed = decompressor(*plain.Stream, *this, plain.Header);
        Stream = std::make_unique<TStreamChain>(std::move(plain.Stream), std::move(decompressed));
        return;
    }
    // The central record's method chooses the handler, not the local header just read.
    const auto& decompressor = CompressionHandlers().Find(TZipCompression(central.CompressionMethod & 0xFF)).second;
    Stream = decompressor(*FStream, *this, LocalHeader);
}

const std::vector<std::string>& TZipFileEx::PasswordForms() {
    if (!FPasswordAsked) {
        FPasswordAsked = true;
        const std::optional<std::string> password = FPassword ? FPassword : FOnPassword ? FOnPassword() : std::nullopt;
        if (password) FPasswordForms = kestrune::PasswordForms(*password);
    }
    if (FPasswordForms.empty()) throw EZipException(ZipMessages::kEncryptedWithoutPassword);
    return FPasswordForms;
}

void TZipFileEx::ReadLocalHeader(const TZipHeader& central, TZipHeader& LocalHeader) {
    // An offset at or past the end reads nothing, so it fails the signature test like one that
    // reads something else; tested first so that no position is computed past the stream.
    const uint64_t room = uint64_t(std::max<int64_t>(0, FStream->Size() - FStartFileData));
    if (central.LocalHeaderOffset64 >= room) throw EZipException(ZipMessages::kBadLocalSignature);
    FStream->SetPosition(FStartFileData + int64_t(central.LocalHeaderOffset64));
    // Plain reads: a field that the archive ends before stays zero.
    TBytes record(TLocalHeaderRecord::kSize, 0);
    FStream->Read(record.data(), int64_t(record.size()));
    if (!HasSignature<TLocalHeaderRecord>(record))
        throw EZipException(ZipMessages::kBadLocalSignature);
    TLocalHeaderRecord::Decode(record, LocalHeader);
    ReadPlain(*FStream, LocalHeader.FileName, LocalHeader.FileNameLength);
    if (LocalHeader.ExtraFieldLength > 0) ReadPlain(*FStream, LocalHeader.ExtraField, LocalHeader.ExtraFieldLength);
    // The local header's own 64-bit sizes, for whoever looks at them; sizes that bound the data
    // come from the central record.
    TZip64ExtraRecord::Apply(LocalHeader);
}

void TZipFileEx::Read(std::u16string_view FileName, std::unique_ptr<TStream>& Stream, TZipHeader& LocalHeader) {
    Read(IndexOf(FileName), Stream, LocalHeader);
}

void TZipFileEx::Read(int Index, TBytes& Bytes) {
    Bytes.clear();
    std::unique_ptr<TStream> stream;
    TZipHeader localHeader;
    Read(Index, stream, localHeader);
    const TZipHeader& central = FFiles[size_t(Index)];
    const bool sizeInDescriptor = (localHeader.Flag & kFlagDataDescriptor) != 0;
    if (!sizeInDescriptor || central.CompressionMethod == kMethodStored) {
        // A stored entry stream never ends by itself, so with bit 3 its central size bounds it.
        // Decryption ends by itself, and its plain data is shorter than the compressed size.
        const uint64_t length = sizeInDescriptor && !IsEncrypted(central) ? central.CompressedSize64 : central.UncompressedSize64;
        // The size comes from the archive: grow the array piece by piece as the data arrives, so
        // that a hostile size fails at the first short piece instead of allocating 4 GiB first.
        size_t filled = 0;
        while (filled < length) {
            const size_t piece = size_t(std::min<uint64_t>(length - filled, std::max<size_t>(filled, kFirstGrowingReadSize)));
            Bytes.resize(filled + piece);
            if (stream->Read(Bytes.data() + filled, int64_t(piece)) != int64_t(piece))
                throw EZipException(ZipMessages::kReadError);
            filled += piece;
        }
        return;
    }
    // Sizes in a data descriptor: read until the entry stream ends, doubling the array.
    Bytes.resize(kFirstGrowingReadSize);
    size_t filled = 0;
    for (;;) {
        const int64_t asked = int64_t(Bytes.size() - filled);
        const int64_t got = stream->Read(Bytes.data() + filled, asked);
        if (got < asked) {
            Bytes.resize(filled + size_t(std::max<int64_t>(got, 0)));
            return;
        }
        filled += size_t(got);
        Bytes.resize(Bytes.size() * 2);
    }
}

void TZipFileEx::Read(std::u16string_view FileName, TBytes& Bytes) {
    Bytes.clear();
    Read(IndexOf(FileName), Bytes);
}

// Folders may vanish between calls: the ones made are remembered for one call only.
struct TZipFileEx::TForgetMadeFolders {
    std::unordered_set<std::u16string>& made;
    ~TForgetMadeFolders() { made.clear(); }
};

void TZipFileEx::Extract(int Index, std::u16string_view Path, bool CreateSubdirs) {
    const TForgetMadeFolders forget{FMadeFolders};
    ExtractEntry(Index, DestinationRoot(Path), CreateSubdirs, nullptr);
}

void TZipFileEx::Extract(std::u16string_view FileName, std::u16string_view Path, bool CreateSubdirs) {
    Extract(IndexOf(FileName), Path, CreateSubdirs);
}

void TZipFileEx::ExtractAll(std::u16string_view Path) {
    RequireReadable();
    const int count = int(FFiles.size());
    TExtractProgress progress;
    progress.EntriesTotal = count;
    for (const auto& header : FFiles) progress.BytesTotal += header.UncompressedSize64;
    const TForgetMadeFolders forget{FMadeFolders};
    const std::u16string root = DestinationRoot(Path);
    for (int i = 0; i < count; ++i) {
        ExtractEntry(i, root, true, &progress);
        ++progress.EntriesDone;
        if (FOnExtractProgress) FOnExtractProgress(progress);
    }
}

void TZipFileEx::ExtractEntry(int Index, const std::u16string& Root, bool CreateSubdirs, TExtractProgress* progress) {
    std::unique_ptr<TStream> stream;
    TZipHeader localHeader;
    Read(Index, stream, localHeader);
    const TZipHeader& central = FFiles[size_t(Index)];

    // Decode first, then split: "\" is a trail byte of many Shift_JIS characters (表 is 95 5C).
    const std::u16string name = DecodeEntryText(central.FileName);
    // A name that decodes to nothing would pass for a folder and its data would be lost.
    if (name.empty() && !central.FileName.empty()) throw EZipException(ZipMessages::kReadError);
    const TEntryPath target = ResolveEntryPath(name, Root, CreateSubdirs);

    if (CreateSubdirs) {
        const std::u16string folder = target.IsFolder ? target.FullPath : ExtractFileDir(target.FullPath);
        if (!folder.empty() && FMadeFolders.insert(folder).second) ForceDirectories(folder);
    }
    if (target.IsFolder) return;
    const std::u16string& fullPath = target.FullPath;
    TFileStream output(fullPath, TFileMode::fmCreate);
    output.CopyFrom(*stream, int64_t(std::min<uint64_t>(central.UncompressedSize64, INT64_MAX)), [&](int64_t copied) {
        if (!progress) return;
        progress->BytesDone += uint64_t(copied);
        if (FOnExtractProgress) FOnExtractProgress(*progress);
    });
    output.Flush();
}

void TZipFileEx::ExtractZipFile(const std::u16string& ZipFileName, const std::u16string& Path, bool IsUTF8, uint16_t CodePage,
                                const TExtractProgressEvent& OnProgress, const TPasswordEvent& OnPassword) {
    TZipFileEx zip;
    zip.SetOnExtractProgress(OnProgress);
    zip.SetOnPassword(OnPassword);
    zip.Open(ZipFileName, zmRead, IsUTF8, CodePage);
    zip.ExtractAll(Path);
    zip.Close();
}

}  // namespace kestrune
