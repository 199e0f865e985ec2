// The readers of the router's bytes, on their own: no sockets, no router.
#include "klyx/nat/GatewayParsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Service type that the connection search must accept. The firewall test also offers it as the
// only service of a version 1 gateway, where the search must find nothing.
const std::string wanIP = "urn:schemas-upnp-org:service:WANIPConnection:1";

TEST(SSDPAnswer, LocationIsTheTrimmedValueOfTheLastLocationLine)
{
    const struct {
        // Held as std::string because some rows contain zero bytes. Those literals need the s
        // suffix, as a plain literal would end at its first zero and the text after it would never
        // reach the reader.
        std::string answer;
        std::optional<std::string> location;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.1:5000/Desc.xml\r\n\r\n", "http://10.0.0.1:5000/Desc.xml"},
        {"location:http://a/b", "http://a/b"},
        {"  LoCaTiOn: \t http://a/B c \t \r\n", "http://a/B c"},
        {"Location: http://a/1\rLocation: http://a/2\n", "http://a/2"},
        {"Location: http://a/1\r\nLocation:  \r\n", std::nullopt},
        {"Location: http://a/1\r\nX-Location: http://a/2\r\n", "http://a/1"},
        {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n", std::nullopt},
        {"Location", std::nullopt},
        {"", std::nullopt},
        // The answer is text up to its first zero byte.
        {"Location: http://a/1\r\n\0Location: http://a/2\r\n"s, "http://a/1"},
        {"\0Location: http://a/1\r\n"s, std::nullopt},
        {"Location: http://a/\x1b[2J\r\n", "http://a/\x1b[2J"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.answer);
        // The value comes back as sent apart from the trimming: letter case, inner blanks and even
        // an escape byte are kept, so it is not yet fit for printing.
        EXPECT_EQ(KLYX::LocationFromSSDPAnswer(entry.answer), entry.location);
    }
}

TEST(DeviceDescription, CompleteWhenTheTrimmedTextEndsWithTheRootClosingTag)
{
    // Blanks and line ends after the closing tag are ignored, and its letter case does not matter.
    // The text ends at the first zero byte, which works both ways: a closing tag before the zero
    // completes the reply whatever follows, while one after the zero is not seen.
    const struct {
        std::string reply;
        bool complete;
    } cases[] = {
        {"<root><device/></root>", true},
        {"<root></ROOT> \r\n\t", true},
        {"<root></root>x", false},
        {"<root></root", false},
        {"</root>\0 more"s, true},
        {"<root>\0</root>"s, false},
        {"", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        EXPECT_EQ(KLYX::DescriptionIsComplete(entry.reply), entry.complete);
    }
}

// Takes the control URL as a whole element, not as a bare address, so that rows can leave it
// blank, change its case, give the tag an attribute or put a zero byte before it.
std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType>" + control + "</service>";
}

// Wraps services in a device with a fixed manufacturer and model. Rows built with it expect these
// two names back, which shows that they are read from the device around the service.
std::string Device(const std::string& services)
{
    return "<device><manufacturer>Loopback Networks</manufacturer><modelName>Stand-in 1</modelName><serviceList>" +
           services + "</serviceList></device>";
}

TEST(DeviceDescription, FindsTheFirstWANIPConnectionServiceWithAControlURL)
{
    const std::string control = "<controlURL>/ctl/IPConn</controlURL>";
    // A real gateway nests its connection device inside others; the scan is
    // not nesting-aware, so the first device content ends at the innermost
    // closing tag and still holds the service.
    const std::string nested =
        "<root><device><manufacturer>Acme</manufacturer><modelName>IGD</modelName><deviceList><device>"
        "<deviceList><device><serviceList>" +
        Service(wanIP, control) + "</serviceList></device></deviceList></device></deviceList></device></root>";
    // The type matches in any letter case and in version 1 or 2, and is returned as the router
    // wrote it, only trimmed. A blank control URL, or a controlURL tag with an attribute, counts
    // as none, so the search goes on to the next service. With two matching types in one service
    // the later one is returned. A missing manufacturer or model leaves an empty string and does
    // not spoil the match.
    const struct {
        const char* name;
        std::string description;
        std::optional<KLYX::WANIPConnectionService> found;
    } cases[] = {
        {"plain", Device(Service(wanIP, control)),
         KLYX::WANIPConnectionService{wanIP, "/ctl/IPConn", "Loopback Networks", "Stand-in 1"}},
        {"any letter case",
         Device(Service(" URN:SCHEMAS-UPNP-ORG:SERVICE:WANIPCONNECTION:2 ", "<CONTROLURL> /c </CONTROLURL>")),
         KLYX::WANIPConnectionService{"URN:SCHEMAS-UPNP-ORG:SERVICE:WANIPCONNECTION:2", "/c", "Loopback Networks",
                                      "Stand-in 1"}},
        {"nested devices", nested, KLYX::WANIPConnectionService{wanIP, "/ctl/IPConn", "Acme", "IGD"}},
        {"no manufacturer or model", "<device><service><serviceType>" + wanIP + "</serviceType>" + control +
                                         "</service></device>",
         KLYX::WANIPConnectionService{wanIP, "/ctl/IPConn", "", ""}},
        {"skips a service without control URL",
         Device(Service(wanIP, "<controlURL> </controlURL>") + Service(wanIP, "<controlURL>/second</controlURL>")),
         KLYX::WANIPConnectionService{wanIP, "/second", "Loopback Networks", "Stand-in 1"}},
        {"last matching type of the service",
         Device("<service><serviceType>x:service:WANIPConnection:1</serviceType><serviceType>" + wanIP +
                "</serviceType>" + control + "</service>"),
         KLYX::WANIPConnectionService{wanIP, "/ctl/IPConn", "Loopback Networks", "Stand-in 1"}},
        {"PPP only", Device(Service("urn:schemas-upnp-org:service:WANPPPConnection:1", control)), std::nullopt},
        {"empty control URL", Device(Service(wanIP, "<controlURL></controlURL>")), std::nullopt},
        {"control URL tag with an attribute", Device(Service(wanIP, "<controlURL id=\"1\">/c</controlURL>")),
         std::nullopt},
        {"service outside any device", Service(wanIP, control), std::nullopt},
        {"cut by a zero byte", Device(Service(wanIP, "\0"s + control)), std::nullopt},
        {"unclosed", "<device><service><serviceType>" + wanIP + "</serviceType>" + control, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& entry : cases) {
        // The short name identifies the row, since the descriptions are long and one contains a
        // zero byte.
        SCOPED_TRACE(entry.name);
        const std::optional<KLYX::WANIPConnectionService> found = KLYX::FindWANIPConnectionService(entry.description);
        // Once this holds, both sides are present or both are absent, so the check of found alone
        // covers reading through either optional. It must be an ASSERT: with EXPECT the test would
        // go on and could read an empty one.
        ASSERT_EQ(found.has_value(), entry.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->serviceType, entry.found->serviceType);
        EXPECT_EQ(found->controlURL, entry.found->controlURL);
        EXPECT_EQ(found->manufacturer, entry.found->manufacturer);
        EXPECT_EQ(found->modelName, entry.found->modelName);
    }
}

TEST(ActionReply, StatusIsTheSecondWordOfTheFirstLine)
{
    // The status must be exactly three digits: 20, 2000 and 2x0 all give nothing. Line ends before
    // the first line are skipped, and several spaces may stand between the words, but a tab does
    // not separate them. A number on the second line is not taken for the status.
    const struct {
        // In the row with the zero byte the literal is split in two on purpose. Written as one,
        // \0200 would be read as the octal escape \020 followed by a 0, and the row would hold no
        // zero byte at all.
        std::string reply;
        std::optional<int> status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<s:Envelope/>", 200},
        {"\r\n\r\nHTTP/1.1 500 Internal Server Error\r\n", 500},
        {"HTTP/1.1  200", 200},
        {"HTTP/1.1\r\n200 OK\r\n", std::nullopt},
        {"HTTP/1.1 2000 OK", std::nullopt},
        {"HTTP/1.1 20 OK", std::nullopt},
        {"HTTP/1.1 2x0 OK", std::nullopt},
        {"HTTP/1.1\t200 OK", std::nullopt},
        {"HTTP/1.1 \0" "200"s, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        EXPECT_EQ(KLYX::ParseActionReply(entry.reply).status, entry.status);
    }
}

TEST(ActionReply, ExternalAddressMustBeADottedAddressThatCanBeReached)
{
    const struct {
        std::string element;
        bool named;
        std::string address;
    } cases[] = {
        {"<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>", true, "203.0.113.7"},
        {"<newexternalipaddress> 203.0.113.7\r\n</NEWEXTERNALIPADDRESS>", true, "203.0.113.7"},
        {"<NewExternalIPAddress>203.000.113.007</NewExternalIPAddress>", true, "203.0.113.7"},
        {"<NewExternalIPAddress>0.0.0.0</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>255.255.255.255</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>256.0.0.1</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>1.2.3</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>1.2.3.4.5</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>router.invalid</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress>\x1b[2J</NewExternalIPAddress>", true, ""},
        {"<NewExternalIPAddress></NewExternalIPAddress>", false, ""},
        {"<NewExternalIPAddress>203.0.113.7", false, ""},
        {"", false, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.element);
        const KLYX::ActionReply reply = KLYX::ParseActionReply("HTTP/1.1 200 OK\r\n\r\n<s:Body>" + entry.element +
                                                               "</s:Body>");
        EXPECT_EQ(reply.namesExternalAddress, entry.named);
        EXPECT_EQ(reply.externalAddress, entry.address);
    }
}

TEST(ActionReply, BodyMarksACompleteReply)
{
    // Both tags and at least one byte between them are needed, so an empty body counts as no body.
    // In the last row the zero byte ends the text before the closing tag, which leaves the body
    // unclosed.
    const struct {
        std::string reply;
        bool hasBody;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<s:Envelope><s:Body><u:R/></s:Body></s:Envelope>", true},
        {"HTTP/1.1 200 OK\r\n\r\n<S:BODY>x</S:BODY>", true},
        {"HTTP/1.1 200 OK\r\n\r\n<s:Envelope><s:Body><u:R/>", false},
        {"HTTP/1.1 200 OK\r\n\r\n<s:Body></s:Body>", false},
        {"HTTP/1.1 200 OK\r\n\r\n<s:Body>\0x</s:Body>"s, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        EXPECT_EQ(KLYX::ParseActionReply(entry.reply).hasBody, entry.hasBody);
    }
}

// An IGD version 2 as miniupnpd describes itself, cut to the services: the
// connection device holds the port mapping service and the IPv6 firewall.
std::string IGD2Description()
{
    // The forwarding service comes first and has a control URL of its own, so a search that
    // ignored the type would return /ctl/L3F. The connection service stands just before the
    // firewall service in the same list, which lets one description serve both searches.
    return "<root><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:2</deviceType>"
           "<serviceList>" +
           Service("urn:schemas-upnp-org:service:Layer3Forwarding:1", "<controlURL>/ctl/L3F</controlURL>") +
           "</serviceList><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:2</deviceType>"
           "<deviceList><device><serviceList>" +
           Service("urn:schemas-upnp-org:service:WANIPConnection:2", "<controlURL>/ctl/IPConn</controlURL>") +
           Service("urn:schemas-upnp-org:service:WANIPv6FirewallControl:1", "<controlURL>/ctl/IP6FCtl</controlURL>") +
           "</serviceList></device></deviceList></device></deviceList></device></root>";
}

TEST(DeviceDescription, FindsTheIPv6FirewallControlServiceWithAControlURL)
{
    const std::string firewall = "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1";
    const std::string control = "<controlURL>/ctl/IP6FCtl</controlURL>";
    // The rules are those of the connection search: any letter case, trimmed values, and a service
    // with a blank control URL passed over for the next one. In the zero byte row the firewall
    // service is well formed but lies behind the cut, so it is not found.
    const struct {
        const char* name;
        std::string description;
        std::optional<KLYX::UPnPService> found;
    } cases[] = {
        {"an IGD version 2", IGD2Description(), KLYX::UPnPService{firewall, "/ctl/IP6FCtl"}},
        {"alone", Device(Service(firewall, control)), KLYX::UPnPService{firewall, "/ctl/IP6FCtl"}},
        {"any letter case, trimmed",
         Device(Service(" URN:SCHEMAS-UPNP-ORG:SERVICE:WANIPV6FIREWALLCONTROL:1\r\n", "<CONTROLURL> /f </CONTROLURL>")),
         KLYX::UPnPService{"URN:SCHEMAS-UPNP-ORG:SERVICE:WANIPV6FIREWALLCONTROL:1", "/f"}},
        {"skips one without a control URL",
         Device(Service(firewall, "<controlURL> </controlURL>") + Service(firewall, "<controlURL>/second</controlURL>")),
         KLYX::UPnPService{firewall, "/second"}},
        {"an IGD version 1 has none", Device(Service(wanIP, "<controlURL>/ctl/IPConn</controlURL>")), std::nullopt},
        {"cut by a zero byte before it",
         Device(Service(wanIP, "<controlURL>/c</controlURL>") + "\0"s + Service(firewall, control)), std::nullopt},
        {"unclosed", "<device><service><serviceType>" + firewall + "</serviceType>" + control, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::optional<KLYX::UPnPService> found = KLYX::FindFirewallControlService(entry.description);
        ASSERT_EQ(found.has_value(), entry.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->serviceType, entry.found->serviceType);
        EXPECT_EQ(found->controlURL, entry.found->controlURL);
    }
    // The port mapping service of the same description is found as before.
    const std::optional<KLYX::WANIPConnectionService> connection = KLYX::FindWANIPConnectionService(IGD2Description());
    // Stops the test here if nothing was found, as the next lines read through the optional.
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->serviceType, "urn:schemas-upnp-org:service:WANIPConnection:2");
    EXPECT_EQ(connection->controlURL, "/ctl/IPConn");
}

TEST(ActionReply, PinholeReplyNamesItsUniqueID)
{
    // Only digits count once the blanks around them are trimmed, so signs, hex and two numbers are
    // refused. Values above 65535 give nothing and must not wrap: cut to 16 bits, 65536 would
    // become 0 and 123456 would become 57920, each of which could be the ID of another pinhole.
    // Zero is a valid ID, so absence has to be told by the empty optional and not by the value.
    const struct {
        // NewUniqueID is refused because the whole tag name has to match, not just its end.
        std::string element;
        std::optional<uint16_t> uniqueID;
    } cases[] = {
        {"<UniqueID>1</UniqueID>", 1},
        {"<uniqueid> 65535\r\n</UNIQUEID>", 65535},
        {"<UniqueID>0</UniqueID>", 0},
        {"<UniqueID>00042</UniqueID>", 42},
        {"<UniqueID>65536</UniqueID>", std::nullopt},
        {"<UniqueID>123456</UniqueID>", std::nullopt},
        {"<UniqueID>-1</UniqueID>", std::nullopt},
        {"<UniqueID>+1</UniqueID>", std::nullopt},
        {"<UniqueID>0x10</UniqueID>", std::nullopt},
        {"<UniqueID>1 2</UniqueID>", std::nullopt},
        {"<UniqueID></UniqueID>", std::nullopt},
        {"<UniqueID>7", std::nullopt},
        {"<NewUniqueID>7</NewUniqueID>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.element);
        const KLYX::ActionReply reply = KLYX::ParseActionReply(
            "HTTP/1.1 200 OK\r\n\r\n<s:Envelope><s:Body><u:AddPinholeResponse xmlns:u=\"x\">" + entry.element +
            "</u:AddPinholeResponse></s:Body></s:Envelope>");
        EXPECT_EQ(reply.uniqueID, entry.uniqueID);
        // A missing or malformed ID does not make the reply incomplete or turn it into a fault.
        // Callers have to look at uniqueID itself.
        EXPECT_TRUE(reply.hasBody);
        EXPECT_FALSE(reply.errorCode);
    }
}

TEST(ActionReply, FaultNamesItsUPnPErrorCodeAndDescription)
{
    // miniupnpd's refusal of a pinhole asked for another address, as it sends it.
    const std::string refusal =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
        "Content-Length: 401\r\n\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client"
        "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
        "<errorCode>606</errorCode><errorDescription>Action not authorized</errorDescription></UPnPError></detail>"
        "</s:Fault></s:Body></s:Envelope>";
    const KLYX::ActionReply parsed = KLYX::ParseActionReply(refusal);
    // An empty optional never equals a number, so this also fails when no status was read and
    // needs no separate check that there is one.
    EXPECT_EQ(parsed.status, 500);
    EXPECT_TRUE(parsed.hasBody);
    EXPECT_EQ(parsed.errorCode, 606);
    EXPECT_EQ(parsed.errorDescription, "Action not authorized");
    // A fault carries no pinhole ID, so the error fields and uniqueID are not mixed up in one
    // reply.
    EXPECT_FALSE(parsed.uniqueID);

    // Code and description are read independently: 60x is no code, yet the description beside it
    // is kept, and a code without a description is kept too. 9999 is still accepted and 10000 is
    // not. The description is trimmed but not escaped, as the row with the escape byte shows.
    const struct {
        std::string detail;
        std::optional<int> code;
        std::string description;
    } cases[] = {
        {"<errorCode> 402 </errorCode><errorDescription> Invalid Args\r\n</errorDescription>", 402, "Invalid Args"},
        {"<errorCode>9999</errorCode>", 9999, ""},
        {"<errorCode>10000</errorCode>", std::nullopt, ""},
        {"<errorCode>60x</errorCode><errorDescription>\x1b[2J</errorDescription>", std::nullopt, "\x1b[2J"},
        {"<errorCode></errorCode>", std::nullopt, ""},
        {"<errorDescription>no code</errorDescription>", std::nullopt, "no code"},
        {"", std::nullopt, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.detail);
        const KLYX::ActionReply reply = KLYX::ParseActionReply(
            "HTTP/1.1 500 Internal Server Error\r\n\r\n<s:Body><s:Fault><detail>" + entry.detail +
            "</detail></s:Fault></s:Body>");
        EXPECT_EQ(reply.errorCode, entry.code);
        EXPECT_EQ(reply.errorDescription, entry.description);
    }
}

bool IsDottedAddress(const std::string& text)
{
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

// Random bytes made mostly of the pieces the readers look for, so that they
// get past the first check: whatever they are fed, their answers keep their
// promises.
TEST(GatewayParsers, AnyBytesGiveWellFormedAnswers)
{
    // Opening and closing tags are listed in pairs so that random joins often form whole elements.
    // The zero byte needs its s suffix here, or the piece would be an empty string.
    const std::string pieces[] = {"<device>", "</device>", "<service>", "</service>", "<serviceType>",
                                  "</serviceType>", "service:wanipconnection", "<controlURL>", "</controlURL>",
                                  "<s:Body>", "</s:Body>", "<NewExternalIPAddress>", "</NewExternalIPAddress>",
                                  "Location:", "http://", "10.0.0.1", ":", "/", ".", "255", "\r\n", " ", "\0"s,
                                  "\x1b", "\xff", "HTTP/1.1 ", "200", "</root>"};
    // The seed is fixed and the numbers are taken straight from the engine, whose sequence the C++
    // standard lays down. Every run therefore builds the same inputs, and the round number in the
    // trace is enough to find a failing one again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Gives 0 to 39 pieces, so an empty input is possible too.
        const int count = static_cast<int>(random() % 40);
        for (int piece = 0; piece < count; ++piece) {
            // About one piece in four is a single byte of any value, which breaks up tags and
            // numbers that would otherwise stay intact.
            if (random() % 4 == 0)
                bytes += static_cast<char>(random() % 256);
            else
                bytes += pieces[random() % std::size(pieces)];
        }
        SCOPED_TRACE(round);

        if (const std::optional<std::string> location = KLYX::LocationFromSSDPAnswer(bytes)) {
            EXPECT_FALSE(location->empty());
            // The zero is appended as a character because it must be part of the searched set: a
            // value that held one would reach past the end of the answer's text.
            EXPECT_EQ(location->find_first_of("\r\n"s + '\0'), std::string::npos);
            if (const std::optional<KLYX::DescriptionLocation> parsed =
                    KLYX::ParseDescriptionLocation(*location, 0x0A000001)) {
                // Whatever host the location names, a result may only carry the address passed in.
                EXPECT_EQ(parsed->ip, 0x0A000001u);
                EXPECT_NE(parsed->port, 0);
                // A path starts with its slash and so is never empty, which front() depends on.
                EXPECT_EQ(parsed->path.front(), '/');
            }
        }
        if (const std::optional<KLYX::WANIPConnectionService> service = KLYX::FindWANIPConnectionService(bytes)) {
            // Manufacturer and model may be empty, but a service without a control URL must not be
            // returned at all.
            EXPECT_FALSE(service->controlURL.empty());
        }
        const KLYX::ActionReply reply = KLYX::ParseActionReply(bytes);
        if (reply.status) {
            // Three digits give 0 to 999. No narrower range is promised, so a status such as 000
            // passes.
            EXPECT_TRUE(*reply.status >= 0 && *reply.status <= 999);
        }
        if (!reply.externalAddress.empty()) {
            EXPECT_TRUE(reply.namesExternalAddress);
            EXPECT_TRUE(IsDottedAddress(reply.externalAddress)) << reply.externalAddress;
        }
        // The answer is left unchecked, as its table test covers it. Here the call only has to get
        // through arbitrary bytes.
        KLYX::DescriptionIsComplete(bytes);
    }
}

}  // namespace
