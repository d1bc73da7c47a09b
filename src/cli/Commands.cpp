#include "cli/Commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "archive/EntryAttributes.h"
#include "cli/Interruption.h"
#include "cli/ProgressLine.h"
#include "detect/ZipFiles.h"
#include "extract/Extraction.h"
#include "platform/DosTime.h"
#include "platform/PasswordPrompt.h"
#include "platform/Paths.h"

namespace kestrune::cli {

namespace {

std::u16string U16(const std::string& text) { return Utf8ToUtf16(text); }
std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }

// The choice of names the options make.
TNameDecoding NameDecodingOf(const TNameEncoding& names) {
    if (names.Utf8) return TNameDecoding::Utf8();
    if (names.CodePage) return TNameDecoding::Manual(*names.CodePage);
    return names.Detection == TDetection::Name ? TNameDecoding::PerName() : TNameDecoding::PerArchive();
}

using TNameReport = TNameDecodingReport;

// Opens ARCHIVE for reading with names decoded as the options say.
TNameReport OpenForReading(TZipFileEx& zip, const std::string& archive, const TNameEncoding& names) {
    return OpenWithNames(zip, U16(archive), NameDecodingOf(names));
}

// The password of encrypted entries: --password, else asked on the terminal when the first
// encrypted entry is met, and only once for the whole run, also when several archive objects
// read the archive at the same time; none without a terminal.
TPasswordEvent PasswordSource(const TOptions& options) {
    struct TAsked {
        std::mutex lock;
        std::optional<std::optional<std::string>> answer;
    };
    auto asked = std::make_shared<TAsked>();
    return [given = options.Password, asked]() -> std::optional<std::string> {
        if (given) return given;
        const std::lock_guard<std::mutex> hold(asked->lock);
        if (!asked->answer) asked->answer = ReadPasswordWithoutEcho("Password: ");
        return *asked->answer;
    };
}

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string CodePageCaption(uint16_t codePage) {
    const char* name = codePage == 932                         ? "Shift_JIS"
                       : codePage == 20932 || codePage == 51932 ? "EUC-JP"
                       : codePage == 10001                      ? "Mac Japanese"
                       : codePage >= 50220 && codePage <= 50222 ? "ISO-2022-JP"
                       : codePage == 65001                      ? "UTF-8"
                                                                : "code page";
    return std::string(name) + " (" + std::to_string(codePage) + ")";
}

// What the header line of the table says about the names.
std::string NamesCaption(const TNameReport& report) {
    if (std::string_view(report.Detection) == "manual") return CodePageCaption(*report.CodePage);
    if (std::string_view(report.Detection) == "name") return "detected per name";
    return "detected per archive: " + (report.CodePage ? CodePageCaption(*report.CodePage) : std::string("Unicode"));
}

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    for (char c : U8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Hex(const TBytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

void PrintJsonListing(const TZipFileEx& zip, const TOptions& options, const TNameReport& report) {
    std::string out = "{\"archive\": " + JsonString(U16(options.Archive)) + ", \"utf8\": " +
                      (zip.UTF8Support() ? "true" : "false") + ", \"detection\": \"" + report.Detection +
                      "\", \"codepage\": " + (report.CodePage ? std::to_string(*report.CodePage) : "null") +
                      ", \"comment\": " + JsonString(zip.Comment()) +
                      ", \"entries\": [";
    const std::vector<TZipHeader> entries = zip.FileInfos();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TZipHeader& h = entries[i];
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", h.CRC32);
        out += std::string(i ? ", " : "") + "{\"index\": " + std::to_string(i) +
               ", \"name\": " + JsonString(zip.FileName(int(i))) + ", \"raw_name_hex\": \"" + Hex(h.FileName) +
               "\", \"flag\": " + std::to_string(h.Flag) +
               ", \"codepage\": " + std::to_string(zip.FileNameCodePage(int(i))) +
               ", \"method\": " + std::to_string(h.CompressionMethod) +
               ", \"method_name\": " + JsonString(CompressionMethodName(TZipCompression(h.CompressionMethod))) +
               ", \"encrypted\": " + (zip.FileIsEncrypted(int(i)) ? "true" : "false") +
               ", \"compressed_size\": " + std::to_string(h.CompressedSize64) +
               ", \"uncompressed_size\": " + std::to_string(h.UncompressedSize64) + ", \"crc32\": \"" + crc +
               "\", \"modified\": \"" + DosDateTimeToIso(h.ModifiedDateTime) + "\"}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

void PrintTableListing(const TZipFileEx& zip, const TNameReport& report) {
    std::printf("%12s %12s  %-10s %-9s  %-19s  Name (%s)\n", "Size", "Compressed", "Method", "", "Modified",
                NamesCaption(report).c_str());
    uint64_t total = 0, totalCompressed = 0;
    const std::vector<TZipHeader> entries = zip.FileInfos();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TZipHeader& h = entries[i];
        // An encrypted entry shows the method of its data, which WinZip AES keeps in an extra field.
        std::printf("%12llu %12llu  %-10s %-9s  %-19s  %s\n", (unsigned long long)h.UncompressedSize64,
                    (unsigned long long)h.CompressedSize64,
                    U8(CompressionMethodName(TZipCompression(zip.FileDataMethod(int(i))))).c_str(),
                    zip.FileIsEncrypted(int(i)) ? "encrypted" : "",
                    DosDateTimeToIso(h.ModifiedDateTime).c_str(), Printable(zip.FileName(int(i))).c_str());
        total += h.UncompressedSize64;
        totalCompressed += h.CompressedSize64;
    }
    std::printf("%12llu %12llu  %zu entries\n", (unsigned long long)total, (unsigned long long)totalCompressed,
                entries.size());
}

std::string ProgressText(const TExtractProgress& p) {
    return std::to_string(p.EntriesDone) + "/" + std::to_string(p.EntriesTotal) + " entries, " +
           FormatBytes(p.BytesDone) + " of " + FormatBytes(p.BytesTotal);
}

// Each file's mode and time go with it, marked as made on Unix; that mark is also what makes
// Info-ZIP unzip take UTF-8 names as UTF-8 rather than as a DOS code page.
void StoreUnixAttributes(const std::u16string& source, TZipHeader& header) {
    if (const auto status = FileStatus(source)) SetUnixAttributes(header, *status);
}

}  // namespace

std::string Printable(std::u16string_view text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (const char16_t c : text) {
        if (c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F)) {
            shown += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02x" : "\\u%04x", unsigned(c));
        shown += Utf8ToUtf16(escape);
    }
    return U8(shown);
}

std::string EntryFailureLine(const TEntryResult& result) {
    const std::u16string subject = result.Name.empty() ? u"#" + U16(std::to_string(result.Index)) : result.Name;
    return "kestrune-cli: " + Printable(subject) + ": " + Printable(result.Reason);
}

std::string FailureLine(const Exception& failure) {
    const std::string subject = failure.Subject().empty() ? "" : Printable(failure.Subject()) + ": ";
    return "kestrune-cli: " + subject + failure.what();
}

int RunList(const TOptions& options) {
    TZipFileEx zip;
    const TNameReport report = OpenForReading(zip, options.Archive, options.Names);
    if (options.Json) PrintJsonListing(zip, options, report);
    else PrintTableListing(zip, report);
    zip.Close();
    return 0;
}

int RunExtract(const TOptions& options) {
    const std::u16string archive = U16(options.Archive);
    // Opening fails later with the engine's own message; the name is taken as the window takes it.
    const std::u16string destination = options.Folder.empty() ? GetCurrentDir() : U16(options.Folder);
    TZipFileEx zip;
    zip.SetOnPassword(PasswordSource(options));
    OpenForReading(zip, options.Archive, options.Names);

    TProgressLine line(!options.Quiet);
    TExtractionOptions extraction;
    extraction.TargetFolder = TargetFolderOf(archive, destination);
    extraction.Jobs = options.Jobs.value_or(DefaultJobs());
    extraction.Overwrite = TOverwritePolicy::Always;
    extraction.OnProgress = [&](const TExtractProgress& p) {
        line.Show([&] { return ProgressText(p); }, p.EntriesDone == p.EntriesTotal);
    };
    extraction.OnEntry = [&](const TEntryResult& result) {
        if (result.Outcome != TEntryOutcome::Failed) return;
        line.Interrupt();
        std::fprintf(stderr, "%s\n", EntryFailureLine(result).c_str());
    };
    const TInterruption interruption;
    extraction.Cancel = &interruption.Flag();
    const TExtractionSummary summary = ExtractArchive(zip, extraction);
    zip.Close();
    if (summary.Cancelled) return kExitInterrupted;
    if (summary.Failed > 0) {
        std::fprintf(stderr, "kestrune-cli: %d of %zu entries failed\n", summary.Failed, summary.Results.size());
        return 1;
    }
    return 0;
}

int RunTest(const TOptions& options) {
    TZipFileEx zip;
    zip.SetOnPassword(PasswordSource(options));
    OpenForReading(zip, options.Archive, options.Names);
    const int count = zip.FileCount();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        try {
            zip.TestEntry(i);
        } catch (const Exception& e) {
            ++failed;
            std::fprintf(stderr, "%s\n", FailureLine(e).c_str());
        }
    }
    zip.Close();
    if (failed > 0) {
        std::fprintf(stderr, "kestrune-cli: %d of %d entries failed\n", failed, count);
        return 1;
    }
    std::printf("%d entries OK\n", count);
    return 0;
}

int RunCreate(const TOptions& options) {
    const bool utf8 = !options.Names.CodePage.has_value();
    TProgressLine line(true);
    int added = 0;
    TZipFileEx::ZipDirectoryContents(U16(options.Archive), U16(options.Folder), utf8, options.Names.CodePage.value_or(0),
                                     options.Store ? kMethodStored : kMethodDeflated,
                                     [&](const std::u16string&) {
                                         ++added;
                                         line.Show([&] { return std::to_string(added) + " files added"; });
                                     },
                                     StoreUnixAttributes, options.Jobs.value_or(DefaultJobs()));
    line.Show([&] { return std::to_string(added) + " files added"; }, true);
    return 0;
}

}  // namespace kestrune::cli
