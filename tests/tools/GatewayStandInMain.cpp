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
//
// The other options play slow and partial routers:
//   --late WHAT=SECONDS  answers WHAT that long after it was asked: description
//                        (every GET), GetExternalIPAddress, AddPortMapping,
//                        PCP or NAT-PMP. A search is then answered with two
//                        locations: a device that is no router (404) first.
//   --refuse-mapping     answers AddPortMapping with status 500
//   --no-upnp            answers no search
//   --nat ADDRESS        also answers PCP and NAT-PMP on ADDRESS port 5351,
//                        granting what is asked (the external address as above)
//   --nat-pmp-only       ... as a router that speaks NAT-PMP alone
// Each PCP or NAT-PMP mapping request is logged as "PCP MAP <internal port>
// <lifetime>" or "NAT-PMP MAP <internal port> <lifetime>"; lifetime 0 removes.
//   gateway_stand_in [options] <log file> [external address]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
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

using Clock = std::chrono::steady_clock;

// How a router that is not simply well-behaved answers.
struct Behaviour {
    bool hostile = false;
    bool refusesMapping = false;
    bool answersSearches = true;
    std::map<std::string, double> late;  // what -> seconds
    std::string natAddress;              // empty: no PCP or NAT-PMP
    bool natPmpOnly = false;

    double LateFor(const std::string& what) const
    {
        const auto found = late.find(what);
        return found == late.end() ? 0.0 : found->second;
    }
};

// An answer held back until it is due.
struct Pending {
    Clock::time_point due;
    int socket;  // a TCP connection, or the NAT socket with `to` set
    std::string bytes;
    sockaddr_in to{};
};

void Put16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, static_cast<uint16_t>(value >> 16));
    Put16(bytes, at + 2, static_cast<uint16_t>(value));
}

