/*
 * Checks SHA-256, HMAC-SHA-256 and a byte comparison against known results. Small helpers build
 * the input as byte vectors, run the hash or the HMAC on it and turn the digest into lowercase
 * hex, so a test compares plain strings. Tables of cases run through one loop that labels each
 * failure and goes on to the next row. The null-buffer and comparison tests call the functions
 * directly, because there the pointers and lengths themselves are what is tested.
 */
#include "klyx/base/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KLYX;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes TextBytes(const std::string& text)
{
    // The range comes from the string's own length, so no terminating null is hashed: "abc" gives
    // 3 bytes.
    return Bytes(text.begin(), text.end());
}

Bytes Repeated(uint8_t byte, size_t count)
{
    // Parentheses pick the constructor that takes a count and a value; braces would mean a list of
    // two elements.
    return Bytes(count, byte);
}

// Digests are written as the standards and sha256sum print them.
std::string HexText(const Sha256Digest& digest)
{
    const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // The high half goes first, so the byte 0xe3 becomes "e3". As the byte is unsigned, the
        // shift gives 0 to 15 and stays inside the digits.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string HashHex(const Bytes& data)
{
    // An empty vector may return null from data(), so the empty row can reach the hash as a null
    // pointer with length 0.
    return HexText(Sha256(data.data(), data.size()));
}

std::string HmacHex(const Bytes& key, const Bytes& message)
{
    return HexText(HmacSha256(key.data(), key.size(), message.data(), message.size()));
}

}  // namespace

TEST(Sha256Tests, StandardExampleMessagesGiveTheirPublishedDigests)
{
    struct Case {
        const char* name;
        Bytes message;
        const char* digest;
    };
    // The two-block text has 56 bytes: with one padding byte and the 8-byte length it needs 65,
    // one more than a block holds. The million bytes fill exactly 15625 blocks of 64, so their
    // padding takes a block of its own.
    const std::vector<Case> cases = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one block", TextBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", TextBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"one million a", Repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashHex(c.message), c.digest) << c.name;
}

