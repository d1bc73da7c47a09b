// Deriving one AES-256 entry's keys (66 bytes, 1000 rounds, 16-byte salt): OpenSSL's PBKDF2
// against the derivation that hashes the password's HMAC pads once.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string_view>

#include "archive/Pbkdf2HmacSha1.h"

using namespace kestrune;

namespace {

constexpr std::string_view kPassword = "correct horse battery staple";
constexpr uint8_t kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int kRounds = 1000;
constexpr int kKeyBytes = 66;

void OpenSslPbkdf2(benchmark::State& state) {
    uint8_t keys[kKeyBytes];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassword.data(), int(kPassword.size()), kSalt, sizeof kSalt, kRounds, EVP_sha1(), kKeyBytes,
                          keys);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(OpenSslPbkdf2)->Unit(benchmark::kMicrosecond);

void PadsHashedOnce(benchmark::State& state) {
    uint8_t keys[kKeyBytes];
    for (auto _ : state) {
        TPbkdf2HmacSha1(kPassword).Derive(kSalt, sizeof kSalt, kRounds, keys, kKeyBytes);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(PadsHashedOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
