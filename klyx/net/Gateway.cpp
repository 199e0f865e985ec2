/*
 * Holds the default search and probe settings, and the polling loop that gathers a router's reply
 * until the caller's test accepts it, the peer closes, the size cap is reached or time runs out.
 */
#include "klyx/net/GatewayInternal.h"

#include "klyx/base/Profiler.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"

namespace KLYX {

std::string SSDPGroupAddress = "239.255.255.250";
uint16_t SSDPGroupPort = 1900;
std::string TCPNinjasHost = "www.google.com";
std::string UDPNinjasTarget = "2.3.4.5";

ReplyEnd ReceiveGatewayReply(TCPClient& client, std::vector<uint8_t>& reply, double seconds,
                             const std::function<bool(std::string_view reply)>& complete)
{
    uint64_t clock = 0;
    ElapsedSeconds(clock, true);
    while (ElapsedSeconds(clock, false) < seconds) {
        if (client.Receive(reply, 0) > 0) {
            // A router that never stops talking must not hold the caller or its memory.
            if (reply.size() >= gatewayReplyCap) {
                // The cap is tested before complete, so a reply cut here ends as Capped even when
                // it already holds what the caller wanted.
                reply.resize(gatewayReplyCap);
                return ReplyEnd::Capped;
            }
            if (complete(BytesOf(reply)))
                return ReplyEnd::Complete;
        } else if (!client.IsConnected()) {
            return ReplyEnd::Closed;
        }
        Platform::SleepMilliseconds(1);
    }
    return ReplyEnd::TimedOut;
}

}  // namespace KLYX
