#include "klyx/net/NetAddress.h"
#include "klyx/net/NetAddressInternal.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/Vary.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace KLYX {

std::string IPToText(uint32_t ip)
{
    return std::to_string((ip >> 24) & 0xFF) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

bool IsPrivateOrSharedAddress(uint32_t ip)
{
    struct Range {
        uint32_t network;
        uint32_t mask;
    };
    const Range unrouted[] = {
        {0x0A000000, 0xFF000000},  // 10/8
        {0xAC100000, 0xFFF00000},  // 172.16/12
        {0xC0A80000, 0xFFFF0000},  // 192.168/16
        {0x64400000, 0xFFC00000},  // 100.64/10
    };
    return std::any_of(std::begin(unrouted), std::end(unrouted),
                       [ip](const Range& range) { return (ip & range.mask) == range.network; });
}

namespace {

// Network byte order is the order of the bytes in memory, whatever the machine.
uint32_t NetworkToHostOrder(uint32_t ip)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ip);
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits and dots only: true when the text has the form of an address.
bool LooksNumeric(const std::string& text, int32_t& dots)
{
    dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (!IsDigit(c))
            return false;
    }
    return true;
}


struct ErrorText {
    int32_t code;
    const char* text;
};

const ErrorText errorTexts[] = {
    {Platform::SocketError::none, "No errer"},
    {Platform::SocketError::invalidArgument, "Invalid argument"},
    {Platform::SocketError::addressInUse, "Address already in use"},
    {Platform::SocketError::addressNotAvailable, "Address not available"},
    {Platform::SocketError::networkDown, "Network failure"},
    {Platform::SocketError::networkUnreachable, "Destination unreachable"},
    {Platform::SocketError::timedOut, "Connection timed out"},
    {Platform::SocketError::connectionRefused, "Connection refused"},
};

// The codes after which a connection cannot be used again.
const int32_t connectionLostCodes[] = {
    Platform::SocketError::invalidArgument,   Platform::SocketError::notSocket,
    Platform::SocketError::networkDown,       Platform::SocketError::networkReset,
    Platform::SocketError::connectionAborted, Platform::SocketError::connectionReset,
    Platform::SocketError::notConnected,      Platform::SocketError::shutDown,
    Platform::SocketError::timedOut,
};

bool socketsStarted = false;

void NetShutdown()
{
    if (socketsStarted)
        Platform::StopSockets();
    socketsStarted = false;
}

StartupRegistration registration(NetStartup, NetShutdown, StartupPriority::network);

}  // namespace

NetAddress::NetAddress() = default;

NetAddress::NetAddress(const std::string& text)
{
    SetFromText(text);
}

NetAddress::NetAddress(const std::string& text, uint16_t givenPort)
{
    SetFromText(text);
    port = givenPort;
}

AddressTextParts SplitAddressText(const std::string& text)
{
    AddressTextParts parts;
    bool inPort = false;
    for (char c : text) {
        if (c == ':')
            inPort = true;
        else
            (inPort ? parts.portText : parts.host) += c;
    }
    return parts;
}

bool IsDottedQuad(const std::string& text)
{
    int32_t dots = 0;
    return LooksNumeric(text, dots) && dots == 3;
}

uint16_t PortFromText(const std::string& text)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(ParseDecimalInt(text)));
}

void NetAddress::SetFromText(const std::string& text)
{
    addressText.clear();
    ip = 0;

    const AddressTextParts parts = SplitAddressText(text);
    if (!parts.portText.empty())
        port = PortFromText(parts.portText);
    if (!parts.host.empty())
        ip = IsDottedQuad(parts.host) ? DottedToIP(parts.host) : DnsNameToIP(parts.host);
}

std::string NetAddress::GetIPText() const
{
    return IPToText(ip);
}

std::string NetAddress::GetIPAndPortText() const
{
    return GetIPText() + ":" + std::to_string(port);
}

uint32_t DottedToIP(const std::string& text)
{
    std::string parts[4];
    size_t index = 0;
    for (char c : text) {
        if (c == '.') {
            if (++index == 4)
                break;
        } else {
            parts[index] += c;
        }
    }
    uint32_t ip = 0;
    for (const std::string& part : parts)
        ip = (ip << 8) | (static_cast<uint32_t>(ParseDecimalInt(part)) & 0xFF);
    return ip;
}

