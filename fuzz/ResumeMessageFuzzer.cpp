// What anyone who connects to a host's game port during a match may send:
// the resume messages, and the check of the proof an answer carries; and the
// leave record among a peer's state records.
#include "game/network/ResumeProof.h"
#include "game/network/ResumeWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Bytes>
Bytes Take(const uint8_t*& data)
{
    Bytes bytes;
    std::memcpy(bytes.data(), data, bytes.size());
    data += bytes.size();
    return bytes;
}

// A proof holds exactly when it is the right one, whatever the bytes.
void CheckProof(const uint8_t* data, size_t size)
{
    constexpr size_t needed = sizeof(ResumeSecret) + 2 * resumeNonceSize + resumeProofSize;
    if (size < needed)
        return;
    const auto secret = Take<ResumeSecret>(data);
    const auto guestNonce = Take<ResumeNonce>(data);
    const auto hostNonce = Take<ResumeNonce>(data);
    const auto received = Take<ResumeProof>(data);
    const ResumeProof expected = GuestProof(secret, guestNonce, hostNonce);
    if (ProofHolds(received, expected) != (received == expected) || !ProofHolds(expected, expected))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t used = 0;
    if (const std::optional<ResumeMessage> message = ReadResumeMessage(data, size, used)) {
        if (used > size || used != resumeHeaderSize + ResumePayloadSize(message->kind))
            std::abort();
        // What is read is written back byte for byte.
        const std::vector<uint8_t> written = WriteResumeMessage(*message);
        if (written.size() != used || !std::equal(written.begin(), written.end(), data))
            std::abort();
    }
    if (size >= static_cast<size_t>(stateRecordSize))
        (void)IsLeaveRecord(data);
    CheckProof(data, size);
    return 0;
}
