// What anyone may send to the meeting point, or a meeting point to a game:
// its messages; and what a player may type at the join prompt, read as an
// invite code.
#include "meet/InviteCode.h"
#include "meet/MeetWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The reading of every prefix agrees with the whole: a start of a message
// until the bytes show what they are, then the same answer for every
// longer prefix. Past a whole message, nothing more is read.
void CheckPrefixes(const uint8_t* data, size_t size)
{
    const size_t longest = std::min(size, largestMeetMessage + 1);
    MeetRead settled = MeetRead::Incomplete;
    size_t settledUsed = 0;
    for (size_t length = 0; length <= longest; ++length) {
        const MeetReading reading = ReadMeetMessage(data, length);
        if (reading.used > length)
            std::abort();
        if (settled != MeetRead::Incomplete) {
            if (reading.outcome != settled || reading.used != settledUsed)
                std::abort();
            continue;
        }
        settled = reading.outcome;
        settledUsed = reading.used;
        // A message is whole with its last byte, not later.
        if (settled == MeetRead::Complete && settledUsed != length)
            std::abort();
    }
    // No message is longer than the largest.
    if (size > largestMeetMessage && settled == MeetRead::Incomplete)
        std::abort();
}

void CheckMessage(const uint8_t* data, size_t size)
{
    const MeetReading reading = ReadMeetMessage(data, size);
    if (reading.outcome != MeetRead::Complete) {
        if (reading.used != 0)
            std::abort();
        return;
    }
    if (reading.used < meetHeaderSize || reading.used > size || reading.used > largestMeetMessage)
        std::abort();
    // What is read is written back byte for byte.
    const std::vector<uint8_t> written = WriteMeetMessage(reading.message);
    if (written.size() != reading.used || !std::equal(written.begin(), written.end(), data))
        std::abort();
}

// A code read from typed text reads back from its own text, and any text
// that gives a code is one the join prompt takes for a code.
void CheckTypedCode(const uint8_t* data, size_t size)
{
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    const bool looksLikeCode = LooksLikeInviteCode(typed);
    const std::optional<InviteCode> code = ReadInviteCode(typed);
    if (!code)
        return;
    if (!looksLikeCode || ReadInviteCode(InviteCodeText(*code)) != code)
        std::abort();
    for (const char symbol : code->symbols) {
        if (inviteCodeSymbols.find(symbol) == std::string_view::npos)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckMessage(data, size);
    CheckPrefixes(data, size);
    CheckTypedCode(data, size);
    return 0;
}
