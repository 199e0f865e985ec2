// A UPnP router for the end-to-end tests, on the loopback interface: it
// answers SSDP searches sent to 239.255.255.250:1900, serves a device
// description with a WANIPConnection service at a mixed-case path (any other
// spelling of the path gets 404, as on routers that compare paths exactly),
// answers GetExternalIPAddress with a fixed address and AddPortMapping /
// DeletePortMapping with 200, and writes one line per received action
// ("<action> <NewExternalPort>", and for a mapping its NewInternalClient) to
// a log. Ends on SIGTERM or SIGINT.
//
// With --hostile it plays a router that writes terminal escape sequences: in
// its control URL, its external address and its mapping refusal (status 500,
// with a body longer than a screen), and in a burst of noise answers to every
// search.
//   gateway_stand_in [--hostile] <log file> [external address]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

void Stop(int)
{
    stopping = 1;
}

const char* const serviceType = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string descriptionPath = "/rootDesc.xml";
// Clear the screen, home the cursor, retitle the window, ask the terminal to
// answer (8-bit CSI), a device control string, DEL, a backspace.
const std::string escapes = "\x1b[2J\x1b[H\x1b]0;owned\x07\x9b" "6n\x1bP+q\x1b\\\x7f\b";

struct Connection {
    int socket;
    std::string received;
};

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The text between <tag> and </tag>, or empty.
std::string Element(const std::string& text, const std::string& tag)
{
    const std::string open = "<" + tag + ">";
    const size_t start = text.find(open);
    if (start == std::string::npos)
        return "";
    const size_t end = text.find("</" + tag + ">", start);
    if (end == std::string::npos)
        return "";
    return text.substr(start + open.size(), end - start - open.size());
}

// Length of the first complete request in the text, or 0: the header, and
// for a request with Content-Length that many bytes of body.
size_t CompleteRequestLength(const std::string& text)
{
    const size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    size_t length = headerEnd + 4;
    std::string header = text.substr(0, headerEnd);
    for (char& c : header)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t field = header.find("content-length:");
    if (field != std::string::npos) {
        length += std::stoul(header.substr(field + 15));
        return text.size() >= length ? length : 0;
    }
    return length;
}

void SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0)
            return;
        sent += static_cast<size_t>(result);
    }
}

