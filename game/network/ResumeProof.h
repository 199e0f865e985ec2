#pragma once
// The secret that lets only the same player take a paused match back, and
// the proofs of it. Each game draws its half of the secret (128 bits) from
// the system's random source when the match starts; the secret is both
// halves. A returning connection never shows the secret: each side sends a
// fresh nonce, and each proves it holds the secret with an HMAC-SHA256 over
// both nonces, under a label of its own role, so that neither proof can be
// replayed on another return or reflected back as the other side's.
//
// Threads: any thread; pure, apart from drawing random bytes.
#include "game/network/ResumeWire.h"

#include <array>
#include <cstdint>
#include <optional>

using ResumeSecret = std::array<uint8_t, 2 * resumeHalfSize>;

ResumeSecret CombineHalves(const ResumeHalf& hostHalf, const ResumeHalf& guestHalf);

// The host's proof, sent with its challenge; the guest's, sent in answer.
ResumeProof HostProof(const ResumeSecret& secret, const ResumeNonce& guestNonce, const ResumeNonce& hostNonce);
ResumeProof GuestProof(const ResumeSecret& secret, const ResumeNonce& guestNonce, const ResumeNonce& hostNonce);

// Whether a proof that came from outside is the right one, in a time that
// does not depend on where it differs.
bool ProofHolds(const ResumeProof& received, const ResumeProof& expected);

// 16 bytes from the system's random source (a half or a nonce); none, with
// a message, when the source fails.
std::optional<std::array<uint8_t, 16>> DrawRandom16();
