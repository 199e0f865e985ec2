#include "game/console/ListeningAdvice.h"

#include "game/network/NetworkGame.h"

#include "klyx/net/NetAddress.h"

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
    // A machine with a private address and no forwarding cannot be reached
    // from the internet over IPv4, as far as the game can tell (a forwarding
    // made by hand looks no different from here). One with an address of
    // the internet itself can be.
    const KLYX::NetAddress local(localIP);
    const bool loopbackOrSelfAssigned = (local.ip >> 24) == 127 || (local.ip >> 16) == 0xA9FE;  // 127/8, 169.254/16
    const bool privateLocal = localIP.empty() || KLYX::IsPrivateOrSharedAddress(local.ip) || loopbackOrSelfAssigned;
    const bool nothingForwards = !opened.upnpMapped && !opened.natMapping && privateLocal;
    if (!ipv6Address.empty() && (behindAnotherNat || nothingForwards)) {
        advice += "Players on the internet cannot reach this game over IPv4: they join by the IPv6 address " +
                  ipv6Address + ", if they have IPv6 too.\n";
    }
    return advice;
}