std::string HTTPAnswer(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string Description(bool hostile)
{
    const std::string controlURL = hostile ? "/ctl/" + escapes : "/ctl/IPConn";
    return std::string("<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n<device>\r\n") +
           "<manufacturer>Loopback Networks</manufacturer>\r\n<modelName>Stand-in 1</modelName>\r\n" +
           "<serviceList>\r\n<service>\r\n<serviceType>" + serviceType + "</serviceType>\r\n" +
           "<controlURL>" + controlURL + "</controlURL>\r\n</service>\r\n</serviceList>\r\n</device>\r\n</root>\r\n";
}

std::string ActionAnswer(const std::string& action, const std::string& externalAddress, bool hostile)
{
    const std::string envelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    if (hostile && action == "AddPortMapping") {
        std::string body = envelope;
        while (body.size() < 6000)
            body += escapes;
        const std::string refusal = body + "</s:Body></s:Envelope>";
        return "HTTP/1.1 500 " + escapes + "\r\nContent-Length: " + std::to_string(refusal.size()) + "\r\n\r\n" +
               refusal;
    }
    const std::string address = hostile ? escapes : externalAddress;
    const std::string content =
        action == "GetExternalIPAddress" ? "<NewExternalIPAddress>" + address + "</NewExternalIPAddress>" : "";
    return HTTPAnswer(envelope + "<u:" + action + "Response xmlns:u=\"" + serviceType + "\">" + content + "</u:" +
                      action + "Response></s:Body></s:Envelope>");
}

// The path of a request line.
std::string RequestedPath(const std::string& request)
{
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

class StandInGateway {
public:
    StandInGateway(const std::string& logPath, const std::string& externalAddress, bool hostile)
        : logPath(logPath), externalAddress(externalAddress), hostile(hostile)
    {
    }

    bool Open()
    {
        udp = socket(AF_INET, SOCK_DGRAM, 0);
        tcp = socket(AF_INET, SOCK_STREAM, 0);
        if (udp < 0 || tcp < 0)
            return Failed("socket");
        const int yes = 1;
        setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);

        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(1900);
        if (bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            return Failed("bind UDP 1900");

        ip_mreq membership{};
        inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        if (setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
            return Failed("join 239.255.255.250 on 127.0.0.1");

        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        loopback.sin_port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0 || listen(tcp, 16) != 0)
            return Failed("listen on TCP");
        socklen_t length = sizeof loopback;
        getsockname(tcp, reinterpret_cast<sockaddr*>(&loopback), &length);
        tcpPort = ntohs(loopback.sin_port);
        return true;
    }

    uint16_t Port() const { return tcpPort; }

    void Run()
    {
        while (!stopping) {
            std::vector<pollfd> watched = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
            for (const Connection& connection : connections)
                watched.push_back({connection.socket, POLLIN, 0});
            if (poll(watched.data(), watched.size(), 200) < 0) {
                if (errno == EINTR)
                    continue;
                Failed("poll");
                return;
            }
            if (watched[0].revents & POLLIN)
                AnswerSearch();
            if (watched[1].revents & POLLIN)
                Accept();
            // Newly accepted connections are not in this round's list.
            for (size_t index = watched.size() - 1; index >= 2; --index) {
                if (watched[index].revents && !Serve(connections[index - 2])) {
                    close(connections[index - 2].socket);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index - 2));
                }
            }
        }
    }

    ~StandInGateway()
    {
        for (const Connection& connection : connections)
            close(connection.socket);
        if (udp >= 0)
            close(udp);
        if (tcp >= 0)
            close(tcp);
    }

private:
    bool Failed(const std::string& what)
    {
        std::cerr << "gateway_stand_in: " << what << ": " << std::strerror(errno) << std::endl;
        return false;
    }

    void AnswerSearch()
    {
        char datagram[2048];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t received =
            recvfrom(udp, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (received <= 0 || !Contains(std::string(datagram, static_cast<size_t>(received)), "M-SEARCH"))
            return;
        const std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: upnp:rootdevice\r\n"
                                   "USN: uuid:stand-in::upnp:rootdevice\r\n"
                                   "LOCATION: http://127.0.0.1:" + std::to_string(tcpPort) + descriptionPath +
                                   "\r\n\r\n";
        sendto(udp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
        if (!hostile)
            return;
        const std::string noise = "HTTP/1.1 200 OK\r\nSERVER: " + escapes + "\r\nLOCATION: " + escapes + "\r\n\r\n";
        for (int count = 0; count < 200; ++count)
            sendto(udp, noise.data(), noise.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
    }

    void Accept()
    {
        const int accepted = accept(tcp, nullptr, nullptr);
        if (accepted >= 0)
            connections.push_back({accepted, ""});
    }

    // False when the connection is done.
    bool Serve(Connection& connection)
    {
        char chunk[4096];
        const ssize_t received = recv(connection.socket, chunk, sizeof chunk, 0);
        if (received > 0)
            connection.received.append(chunk, static_cast<size_t>(received));
        size_t length = 0;
        while ((length = CompleteRequestLength(connection.received)) != 0) {
            const std::string request = connection.received.substr(0, length);
            connection.received.erase(0, length);
            SendAll(connection.socket, Reply(request));
        }
        return received > 0;
    }

    std::string Reply(const std::string& request)
    {
        if (request.rfind("GET ", 0) == 0) {
            if (RequestedPath(request) != descriptionPath)
                return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            return HTTPAnswer(Description(hostile));
        }
        for (const std::string action : {"GetExternalIPAddress", "AddPortMapping", "DeletePortMapping"}) {
            if (Contains(request, "#" + action + "\"")) {
                const std::string client = Element(request, "NewInternalClient");
                Log(action, Element(request, "NewExternalPort") + (client.empty() ? "" : " " + client));
                return ActionAnswer(action, externalAddress, hostile);
            }
        }
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }

    void Log(const std::string& action, const std::string& port)
    {
        std::ofstream log(logPath, std::ios::app);
        log << action << (port.empty() ? "" : " " + port) << std::endl;
    }

    std::string logPath;
    std::string externalAddress;
    bool hostile;
    int udp = -1;
    int tcp = -1;
    uint16_t tcpPort = 0;
    std::vector<Connection> connections;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool hostile = argc > 1 && std::string(argv[1]) == "--hostile";
    if (hostile) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: gateway_stand_in [--hostile] <log file> [external address]" << std::endl;
        return 2;
    }
    struct sigaction stop{};
    stop.sa_handler = Stop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    StandInGateway gateway(argv[1], argc == 3 ? argv[2] : "203.0.113.7", hostile);
    if (!gateway.Open())
        return 1;
    std::cout << "Gateway stand-in on TCP port " << gateway.Port() << std::endl;
    gateway.Run();
    return 0;
}