// The length field takes the last 8 bytes of a block: 55 bytes still fit in
// one block with it, 56 to 63 need a second block of padding alone, and a
// whole block needs one more.
TEST(Sha256Tests, LengthsAroundThePaddingBoundariesGiveKnownDigests)
{
    struct Case {
        Bytes message;
        const char* digest;
    };
    // 119 and 120 repeat the 55 and 56 boundary one block later: 119 + 1 + 8 = 128 fills two
    // blocks, while 120 needs a third. The rows of 'a' matter because zero message bytes look just
    // like zero padding, which could hide a mistake in where the message ends.
    const std::vector<Case> cases = {
        {Repeated(0, 55), "02779466cdec163811d078815c633f21901413081449002f24aa3e80f0b88ef7"},
        {Repeated(0, 56), "d4817aa5497628e7c77e6b606107042bbba3130888c5f47a375e6179be789fbb"},
        {Repeated(0, 57), "65a16cb7861335d5ace3c60718b5052e44660726da4cd13bb745381b235a1785"},
        {Repeated(0, 63), "c7723fa1e0127975e49e62e753db53924c1bd84b8ac1ac08df78d09270f3d971"},
        {Repeated(0, 64), "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b"},
        {Repeated(0, 65), "98ce42deef51d40269d542f5314bef2c7468d401ad5d85168bfab4c0108f75f7"},
        {Repeated(0, 119), "f616b0d54e78571a9611f343c9f8e022e859e920381ab0e4d3da01e193a7bd7e"},
        {Repeated(0, 120), "6edd9f6f9cc92cded36e6c4a580933f9c9f1b90562b46903b806f21902a1a54f"},
        {Repeated(0, 127), "15dae5979058bfbf4f9166029b6e340ea3ca374fef578a11dc9e6e923860d7ae"},
        {Repeated(0, 128), "38723a2e5e8a17aa7950dc008209944e898f69a7bd10a23c839d341e935fd5ca"},
        {Repeated('a', 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {Repeated('a', 56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {Repeated('a', 63), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {Repeated('a', 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    // front() needs a message that is not empty, so a zero-length row can't go in this table. The
    // cast prints the byte as a number, 97 for 'a'.
    for (const Case& c : cases)
        EXPECT_EQ(HashHex(c.message), c.digest) << c.message.size() << " bytes of " << int(c.message.front());
}

TEST(Sha256Tests, EmptyInputMayComeWithoutABuffer)
{
    // The digest is the one expected for the empty row above, so a null pointer and an empty
    // vector must be treated alike.
    EXPECT_EQ(HexText(Sha256(nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexText(HmacSha256(nullptr, 0, nullptr, 0)),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(HmacSha256Tests, KnownAnswerCasesGiveTheirPublishedCodes)
{
    struct Case {
        const char* name;
        Bytes key;
        Bytes message;
        const char* code;
    };
    // The 25 bytes 0x01 to 0x19, longer than the digest's 32 bytes minus 8 but shorter than a
    // block, so this key is not hashed first.
    const Bytes countingKey = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d,
                               0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    // RFC 4231, cases 1 to 4, 6 and 7; case 5 truncates the code.
    const std::vector<Case> cases = {
        {"RFC 4231 case 1", Repeated(0x0b, 20), TextBytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"RFC 4231 case 2", TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"RFC 4231 case 3", Repeated(0xaa, 20), Repeated(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"RFC 4231 case 4", countingKey, Repeated(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"RFC 4231 case 6", Repeated(0xaa, 131), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"RFC 4231 case 7", Repeated(0xaa, 131),
         TextBytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
                   "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        // A key of exactly one block is used as it is; one byte more and it
        // is hashed first.
        {"64-byte key", Repeated(0xaa, 64), TextBytes("block"),
         "17fdf183abeadb3f439b70ca7d86f064900bd9e62791d5a5b0e6e3cd8db333b1"},
        {"65-byte key", Repeated(0xaa, 65), TextBytes("block"),
         "ebe41bf697b304869f1e5b200dad9a20c294642d8a91318afc0d99e3192500fb"},
    };
    // The code is a C string, but HmacHex returns a std::string, so the comparison is of the text
    // and not of pointers.
    for (const Case& c : cases)
        EXPECT_EQ(HmacHex(c.key, c.message), c.code) << c.name;
}

TEST(SameBytesInConstantTimeTests, TellsEqualRunsFromRunsThatDifferAnywhere)
{
    const Bytes original = TextBytes("a proof of 32 bytes, more or les");
    // The later checks are meant for a run as long as a digest. If the text is edited to another
    // length, the test stops here.
    ASSERT_EQ(original.size(), 32u);

    Bytes copy = original;
    EXPECT_TRUE(SameBytesInConstantTime(original.data(), copy.data(), copy.size()));

    Bytes firstDiffers = original;
    // Only the lowest bit of the first byte changes, 0x61 to 0x60, so a comparison that let later
    // equal bytes overwrite an earlier difference would fail.
    firstDiffers.front() ^= 0x01;
    EXPECT_FALSE(SameBytesInConstantTime(original.data(), firstDiffers.data(), original.size()));

    Bytes lastDiffers = original;
    // Only the top bit of the last byte changes, 0x73 to 0xf3. This catches a loop that ends one
    // byte early or a result that loses the high bit.
    lastDiffers.back() ^= 0x80;
    EXPECT_FALSE(SameBytesInConstantTime(original.data(), lastDiffers.data(), original.size()));

    // Only the given length counts.
    EXPECT_TRUE(SameBytesInConstantTime(original.data(), lastDiffers.data(), original.size() - 1));
}

TEST(SameBytesInConstantTimeTests, NothingToCompareIsEqual)
{
    // The two bytes differ, so the result can be true only because the length is 0 and neither
    // byte counts.
    const uint8_t one = 1;
    const uint8_t two = 2;
    EXPECT_TRUE(SameBytesInConstantTime(&one, &two, 0));
    EXPECT_TRUE(SameBytesInConstantTime(nullptr, nullptr, 0));
}