// A text of digits and dots is an address, not a name. The C libraries would
// read short forms such as "1.2.3" as 1.2.0.3; those are refused instead.
uint32_t DnsNameToIP(const std::string& name)
{
    int32_t dots = 0;
    uint32_t ip = 0;
    const bool malformedAddress = LooksNumeric(name, dots) && dots != 3;
    if (malformedAddress || !Platform::LookUpHostName(name, ip)) {
        LogError("DnsNameToIP: gethostbyname failed for: ", name, "\n");
        return 0;
    }
    return ip;
}

std::string DnsIpToName(const std::string& text)
{
    std::string name;
    if (!Platform::LookUpHostAddress(DottedToIP(text), name)) {
        LogError("DnsIpToName: gethostbyaddr failed for: ", text, "\n");
        return "";
    }
    return name;
}

std::string GetLocalIP()
{
    static std::mutex mutex;
    static std::string localIP;
    std::lock_guard<std::mutex> hold(mutex);
    if (!localIP.empty())
        return localIP;

    uint32_t address = 0;
    uint32_t network = 0;
    uint32_t mask = 0;
    std::string hostName;
    uint32_t ip = 0;
    if (Internal_GetSubnet(address, network, mask))
        localIP = IPToText(NetworkToHostOrder(address));
    else if (Platform::GetLocalHostName(hostName) && Platform::LookUpHostName(hostName, ip))
        localIP = IPToText(ip);
    return localIP;
}

bool ChooseSubnetInterface(const std::vector<Platform::NetInterface>& interfaces, uint32_t& address,
                           uint32_t& network, uint32_t& mask)
{
    // An interface that is up without running (a bridge or cable without a
    // link) holds an address that nobody on the network can reach.
    const uint32_t needed = Platform::interfaceUp | Platform::interfaceRunning;
    const uint32_t unusable = Platform::interfaceLoopback | Platform::interfacePointToPoint;
    bool found = false;
    for (const Platform::NetInterface& entry : interfaces) {
        const bool qualifies = (entry.flags & needed) == needed && !(entry.flags & unusable) &&
                               entry.address != 0 && entry.address != 0xFFFFFFFFu;
        if (!qualifies)
            continue;
        address = entry.address;
        mask = entry.netmask;
        network = entry.address & entry.netmask;
        found = true;
    }
    if (!found)
        LogError("Internal_GetSubnet: Not appropriate interfaces found.\n");
    return found;
}

bool Internal_GetSubnet(uint32_t& address, uint32_t& network, uint32_t& mask)
{
    std::vector<Platform::NetInterface> interfaces;
    switch (Platform::ListInterfaces(interfaces)) {
    case Platform::InterfaceQuery::SocketFailed:
        LogError("Internal_GetSubnet: WSASocket failed.\n");
        return false;
    case Platform::InterfaceQuery::QueryFailed:
        LogError("Internal_GetSubnet: WSAIoctl failed.\n");
        return false;
    case Platform::InterfaceQuery::Listed:
        break;
    }
    return ChooseSubnetInterface(interfaces, address, network, mask);
}

std::string GetSubnet()
{
    uint32_t address = 0;
    uint32_t network = 0;
    uint32_t mask = 0;
    if (!Internal_GetSubnet(address, network, mask)) {
        LogError("GetSubnet failed, so using direct broadcast IP instead.\n");
        return "255.255.255.255";
    }
    return IPToText(NetworkToHostOrder(address | ~mask));
}

std::string GetNetErrorText()
{
    const int32_t code = Platform::LastSocketError();
    for (const ErrorText& entry : errorTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown(" + std::to_string(code) + ")";
}

bool IsConnectionLostError()
{
    const int32_t code = Platform::LastSocketError();
    for (int32_t lost : connectionLostCodes)
        if (lost == code)
            return true;
    return false;
}

void NetStartup()
{
    switch (Platform::StartSockets()) {
    case Platform::SocketStartup::Ready:
        socketsStarted = true;
        break;
    case Platform::SocketStartup::LoadFailed:
        LogError("Could not load winsock2.\n");
        break;
    case Platform::SocketStartup::WrongVersion:
        LogError("Could not load the correct version of winsock2.\n");
        break;
    }
}

}  // namespace KLYX
