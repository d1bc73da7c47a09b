// Memory for decoders' dictionaries, shared by the whole process. Entries whose methods keep
// large dictionaries (LZMA may ask for up to 1.5 GiB) reserve their dictionary here first, so
// that several workers together never hold more than the budget: a reservation waits until
// others give back enough.
#pragma once

#include <cstdint>

namespace kestrune {

// What all reservations together may hold.
constexpr uint64_t kDictionaryBudget = uint64_t(1) << 30;

class TDictionaryReservation {
public:
    TDictionaryReservation() = default;
    // Waits until Bytes fit beside the other reservations. Throws EZipException
    // "展開に必要なメモリーが多すぎます: %1 MiB" (kind Unsupported) when Bytes alone exceed the
    // whole budget: such an entry could never start.
    explicit TDictionaryReservation(uint64_t Bytes);
    ~TDictionaryReservation();
    TDictionaryReservation(TDictionaryReservation&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    TDictionaryReservation& operator=(TDictionaryReservation&& other) noexcept;
    TDictionaryReservation(const TDictionaryReservation&) = delete;
    TDictionaryReservation& operator=(const TDictionaryReservation&) = delete;

    // What the process's reservations hold now (for tests).
    static uint64_t Held();

private:
    void Release();
    uint64_t bytes_ = 0;
};

}  // namespace kestrune
