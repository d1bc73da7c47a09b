// MS-DOS date and time, the form ZIP headers store: time in the low 16 bits (2-second steps),
// date in the high 16 bits (years from 1980).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace kestrune {

// Local time of t in MS-DOS form; 0 for a date before 1980 or after 2107.
uint32_t DateTimeToDosDateTime(std::time_t t);
uint32_t NowDosDateTime();
// The file's last-write time in MS-DOS form; 0 when it cannot be read.
uint32_t FileDosDateTime(const std::u16string& path);
// The MS-DOS date and time taken as local time, in seconds since 1970; none for a date that
// does not exist (month or day 0, as an entry without a time stores it).
std::optional<int64_t> DosDateTimeToUnixTime(uint32_t dosDateTime);
// DosDateTimeToUnixTime with its answers kept, for one thread converting many times under one
// time zone: the C library takes a process-wide lock for each conversion, and threads that
// convert at once wait on it. Archives made at one go hold few distinct times.
class TDosTimeConverter {
public:
    std::optional<int64_t> UnixTime(uint32_t dosDateTime);

private:
    struct TKept {
        bool Filled = false;
        uint32_t DosDateTime = 0;
        std::optional<int64_t> Time;
    };
    std::array<TKept, 64> kept_{};
};
// Makes local-time conversions read the time zone once per process: without TZ the C library
// looks at /etc/localtime again on every conversion (a stat per file extracted); TZ naming that
// same file is read once. Changes nothing when TZ is set. It changes the environment, so a
// front end calls it first, before any thread starts.
void ReadTimeZoneOnce();
// "YYYY-MM-DDTHH:MM:SS", the fields as stored (no validation).
std::string DosDateTimeToIso(uint32_t dosDateTime);

}  // namespace kestrune
