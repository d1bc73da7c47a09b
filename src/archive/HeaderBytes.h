// The bytes of a header's name, extra field or comment. An archive of 65,535 entries would
// otherwise make (and later free) up to three small allocations per header while opening; read
// headers instead view bytes that their directory keeps in a TByteStore for as long as it lives.
// Every other header, and every copy of any header, owns its bytes, so that a copy never outlives
// what it points into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "platform/Text.h"

namespace kestrune {

class THeaderBytes {
public:
    THeaderBytes() = default;
    // Owns a copy of the bytes.
    THeaderBytes(std::span<const uint8_t> bytes) { assign(bytes); }
    THeaderBytes(const TBytes& bytes) : THeaderBytes(std::span<const uint8_t>(bytes)) {}
    // Views bytes that the caller keeps, unchanged, for as long as this object and every object
    // it is moved to may read them (a TByteStore).
    static THeaderBytes Viewing(std::span<const uint8_t> kept) {
        THeaderBytes view;
        view.data_ = kept.data();
        view.size_ = kept.size();
        return view;
    }

    THeaderBytes(const THeaderBytes& other) : THeaderBytes(other.span()) {}
    THeaderBytes& operator=(const THeaderBytes& other) {
        if (this != &other) assign(other.span());
        return *this;
    }
    THeaderBytes(THeaderBytes&& other) noexcept
        : owned_(std::move(other.owned_)), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    THeaderBytes& operator=(THeaderBytes&& other) noexcept {
        owned_ = std::move(other.owned_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }
    uint8_t operator[](size_t at) const { return data_[at]; }
    std::span<const uint8_t> span() const { return {data_, size_}; }
    operator std::span<const uint8_t>() const { return span(); }

    // Owns a copy of the bytes, which may lie within these very bytes.
    void assign(std::span<const uint8_t> bytes);
    void clear() { *this = THeaderBytes(); }
    // Owns `count` zero bytes, handed out to be filled.
    std::span<uint8_t> Zeroed(size_t count);
    // Keeps the first `count` bytes; never grows.
    void truncate(size_t count) {
        if (count < size_) size_ = count;
    }

    friend bool operator==(const THeaderBytes& a, const THeaderBytes& b) { return Same(a.span(), b.span()); }
    friend bool operator==(const THeaderBytes& a, const TBytes& b) { return Same(a.span(), b); }

private:
    static bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b);

    std::unique_ptr<uint8_t[]> owned_;  // empty while viewing
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace kestrune
