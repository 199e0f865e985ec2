/*
 * Computes SHA-256 digests, keyed digests built on them, and a byte comparison that does not stop
 * at the first difference. A hasher takes its message in pieces: whole 64-byte blocks go straight
 * into the compression, while a shorter remainder waits in a buffer for the next piece. Finishing
 * sends the padding through the same path and so alters the state, which is why each hasher serves
 * one message and is finished once. The keyed digest runs two hashers in turn, the second over the
 * first one's result.
 */
#include "klyx/base/Sha256.h"

#include <algorithm>
#include <cstring>

namespace KLYX {

namespace {

const size_t blockSize = 64;

// The first 32 bits of the fractional parts of the cube roots of the first 64
// primes (FIPS 180-4, 4.2.2).
const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first
// eight primes (FIPS 180-4, 5.3.3).
const uint32_t initialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

uint32_t RotateRight(uint32_t value, unsigned bits)
{
    // The count must lie between 1 and 31: with 0 or 32, one of the shifts would span the full
    // width of the value, which C++ leaves undefined.
    return (value >> bits) | (value << (32 - bits));
}

uint32_t ReadBigEndian(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

// One message fed in pieces, so that HMAC can hash its padded key and the
// message one after the other without copying them together.
class Sha256Hasher {
public:
    Sha256Hasher() { std::memcpy(state, initialState, sizeof state); }

    void Add(const uint8_t* data, size_t length)
    {
        // Leaves before any memcpy, which must not be given a null pointer even for zero bytes.
        if (length == 0)
            return;
        totalLength += length;
        if (pendingLength > 0) {
            // A started block is topped up first, so bytes are hashed in message order. With 60
            // bytes pending and 10 arriving, 4 complete the block and the other 6 become the new
            // remainder.
            const size_t taken = std::min(length, blockSize - pendingLength);
            std::memcpy(pending + pendingLength, data, taken);
            pendingLength += taken;
            data += taken;
            length -= taken;
            if (pendingLength < blockSize)
                return;
            CompressBlock(pending);
            pendingLength = 0;
        }
        for (; length >= blockSize; data += blockSize, length -= blockSize)
            CompressBlock(data);
        // Fewer than 64 bytes are left and nothing is pending by now, so the remainder fits at the
        // front of the buffer.
        std::memcpy(pending, data, length);
        pendingLength = length;
    }

    // The message ends with a 1 bit, zeros up to 8 bytes short of a block
    // boundary, and its length in bits as a 64-bit big-endian number.
    Sha256Digest Finish()
    {
        // Taken before the padding goes in, because Add counts those bytes into totalLength as
        // well.
        const uint64_t bitLength = totalLength * 8;
        const uint8_t padding[blockSize] = {0x80};
        // Fills up to byte 56 of a block. With 3 bytes pending it adds 53; with 56 pending the
        // length no longer fits, so it adds 64 and runs into a further block. The count stays
        // between 1 and 64, within the padding array.
        Add(padding, (pendingLength < blockSize - 8 ? blockSize - 8 : 2 * blockSize - 8) - pendingLength);
        uint8_t lengthBytes[8];
        for (int i = 0; i < 8; ++i)
            lengthBytes[i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
        // These eight bytes complete the last block, so Add compresses it and leaves nothing
        // pending; only then is the state the digest.
        Add(lengthBytes, sizeof lengthBytes);

        Sha256Digest digest;
        // Each state word gives four bytes, highest first: byte 5 is state[1] shifted right by 16.
        for (size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    void CompressBlock(const uint8_t* block)
    {
        uint32_t schedule[64];
        for (int t = 0; t < 16; ++t)
            schedule[t] = ReadBigEndian(block + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t before15 = schedule[t - 15];
            const uint32_t before2 = schedule[t - 2];
            const uint32_t sigma0 = RotateRight(before15, 7) ^ RotateRight(before15, 18) ^ (before15 >> 3);
            const uint32_t sigma1 = RotateRight(before2, 17) ^ RotateRight(before2, 19) ^ (before2 >> 10);
            // The sum wraps modulo 2^32, as the algorithm requires; a wider type would need
            // masking.
            schedule[t] = sigma1 + schedule[t - 7] + sigma0 + schedule[t - 16];
        }

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            // Each bit of e selects the bit of f where it is 1 and of g where it is 0.
            const uint32_t choose = (e & f) ^ (~e & g);
            const uint32_t temporary1 = h + sum1 + choose + roundConstants[t] + schedule[t];
            const uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t temporary2 = sum0 + majority;
            // The order matters: each variable is copied onward before it is overwritten, and e
            // takes the old d before d changes.
            h = g;
            g = f;
            f = e;
            e = d + temporary1;
            d = c;
            c = b;
            b = a;
            a = temporary1 + temporary2;
        }
        // The block's result is added to the previous state, not stored over it, so each block
        // depends on those before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }

    uint32_t state[8];
    uint8_t pending[blockSize] = {};
    size_t pendingLength = 0;
    uint64_t totalLength = 0;
};

}  // namespace

Sha256Digest Sha256(const uint8_t* data, size_t length)
{
    Sha256Hasher hasher;
    hasher.Add(data, length);
    return hasher.Finish();
}

Sha256Digest HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* message, size_t messageLength)
{
    // The zeros fill up any key shorter than a block. A 64-byte key is used as it is; a 65-byte
    // one becomes its 32-byte digest followed by 32 zeros.
    uint8_t paddedKey[blockSize] = {};
    if (keyLength > blockSize) {
        const Sha256Digest hashedKey = Sha256(key, keyLength);
        std::memcpy(paddedKey, hashedKey.data(), hashedKey.size());
    } else if (keyLength > 0) {
        std::memcpy(paddedKey, key, keyLength);
    }

    uint8_t innerKey[blockSize];
    uint8_t outerKey[blockSize];
    for (size_t i = 0; i < blockSize; ++i) {
        innerKey[i] = paddedKey[i] ^ 0x36;
        outerKey[i] = paddedKey[i] ^ 0x5c;
    }

    Sha256Hasher inner;
    inner.Add(innerKey, blockSize);
    // The key block fills exactly one block, so nothing is pending when the message begins.
    inner.Add(message, messageLength);
    const Sha256Digest innerDigest = inner.Finish();

    Sha256Hasher outer;
    outer.Add(outerKey, blockSize);
    outer.Add(innerDigest.data(), innerDigest.size());
    return outer.Finish();
}

bool SameBytesInConstantTime(const uint8_t* a, const uint8_t* b, size_t length)
{
    // Every byte is looked at, whatever came before: a volatile accumulator
    // keeps the optimiser from ending the loop at the first difference.
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

}  // namespace KLYX
