#include "cli/Commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "archive/EntryAttributes.h"
#include "cli/ArchiveReading.h"
#include "cli/Interruption.h"
#include "cli/PasswordSource.h"
#include "cli/ProgressLine.h"
#include "cli/StdoutExtraction.h"
#include "detect/ZipFiles.h"
#include "extract/Extraction.h"
#include "platform/DisplayText.h"
#include "platform/Paths.h"

namespace kestrune::cli {

namespace {

std::u16string U16(const std::string& text) { return Utf8ToUtf16(text); }

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string ProgressText(const TExtractProgress& p) {
    return std::to_string(p.EntriesDone) + "/" + std::to_string(p.EntriesTotal) + " entries, " +
           FormatBytes(p.BytesDone) + " of " + FormatBytes(p.BytesTotal);
}

// Each file's mode and time go with it, marked as made on Unix; that mark is also what makes
// Info-ZIP unzip take UTF-8 names as UTF-8 rather than as a DOS code page.
void StoreUnixAttributes(const std::u16string& source, TZipHeader& header) {
    if (const auto status = FileStatus(source)) SetUnixAttributes(header, *status);
}

// Extraction to disk does not take these yet: refused rather than silently ignored.
bool RefuseOptionsExtractionDoesNotTake(const TOptions& options) {
    if (options.Patterns.empty() && options.Excludes.empty() && !options.NoFolder && !options.JunkPaths &&
        !options.Overwrite && !options.Names.IgnoreUnicodePath)
        return false;
    std::fprintf(stderr, "kestrune-cli: extraction to disk does not take PATTERN, -x, --no-folder, --junk-paths, "
                         "--overwrite or --ignore-unicode-path yet\n");
    return true;
}

}  // namespace

std::string EntryFailureLine(const TEntryResult& result) {
    const std::u16string subject = result.Name.empty() ? u"#" + U16(std::to_string(result.Index)) : result.Name;
    return "kestrune-cli: " + DisplayText(subject) + ": " + DisplayText(result.Reason);
}

std::string FailureLine(const Exception& failure) {
    const std::string subject = failure.Subject().empty() ? "" : DisplayText(failure.Subject()) + ": ";
    return "kestrune-cli: " + subject + DisplayText(failure.Message());
}

int RunExtract(const TOptions& options) {
    if (options.Stdout) return RunExtractToStdout(options);
    if (RefuseOptionsExtractionDoesNotTake(options)) return 1;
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
    const TEntryRun run = ForEachSelectedEntry(options, false, [&](TZipFileEx& zip, int index) {
        zip.TestEntry(index);
        if (options.Verbose) std::printf("OK  %s\n", DisplayText(zip.FileName(index)).c_str());
    });
    if (run.failed == 0) std::printf("%d entries OK\n", run.tried);
    return run.ExitCode();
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
