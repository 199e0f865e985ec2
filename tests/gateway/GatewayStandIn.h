#pragma once
// Stand-ins for the devices the gateway code talks to, all on 127.0.0.1: a
// UPnP router (SSDP answers, a device description, the three SOAP actions of
// port mappings and the three of the IPv6 firewall) and a web host for the
// TCP probe. Where the loopback has IPv6, the router's TCP port is open on
// ::1 as well, with the same number, as a router's web server listens on
// its IPv6 addresses too. Every wait inside is bounded.
#include "klyx/platform/Sockets.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace GatewayTest {

// How the router answers a request on its TCP port.
enum class Answer {
    Normal,     // a full reply
    Silent,     // reads the request, never answers
    Close,      // closes the connection on the request
    Endless,    // the start of a reply, then bytes without end
};

class GatewayStandIn {
public:
    GatewayStandIn();  // binds both ports; Start begins answering
    ~GatewayStandIn();
    GatewayStandIn(const GatewayStandIn&) = delete;
    GatewayStandIn& operator=(const GatewayStandIn&) = delete;

    // Switches, set before Start.
    std::vector<std::string> ssdpAnswers;  // datagrams sent back for every search
    // Sent to the searcher without pause, by several threads at once, from
    // the first search until the first description is asked for.
    std::string ssdpStream;
    std::string description;      // the body served for a GET
    std::string descriptionPath;  // when set, a GET of any other path (compared exactly) gets 404
    Answer descriptionAnswer = Answer::Normal;
    std::string externalAddress = "203.0.113.7";
    std::string externalAddressTag = "NewExternalIPAddress";
    std::string mappingStatusLine = "HTTP/1.1 200 OK";
    std::string mappingBody;  // empty: a normal answer body
    Answer actionAnswer = Answer::Normal;
    // The IPv6 firewall: AddPinhole names pinholeID; a status line and a
    // body of their own, when set, replace every pinhole reply.
    uint16_t pinholeID = 7;
    std::string pinholeStatusLine;
    std::string pinholeBody;
    Answer pinholeAnswer = Answer::Normal;
    // Once the description is asked for, the TCP port drops every new
    // connection request without an answer, as a firewall does or a router
    // whose web server has crashed; the description itself is still served.
    bool dropsConnectionsAfterDescription = false;

    void Start();
    // Stops answering and closes every socket; a program still talking to the
    // router then meets closed ports. The destructor stops, too.
    void Stop();

    uint16_t SSDPPort() const { return udpPort; }
    uint16_t HTTPPort() const { return tcpPort; }
    // "LOCATION: http://127.0.0.1:<port><path>" as a whole SSDP answer.
    std::string Answering(const std::string& path) const;
    // A description with one service of the given type and control URL element.
    static std::string Description(const std::string& serviceType,
                                   const std::string& controlElement = "<controlURL>/ctl/IPConn</controlURL>");
    // An IGD version 2: the port mapping service and the IPv6 firewall
    // (control URL /ctl/IP6FCtl) side by side.
    static std::string DescriptionWithFirewall();
    // Whether the TCP port is open on ::1 too.
    bool ListensOnIPv6() const { return tcp6 != KLYX::Platform::invalidSocket; }

    int Searches();
    std::vector<std::string> SearchDatagrams();
    // Every request received on the TCP port, each one complete, in order.
    std::vector<std::string> Requests();

private:
    struct Connection {
        KLYX::Platform::SocketHandle socket;
        std::string received;
        bool endless = false;
    };

    void Run();
    void AnswerSearches();
    void AcceptConnections();
    bool Serve(Connection& connection);  // false when the connection is done
    std::string ReplyTo(const std::string& request, Answer& how);
    void StreamAnswers();
    void StartDropping();

    KLYX::Platform::SocketHandle udp;
    KLYX::Platform::SocketHandle tcp;
    KLYX::Platform::SocketHandle tcp6 = KLYX::Platform::invalidSocket;
    uint16_t udpPort = 0;
    uint16_t tcpPort = 0;
    std::vector<Connection> connections;
    bool dropping = false;
    std::vector<KLYX::Platform::SocketHandle> queueFillers;  // while dropping
    std::mutex mutex;
    std::vector<std::string> searchDatagrams;
    std::vector<std::string> requests;
    std::atomic<uint16_t> streamPort{0};  // the searcher's port while the stream runs
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::vector<std::thread> streamers;
};

// A listening port on 127.0.0.1 that plays the public web host of the TCP probe.
class WebHostStandIn {
public:
    WebHostStandIn();
    ~WebHostStandIn();
    WebHostStandIn(const WebHostStandIn&) = delete;
    WebHostStandIn& operator=(const WebHostStandIn&) = delete;

    uint16_t Port() const { return port; }
    // The next waiting connection's source port and everything it sent until it
    // closed; false when nobody is waiting.
    bool TakeVisit(uint16_t& sourcePort, std::string& sent);

private:
    KLYX::Platform::SocketHandle socket;
    uint16_t port = 0;
};

}  // namespace GatewayTest
