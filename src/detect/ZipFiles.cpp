#include "detect/ZipFiles.h"

#include "detect/Detectors.h"
#include "platform/MemoryStream.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

constexpr int32_t kUtf8WithoutMark = kNoUnicodeMark + 65001;

std::u16string TargetFolder(const std::u16string& destination) { return IncludeTrailingPathDelimiter(destination); }

}  // namespace

std::unique_ptr<TEncoding> GetNameEncoding(const TBytes& bytes, uint16_t defaultCodePage) {
    int32_t answer;
    {
        TMemoryStream stream;
        stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
        answer = DetectCodePage(stream);
        // The UTF-8 scan checks bit patterns only; bytes that are not well-formed UTF-8 would
        // decode to nothing, so let the Japanese scoring decide them.
        if (answer == kUtf8WithoutMark && !IsWellFormedUtf8(bytes)) answer = ScoreJapaneseCodePage(stream);
    }
    const auto codePage = static_cast<uint16_t>(answer & 0xFFFF);  // -2 becomes 65534: no such code page
    return TEncoding::GetEncoding(codePage != 0 ? codePage : defaultCodePage);
}

TBytesToStringEncodingEvent MakeNameEncodingCallback() {
    return [](const TBytes& bytes, uint16_t codePage) { return GetNameEncoding(bytes, codePage); };
}

void DecompressZipFile_AutoDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                  const TExtractProgressEvent& onProgress, const TPasswordEvent& onPassword) {
    TZipFileEx zip;
    zip.SetBytesToStringEncoding(MakeNameEncodingCallback());
    zip.SetOnPassword(onPassword);
    zip.Open(ArchiveFileName, zmRead, false, TEncoding::ANSI().CodePage());
    zip.SetOnExtractProgress(onProgress);
    zip.ExtractAll(TargetFolder(DestinationFolder));
    zip.Close();
}

void DecompressZipFile_CodePage(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                bool IsUTF8, uint16_t CodePage, const TExtractProgressEvent& onProgress,
                                const TPasswordEvent& onPassword) {
    TZipFileEx::ExtractZipFile(ArchiveFileName, TargetFolder(DestinationFolder), IsUTF8, CodePage, onProgress, onPassword);
}

}  // namespace kestrune
