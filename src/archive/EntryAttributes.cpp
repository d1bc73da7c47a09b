#include "archive/EntryAttributes.h"

#include "archive/ZipRecordCodec.h"
#include "platform/DosTime.h"

namespace kestrune {

namespace {
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kRegularFile = 0100000;
constexpr uint32_t kFolder = 0040000;
constexpr uint32_t kSymbolicLink = 0120000;
constexpr uint32_t kPermissionBits = 0777;  // without setuid, setgid and sticky (07000)
}  // namespace

std::optional<int64_t> EntryModificationTime(const TZipHeader& header, TDosTimeConverter* converter) {
    if (const auto time = TExtendedTimestampRecord::ModificationTime(header.ExtraField)) return time;
    return converter ? converter->UnixTime(header.ModifiedDateTime) : DosDateTimeToUnixTime(header.ModifiedDateTime);
}

std::optional<uint32_t> EntryPermissions(const TZipHeader& header, uint32_t umask) {
    if (header.MadeByVersion >> 8 != kMadeOnUnix) return std::nullopt;
    const uint32_t mode = header.ExternalAttributes >> 16;
    // A device is written as a plain file, so its bits say nothing about that file; a mode of 0
    // is a writer that did not fill it in.
    const uint32_t type = mode & kTypeMask;
    if ((type != 0 && type != kRegularFile && type != kFolder) || (mode & kPermissionBits) == 0) return std::nullopt;
    return mode & kPermissionBits & ~umask;
}

bool IsSymbolicLinkEntry(const TZipHeader& header) {
    return header.MadeByVersion >> 8 == kMadeOnUnix && (header.ExternalAttributes >> 16 & kTypeMask) == kSymbolicLink;
}

void SetUnixAttributes(TZipHeader& header, const TFileStatus& status) {
    header.MadeByVersion = uint16_t(kMadeOnUnix << 8 | (header.MadeByVersion & 0xFF));
    header.ExternalAttributes = status.Mode << 16;
    TBytes extra = TExtraFieldBlocks::Without(header.ExtraField, TExtendedTimestampRecord::kTag);
    const TBytes timestamp = TExtendedTimestampRecord::Encode(status.ModificationTime);
    extra.insert(extra.end(), timestamp.begin(), timestamp.end());
    header.ExtraField = extra;
    header.ExtraFieldLength = uint16_t(header.ExtraField.size());
}

}  // namespace kestrune
