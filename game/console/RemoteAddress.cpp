#include "game/console/RemoteAddress.h"

#include "game/network/NetworkGame.h"

#include <algorithm>
#include <cctype>

bool NamesUsablePort(const std::string& text)
{
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons == 0)
        return true;
    if (colons > 1)
        return false;
    const std::string port = KLYX::SplitAddressText(text).portText;
    // More than five digits is past 65535 whatever they are.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    const unsigned long number = std::stoul(port);
    return number >= 1 && number <= 65535;
}

std::string TypedPortText(const std::string& text)
{
    const size_t colon = text.find(':');
    return colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

KLYX::NetAddress RemoteAddressOf(const std::string& text)
{
    KLYX::NetAddress remote;
    remote.port = GamePort;
    remote.SetFromText(text);
    return remote;
}
