#pragma once
// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), and a comparison of
// digests that does not tell by its time where they differ.
//
// Threads: any thread; no state is kept. A null pointer is allowed only with a
// length of 0.
#include <array>
#include <cstddef>
#include <cstdint>

namespace KLYX {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* data, size_t length);

// A key of any length: one longer than SHA-256's 64-byte block is hashed
// first, as RFC 2104 says.
Sha256Digest HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t messageLength);

// True when the two runs of bytes are equal, taking the same time whatever
// bytes differ (for comparing a proof an outsider sent with the right one).
bool SameBytesInConstantTime(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace KLYX
