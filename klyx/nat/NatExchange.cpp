/*
 * Polls a UDP socket for one accepted answer, resending the request while none comes. The caller's
 * accept function judges each datagram from the router, so the loop knows nothing of either
 * protocol's format. RenewalDue works from counter readings and keeps no state.
 */
#include "klyx/nat/NatExchange.h"

#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"

#include <algorithm>
#include <random>

namespace KLYX {

namespace {

constexpr uint32_t renewalRetryLeastSeconds = 30;

double SecondsSince(uint64_t counter, uint64_t now)
{
    // `now` must not be earlier than `counter`, or the unsigned difference wraps to a huge age.
    return static_cast<double>(now - counter) / static_cast<double>(Platform::HighResolutionFrequency());
}

}  // namespace

bool ExchangeWithRouter(UDPClient& socket, const NetAddress& router, const std::vector<uint8_t>& request,
                        const RouterDeadline& deadline, const std::function<bool(std::string_view datagram)>& accept)
{
    std::vector<uint8_t> datagram;
    NetAddress sender;
    // A router that does not speak the protocol mostly says so at once, with
    // an ICMP "port unreachable", which only a connected socket hears of.
    socket.ConnectTo(router);
    // The three waits add up to 1.75 s, which fits into natProtocolSeconds.
    for (const double wait : natSendingWaits) {
        if (deadline.Passed())
            return false;
        if (!socket.Send(router, request.data(), static_cast<int32_t>(request.size())))
            return false;
        const RouterDeadline sending = deadline.Within(wait);
        while (!sending.Passed()) {
            datagram.clear();
            if (!socket.Receive(datagram, &sender)) {
                if (socket.PeerRefused())
                    return false;
                Platform::SleepMilliseconds(1);
                continue;
            }
            if (sender.SameHost(router) && sender.port == router.port &&
                accept(std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size())))
                return true;
        }
    }
    return false;
}

PcpNonce NewPcpNonce()
{
    std::random_device source;
    // Drawn as unsigned, because the standard does not allow uniform_int_distribution over
    // uint8_t.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    PcpNonce nonce;
    for (uint8_t& value : nonce)
        value = static_cast<uint8_t>(byte(source));
    return nonce;
}

bool RenewalDue(uint64_t grantedAt, uint64_t renewalFailedAt, uint32_t lifetimeSeconds)
{
    const uint64_t now = Platform::ReadHighResolutionCounter();
    if (SecondsSince(grantedAt, now) < lifetimeSeconds / 2.0)
        return false;
    // For 7200 s the first try comes after 3600 s and further ones 900 s apart; for 120 s an
    // eighth would be 15 s, so 30 s applies.
    const double retryGap = std::max(lifetimeSeconds / 8.0, double{renewalRetryLeastSeconds});
    return renewalFailedAt == 0 || SecondsSince(renewalFailedAt, now) >= retryGap;
}

}  // namespace KLYX
