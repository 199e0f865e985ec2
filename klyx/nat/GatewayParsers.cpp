/*
 * Reads a router's answers as text, by lines for headers and by tag search for XML, and reports
 * failure as an empty optional or an empty field. The readers feed each other:
 * LocationFromSSDPAnswer yields the text that ParseDescriptionLocation checks and splits, and the
 * description found there goes to the two service finders, which share FindService.
 * ParseActionReply then reads what a service answers to an action. Numbers pass through
 * SmallNumber and addresses through DottedQuad, so signs, inner blanks and overlong digit runs are
 * refused in one place.
 */
#include "klyx/nat/GatewayParsers.h"

#include "klyx/base/TextOps.h"

namespace KLYX {

namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view UpToZero(std::string_view bytes)
{
    // Without a zero byte find gives npos, and substr then keeps the whole view.
    return bytes.substr(0, bytes.find('\0'));
}

std::string_view TrimView(std::string_view text)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A non-blank character exists at this point, so the backward search cannot fail; for " ab "
    // first is 1, the last position is 2 and the length 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

char LowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// prefix must be lower case.
bool StartsWithAnyCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t index = 0; index < prefix.size(); ++index)
        if (LowerCase(text[index]) != prefix[index])
            return false;
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits only, 1 to `most` of them; the value, or none.
std::optional<uint32_t> SmallNumber(std::string_view text, size_t most)
{
    if (text.empty() || text.size() > most)
        return std::nullopt;
    // The callers allow at most 5 digits, so the value stays within 99999 and cannot overflow; a
    // `most` of 10 or more could wrap.
    uint32_t value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Exactly four numbers of one to three digits, each at most 255, between
// three dots; host byte order.
std::optional<uint32_t> DottedQuad(std::string_view text)
{
    uint32_t ip = 0;
    for (int group = 0; group < 4; ++group) {
        const size_t dot = text.find('.');
        const bool last = group == 3;
        // A dot must follow each of the first three groups and be absent from the fourth: "1.2.3"
        // fails at group 2, where no dot is left, and "1.2.3.4.5" at group 3, where one still is.
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const std::optional<uint32_t> number = SmallNumber(text.substr(0, dot), 3);
        if (!number || *number > 255)
            return std::nullopt;
        ip = (ip << 8) | *number;
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return ip;
}

std::string DottedText(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

// The status code of an HTTP status line: its second blank-separated word,
// when that is three digits.
std::optional<int> StatusOf(std::string_view text)
{
    const size_t start = text.find_first_not_of("\r\n");
    if (start == std::string_view::npos)
        return std::nullopt;
    // Without a line end, npos minus start is still at least as long as the rest, and substr cuts
    // it to the end.
    const std::string_view line = text.substr(start, text.find_first_of("\r\n", start) - start);
    const size_t first = line.find_first_not_of(' ');
    // A search that starts at npos finds nothing, so a missing word carries through as npos to the
    // one check below: "HTTP/1.1" alone leaves afterFirst and second at npos.
    const size_t afterFirst = line.find(' ', first);
    const size_t second = line.find_first_not_of(' ', afterFirst);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return std::nullopt;
    const std::string_view word = line.substr(second, line.find(' ', second) - second);
    if (word.size() != 3)
        return std::nullopt;
    const std::optional<uint32_t> code = SmallNumber(word, 3);
    return code ? std::optional<int>(static_cast<int>(*code)) : std::nullopt;
}

std::string UsableExternalAddress(std::string_view element)
{
    const std::optional<uint32_t> ip = DottedQuad(TrimView(element));
    if (!ip || !IsUsableExternalIP(*ip))
        return "";
    return DottedText(*ip);
}

}  // namespace

bool IsUsableExternalIP(uint32_t ip)
{
    return ip != 0 && ip != 0xFFFFFFFFu;
}

std::optional<std::string> LocationFromSSDPAnswer(std::string_view answer)
{
    const std::string_view text = UpToZero(answer);
    constexpr std::string_view header = "location:";
    std::optional<std::string> location;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimView(text.substr(at, end - at));
        // Each match replaces the one before, so an empty last header discards an earlier value
        // and the result is none.
        if (StartsWithAnyCase(line, header))
            location = std::string(TrimView(line.substr(header.size())));
        // Steps over one line-end character; CRLF therefore gives an empty line in between, which
        // does not match the header.
        at = end + 1;
    }
    if (location && location->empty())
        return std::nullopt;
    return location;
}

std::optional<DescriptionLocation> ParseDescriptionLocation(std::string_view location, uint32_t senderIp)
{
    constexpr std::string_view scheme = "http://";
    std::string_view rest = location;
    if (StartsWithAnyCase(rest, scheme))
        rest = rest.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string_view hostPart = rest.substr(0, slash);

    const size_t colon = hostPart.find(':');
    const std::optional<uint32_t> ip = DottedQuad(hostPart.substr(0, colon));
    if (!ip || *ip != senderIp)
        return std::nullopt;
    uint32_t port = 80;
    if (colon != std::string_view::npos && colon + 1 < hostPart.size()) {
        const std::optional<uint32_t> given = SmallNumber(hostPart.substr(colon + 1), 5);
        if (!given || *given == 0 || *given > 65535)
            return std::nullopt;
        port = *given;
    }

    DescriptionLocation parsed;
    parsed.hostPart = std::string(hostPart);
    parsed.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    parsed.ip = *ip;
    parsed.port = static_cast<uint16_t>(port);
    return parsed;
}

bool DescriptionIsComplete(std::string_view reply)
{
    constexpr std::string_view end = "</root>";
    const std::string_view text = TrimView(UpToZero(reply));
    // The size test comes first, as the subtraction would wrap for a text shorter than the 7
    // characters of "</root>".
    return text.size() >= end.size() && StartsWithAnyCase(text.substr(text.size() - end.size()), end);
}

namespace {

// The first service of the description (devices and services in document
// order) whose last serviceType containing `typePart` (lower case) is found
// and whose controlURL is not empty.
template <typename Service, typename Make>
std::optional<Service> FindService(std::string_view description, std::string_view typePart, Make make)
{
    const std::string text(UpToZero(description));
    for (const std::string& device : FindAllTags(text, "device")) {
        for (const std::string& service : FindAllTags(device, "service")) {
            std::optional<std::string> serviceType;
            for (const std::string& type : FindAllTags(service, "serviceType"))
                if (FindText(ToLowerCopy(type), std::string(typePart), 0) >= 0)
                    serviceType = Trim(type);
            if (!serviceType)
                continue;
            std::string controlURL = Trim(FindFirstTag(service, "controlURL"));
            if (controlURL.empty())
                continue;
            // make receives the whole description, as the manufacturer and model name are not
            // looked up inside the service. Returning here ends both loops.
            return make(text, std::move(*serviceType), std::move(controlURL));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<WANIPConnectionService> FindWANIPConnectionService(std::string_view description)
{
    return FindService<WANIPConnectionService>(
        description, "service:wanipconnection", [](const std::string& text, std::string type, std::string control) {
            // Looked up once, for the service that is returned: a description
            // may hold thousands of services.
            return WANIPConnectionService{std::move(type), std::move(control), FindFirstTag(text, "manufacturer"),
                                          FindFirstTag(text, "modelName")};
        });
}

std::optional<UPnPService> FindFirewallControlService(std::string_view description)
{
    return FindService<UPnPService>(description, "service:wanipv6firewallcontrol",
                                    [](const std::string&, std::string type, std::string control) {
                                        return UPnPService{std::move(type), std::move(control)};
                                    });
}

ActionReply ParseActionReply(std::string_view reply)
{
    const std::string_view view = UpToZero(reply);
    const std::string text(view);
    ActionReply parsed;
    parsed.status = StatusOf(view);
    parsed.hasBody = !FindFirstTag(text, "s:Body").empty();
    const std::string element = FindFirstTag(text, "NewExternalIPAddress");
    parsed.namesExternalAddress = !element.empty();
    parsed.externalAddress = UsableExternalAddress(element);
    const std::optional<uint32_t> uniqueID = SmallNumber(TrimView(FindFirstTag(text, "UniqueID")), 5);
    // Five digits reach 99999, so the range is checked before narrowing; 70000 would otherwise
    // become 4464.
    if (uniqueID && *uniqueID <= 65535)
        parsed.uniqueID = static_cast<uint16_t>(*uniqueID);
    if (const std::optional<uint32_t> code = SmallNumber(TrimView(FindFirstTag(text, "errorCode")), 4))
        parsed.errorCode = static_cast<int>(*code);
    parsed.errorDescription = std::string(TrimView(FindFirstTag(text, "errorDescription")));
    return parsed;
}

}  // namespace KLYX
