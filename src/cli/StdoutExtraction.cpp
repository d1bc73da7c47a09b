#include "cli/StdoutExtraction.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/ArchiveReading.h"
#include "cli/Translation.h"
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
        std::fputs(Tr("kestrune-cli: standard output is a terminal; redirect it, or add --force\n"), stderr);
        return 1;
    }
    return ForEachSelectedEntry(options, true, CopyEntryToStdout).ExitCode();
}

}  // namespace kestrune::cli
