/*
 * Turns resume messages into bytes and back, and marks a state record as a leave notice. Reading
 * has two steps, so a stream reader learns from the header how many payload bytes to wait for;
 * ReadResumeMessage joins them for bytes already held. ResumePayloadSize, ReadResumePayload and
 * WriteResumeMessage each spell out the payload layout and must agree for every kind.
 */
#include "game/network/ResumeWire.h"

#include <algorithm>
#include <cstring>

namespace {

// The byte after the magic in a leave record.
constexpr uint8_t leaveMark = 8;
constexpr size_t leaveMagicOffset = 4;  // the stage field

// Relies on the kinds running without gaps from Register to Welcome: 1 to 6 pass, 0 and 7 do not.
// A kind added after Welcome must move the upper bound.
bool KnownKind(uint8_t kind)
{
    return kind >= static_cast<uint8_t>(ResumeKind::Register) && kind <= static_cast<uint8_t>(ResumeKind::Welcome);
}

}  // namespace

std::optional<ResumeKind> ReadResumeHeader(const uint8_t bytes[resumeHeaderSize])
{
    if (!std::equal(resumeMagic.begin(), resumeMagic.end(), bytes))
        return std::nullopt;
    const uint8_t kind = bytes[resumeMagic.size()];
    if (!KnownKind(kind))
        return std::nullopt;
    return static_cast<ResumeKind>(kind);
}

size_t ResumePayloadSize(ResumeKind kind)
{
    switch (kind) {
    case ResumeKind::Register:
    case ResumeKind::Registered:
        return resumeHalfSize;
    case ResumeKind::Return:
        return resumeNonceSize;
    case ResumeKind::Challenge:
        // The largest payload, 16 + 32 = 48 bytes; with the header it makes the 53 of
        // largestResumeMessage.
        return resumeNonceSize + resumeProofSize;
    case ResumeKind::Answer:
        return resumeProofSize;
    case ResumeKind::Welcome:
        return 0;
    }
    return 0;
}

ResumeMessage ReadResumePayload(ResumeKind kind, const uint8_t* payload)
{
    // Fields the kind does not carry stay zero.
    ResumeMessage message;
    message.kind = kind;
    switch (kind) {
    case ResumeKind::Register:
    case ResumeKind::Registered:
    case ResumeKind::Return:
        std::memcpy(message.value.data(), payload, message.value.size());
        break;
    case ResumeKind::Challenge:
        std::memcpy(message.value.data(), payload, message.value.size());
        std::memcpy(message.proof.data(), payload + message.value.size(), message.proof.size());
        break;
    case ResumeKind::Answer:
        std::memcpy(message.proof.data(), payload, message.proof.size());
        break;
    case ResumeKind::Welcome:
        break;
    }
    return message;
}

std::optional<ResumeMessage> ReadResumeMessage(const uint8_t* bytes, size_t length, size_t& used)
{
    // Too few bytes and a wrong header look the same to the caller: none, with `used` at 0.
    used = 0;
    if (length < resumeHeaderSize)
        return std::nullopt;
    const std::optional<ResumeKind> kind = ReadResumeHeader(bytes);
    if (!kind)
        return std::nullopt;
    const size_t payloadSize = ResumePayloadSize(*kind);
    // The length check above keeps this subtraction from wrapping. A Challenge with 40 bytes held
    // has 35 of its 48 and gives none; bytes beyond the message are left uncounted.
    if (length - resumeHeaderSize < payloadSize)
        return std::nullopt;
    used = resumeHeaderSize + payloadSize;
    return ReadResumePayload(*kind, bytes + resumeHeaderSize);
}

std::vector<uint8_t> WriteResumeMessage(const ResumeMessage& message)
{
    std::vector<uint8_t> bytes(resumeMagic.begin(), resumeMagic.end());
    bytes.push_back(static_cast<uint8_t>(message.kind));
    const auto append = [&bytes](const auto& field) { bytes.insert(bytes.end(), field.begin(), field.end()); };
    switch (message.kind) {
    case ResumeKind::Register:
    case ResumeKind::Registered:
    case ResumeKind::Return:
        append(message.value);
        break;
    case ResumeKind::Challenge:
        append(message.value);
        append(message.proof);
        break;
    case ResumeKind::Answer:
        append(message.proof);
        break;
    case ResumeKind::Welcome:
        break;
    }
    return bytes;
}

bool ReadsAsResumeMagic(const uint8_t bytes[2])
{
    return bytes[0] == resumeMagic[0] && bytes[1] == resumeMagic[1];
}

void EncodeLeaveRecord(uint8_t bytes[stateRecordSize])
{
    // Clears the whole record first; the magic then fills bytes 4 to 7 and the mark byte 8.
    std::fill(bytes, bytes + stateRecordSize, uint8_t{0});
    std::copy(resumeMagic.begin(), resumeMagic.end(), bytes + leaveMagicOffset);
    bytes[leaveMagicOffset + resumeMagic.size()] = leaveMark;
}

bool IsLeaveRecord(const uint8_t bytes[stateRecordSize])
{
    // Only bytes 4 to 8 decide; the rest of the record is ignored.
    return std::equal(resumeMagic.begin(), resumeMagic.end(), bytes + leaveMagicOffset) &&
           bytes[leaveMagicOffset + resumeMagic.size()] == leaveMark;
}
