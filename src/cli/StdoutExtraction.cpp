#include "cli/StdoutExtraction.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/ArchiveReading.h"
#include "cli/Commands.h"
#include "cli/PasswordSource.h"
#include "platform/Terminal.h"

namespace kestrune::cli {

namespace {

constexpr size_t kCopyBlock = 1 << 16;

void WriteToStdout(const char* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, stdout) != count) throw EWriteError();
}

// Copies the entry's checked stream to standard output. The check stream throws at the end of a
// damaged entry; the bytes of that last read are written first, so the failure follows all data.
void CopyEntryToStdout(TZipFileEx& zip, int index) {
    std::unique_ptr<TStream> data;
    TZipHeader localHeader;
    zip.Read(index, data, localHeader);
    std::vector<char> block(kCopyBlock);
    int64_t written = 0;
    try {
        for (int64_t got; (got = data->Read(block.data(), int64_t(block.size()))) > 0; written += got)
            WriteToStdout(block.data(), size_t(got));
    } catch (const EZipException&) {
        WriteToStdout(block.data(), size_t(std::clamp<int64_t>(data->Position() - written, 0, int64_t(block.size()))));
        std::fflush(stdout);
        throw;
    }
    if (std::fflush(stdout) != 0) throw EWriteError();
}

}  // namespace

int RunExtractToStdout(const TOptions& options) {
    if (StandardOutputIsTerminal() && !options.Force) {
        std::fprintf(stderr, "kestrune-cli: standard output is a terminal; redirect it, or add --force\n");
        return 1;
    }
    TZipFileEx zip;
    zip.SetOnPassword(PasswordSource(options));
    OpenForReading(zip, options.Archive, options.Names);
    const TEntrySelection::TResult selection = SelectEntries(zip, options);
    int failed = 0, tried = 0;
    for (int i = 0; i < zip.FileCount(); ++i) {
        if (!selection.selected[size_t(i)] || IsFolderEntry(zip, i)) continue;
        ++tried;
        try {
            CopyEntryToStdout(zip, i);
        } catch (Exception& e) {
            std::fflush(stdout);
            if (e.Subject().empty()) e.SetSubject(zip.FileName(i));
            std::fprintf(stderr, "%s\n", FailureLine(e).c_str());
            ++failed;
        }
    }
    zip.Close();
    if (failed > 0) std::fprintf(stderr, "kestrune-cli: %d of %d entries failed\n", failed, tried);
    return failed > 0 || !selection.unmatched.empty() ? 1 : 0;
}

}  // namespace kestrune::cli
