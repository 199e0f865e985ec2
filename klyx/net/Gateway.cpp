#include "klyx/net/Gateway.h"

#include "klyx/base/Profiler.h"
#include "klyx/base/TextOps.h"
#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"

namespace KLYX {

std::string SSDPGroupAddress = "239.255.255.250";
uint16_t SSDPGroupPort = 1900;
std::string TCPNinjasHost = "www.google.com";
std::string UDPNinjasTarget = "2.3.4.5";

std::string ReplyText(const std::vector<uint8_t>& reply)
{
    std::string text;
    for (uint8_t byte : reply) {
        if (byte == 0)
            break;
        text += static_cast<char>(byte);
    }
    return text;
}

ReplyEnd ReceiveGatewayReply(TCPClient& client, std::vector<uint8_t>& reply, double seconds,
                             const std::function<bool(const std::string& lowered)>& complete)
{
    uint64_t clock = 0;
    ElapsedSeconds(clock, true);
    while (ElapsedSeconds(clock, false) < seconds) {
        if (client.Receive(reply, 0) > 0) {
            // A router that never stops talking must not hold the caller or its memory.
            if (reply.size() >= gatewayReplyCap) {
                reply.resize(gatewayReplyCap);
                return ReplyEnd::Capped;
            }
            if (complete(ToLowerCopy(Trim(ReplyText(reply)))))
                return ReplyEnd::Complete;
        } else if (!client.IsConnected()) {
            return ReplyEnd::Closed;
        }
        Platform::SleepMilliseconds(1);
    }
    return ReplyEnd::TimedOut;
}

}  // namespace KLYX
