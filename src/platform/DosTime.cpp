#include "platform/DosTime.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/Text.h"

namespace kestrune {

uint32_t DateTimeToDosDateTime(std::time_t t) {
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return 0;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return 0;
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(local.tm_mon + 1) << 5 | uint32_t(local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
    return date << 16 | time;
}

uint32_t NowDosDateTime() { return DateTimeToDosDateTime(std::time(nullptr)); }

uint32_t FileDosDateTime(const std::u16string& path) {
    struct stat info {};
    if (::stat(Utf16ToUtf8(path).c_str(), &info) != 0) return 0;
    return DateTimeToDosDateTime(info.st_mtime);
}

std::string DosDateTimeToIso(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 0x0F,
                  date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return text;
}

}  // namespace kestrune
