#pragma once
// The bytes with which two games of this build keep a match that lost its
// connection (docs/resume-wire.md describes every byte). None of them is
// ever sent to a game that has not shown it speaks them first, so a peer
// that knows only versions, names and state records sees none of them.
//
// Messages on a side connection to the host's game port, each a fixed size:
// the magic "LVRS", a kind byte, then the kind's payload. The leave notice
// travels on the game connection instead, as a 32-byte record whose stage
// field no state record can have.
//
// Threads: any thread; pure functions of their arguments.
#include "game/network/StateRecordWire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum class ResumeKind : uint8_t {
    Register = 1,    // guest to host: the guest's half of the secret
    Registered = 2,  // host to guest: the host's half
    Return = 3,      // guest to host: a fresh nonce of the guest
    Challenge = 4,   // host to guest: a fresh nonce of the host and the host's proof
    Answer = 5,      // guest to host: the guest's proof
    Welcome = 6,     // host to guest: the connection is the game's from now on
};

constexpr std::array<uint8_t, 4> resumeMagic = {'L', 'V', 'R', 'S'};
constexpr size_t resumeHeaderSize = resumeMagic.size() + 1;
constexpr size_t resumeHalfSize = 16;
constexpr size_t resumeNonceSize = 16;
constexpr size_t resumeProofSize = 32;
constexpr size_t largestResumeMessage = resumeHeaderSize + resumeNonceSize + resumeProofSize;

using ResumeHalf = std::array<uint8_t, resumeHalfSize>;
using ResumeNonce = std::array<uint8_t, resumeNonceSize>;
using ResumeProof = std::array<uint8_t, resumeProofSize>;

struct ResumeMessage {
    ResumeKind kind = ResumeKind::Welcome;
    // The half of the secret (Register, Registered) or the nonce (Return, Challenge).
    std::array<uint8_t, 16> value{};
    ResumeProof proof{};  // Challenge, Answer
};

// The kind a header announces; none when the bytes are not a header of
// these messages (another magic, or a kind nobody sends).
std::optional<ResumeKind> ReadResumeHeader(const uint8_t bytes[resumeHeaderSize]);
// The bytes after the header that a message of the kind carries.
size_t ResumePayloadSize(ResumeKind kind);
// The message from a header's kind and exactly ResumePayloadSize(kind) bytes.
ResumeMessage ReadResumePayload(ResumeKind kind, const uint8_t* payload);

// A whole message from the front of `bytes`, with the count it used; none
// when the bytes are too few or not such a message. (Header and payload in
// one step, for readers that hold the bytes already.)
std::optional<ResumeMessage> ReadResumeMessage(const uint8_t* bytes, size_t length, size_t& used);

std::vector<uint8_t> WriteResumeMessage(const ResumeMessage& message);

// Whether the first two bytes of a connection, read as a protocol version,
// are the start of the magic: a guest trying to return, not a new player.
bool ReadsAsResumeMagic(const uint8_t bytes[2]);

// The leave notice: a player ended the match on purpose. Its stage field
// holds the magic, which no state record can hold.
void EncodeLeaveRecord(uint8_t bytes[stateRecordSize]);
bool IsLeaveRecord(const uint8_t bytes[stateRecordSize]);
