// What the gateway code shares: its settings, the connect within a
// deadline, and the wait for a reply.
#include "klyx/nat/GatewayInternal.h"

#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace KLYX {

namespace {

GatewaySettings settings;

// The completion rules read the whole reply. Asked after every piece, a reply
// that trickles in small pieces would cost work in the square of its length;
// asked only once the reply has grown by a fraction of what was last judged,
// they cost a small multiple of the length. The time rule still judges a
// reply that has stopped growing soon after its last piece.
class CompletionLooks {
public:
    explicit CompletionLooks(size_t alreadyJudged) : judged(alreadyJudged) { ElapsedSeconds(clock, true); }

    bool Due(size_t size)
    {
        if (size <= judged)
            return false;
        return size - judged >= judged / completionLookGrowth || ElapsedSeconds(clock, false) >= completionLookSeconds;
    }

    bool Complete(const std::vector<uint8_t>& reply, const std::function<bool(std::string_view reply)>& complete)
    {
        judged = reply.size();
        ElapsedSeconds(clock, true);
        return complete(BytesOf(reply));
    }

    // Before the wait gives up: bytes that arrived in time are judged as if
    // they had been looked at on arrival.
    bool CompleteAtTheEnd(const std::vector<uint8_t>& reply,
                          const std::function<bool(std::string_view reply)>& complete)
    {
        return reply.size() > judged && Complete(reply, complete);
    }

private:
    size_t judged;
    uint64_t clock = 0;
};

}  // namespace

const GatewaySettings& CurrentGatewaySettings()
{
    return settings;
}

GatewaySettings ReplaceGatewaySettingsForTests(GatewaySettings replacement)
{
    return std::exchange(settings, std::move(replacement));
}

namespace {

// The connect's limit in milliseconds: what is left of the deadline, never
// 0, which would mean no limit at all; none when nothing is left.
std::optional<uint32_t> ConnectLimit(const RouterDeadline& deadline)
{
    const double left = deadline.SecondsLeft();
    if (left <= 0)
        return std::nullopt;
    return static_cast<uint32_t>(std::clamp(left * 1000.0, 1.0, 3600.0e3));
}

}  // namespace

// A request to end the program that comes during the connect cuts it short
// on the main thread (Interruption.h).
TCPClient* ConnectWithin(const NetAddress& address, const RouterDeadline& deadline, uint16_t localPort)
{
    const std::optional<uint32_t> limit = ConnectLimit(deadline);
    return limit ? TCPClient::Connect(address, localPort, *limit) : nullptr;
}

TCPClient* ConnectWithin(const NetAddress& address, const RouterDeadline& deadline, const NetAddress& local)
{
    const std::optional<uint32_t> limit = ConnectLimit(deadline);
    return limit ? TCPClient::Connect(address, local, *limit) : nullptr;
}

ReplyEnd ReceiveGatewayReply(TCPClient& client, std::vector<uint8_t>& reply, const RouterDeadline& deadline,
                             const std::function<bool(std::string_view reply)>& complete)
{
    CompletionLooks looks(reply.size());
    while (!deadline.Passed()) {
        const bool grew = client.Receive(reply, 0) > 0;
        // A router that never stops talking must not hold the caller or its memory.
        if (grew && reply.size() >= gatewayReplyCap) {
            reply.resize(gatewayReplyCap);
            return ReplyEnd::Capped;
        }
        if (looks.Due(reply.size()) && looks.Complete(reply, complete))
            return ReplyEnd::Complete;
        if (!grew && !client.IsConnected())
            return looks.CompleteAtTheEnd(reply, complete) ? ReplyEnd::Complete : ReplyEnd::Closed;
        Platform::SleepMilliseconds(1);
    }
    return looks.CompleteAtTheEnd(reply, complete) ? ReplyEnd::Complete : ReplyEnd::TimedOut;
}

}  // namespace KLYX
