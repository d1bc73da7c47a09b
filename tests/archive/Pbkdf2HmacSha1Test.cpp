#include "archive/Pbkdf2HmacSha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

struct TDerivationCase {
    std::string Password;
    std::string Salt;
    int Rounds;
    size_t Length;
};

// Short, block-sized, longer-than-a-block (hashed first) and empty passwords; outputs that end
// inside a block and span several blocks, as the three AES key lengths do.
const TDerivationCase kCases[] = {
    {"password", "salt", 1, 20},
    {"password", "salt", 4096, 20},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25},
    {std::string(64, 'k'), "12345678", 1000, 34},
    {std::string(65, 'k'), "1234567890ab", 1000, 50},
    {"", "0123456789abcdef", 1000, 66},
    {"\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68", "saltsalt", 1000, 34},
};

class Pbkdf2HmacSha1Test : public ::testing::TestWithParam<TDerivationCase> {};

// OpenSSL's own PBKDF2 is the independent answer.
TEST_P(Pbkdf2HmacSha1Test, MatchesOpenSsl) {
    const TDerivationCase& c = GetParam();
    const auto* salt = reinterpret_cast<const uint8_t*>(c.Salt.data());
    std::vector<uint8_t> expected(c.Length);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.Password.data(), int(c.Password.size()), salt, int(c.Salt.size()), c.Rounds,
                                EVP_sha1(), int(c.Length), expected.data()),
              1);
    std::vector<uint8_t> derived(c.Length);
    TPbkdf2HmacSha1(c.Password).Derive(salt, c.Salt.size(), c.Rounds, derived.data(), derived.size());
    EXPECT_EQ(derived, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pbkdf2HmacSha1Test, ::testing::ValuesIn(kCases));

// RFC 6070's second vector, written out, so a shared fault with OpenSSL cannot hide.
TEST(Pbkdf2HmacSha1, KnownVector) {
    const std::vector<uint8_t> expected = {0xea, 0x6c, 0x01, 0x4d, 0xc7, 0x2d, 0x6f, 0x8c, 0xcd, 0x1e,
                                           0xd9, 0x2a, 0xce, 0x1d, 0x41, 0xf0, 0xd8, 0xde, 0x89, 0x57};
    const TPbkdf2HmacSha1 kdf("password");
    std::vector<uint8_t> derived(20);
    kdf.Derive(reinterpret_cast<const uint8_t*>("salt"), 4, 2, derived.data(), derived.size());
    EXPECT_EQ(derived, expected);
}

}  // namespace
}  // namespace kestrune
