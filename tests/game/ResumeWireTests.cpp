// The bytes with which two games keep a match, and the proofs of the secret.
#include "game/match/Match.h"
#include "game/network/ResumeProof.h"
#include "game/network/ResumeWire.h"
#include "game/network/StateRecordWire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

template <typename Bytes>
std::string Hex(const Bytes& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

std::array<uint8_t, 16> Counting(uint8_t first)
{
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

ResumeMessage Message(ResumeKind kind)
{
    ResumeMessage message;
    message.kind = kind;
    message.value = Counting(0x10);
    for (size_t i = 0; i < message.proof.size(); ++i)
        message.proof[i] = static_cast<uint8_t>(0x80 + i);
    return message;
}

struct KindCase {
    ResumeKind kind;
    size_t size;
    bool carriesValue;
    bool carriesProof;
};

class ResumeMessageTest : public testing::TestWithParam<KindCase> {};

// Each kind has its documented size, comes back as it was written, and is
// read from the front of a longer run of bytes without taking more.
TEST_P(ResumeMessageTest, ReadsBackWhatWasWritten)
{
    const KindCase& c = GetParam();
    const ResumeMessage sent = Message(c.kind);
    std::vector<uint8_t> bytes = WriteResumeMessage(sent);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(Hex(bytes.data(), 5), "4c565253" + Hex(std::vector<uint8_t>{static_cast<uint8_t>(c.kind)}));

    bytes.push_back(0x77);  // the game's first byte after a welcome
    size_t used = 0;
    const std::optional<ResumeMessage> read = ReadResumeMessage(bytes.data(), bytes.size(), used);
    ASSERT_TRUE(read);
    EXPECT_EQ(used, c.size);
    EXPECT_EQ(read->kind, c.kind);
    if (c.carriesValue) {
        EXPECT_EQ(read->value, sent.value);
    }
    if (c.carriesProof) {
        EXPECT_EQ(read->proof, sent.proof);
    }

    // One byte short is not yet a message.
    EXPECT_FALSE(ReadResumeMessage(bytes.data(), c.size - 1, used));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResumeMessageTest,
                         testing::Values(KindCase{ResumeKind::Register, 21, true, false},
                                         KindCase{ResumeKind::Registered, 21, true, false},
                                         KindCase{ResumeKind::Return, 21, true, false},
                                         KindCase{ResumeKind::Challenge, 53, true, true},
                                         KindCase{ResumeKind::Answer, 37, false, true},
                                         KindCase{ResumeKind::Welcome, 5, false, false}));

// What a plain game or a stranger sends first is no header: a protocol
// version, another magic, a kind nobody sends.
TEST(ResumeHeaderTest, RefusesEveryOtherStart)
{
    const std::vector<std::vector<uint8_t>> notHeaders = {
        {0x01, 0x00, 0x03, 'A', 'n'},        // a version and a name
        {'L', 'V', 'R', 'T', 1},             // another magic
        {'l', 'v', 'r', 's', 1},             // the magic in another case
        {'L', 'V', 'R', 'S', 0},             // kinds around the known ones
        {'L', 'V', 'R', 'S', 7},
        {'L', 'V', 'R', 'S', 8},             // the leave mark is no side message
        {'L', 'V', 'R', 'S', 255},
        {'G', 'E', 'T', ' ', '/'},
    };
    for (const std::vector<uint8_t>& bytes : notHeaders) {
        SCOPED_TRACE(Hex(bytes));
        EXPECT_FALSE(ReadResumeHeader(bytes.data()));
    }
    const uint8_t welcome[] = {'L', 'V', 'R', 'S', 6};
    EXPECT_EQ(ReadResumeHeader(welcome), ResumeKind::Welcome);
}

// The leave notice is recognised, a state record never is, and a game that
// reads it as a state record drops it: its stage is out of range.
TEST(LeaveRecordTest, IsNoStateRecord)
{
    uint8_t notice[stateRecordSize];
    EncodeLeaveRecord(notice);
    EXPECT_EQ(Hex(notice, stateRecordSize), "000000004c56525308" + std::string(46, '0'));
    EXPECT_TRUE(IsLeaveRecord(notice));

    for (int32_t stage = Starting; stage <= Ending; ++stage) {
        StateRecord record;
        record.ownerFlag = 1;
        record.stage = stage;
        uint8_t bytes[stateRecordSize];
        EncodeStateRecord(record, bytes);
        EXPECT_FALSE(IsLeaveRecord(bytes)) << "stage " << stage;
    }

    MatchState match;
    match.controlsLeft = true;
    match.controlsRight = false;
    Scene scene;
    EXPECT_FALSE(ApplyStateRecord(match, scene, DecodeStateRecord(notice)));
}

const ResumeSecret testSecret = [] {
    ResumeSecret secret{};
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<uint8_t>(i);
    return secret;
}();

// The proofs as docs/resume-wire.md defines them: HMAC-SHA256 under the
// secret, over the role's label, the guest's nonce, then the host's. (The
// expected values come from Python's hmac module.)
TEST(ResumeProofTest, MatchesTheDocumentedConstruction)
{
    const ResumeNonce guestNonce = Counting(0xA0);
    const ResumeNonce hostNonce = Counting(0xB0);
    EXPECT_EQ(Hex(HostProof(testSecret, guestNonce, hostNonce)),
              "5dcaa10cc102dfe4c718da452e1460ac8cb182d6860df69408441a759020e06a");
    EXPECT_EQ(Hex(GuestProof(testSecret, guestNonce, hostNonce)),
              "c13a592f1e0f28a9b94494eb39b48902e58f36ec7d14041ad6541b2286a7dd02");
}

// A proof holds only for its own secret and nonces, and one role's proof is
// never the other's.
TEST(ResumeProofTest, HoldsOnlyForItsSecretAndNonces)
{
    const ResumeNonce guestNonce = Counting(0xA0);
    const ResumeNonce hostNonce = Counting(0xB0);
    const ResumeProof right = GuestProof(testSecret, guestNonce, hostNonce);
    EXPECT_TRUE(ProofHolds(right, GuestProof(testSecret, guestNonce, hostNonce)));

    ResumeSecret otherSecret = testSecret;
    otherSecret[31] ^= 1;
    ResumeNonce otherNonce = hostNonce;
    otherNonce[0] ^= 1;
    EXPECT_FALSE(ProofHolds(right, GuestProof(otherSecret, guestNonce, hostNonce)));
    EXPECT_FALSE(ProofHolds(right, GuestProof(testSecret, guestNonce, otherNonce)));
    EXPECT_FALSE(ProofHolds(right, GuestProof(testSecret, hostNonce, guestNonce)));
    EXPECT_FALSE(ProofHolds(right, HostProof(testSecret, guestNonce, hostNonce)));
}

TEST(ResumeProofTest, SecretIsTheHostsHalfThenTheGuests)
{
    const ResumeSecret secret = CombineHalves(Counting(0), Counting(16));
    EXPECT_EQ(secret, testSecret);
}

}  // namespace
