#include "platform/DosTime.h"

#include <sys/stat.h>

#include <cstdlib>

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

std::optional<int64_t> DosDateTimeToUnixTime(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    const uint32_t month = (date >> 5) & 0x0F, day = date & 0x1F;
    const uint32_t hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::tm local{};
    local.tm_year = int(1980 + (date >> 9)) - 1900;
    local.tm_mon = int(month) - 1;
    local.tm_mday = int(day);
    local.tm_hour = int(hour);
    local.tm_min = int(minute);
    local.tm_sec = int(second);
    local.tm_isdst = -1;  // whether summer time applied on that day is for the time zone to say
    const std::time_t t = std::mktime(&local);
    if (t == std::time_t(-1)) return std::nullopt;
    return int64_t(t);
}

std::optional<int64_t> TDosTimeConverter::UnixTime(uint32_t dosDateTime) {
    // Two-second steps differ in the low bits, days in the high ones: both spread over the slots.
    TKept& kept = kept_[(dosDateTime ^ dosDateTime >> 16) % kept_.size()];
    if (!kept.Filled || kept.DosDateTime != dosDateTime) kept = {true, dosDateTime, DosDateTimeToUnixTime(dosDateTime)};
    return kept.Time;
}

std::string DosDateTimeToIso(uint32_t dosDateTime) {
    // Written digit by digit: a listing of many entries formats one per row.
    const uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    std::string text = "0000-00-00T00:00:00";
    const auto put = [&](size_t at, uint32_t value, size_t digits) {
        for (size_t k = digits; k-- > 0; value /= 10) text[at + k] = char('0' + value % 10);
    };
    put(0, 1980 + (date >> 9), 4);
    put(5, (date >> 5) & 0x0F, 2);
    put(8, date & 0x1F, 2);
    put(11, time >> 11, 2);
    put(14, (time >> 5) & 0x3F, 2);
    put(17, (time & 0x1F) * 2, 2);
    return text;
}

void ReadTimeZoneOnce() {
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

}  // namespace kestrune
