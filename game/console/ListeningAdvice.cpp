#include "game/console/ListeningAdvice.h"

#include "game/network/NetworkGame.h"

#include "klyx/net/NetAddress.h"

namespace {

// Whether this machine's own IPv4 address is one that the internet routes to,
// so that players may reach it without any router's forwarding: neither
// private nor shared, loopback, link-local, multicast nor reserved.
bool IsInternetAddress(const std::string& localIP)
{
    if (!KLYX::IsDottedQuad(localIP))
        return false;
    const uint32_t ip = KLYX::DottedToIP(localIP);
    const uint32_t first = ip >> 24;
    return first != 0 && first != 127 && first < 224 && (ip >> 16) != 0xA9FE && !KLYX::IsPrivateOrSharedAddress(ip);
}

}  // namespace

std::string ListeningAdvice(const KLYX::OpenedPort& opened, const std::string& externalIP,
                            const std::string& localIP, const std::string& ipv6Address)
{
    std::string advice;
    if (!externalIP.empty() && opened.natMapping && opened.natMapping->externalPort != GamePort) {
        const std::string port = std::to_string(opened.natMapping->externalPort);
        advice += "Your router forwards port " + port + " to this game: the other player connects to " +
                  externalIP + ":" + port + "\n";
    }
    const bool behindAnotherNat = !externalIP.empty() && externalIP != localIP &&
                                  KLYX::IsPrivateOrSharedAddress(KLYX::NetAddress(externalIP).ip);
    if (behindAnotherNat) {
        advice += "Your router's internet address " + externalIP +
                  " is not on the internet: the router is behind another NAT, so players on the internet "
                  "cannot reach this game.\n";
    }
    const bool nothingForwards = !opened.upnpMapped && !opened.natMapping && !IsInternetAddress(localIP);
    if (!ipv6Address.empty() && (behindAnotherNat || nothingForwards)) {
        advice += "Players on the internet cannot reach this game over IPv4: they join by the IPv6 address " +
                  ipv6Address + ", if they have IPv6 too.\n";
    }
    return advice;
}
