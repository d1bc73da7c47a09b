// An archive from memory: open it, list every name and comment, and read every entry into
// memory. Failures must be the engine's exceptions, never a crash, hang or huge allocation.
// The first pass has the password of the encrypted seeds ("secret"), so that decryption and its
// checks are reached; the second has none, so that encrypted entries are refused.
#include <cstdlib>

#include "archive/ZipFileEx.h"
#include "detect/ZipFiles.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytesStream stream(TBytes(data, data + size));
    for (bool automatic : {false, true}) {
        TZipFileEx zip;
        if (automatic) zip.SetBytesToStringEncoding(MakeNameEncodingCallback());
        else zip.SetPassword("secret");
        try {
            zip.Open(stream, zmRead, false, 932);
        } catch (const Exception&) {
            if (zip.Mode() != zmClosed) std::abort();
            continue;
        }
        for (int i = 0; i < zip.FileCount(); ++i) {
            try {
                zip.FileName(i);
                zip.FileComment(i);
                TBytes bytes;
                zip.Read(i, bytes);
            } catch (const Exception&) {
                // Damaged entries fail with their messages; the archive stays usable.
            }
        }
        try {
            zip.Comment();
        } catch (const Exception&) {
        }
        zip.Close();
    }
    return 0;
}
