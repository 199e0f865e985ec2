/*
 * Turns typed text into addresses to try, at least one whatever the lookup finds, and those into
 * display text.
 */
#include "game/console/RemoteAddress.h"

#include "game/network/NetworkGame.h"

std::string RemoteAddressProblem(const std::string& text)
{
    return KLYX::AddressTextError(text);
}

std::vector<KLYX::NetAddress> RemoteAddressesOf(const std::string& text)
{
    std::vector<KLYX::NetAddress> addresses = KLYX::ResolveAddressText(text, GamePort);
    if (addresses.empty()) {
        KLYX::NetAddress nowhere;
        nowhere.port = GamePort;
        addresses.push_back(nowhere);
    }
    return addresses;
}

std::string RemoteAddressesText(const std::vector<KLYX::NetAddress>& addresses)
{
    std::string text;
    // The text is empty only before the first address, so " or " goes between entries and never
    // leads.
    for (const KLYX::NetAddress& address : addresses)
        text += (text.empty() ? "" : " or ") + address.GetIPAndPortText();
    return text;
}
