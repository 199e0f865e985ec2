/*
 * Builds the shared secret and both roles' proofs, and draws the random bytes they start from. The
 * two proofs share one helper and differ only in label, so both sides must pass the nonces by
 * role, not as own and other.
 */
#include "game/network/ResumeProof.h"

#include "klyx/base/Sha256.h"
#include "klyx/platform/SystemRandom.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view hostLabel = "LVRS host proof";
constexpr std::string_view guestLabel = "LVRS guest proof";

ResumeProof Proof(std::string_view label, const ResumeSecret& secret, const ResumeNonce& guestNonce,
                  const ResumeNonce& hostNonce)
{
    // The guest's nonce comes first whichever side computes. A host proof covers 15 + 16 + 16 = 47
    // bytes.
    std::vector<uint8_t> message(label.begin(), label.end());
    message.insert(message.end(), guestNonce.begin(), guestNonce.end());
    message.insert(message.end(), hostNonce.begin(), hostNonce.end());
    return KLYX::HmacSha256(secret.data(), secret.size(), message.data(), message.size());
}

}  // namespace

ResumeSecret CombineHalves(const ResumeHalf& hostHalf, const ResumeHalf& guestHalf)
{
    ResumeSecret secret;
    // The host's half fills bytes 0 to 15, the guest's 16 to 31; swapped on one side, the proofs
    // would no longer match.
    std::copy(hostHalf.begin(), hostHalf.end(), secret.begin());
    std::copy(guestHalf.begin(), guestHalf.end(), secret.begin() + hostHalf.size());
    return secret;
}

ResumeProof HostProof(const ResumeSecret& secret, const ResumeNonce& guestNonce, const ResumeNonce& hostNonce)
{
    return Proof(hostLabel, secret, guestNonce, hostNonce);
}

ResumeProof GuestProof(const ResumeSecret& secret, const ResumeNonce& guestNonce, const ResumeNonce& hostNonce)
{
    return Proof(guestLabel, secret, guestNonce, hostNonce);
}

bool ProofHolds(const ResumeProof& received, const ResumeProof& expected)
{
    return KLYX::SameBytesInConstantTime(received.data(), expected.data(), received.size());
}

std::optional<std::array<uint8_t, 16>> DrawRandom16()
{
    std::array<uint8_t, 16> bytes{};
    // A failed draw gives none, so the zeroed array is not handed out as a half or nonce.
    if (!KLYX::Platform::FillWithSystemRandom(bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}
