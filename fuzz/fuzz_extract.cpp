// An archive from memory extracted into a fresh folder, in both decoding modes: whatever the
// names say, nothing may appear beside that folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "archive/ZipFileEx.h"
#include "detect/ZipFiles.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStream.h"

using namespace kestrune;
namespace fs = std::filesystem;

static fs::path Sandbox() {
    static const fs::path root = fs::temp_directory_path() / ("kestrune-fuzz-extract-" + std::to_string(::getpid()));
    return root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);
    fs::create_directories(Sandbox() / "cwd");
    fs::current_path(Sandbox() / "cwd");  // names that escape relative to the current folder land here
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(Sandbox(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path sandbox = Sandbox();
    TBytesStream stream(TBytes(data, data + size));
    for (bool automatic : {false, true}) {
        fs::remove_all(sandbox / "dest");
        TZipFileEx zip;
        if (automatic) zip.SetBytesToStringEncoding(MakeNameEncodingCallback());
        try {
            zip.Open(stream, zmRead, false, 932);
            zip.ExtractAll(Utf8ToUtf16((sandbox / "dest" / "inner").string()));
        } catch (const Exception&) {
            // Refused names and damaged data end the extraction; what matters is where files went.
        }
        for (const auto& entry : fs::directory_iterator(sandbox)) {
            const std::string name = entry.path().filename().string();
            if (name != "dest" && name != "cwd") std::abort();
        }
        for (const auto& entry : fs::directory_iterator(sandbox / "cwd")) (void)entry, std::abort();
        if (fs::exists(sandbox / "dest")) {
            for (const auto& entry : fs::directory_iterator(sandbox / "dest"))
                if (entry.path().filename() != "inner") std::abort();
        }
    }
    return 0;
}
