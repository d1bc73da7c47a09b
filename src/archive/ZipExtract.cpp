// TZipFileEx: entry streams, reading entries into memory and extracting them to files.
#include <algorithm>

#include "archive/EntryAttributes.h"
#include "archive/EntryPath.h"
#include "archive/WindowStream.h"
#include "archive/ZipDecryption.h"
#include "archive/ZipFileEx.h"
#include "archive/ZipRecordCodec.h"
#include "platform/Paths.h"
#include "platform/RawBuffer.h"

namespace kestrune {

namespace {

constexpr size_t kFirstGrowingReadSize = 4096;
constexpr size_t kTestBlockSize = 256 * 1024;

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

std::unique_ptr<TEntryCheckStream> TZipFileEx::OpenEntry(int Index, TZipHeader& LocalHeader) {
    const int64_t dataAt = CheckedDataStart(Index, LocalHeader);
    const TZipHeader& central = FFiles[size_t(Index)];

    // The reading chain, each layer reading from the one before it.
    std::vector<std::unique_ptr<TStream>> layers;
    layers.push_back(std::make_unique<TWindowStream>(*FStream, dataAt, int64_t(central.CompressedSize64)));
    // The central record's method chooses the handler, not the local header just read; an
    // encrypted entry's handler gets the header that describes its decrypted data.
    uint16_t method = central.CompressionMethod;
    TDecryptedEntry plain;
    const TZipHeader* dataHeader = &LocalHeader;
    if (IsEncrypted(central)) {
        // The password is checked here, before anything is handed out: a wrong one writes nothing.
        plain = OpenDecryption(*layers.back(), central, LocalHeader, PasswordForms());
        layers.push_back(std::move(plain.Stream));
        method = plain.Header.CompressionMethod;
        dataHeader = &plain.Header;
    }
    const auto& decompressor = CompressionHandlers().Find(TZipCompression(method & 0xFF)).second;
    layers.push_back(decompressor(*layers.back(), *this, *dataHeader));
    return std::make_unique<TEntryCheckStream>(std::move(layers), central.UncompressedSize64, CarriesCrc32(central),
                                               central.CRC32);
}

int64_t TZipFileEx::DataLimit(int Index) {
    if (FDataLimits.size() != FFiles.size()) {
        // Entry starts in archive order; an archive's own order is nearly always sorted already.
        std::vector<std::pair<int64_t, size_t>> starts(FFiles.size());
        // Offsets past any real stream are kept from overflowing; such entries fail on their own.
        for (size_t i = 0; i < FFiles.size(); ++i)
            starts[i] = {FStartFileData + int64_t(std::min<uint64_t>(FFiles[i].LocalHeaderOffset64, INT64_MAX / 2)), i};
        if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
        FDataLimits.assign(FFiles.size(), 0);
        for (size_t k = 0; k < starts.size(); ++k) {
            const int64_t at = starts[k].first;
            const bool shared = (k > 0 && starts[k - 1].first == at) || (k + 1 < starts.size() && starts[k + 1].first == at);
            const int64_t next = k + 1 < starts.size() ? starts[k + 1].first : FEndFileData;
            // A header that another record also points at has no bytes of its own.
            FDataLimits[starts[k].second] = shared ? at : std::min(next, FEndFileData);
        }
    }
    return FDataLimits[size_t(Index)];
}

void TZipFileEx::Read(int Index, std::unique_ptr<TStream>& Stream, TZipHeader& LocalHeader) {
    Stream = OpenEntry(Index, LocalHeader);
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
    TZipHeader localHeader;
    const std::unique_ptr<TEntryCheckStream> stream = OpenEntry(Index, localHeader);
    // The entry stream ends at the central directory's size whatever bit 3 says. The size comes
    // from the archive: grow the array piece by piece as the data arrives, so that a hostile size
    // fails at the first short piece instead of allocating 4 GiB first.
    const uint64_t length = FFiles[size_t(Index)].UncompressedSize64;
    size_t filled = 0;
    while (filled < length) {
        const size_t piece = size_t(std::min<uint64_t>(length - filled, std::max<size_t>(filled, kFirstGrowingReadSize)));
        Bytes.resize(filled + piece);
        if (stream->Read(Bytes.data() + filled, int64_t(piece)) != int64_t(piece)) throw EZipException(ZipMessages::kReadError);
        filled += piece;
    }
    stream->Finish();
}

void TZipFileEx::Read(std::u16string_view FileName, TBytes& Bytes) {
    Bytes.clear();
    Read(IndexOf(FileName), Bytes);
}

std::u16string TZipFileEx::EntrySubject(int Index) const {
    try {
        const std::u16string name = DecodeEntryText(Entry(Index).FileName);
        if (!name.empty()) return name;
    } catch (const Exception&) {
        // An undecodable name is reported by its place in the archive.
    }
    return u"#" + Utf8ToUtf16(std::to_string(Index));
}

void TZipFileEx::TestEntry(int Index) {
    try {
        TZipHeader localHeader;
        const std::unique_ptr<TEntryCheckStream> stream = OpenEntry(Index, localHeader);
        TRawBuffer block(kTestBlockSize);
        while (stream->Read(block.data(), int64_t(block.size())) > 0) {
        }
        stream->Finish();
    } catch (Exception& e) {
        if (Index >= 0 && size_t(Index) < FFiles.size()) e.SetSubject(EntrySubject(Index));
        throw;
    }
}

// Folders may vanish between calls: the ones made, and the times owed to folder entries, are
// remembered for one call only. The umask is read once per call, not once per file.
struct TZipFileEx::TForgetMadeFolders {
    explicit TForgetMadeFolders(TZipFileEx& zip) : zip(zip) { zip.FUmask = ProcessUmask(); }
    ~TForgetMadeFolders() {
        {
            const std::lock_guard lock(zip.FMadeFolders->Lock);
            zip.FMadeFolders->Folders.clear();
        }
        zip.FFolderTimes.clear();
    }
    TZipFileEx& zip;
};

// Folder times are set once everything inside is written, since each file made in a folder
// moves the folder's time.
void TZipFileEx::RestoreFolderTimes() {
    for (const auto& [folder, time] : FFolderTimes) SetFileModificationTime(folder, time);
}

void TZipFileEx::Extract(int Index, std::u16string_view Path, bool CreateSubdirs) {
    TForgetMadeFolders forget{*this};
    ExtractEntry(Index, DestinationRoot(Path), CreateSubdirs, nullptr);
    RestoreFolderTimes();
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
    TForgetMadeFolders forget{*this};
    const std::u16string root = DestinationRoot(Path);
    for (int i = 0; i < count; ++i) {
        ExtractEntry(i, root, true, &progress);
        ++progress.EntriesDone;
        if (FOnExtractProgress) FOnExtractProgress(progress);
    }
    RestoreFolderTimes();
}

TEntryPath TZipFileEx::EntryTarget(int Index, const std::u16string& Root, bool CreateSubdirs) const {
    const TZipHeader& central = Entry(Index);
    // Decode first, then split: "\" is a trail byte of many Shift_JIS characters (表 is 95 5C).
    const std::u16string name = DecodeEntryText(central.FileName);
    // A name that decodes to nothing would pass for a folder and its data would be lost.
    if (name.empty() && !central.FileName.empty()) throw EZipException(ZipMessages::kReadError);
    return ResolveEntryPath(name, Root, CreateSubdirs);
}

void TZipFileEx::MakeFolderOf(const std::u16string& Root, const TEntryPath& Target) {
    const std::u16string folder = Target.IsFolder ? Target.FullPath : ExtractFileDir(Target.FullPath);
    const std::lock_guard lock(FMadeFolders->Lock);
    if (!FMadeFolders->Folders.insert(folder).second) return;
    // A link below the destination (planted before, never made by us) would carry the entry
    // elsewhere: refused like a name that leaves the destination. A folder that is refused or
    // cannot be made is forgotten again, so that a worker that needs it next meets the same
    // failure itself instead of writing through the link or into a folder that is not there.
    bool made = false;
    try {
        made = ForceDirectoriesBelow(Root, folder);
    } catch (...) {
        FMadeFolders->Folders.erase(folder);
        throw;
    }
    if (!made) {
        FMadeFolders->Folders.erase(folder);
        throw EZipException(ZipMessages::kReadError);
    }
}

void TZipFileEx::ExtractEntry(int Index, const std::u16string& Root, bool CreateSubdirs, TExtractProgress* progress) {
    try {
        TZipHeader localHeader;
        const std::unique_ptr<TEntryCheckStream> stream = OpenEntry(Index, localHeader);
        const TZipHeader& central = FFiles[size_t(Index)];
        const TEntryPath target = EntryTarget(Index, Root, CreateSubdirs);
        if (CreateSubdirs) MakeFolderOf(Root, target);
        if (target.IsFolder) {
            if (const auto time = EntryModificationTime(central)) FFolderTimes.emplace_back(target.FullPath, *time);
            return;
        }
        TFileStream output(target.FullPath, TFileMode::fmReplace);
        output.CopyFrom(*stream, int64_t(std::min<uint64_t>(central.UncompressedSize64, INT64_MAX)), [&](int64_t copied) {
            if (!progress) return;
            progress->BytesDone += uint64_t(copied);
            if (FOnExtractProgress) FOnExtractProgress(*progress);
        });
        stream->Finish();
        output.Flush();
        // Failures to set these lose no data: the file stays as written.
        if (const auto mode = EntryPermissions(central, FUmask)) output.SetPermissions(*mode);
        if (const auto time = EntryModificationTime(central)) output.SetModificationTime(*time);
    } catch (Exception& e) {
        if (Index >= 0 && size_t(Index) < FFiles.size()) e.SetSubject(EntrySubject(Index));
        throw;
    }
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
