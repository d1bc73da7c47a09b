// Detectors over arbitrary bytes: the answers stay in their ranges, the positions follow the
// rules, and decoding with the answer (or with any Japanese code page) never fails but for -2.
#include <cstdlib>
#include <optional>
#include <set>

#include "archive/Encoding.h"
#include "detect/ArchiveDetector.h"
#include "detect/Detectors.h"
#include "detect/ZipFiles.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

static void Check(bool condition) {
    if (!condition) std::abort();
}

static bool IsOwnAnswer(int32_t answer) {
    static const std::set<int32_t> kOwn{12001, 65000, 12000, 65001, 1201, 1200, 66737, 66736, 77537, 77536, 130537,
                                        50220, 50221, 50222};
    return kOwn.count(answer) == 1;
}

// The input as the names of one archive, split at line feeds: the archive's answers never fail,
// and a name whose per-name answer is its own Unicode or ISO-2022-JP form keeps it (names that
// are UTF-8 by accident aside).
static void CheckArchiveDetection(const TBytes& bytes) {
    std::vector<TBytes> names(1);
    for (uint8_t b : bytes) {
        if (b == 0x0A) names.emplace_back();
        else names.back().push_back(b);
    }
    const TArchiveNameDetector detector(names);
    for (const TBytes& name : names) {
        const int32_t answer = detector.Answer(name);
        Check(answer != -1 && answer != -2);
        const int32_t own = DetectNameCodePage(name);
        if (IsOwnAnswer(own) && answer != own) {
            // Only a name that is UTF-8 by accident changes: EUC-JP words, CP932's half-width
            // katakana, another family's two-byte letters. It is read in the archive's family, or
            // as CP932 where Shift_JIS names mix with others.
            const std::optional<uint16_t> family = detector.Family();
            Check(own == 130537 && family && (answer == *family || (answer == 932 && detector.Mixed())));
        }
        GetAnswerEncoding(answer, 932)->GetString(name);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes bytes(data, data + size);
    static const std::set<int32_t> kUnicode{12001, 65000, 12000, 65001, 1201, 1200, 66737, 66736, 77537, 77536, 130537, -2, -1};
    static const std::set<int32_t> kJapanese{-2, 932, 10001, 20932, 51932, 50220, 50221, 50222};
    const int32_t ansi = TEncoding::ANSI().CodePage();

    TBytesStream stream(bytes);
    const int32_t unicode = DetectUnicodeCodePage(stream);
    Check(kUnicode.count(unicode) == 1 || (size == 0 && unicode == ansi));
    Check(stream.Position() <= int64_t(size));

    stream.SetPosition(0);
    const int32_t answer = DetectCodePage(stream);
    Check(answer != -1);
    Check(answer == unicode || (unicode == -1 && (kJapanese.count(answer) == 1 || answer == ansi)));
    if (unicode == -1) Check(stream.Position() == int64_t(size));  // the Japanese pass reads to the end

    try {
        auto encoding = GetNameEncoding(bytes, 932);
        const std::u16string text = encoding->GetString(bytes);
        Check(encoding->CodePage() != 0);
        // Bytes the UTF-8 scan accepted are decoded as UTF-8 only when well-formed, so they never
        // decode to nothing. (With a byte-order mark the mark decides, as it must.)
        if (answer == 130537 && encoding->CodePage() == 65001 && !bytes.empty()) Check(!text.empty());
    } catch (const EEncodingError&) {
        // -2 from the detector, or from the Japanese scoring that decides loose, ill-formed UTF-8.
        Check((answer & 0xFFFF) == 65534 || (answer == 130537 && !IsWellFormedUtf8(bytes)));
    }
    CheckArchiveDetection(bytes);
    for (uint16_t codePage : {932, 10001, 20932, 50220, 50221, 50222, 1200, 65001, 65000, 437}) {
        auto encoding = TEncoding::GetEncoding(codePage);
        encoding->GetBytes(encoding->GetString(bytes));
    }
    return 0;
}
