/*
 * Turns typed text, host names and the system's socket addresses into NetAddress values and back,
 * and finds this machine's own address and subnet. ReadAddressText splits a text into parts;
 * SetFromText fills one address from them, while ResolveAddressText checks them with
 * AddressTextError first and can return several through LookUpHost. GetLocalIP and GetSubnet rest
 * on Internal_GetSubnet, whose results are in network byte order, unlike the host order of
 * NetAddress::ip. NetStartup has to run before lookups and interface queries.
 */
#include "klyx/net/NetAddress.h"
#include "klyx/net/IPv6Text.h"
#include "klyx/net/NetAddressInternal.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>

namespace KLYX {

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

// Set only by a start that came back Ready, so that NetShutdown does not stop a library that did
// not start.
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

NetAddress NetAddress::FromSocketAddress(const Platform::SocketAddress& address)
{
    NetAddress made;
    made.family = address.family;
    made.ip = address.family == Platform::AddressFamily::IPv4 ? address.ipv4 : 0;
    if (made.IsIPv6()) {
        made.ipv6 = address.ipv6;
        made.scope = address.scope;
    }
    made.port = address.port;
    // As an address read from text: the text is not kept.
    made.addressText.clear();
    return made;
}

// An address with nothing but family and port set becomes the wildcard of that family, which
// PendingConnect::StartFrom uses to bind a local port on any interface.
Platform::SocketAddress NetAddress::ToSocketAddress() const
{
    Platform::SocketAddress address;
    address.family = family;
    address.ipv4 = IsIPv6() ? 0 : ip;
    if (IsIPv6()) {
        address.ipv6 = ipv6;
        address.scope = scope;
    }
    address.port = port;
    return address;
}

// Comparing the fields of both families works because the unused ones are kept at zero: ip for
// IPv6, ipv6 and scope for IPv4. Code that fills the fields by hand has to keep to that.
bool NetAddress::SameHost(const NetAddress& other) const
{
    return family == other.family && ip == other.ip && ipv6 == other.ipv6 && scope == other.scope;
}

namespace {

// A zone names an interface, by name or by number as Windows writes them.
// 0 when it names none.
uint32_t ZoneIndex(const std::string& zone)
{
    // At most nine digits keep the number within 32 bits and std::stoul from throwing; a longer
    // run of digits is looked up as a name.
    const bool numeric = !zone.empty() && zone.size() <= 9 &&
                         std::all_of(zone.begin(), zone.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (numeric)
        return static_cast<uint32_t>(std::stoul(zone));
    return Platform::InterfaceIndexOfName(zone);
}

// "80" and "00080" pass; "0", "65536", "+80" and an empty text do not. The length and digit checks
// come first because std::stoul throws on text without a number and accepts a sign.
bool IsUsablePortText(const std::string& port)
{
    // More than five digits is past 65535 whatever they are.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    const unsigned long number = std::stoul(port);
    return number >= 1 && number <= 65535;
}

}  // namespace

std::string AddressTextError(const std::string& text)
{
    const AddressTextForm form = ReadAddressText(text);
    if (!form.error.empty())
        return form.error;
    if (form.kind == AddressTextForm::Kind::IPv4) {
        // Every colon after the first belongs to the port as typed.
        if (form.hasPort && (std::count(text.begin(), text.end(), ':') > 1 || !IsUsablePortText(form.portText)))
            return "Not a port number: " + text.substr(text.find(':') + 1);
        return "";
    }
    if (form.hasPort && !IsUsablePortText(form.portText))
        return "Not a port number: " + form.portText;
    if (!form.zone.empty() && ZoneIndex(form.zone) == 0)
        return "No network interface is named " + form.zone + ": " + form.host + "%" + form.zone;
    return "";
}

void NetAddress::SetFromText(const std::string& text)
{
    addressText.clear();
    ip = 0;
    family = Platform::AddressFamily::IPv4;
    ipv6 = {};
    scope = 0;

    const AddressTextForm form = ReadAddressText(text);
    if (!form.error.empty()) {
        LogError(form.error, "\n");
        return;
    }
    if (form.kind == AddressTextForm::Kind::IPv6) {
        // A scope of 0 means no zone, so a typed zone that gives 0 has to be refused; otherwise
        // the address would silently lose its interface.
        const uint32_t zone = form.zone.empty() ? 0 : ZoneIndex(form.zone);
        if (!form.zone.empty() && zone == 0) {
            LogError("No network interface is named ", form.zone, ": ", form.host, "%", form.zone, "\n");
            return;
        }
        family = Platform::AddressFamily::IPv6;
        ipv6 = form.ipv6;
        scope = zone;
        if (!form.portText.empty())
            port = PortFromText(form.portText);
        return;
    }

    if (!form.portText.empty())
        port = PortFromText(form.portText);
    // ":4523" ends here: the port is taken and the address stays 0.0.0.0.
    if (form.host.empty())
        return;
    if (IsDottedQuad(form.host)) {
        ip = DottedToIP(form.host);
        return;
    }
    // A name: its IPv4 address, as ever, or its IPv6 one when it has none.
    const std::vector<NetAddress> found = LookUpHost(form.host);
    const auto ipv4 = std::find_if(found.begin(), found.end(), [](const NetAddress& a) { return !a.IsIPv6(); });
    // With no IPv4 entry, the first one found is IPv6. If the resolver gives IPv6 A, IPv4 B, IPv4
    // C, the choice is B. A name that resolves to nothing leaves 0.0.0.0.
    const NetAddress* chosen = ipv4 != found.end() ? &*ipv4 : (found.empty() ? nullptr : &found.front());
    if (chosen) {
        // Copied field by field, since assigning the looked-up entry whole would also replace the
        // port read above.
        family = chosen->family;
        ip = chosen->ip;
        ipv6 = chosen->ipv6;
        scope = chosen->scope;
    }
}

std::string NetAddress::GetIPText() const
{
    if (!IsIPv6())
        return IPToText(ip);
    std::string text = IPv6ToText(ipv6);
    if (scope != 0) {
        const std::string zone = Platform::InterfaceNameOfIndex(scope);
        // An index that the system has no name for is written as a number, which ZoneIndex can
        // read back: fe80::1%7.
        text += "%" + (zone.empty() ? std::to_string(scope) : zone);
    }
    return text;
}

std::string NetAddress::GetIPAndPortText() const
{
    if (IsIPv6())
        return "[" + GetIPText() + "]:" + std::to_string(port);
    return GetIPText() + ":" + std::to_string(port);
}

std::vector<NetAddress> LookUpHost(const std::string& name)
{
    std::vector<NetAddress> found;
    int32_t dots = 0;
    std::vector<Platform::SocketAddress> addresses;
    // A text of digits and dots is an address, not a name. The C libraries
    // would read short forms such as "1.2.3" as 1.2.0.3; those are refused.
    const bool malformedAddress = LooksNumeric(name, dots) && dots != 3;
    if (malformedAddress || !Platform::LookUpHostAddresses(name, addresses)) {
        LogError("DnsNameToIP: gethostbyname failed for: ", name, "\n");
        return found;
    }
    for (const Platform::SocketAddress& address : addresses)
        found.push_back(NetAddress::FromSocketAddress(address));
    return found;
}

// The text is checked in full before any name is looked up, so a bad port costs no lookup. Only a
// host name can give several addresses; a literal address or an absent host gives exactly one,
// through SetFromText.
std::vector<NetAddress> ResolveAddressText(const std::string& text, uint16_t port)
{
    const std::string error = AddressTextError(text);
    if (!error.empty()) {
        LogError(error, "\n");
        return {};
    }
    const AddressTextForm form = ReadAddressText(text);
    const uint16_t chosenPort = form.portText.empty() ? port : PortFromText(form.portText);
    std::vector<NetAddress> found;
    if (form.kind == AddressTextForm::Kind::IPv4 && !form.host.empty() && !IsDottedQuad(form.host)) {
        found = LookUpHost(form.host);
    } else {
        NetAddress address;
        address.SetFromText(text);
        found.push_back(address);
    }
    for (NetAddress& address : found)
        address.port = chosenPort;
    return found;
}

uint32_t DnsNameToIP(const std::string& name)
{
    int32_t dots = 0;
    uint32_t ip = 0;
    // As LookUpHost: "1.2.3" is a malformed address, not a name.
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

// The lock is held through the lookup, so threads that call at the same time wait for one answer.
// A failure leaves the text empty and uncached, and the next call tries again.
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
    // Only the interface's address is in network order and needs turning; the one from the name
    // lookup is used as it comes.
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

// Goes by the thread's last error, which a successful call need not clear. TCPClient therefore
// sets it to 0 before a send or receive that it judges this way, or an old code would mark a good
// connection as lost.
bool IsConnectionLostError()
{
    const int32_t code = Platform::LastSocketError();
    for (int32_t lost : connectionLostCodes)
        if (lost == code)
            return true;
    return false;
}

// A failed start is logged and nothing more: socketsStarted stays false and the program goes on.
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
