#include "detect/ZipFiles.h"

#include "detect/Detectors.h"
#include "platform/MemoryStream.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

constexpr int32_t kUtf8WithoutMark = kNoUnicodeMark + 65001;

std::u16string TargetFolder(const std::u16string& destination) { return IncludeTrailingPathDelimiter(destination); }

}  // namespace

int32_t DetectNameCodePage(const TBytes& bytes) {
    TMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    const int32_t answer = DetectCodePage(stream);
    // The UTF-8 scan checks bit patterns only; bytes that are not well-formed UTF-8 would
    // decode to nothing, so let the Japanese scoring decide them.
    if (answer == kUtf8WithoutMark && !IsWellFormedUtf8(bytes)) return ScoreJapaneseCodePage(stream);
    return answer;
}

std::unique_ptr<TEncoding> GetAnswerEncoding(int32_t answer, uint16_t defaultCodePage) {
    const auto codePage = static_cast<uint16_t>(answer & 0xFFFF);  // -2 becomes 65534: no such code page
    return TEncoding::GetEncoding(codePage != 0 ? codePage : defaultCodePage);
}

std::unique_ptr<TEncoding> GetNameEncoding(const TBytes& bytes, uint16_t defaultCodePage) {
    return GetAnswerEncoding(DetectNameCodePage(bytes), defaultCodePage);
}

TBytesToStringEncodingEvent MakeNameEncodingCallback() {
    return [](const TBytes& bytes, uint16_t codePage) { return GetNameEncoding(bytes, codePage); };
}

TBytesToStringEncodingEvent MakeArchiveEncodingCallback(std::shared_ptr<const TArchiveNameDetector> detector) {
    return [detector = std::move(detector)](const TBytes& bytes, uint16_t codePage) {
        return GetAnswerEncoding(detector->Answer(bytes), codePage);
    };
}

std::shared_ptr<const TArchiveNameDetector> InstallNameDetection(TZipFileEx& zip, TNameDetection detection) {
    if (detection == TNameDetection::PerName) {
        zip.SetBytesToStringEncoding(MakeNameEncodingCallback());
        return nullptr;
    }
    std::vector<TBytes> names;
    names.reserve(size_t(zip.FileCount()));
    for (int i = 0; i < zip.FileCount(); ++i) names.push_back(zip.FileInfo(i).FileName);
    auto detector = std::make_shared<const TArchiveNameDetector>(names);
    zip.SetBytesToStringEncoding(MakeArchiveEncodingCallback(detector));
    return detector;
}

void DecompressZipFile_ArchiveDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                     const TExtractProgressEvent& onProgress, const TPasswordEvent& onPassword) {
    TZipFileEx zip;
    zip.SetOnPassword(onPassword);
    zip.Open(ArchiveFileName, zmRead, false, TEncoding::ANSI().CodePage());
    InstallNameDetection(zip, TNameDetection::PerArchive);
    zip.SetOnExtractProgress(onProgress);
    zip.ExtractAll(TargetFolder(DestinationFolder));
    zip.Close();
}

std::u16string TargetFolderOf(std::u16string_view ArchiveFileName, std::u16string_view DestinationFolder) {
    std::u16string name = FileNameWithoutExtension(ArchiveFileName);
    if (name.empty() || name == u"." || name == u"..") name = ExtractFileName(ArchiveFileName);
    return IncludeTrailingPathDelimiter(DestinationFolder) + name;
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
