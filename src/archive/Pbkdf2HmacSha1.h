// PBKDF2 with HMAC-SHA1 (RFC 8018), as WinZip AES derives its keys. The HMAC key is the
// password, so its inner and outer pads are hashed once when the object is made and every
// round only continues copies of those two states: a round costs two SHA-1 blocks and no
// setup. One object serves every entry that uses the same password; Derive may run on several
// threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct evp_md_ctx_st;

namespace kestrune {

class TPbkdf2HmacSha1 {
public:
    explicit TPbkdf2HmacSha1(std::string_view password);
    ~TPbkdf2HmacSha1();
    TPbkdf2HmacSha1(const TPbkdf2HmacSha1&) = delete;
    TPbkdf2HmacSha1& operator=(const TPbkdf2HmacSha1&) = delete;

    // Fills out[0, length) with the key derived from salt in the given number of rounds.
    void Derive(const uint8_t* salt, size_t saltLength, int rounds, uint8_t* out, size_t length) const;

private:
    struct TContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    using TContext = std::unique_ptr<evp_md_ctx_st, TContextFree>;
    void Mac(const TContext& work, const uint8_t* first, size_t firstLength, const uint8_t* second,
             size_t secondLength, uint8_t* digest) const;

    TContext inner_;  // SHA-1 state after the password XOR 0x36 block
    TContext outer_;  // SHA-1 state after the password XOR 0x5c block
    // The same two states as bare SHA-1 registers: the rounds after the first hash one
    // 20-byte block each and go straight to the compression function.
    struct TPadStates;
    std::unique_ptr<TPadStates> pads_;
    void Round(uint8_t* u) const;
};

}  // namespace kestrune
