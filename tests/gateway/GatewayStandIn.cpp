/*
 * Plays a UPnP router and a web host on the loopback with real sockets. The router runs on one
 * thread, which takes the waiting searches, accepts connections, gives the open ones a turn and
 * sleeps a millisecond; non-blocking sockets keep an idle peer from holding that round. Its
 * threads read the switches without a lock, so these must be set before Start. Searches and
 * requests are recorded under a mutex, because the test's thread reads them meanwhile. Stop has to
 * join the threads before it closes the sockets they use. The web host has no thread and works
 * only when asked.
 */
#include "GatewayStandIn.h"
#include "sockets/SocketTestSupport.h"

#include "klyx/platform/Clock.h"

#include <chrono>

namespace GatewayTest {

namespace {

using namespace KLYX;

constexpr uint32_t loopback = 0x7F000001;

uint16_t LocalPort(Platform::SocketHandle socket)
{
    uint16_t port = 0;
    Platform::GetLocalPort(socket, port);
    return port;
}

// Length of the first complete request in the text, or 0. A POST carries a
// body of Content-Length bytes; the description request ends with one extra CR LF.
size_t CompleteRequestLength(const std::string& text)
{
    const size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    size_t length = headerEnd + 4;
    const size_t field = text.find("Content-Length: ");
    // A match behind the header end lies in the body and must not count as the field.
    if (field != std::string::npos && field < headerEnd) {
        // 16 is the length of "Content-Length: ", and stoul stops at the CR after the digits. With
        // the blank line ending at 104 and a body of 20 the request is 124 bytes long; while only
        // 110 have arrived the result is 0 and the caller waits for more.
        length += std::stoul(text.substr(field + 16));
        return text.size() >= length ? length : 0;
    }
    // Left behind, the extra CR LF would stand in front of the next request, whose "GET " is
    // looked for at the very start. When the text ends here, compare sees an empty piece and does
    // not match.
    if (text.compare(length, 2, "\r\n") == 0)
        length += 2;
    return length;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// A reply goes out whole, even a large one: the socket blocks for the send,
// for at most two seconds, so that a program that stops reading cannot hold
// the stand-in.
void SendAll(Platform::SocketHandle socket, const std::string& bytes)
{
    Platform::SetBlocking(socket, true);
    Platform::SetSendTimeout(socket, 2000);
    Platform::SendOnSocket(socket, bytes.data(), static_cast<int32_t>(bytes.size()));
    // Serve reads from this socket again in later rounds, and a blocking read would hold the whole
    // router.
    Platform::SetBlocking(socket, false);
}

// The path of a GET request line.
std::string RequestedPath(const std::string& request)
{
    // In "GET /desc.xml HTTP/1.1" start is 4 and the next space is at 13, which gives the 9
    // characters "/desc.xml".
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

}  // namespace

GatewayStandIn::GatewayStandIn() : udp(Platform::OpenDatagramSocket())
{
    // Port 0 lets the system pick a free one, so LocalPort can tell the number only after the
    // bind. Both ports are known before Start, and a test can already build its answers with them.
    Platform::BindSocket(udp, loopback, 0);
    Platform::SetBlocking(udp, false);
    udpPort = LocalPort(udp);
    // The web server listens on one port of both loopbacks. The port the
    // system picks for 127.0.0.1 may be taken on ::1 by another program (the
    // test programs run side by side): then another port is tried.
    constexpr int attempts = 20;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        tcp = Platform::OpenStreamSocket();
        Platform::BindSocket(tcp, loopback, 0);
        Platform::ListenOnSocket(tcp, 16);
        Platform::SetBlocking(tcp, false);
        tcpPort = LocalPort(tcp);
        tcp6 = Platform::OpenStreamSocket(Platform::AddressFamily::IPv6);
        if (tcp6 == Platform::invalidSocket)
            return;  // a loopback without IPv6
        Platform::SocketAddress local;
        local.family = Platform::AddressFamily::IPv6;
        local.ipv6[15] = 1;  // ::1
        local.port = tcpPort;
        // The IPv6-only switch has to be set before the bind; it keeps this socket off the IPv4
        // side, where tcp already holds the same port number.
        const bool listens = Platform::SetIPv6Only(tcp6, true) && Platform::BindSocket(tcp6, local) &&
                             Platform::ListenOnSocket(tcp6, 16);
        if (listens) {
            Platform::SetBlocking(tcp6, false);
            return;
        }
        Platform::CloseSocket(tcp6);
        // ListensOnIPv6 and Stop judge by this handle, so it must not keep the value of a closed
        // socket.
        tcp6 = Platform::invalidSocket;
        // Without IPv6 on the loopback, or out of tries, on 127.0.0.1 alone.
        if (!SocketTestSupport::LoopbackHasIPv6() || attempt == attempts)
            return;
        // Both listeners must share one number, so the IPv4 socket is given up too and the next
        // try starts with a new port.
        Platform::CloseSocket(tcp);
    }
}

GatewayStandIn::~GatewayStandIn()
{
    Stop();
}

void GatewayStandIn::Stop()
{
    // Must come before the joins: Run and the streamers end on this flag, and a join would
    // otherwise wait for a loop that goes on.
    stopping = true;
    if (thread.joinable())
        thread.join();
    // Run is the one that adds streamers, so the list is settled only once its thread has been
    // joined.
    for (std::thread& streamer : streamers)
        streamer.join();
    streamers.clear();
    for (Connection& connection : connections)
        Platform::CloseSocket(connection.socket);
    connections.clear();
    for (Platform::SocketHandle filler : queueFillers)
        Platform::CloseSocket(filler);
    queueFillers.clear();
    Platform::CloseSocket(udp);
    Platform::CloseSocket(tcp);
    if (tcp6 != Platform::invalidSocket)
        Platform::CloseSocket(tcp6);
    udp = tcp = tcp6 = Platform::invalidSocket;
}

void GatewayStandIn::Start()
{
    thread = std::thread([this] { Run(); });
}

std::string GatewayStandIn::Answering(const std::string& path) const
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: upnp:rootdevice\r\n"
           "LOCATION: http://127.0.0.1:" + std::to_string(tcpPort) + path + "\r\n\r\n";
}

std::string GatewayStandIn::Description(const std::string& serviceType, const std::string& controlElement)
{
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n<device>\r\n"
           "<manufacturer>Loopback Networks</manufacturer>\r\n<modelName>Stand-in 1</modelName>\r\n"
           "<serviceList>\r\n<service>\r\n<serviceType>" + serviceType + "</serviceType>\r\n" + controlElement +
           "\r\n</service>\r\n</serviceList>\r\n</device>\r\n</root>\r\n";
}

std::string GatewayStandIn::DescriptionWithFirewall()
{
    // The second argument is more than a control URL: it closes the first service and opens
    // another, which the closing tag added by Description then ends.
    return Description("urn:schemas-upnp-org:service:WANIPConnection:2",
                       "<controlURL>/ctl/IPConn</controlURL>\r\n</service>\r\n<service>\r\n<serviceType>"
                       "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1</serviceType>\r\n"
                       "<controlURL>/ctl/IP6FCtl</controlURL>");
}

int GatewayStandIn::Searches()
{
    return static_cast<int>(SearchDatagrams().size());
}

std::vector<std::string> GatewayStandIn::SearchDatagrams()
{
    // The copy is made under the lock, so the caller can go through it while the router records
    // further searches.
    std::lock_guard<std::mutex> hold(mutex);
    return searchDatagrams;
}

std::vector<std::string> GatewayStandIn::Requests()
{
    std::lock_guard<std::mutex> hold(mutex);
    return requests;
}

void GatewayStandIn::Run()
{
    while (!stopping) {
        AnswerSearches();
        AcceptConnections();
        // After an erase the next connection has moved into this index, so the index stays. With
        // three connections and the second one done, the third is served next, at index 1.
        for (size_t index = 0; index < connections.size();) {
            if (Serve(connections[index])) {
                ++index;
            } else {
                Platform::CloseSocket(connections[index].socket);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
        // Port 0 is the sign for the streamers to end. The first recorded request sets it,
        // whatever that request asks for.
        if (streamPort != 0 && !Requests().empty())
            streamPort = 0;
        Platform::SleepMilliseconds(1);
    }
}

void GatewayStandIn::AnswerSearches()
{
    char datagram[2048];
    uint32_t senderIp = 0;
    uint16_t senderPort = 0;
    int32_t received = 0;
    while ((received = Platform::ReceiveDatagram(udp, datagram, sizeof datagram, senderIp, senderPort)) > 0) {
        {
            // The lock ends with this block, because Requests below takes the same mutex, and a
            // thread that locks a std::mutex twice can hang.
            std::lock_guard<std::mutex> hold(mutex);
            searchDatagrams.emplace_back(datagram, static_cast<size_t>(received));
        }
        for (const std::string& answer : ssdpAnswers)
            Platform::SendDatagram(udp, answer.data(), static_cast<int32_t>(answer.size()), loopback, senderPort);
        // The list of streamers is emptied only in Stop, so a second search does not start a
        // second stream.
        if (!ssdpStream.empty() && streamers.empty() && Requests().empty()) {
            // Stored before the threads start: a streamer that reads 0 ends at once.
            streamPort = senderPort;
            // Several senders, so that the searcher's queue never runs dry
            // while one of them waits for a processor.
            for (int count = 0; count < 3; ++count)
                streamers.emplace_back([this] { StreamAnswers(); });
        }
    }
}

void GatewayStandIn::StreamAnswers()
{
    uint16_t port = 0;
    // The port is read once a round into a local, so the value tested is also the one sent to,
    // even when Run sets 0 in between.
    while (!stopping && (port = streamPort) != 0)
        Platform::SendDatagram(udp, ssdpStream.data(), static_cast<int32_t>(ssdpStream.size()), loopback, port);
}

void GatewayStandIn::AcceptConnections()
{
    // Accepting would take a filler out of the full queue and make room for the program's next
    // connection request.
    if (dropping)
        return;
    for (const Platform::SocketHandle listener : {tcp, tcp6}) {
        if (listener == Platform::invalidSocket)
            continue;
        Platform::SocketAddress peer;
        Platform::SocketHandle accepted;
        while ((accepted = Platform::AcceptSocket(listener, peer)) != Platform::invalidSocket) {
            Platform::SetBlocking(accepted, false);
            connections.push_back({accepted, "", false});
        }
    }
}

bool GatewayStandIn::Serve(Connection& connection)
{
    char chunk[4096];
    // One read a turn, so that a busy connection leaves time for the others. A negative result is
    // not taken as the end; the connection stays in the list.
    const int32_t received = Platform::ReceiveOnSocket(connection.socket, chunk, sizeof chunk, false);
    if (received == 0)
        return false;  // the program closed its end
    if (received > 0)
        connection.received.append(chunk, static_cast<size_t>(received));

    // Each further turn sends another 64 KiB, until a read reports that the program has closed its
    // end.
    if (connection.endless) {
        SendAll(connection.socket, std::string(65536, 'x'));
        return true;
    }
    size_t length = 0;
    // One read can bring several requests or part of one. Complete ones are cut off the front and
    // answered in order; an unfinished rest waits in received for a later turn.
    while ((length = CompleteRequestLength(connection.received)) != 0) {
        const std::string request = connection.received.substr(0, length);
        connection.received.erase(0, length);
        {
            // Recorded before the answer is chosen, so requests that are met with silence, a close
            // or a 404 show up in Requests as well.
            std::lock_guard<std::mutex> hold(mutex);
            requests.push_back(request);
        }
        if (request.rfind("GET ", 0) == 0 && !descriptionPath.empty() && RequestedPath(request) != descriptionPath) {
            SendAll(connection.socket, notFound);
            return false;
        }
        // Before the description goes out, so that the program's next
        // connection request already meets the full queue.
        if (request.rfind("GET ", 0) == 0 && dropsConnectionsAfterDescription && !dropping)
            StartDropping();
        Answer how = Answer::Normal;
        const std::string reply = ReplyTo(request, how);
        if (how == Answer::Close)
            return false;
        if (how == Answer::Silent)
            continue;
        SendAll(connection.socket, reply);
        connection.endless = how == Answer::Endless;
    }
    return true;
}

void GatewayStandIn::StartDropping()
{
    dropping = true;
    // The fillers are kept open until Stop, since they are what occupies the queue. The connection
    // being served was accepted earlier and still gets its description.
    queueFillers = SocketTestSupport::FillListenQueue(tcp);
}

std::string GatewayStandIn::ReplyTo(const std::string& request, Answer& how)
{
    // No Content-Length is named, and after a normal reply Serve leaves the connection open, so
    // the program is not told where the body ends.
    const std::string header = "HTTP/1.1 200 OK\r\nCONTENT-TYPE: text/xml\r\n\r\n";
    if (request.rfind("GET ", 0) == 0) {
        how = descriptionAnswer;
        return header + description;
    }
    how = actionAnswer;
    const std::string envelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    if (Contains(request, "#GetExternalIPAddress\"")) {
        return header + envelope + "<u:GetExternalIPAddressResponse><" + externalAddressTag + ">" +
               externalAddress + "</" + externalAddressTag + "></u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
    }
    // The closing quote and line end match AddPinhole, UpdatePinhole and DeletePinhole in one
    // test. Their own answer mode then replaces actionAnswer, set above.
    if (Contains(request, "Pinhole\"\r\n")) {
        how = pinholeAnswer;
        // Either setting is enough to replace the reply: a body alone goes out with status 200, a
        // status line alone with an empty body.
        if (!pinholeStatusLine.empty() || !pinholeBody.empty())
            return (pinholeStatusLine.empty() ? "HTTP/1.1 200 OK" : pinholeStatusLine) +
                   "\r\nCONTENT-TYPE: text/xml\r\n\r\n" + pinholeBody;
        const std::string service = "xmlns:u=\"urn:schemas-upnp-org:service:WANIPv6FirewallControl:1\">";
        if (Contains(request, "#AddPinhole\""))
            return header + envelope + "<u:AddPinholeResponse " + service + "<UniqueID>" +
                   std::to_string(pinholeID) + "</UniqueID></u:AddPinholeResponse></s:Body></s:Envelope>";
        const std::string action = Contains(request, "#UpdatePinhole\"") ? "UpdatePinholeResponse" : "DeletePinholeResponse";
        return header + envelope + "<u:" + action + " " + service + "</u:" + action + "></s:Body></s:Envelope>";
    }
    if (Contains(request, "#AddPortMapping\"")) {
        // Body and status line are chosen apart, so a test that sets just an error status still
        // sends the normal response body with it.
        const std::string body =
            mappingBody.empty() ? envelope + "<u:AddPortMappingResponse/></s:Body></s:Envelope>" : mappingBody;
        return mappingStatusLine + "\r\nCONTENT-TYPE: text/xml\r\n\r\n" + body;
    }
    // Other actions, such as the removal of a port mapping, get a 200 with an empty SOAP body.
    return header + envelope + "</s:Body></s:Envelope>";
}

WebHostStandIn::WebHostStandIn() : socket(Platform::OpenStreamSocket())
{
    Platform::BindSocket(socket, loopback, 0);
    // The system completes connections to a listening socket by itself, so a probe can connect,
    // send and close before TakeVisit is called; the visit waits in the queue.
    Platform::ListenOnSocket(socket, 16);
    Platform::SetBlocking(socket, false);
    port = LocalPort(socket);
}

WebHostStandIn::~WebHostStandIn()
{
    Platform::CloseSocket(socket);
}

// Received bytes are appended to sent, so the caller should pass an empty string. The result is
// true for an accepted visitor even when the time limit ended the reading.
bool WebHostStandIn::TakeVisit(uint16_t& sourcePort, std::string& sent)
{
    uint32_t peerIp = 0;
    const Platform::SocketHandle visitor = Platform::AcceptSocket(socket, peerIp, sourcePort);
    if (visitor == Platform::invalidSocket)
        return false;
    // The visitor sends and closes at once; the limit only guards against a fault.
    Platform::SetBlocking(visitor, false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char chunk[256];
    while (std::chrono::steady_clock::now() < end) {
        const int32_t received = Platform::ReceiveOnSocket(visitor, chunk, sizeof chunk, false);
        if (received == 0)
            break;
        if (received > 0)
            sent.append(chunk, static_cast<size_t>(received));
        else
            Platform::SleepMilliseconds(1);
    }
    Platform::CloseSocket(visitor);
    return true;
}

}  // namespace GatewayTest
