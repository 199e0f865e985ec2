#include "game/console/ListeningAdvice.h"

#include "game/network/NetworkGame.h"

#include "klyx/net/NetAddress.h"

std::string ListeningAdvice(const KLYX::OpenedPort& opened, const std::string& externalIP,
                            const std::string& localIP)
{
    std::string advice;
    if (opened.natMapping && opened.natMapping->externalPort != GamePort) {
        const std::string port = std::to_string(opened.natMapping->externalPort);
        advice += "Your router forwards port " + port + " to this game: the other player connects to " +
                  externalIP + ":" + port + "\n";
    }
    if (externalIP != localIP && KLYX::IsPrivateOrSharedAddress(KLYX::NetAddress(externalIP).ip)) {
        advice += "Your router's internet address " + externalIP +
                  " is not on the internet: the router is behind another NAT, so players on the internet "
                  "cannot reach this game.\n";
    }
    return advice;
}