uint16_t Get16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    return (uint32_t{Get16(bytes, at)} << 16) | Get16(bytes, at + 2);
}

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
    StandInGateway(const std::string& logPath, const std::string& externalAddress, const Behaviour& behaviour)
        : logPath(logPath), externalAddress(externalAddress), behaviour(behaviour), hostile(behaviour.hostile)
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
        answering = socket(AF_INET, SOCK_DGRAM, 0);
        if (answering < 0 || bind(answering, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0)
            return Failed("bind UDP on 127.0.0.1");
        if (bind(tcp, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0 || listen(tcp, 16) != 0)
            return Failed("listen on TCP");
        socklen_t length = sizeof loopback;
        getsockname(tcp, reinterpret_cast<sockaddr*>(&loopback), &length);
        tcpPort = ntohs(loopback.sin_port);
        return behaviour.natAddress.empty() || OpenNat();
    }

    uint16_t Port() const { return tcpPort; }

    void Run()
    {
        while (!stopping) {
            // The NAT socket is watched always; without --nat it is -1, which poll skips.
            std::vector<pollfd> watched = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}, {nat, POLLIN, 0}};
            for (const Connection& connection : connections)
                watched.push_back({connection.socket, POLLIN, 0});
            if (poll(watched.data(), watched.size(), 20) < 0) {
                if (errno == EINTR)
                    continue;
                Failed("poll");
                return;
            }
            if (watched[0].revents & POLLIN)
                AnswerSearch();
            if (watched[1].revents & POLLIN)
                Accept();
            if (watched[2].revents & POLLIN)
                AnswerNat();
            // Newly accepted connections are not in this round's list.
            for (size_t index = watched.size() - 1; index >= 3; --index) {
                if (watched[index].revents && !Serve(connections[index - 3])) {
                    Forget(connections[index - 3].socket);
                    close(connections[index - 3].socket);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index - 3));
                }
            }
            SendDue();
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
        if (nat >= 0)
            close(nat);
        if (answering >= 0)
            close(answering);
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
        if (!behaviour.answersSearches)
            return;
        if (!searched) {
            searched = true;
            Log("M-SEARCH", "");
        }
        auto answer = [&](const std::string& path) {
            return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: upnp:rootdevice\r\n"
                   "USN: uuid:stand-in::upnp:rootdevice\r\n"
                   "LOCATION: http://127.0.0.1:" + std::to_string(tcpPort) + path + "\r\n\r\n";
        };
        std::vector<std::string> answers = {answer(descriptionPath)};
        // A slow device that is no router answers first and costs the searcher a fetch.
        if (behaviour.LateFor("description") > 0)
            answers.insert(answers.begin(), answer("/printer.xml"));
        // From 127.0.0.1, where the locations point: a searcher takes a
        // location only from the device it names, and a search that left
        // from another local address would get its answer from there.
        for (const std::string& sent : answers)
            sendto(answering, sent.data(), sent.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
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
            std::string what;
            const std::string reply = Reply(request, what);
            Answer(connection.socket, reply, behaviour.LateFor(what), nullptr);
        }
        return received > 0;
    }

    // `what` names the request for --late.
    std::string Reply(const std::string& request, std::string& what)
    {
        if (request.rfind("GET ", 0) == 0) {
            what = "description";
            Log("GET", RequestedPath(request));
            if (RequestedPath(request) != descriptionPath)
                return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            return HTTPAnswer(Description(hostile));
        }
        for (const std::string action : {"GetExternalIPAddress", "AddPortMapping", "DeletePortMapping"}) {
            if (Contains(request, "#" + action + "\"")) {
                what = action;
                const std::string client = Element(request, "NewInternalClient");
                Log(action, Element(request, "NewExternalPort") + (client.empty() ? "" : " " + client));
                if (action == "AddPortMapping" && behaviour.refusesMapping) {
                    const std::string fault = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                              "<s:Fault><faultstring>UPnPError</faultstring></s:Fault></s:Body>"
                                              "</s:Envelope>";
                    return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(fault.size()) +
                           "\r\n\r\n" + fault;
                }
                return ActionAnswer(action, externalAddress, hostile);
            }
        }
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }

    // Sends at once, or holds the answer back for `late` seconds.
    void Answer(int socket, const std::string& bytes, double late, const sockaddr_in* to)
    {
        Pending pending{Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(late)),
                        socket, bytes};
        if (to)
            pending.to = *to;
        if (late > 0)
            held.push_back(pending);
        else
            Send(pending);
    }

    void Send(const Pending& pending)
    {
        if (pending.socket == nat)
            sendto(nat, pending.bytes.data(), pending.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&pending.to),
                   sizeof pending.to);
        else
            SendAll(pending.socket, pending.bytes);
    }

    void SendDue()
    {
        const Clock::time_point now = Clock::now();
        for (size_t index = 0; index < held.size();) {
            if (held[index].due <= now) {
                Send(held[index]);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
            } else {
                ++index;
            }
        }
    }

    // A closed connection's number may come back for another one.
    void Forget(int socket)
    {
        std::erase_if(held, [socket](const Pending& pending) { return pending.socket == socket; });
    }

    bool OpenNat()
    {
        nat = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(5351);
        if (nat < 0 || inet_pton(AF_INET, behaviour.natAddress.c_str(), &address.sin_addr) != 1 ||
            bind(nat, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return Failed("bind UDP 5351 on " + behaviour.natAddress);
        return true;
    }

    // PCP (version 2, MAP) and NAT-PMP (version 0: address, mappings), each
    // granted as asked; PCP gets NAT-PMP's "unsupported version" from a
    // router that speaks NAT-PMP alone.
    void AnswerNat()
    {
        char datagram[1100];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t received =
            recvfrom(nat, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (received < 2)
            return;
        const std::string request(datagram, static_cast<size_t>(received));
        in_addr external{};
        inet_pton(AF_INET, externalAddress.c_str(), &external);
        const uint32_t externalIP = ntohl(external.s_addr);
        std::string answer;
        std::string what;
        if (request[0] == 2 && request.size() == 60 && !behaviour.natPmpOnly) {
            what = "PCP";
            const uint32_t lifetime = Get32(request, 4);
            Log("PCP MAP", std::to_string(Get16(request, 40)) + " " + std::to_string(lifetime));
            answer = request;
            answer[1] = static_cast<char>(0x81);
            answer[3] = 0;
            Put32(answer, 8, 1);  // epoch
            std::fill(answer.begin() + 12, answer.begin() + 24, '\0');
            std::fill(answer.begin() + 44, answer.begin() + 54, '\0');
            answer[54] = answer[55] = static_cast<char>(0xFF);
            Put32(answer, 56, externalIP);
        } else if (request[0] != 0) {
            what = "PCP";
            answer = std::string(8, '\0');
            answer[1] = static_cast<char>(0x80 | static_cast<uint8_t>(request[1]));
            Put16(answer, 2, 1);  // unsupported version
        } else if (request[1] == 0) {
            what = "NAT-PMP";
            answer = std::string(12, '\0');
            answer[1] = static_cast<char>(0x80);
            Put32(answer, 8, externalIP);
        } else if (request.size() == 12) {
            what = "NAT-PMP";
            const uint32_t lifetime = Get32(request, 8);
            Log("NAT-PMP MAP", std::to_string(Get16(request, 4)) + " " + std::to_string(lifetime));
            answer = std::string(16, '\0');
            answer[1] = static_cast<char>(0x80 | static_cast<uint8_t>(request[1]));
            Put16(answer, 8, Get16(request, 4));
            Put16(answer, 10, lifetime == 0 ? 0 : Get16(request, 6));
            Put32(answer, 12, lifetime);
        } else {
            return;
        }
        Answer(nat, answer, behaviour.LateFor(what), &sender);
    }

    void Log(const std::string& action, const std::string& port)
    {
        std::ofstream log(logPath, std::ios::app);
        log << action << (port.empty() ? "" : " " + port) << std::endl;
    }

    std::string logPath;
    std::string externalAddress;
    Behaviour behaviour;
    bool hostile;
    bool searched = false;
    int udp = -1;
    int tcp = -1;
    int nat = -1;
    int answering = -1;  // sends the search answers
    std::vector<Pending> held;
    uint16_t tcpPort = 0;
    std::vector<Connection> connections;
};

}  // namespace

int main(int argc, char** argv)
{
    Behaviour behaviour;
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool valued = (argument == "--late" || argument == "--nat") && index + 1 < argc;
        if (argument == "--hostile") {
            behaviour.hostile = true;
        } else if (argument == "--refuse-mapping") {
            behaviour.refusesMapping = true;
        } else if (argument == "--no-upnp") {
            behaviour.answersSearches = false;
        } else if (argument == "--nat-pmp-only") {
            behaviour.natPmpOnly = true;
        } else if (valued && argument == "--nat") {
            behaviour.natAddress = argv[++index];
        } else if (valued && argument == "--late") {
            const std::string late = argv[++index];
            const size_t equals = late.find('=');
            if (equals == std::string::npos)
                arguments.push_back("");  // makes the usage below appear
            else
                behaviour.late[late.substr(0, equals)] = std::atof(late.c_str() + equals + 1);
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.empty() || arguments.size() > 2 || arguments[0].empty()) {
        std::cerr << "usage: gateway_stand_in [--hostile] [--late WHAT=SECONDS]... [--refuse-mapping] [--no-upnp]"
                     " [--nat ADDRESS [--nat-pmp-only]] <log file> [external address]"
                  << std::endl;
        return 2;
    }
    struct sigaction stop{};
    stop.sa_handler = Stop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    StandInGateway gateway(arguments[0], arguments.size() == 2 ? arguments[1] : "203.0.113.7", behaviour);
    if (!gateway.Open())
        return 1;
    std::cout << "Gateway stand-in on TCP port " << gateway.Port() << std::endl;
    gateway.Run();
    return 0;
}
