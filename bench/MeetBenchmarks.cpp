// What the meeting point costs, over the loopback with the real service and
// real sockets: the processor time of relayed matches, the memory of open
// codes, and one turn over many idle connections. Every connection comes from
// an address of its own (127.x.y.z), as players do, so that the point keeps
// its limits per address as it would.
#include "meet/MeetPoint.h"

#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/OpenFileLimit.h"
#include "klyx/platform/Sockets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

// What the point keeps, in bytes: every allocation of this program carries
// its size and whether it was made while the point was being measured, so
// that what the point holds is told apart from what the benchmark's own
// clients hold. Blocks of 16 KiB and more are counted apart: a socket's
// receive buffer grown to a whole read would be one.
namespace {

struct alignas(alignof(std::max_align_t)) AllocationHeader {
    size_t size = 0;
    int bucket = 0;  // 0 not counted; 1 small; 2 large
};
constexpr size_t largeBlock = 16 * 1024;
thread_local bool countingAllocations = false;
thread_local int64_t countedBytes[2] = {0, 0};

struct CountedAllocations {
    CountedAllocations() { countingAllocations = true; }
    ~CountedAllocations() { countingAllocations = false; }
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;
};

}  // namespace

// Out of line, so that the compiler does not mistake the header's arithmetic
// for a mismatch of new and free.
[[gnu::noinline]] void* operator new(size_t size)
{
    void* block = std::malloc(sizeof(AllocationHeader) + size);
    while (!block) {
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
        block = std::malloc(sizeof(AllocationHeader) + size);
    }
    auto* header = new (block) AllocationHeader;
    header->size = size;
    if (countingAllocations) {
        header->bucket = size >= largeBlock ? 2 : 1;
        countedBytes[header->bucket - 1] += static_cast<int64_t>(size);
    }
    return header + 1;
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    auto* header = static_cast<AllocationHeader*>(pointer) - 1;
    if (header->bucket > 0)
        countedBytes[header->bucket - 1] -= static_cast<int64_t>(header->size);
    std::free(header);
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete[](void* pointer) noexcept
{
    operator delete(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    operator delete(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    operator delete(pointer);
}

namespace {

// The meeting point's own pace (meet/main.cpp): a turn every 2 ms.
constexpr unsigned turnMilliseconds = 2;
// Bounds the waits for the point's answers, which on the loopback come
// within a few turns.
constexpr int patientTurns = 20000;
// Connections dialled before the point accepts them: within the listening
// backlog (64), so that none waits for a retried handshake.
constexpr size_t dialsPerBatch = 64;

// A game's connection to the point, with what has arrived of its next message.
struct Client {
    KLYX::TCPClient* socket = nullptr;
    std::vector<uint8_t> received;
    std::optional<MeetMessage> message;
};

// The clients of one benchmark, closed together.
struct Clients {
    std::vector<std::unique_ptr<Client>> all;

    Clients() = default;
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;
    ~Clients()
    {
        for (auto& client : all)
            if (client->socket)
                client->socket->Close();
    }
};

// The point on a free loopback port, turned on the real clock.
class Point {
public:
    explicit Point(const MeetLimits& limits)
    {
        const KLYX::Platform::SocketHandle probe = KLYX::Platform::OpenStreamSocket();
        if (probe != KLYX::Platform::invalidSocket && KLYX::Platform::BindSocket(probe, 0x7F000001, 0))
            KLYX::Platform::GetLocalPort(probe, port);
        KLYX::Platform::CloseSocket(probe);
        if (KLYX::TCPServer* server = port == 0 ? nullptr : KLYX::TCPServer::Listen(port)) {
            CountedAllocations counted;
            point = std::make_unique<MeetPoint>(server, limits);
        }
    }

    bool Listening() const { return point != nullptr; }
    MeetPoint& Service() { return *point; }

    void Turn()
    {
        CountedAllocations counted;
        point->Tend(KLYX::Platform::ReadHighResolutionCounter(), frequency);
    }

    // A new connection to the point, from the next address of its own.
    Client* Dial(Clients& clients)
    {
        const uint32_t number = nextSource++;
        const std::string from = "127." + std::to_string(1 + number / (250 * 250)) + "." +
                                 std::to_string(1 + number / 250 % 250) + "." + std::to_string(1 + number % 250);
        KLYX::TCPClient* socket =
            KLYX::TCPClient::Connect(KLYX::NetAddress("127.0.0.1", port), KLYX::NetAddress(from, 0), 2000);
        if (!socket)
            return nullptr;
        clients.all.push_back(std::make_unique<Client>());
        clients.all.back()->socket = socket;
        return clients.all.back().get();
    }

    // Turns the point until each of the clients has its next whole message.
    bool TurnUntilEachHasAMessage(const std::vector<Client*>& waiting)
    {
        for (Client* client : waiting)
            client->message.reset();
        for (int turn = 0; turn < patientTurns; ++turn) {
            bool all = true;
            for (Client* client : waiting) {
                if (client->message)
                    continue;
                client->socket->Receive(client->received, 0);
                const MeetReading reading = ReadMeetMessage(client->received.data(), client->received.size());
                if (reading.outcome == MeetRead::Complete) {
                    client->message = reading.message;
                    client->received.erase(client->received.begin(),
                                           client->received.begin() + static_cast<std::ptrdiff_t>(reading.used));
                } else {
                    all = false;
                }
            }
            if (all)
                return true;
            Turn();
        }
        return false;
    }

    // Turns the point until it holds `codes` open codes.
    bool TurnUntilOpenCodes(size_t codes)
    {
        for (int turn = 0; turn < patientTurns && point->OpenCodes() < codes; ++turn)
            Turn();
        return point->OpenCodes() >= codes;
    }

private:
    std::unique_ptr<MeetPoint> point;
    uint16_t port = 0;
    uint64_t frequency = KLYX::Platform::HighResolutionFrequency();
    uint32_t nextSource = 0;
};

bool Put(Client& client, const MeetMessage& message)
{
    const std::vector<uint8_t> bytes = WriteMeetMessage(message);
    return client.socket->Send(bytes.data(), static_cast<int32_t>(bytes.size()));
}

MeetMessage HostMessage()
{
    MeetMessage message;
    message.kind = MeetKind::Host;
    MeetAddress local;
    local.bytes = {192, 168, 1, 20};
    local.port = 4523;
    message.localAddresses = {local};
    return message;
}

// Whether the process may hold `files` sockets; says why not when it may not.
bool EnoughOpenFiles(benchmark::State& state, uint64_t files)
{
    const uint64_t limit = KLYX::Platform::RaiseOpenFileLimit(files);
    if (limit >= files)
        return true;
    state.SkipWithError(("needs " + std::to_string(files) + " open files; this process may have " +
                         std::to_string(limit))
                            .c_str());
    return false;
}

// Limits for a point that many connections from the benchmark reach: the
// real ones, but room for them all, and times long enough that the slowest
// setup outlasts none of them.
MeetLimits RoomyLimits(size_t connections)
{
    MeetLimits limits;
    limits.connections = connections;
    limits.firstMessageSeconds = 600;
    limits.idleSeconds = 3600;
    limits.codeSeconds = 3600;
    return limits;
}

// Hosts with open codes, dialled a batch at a time.
bool OpenHosts(benchmark::State& state, Point& point, Clients& clients, size_t count)
{
    for (size_t opened = 0; opened < count;) {
        const size_t batch = std::min(dialsPerBatch, count - opened);
        for (size_t index = 0; index < batch; ++index) {
            Client* host = point.Dial(clients);
            if (!host || !Put(*host, HostMessage())) {
                state.SkipWithError("a host could not reach the point");
                return false;
            }
        }
        opened += batch;
        if (!point.TurnUntilOpenCodes(opened)) {
            state.SkipWithError("the point did not hand every host a code");
            return false;
        }
    }
    return true;
}

bool AllHad(const std::vector<Client*>& clients, MeetKind kind)
{
    for (const Client* client : clients)
        if (!client->message || client->message->kind != kind)
            return false;
    return true;
}

// Relayed pairs made as players make them: a host, a guest with its code,
// Meet, then the two relay connections with the ticket. Host and guest then
// leave, as they do once the relay carries the match.
bool RelayPairs(benchmark::State& state, Point& point, Clients& clients, size_t pairs, std::vector<Client*>& sides)
{
    constexpr size_t pairsPerBatch = dialsPerBatch / 2;
    for (size_t made = 0; made < pairs; made += pairsPerBatch) {
        const size_t batch = std::min(pairsPerBatch, pairs - made);
        std::vector<Client*> hosts;
        std::vector<Client*> guests;
        for (size_t index = 0; index < batch; ++index) {
            hosts.push_back(point.Dial(clients));
            if (!hosts.back() || !Put(*hosts.back(), HostMessage())) {
                state.SkipWithError("a host could not reach the point");
                return false;
            }
        }
        if (!point.TurnUntilEachHasAMessage(hosts) || !AllHad(hosts, MeetKind::Code)) {
            state.SkipWithError("a host had no code");
            return false;
        }
        for (Client* host : hosts) {
            MeetMessage join;
            join.kind = MeetKind::Join;
            join.code = host->message->code;
            guests.push_back(point.Dial(clients));
            if (!guests.back() || !Put(*guests.back(), join)) {
                state.SkipWithError("a guest could not reach the point");
                return false;
            }
        }
        std::vector<Client*> met = hosts;
        met.insert(met.end(), guests.begin(), guests.end());
        if (!point.TurnUntilEachHasAMessage(met) || !AllHad(met, MeetKind::Meet)) {
            state.SkipWithError("a host or guest had no Meet");
            return false;
        }
        std::vector<Client*> relays;
        for (Client* host : hosts) {
            MeetMessage relay;
            relay.kind = MeetKind::Relay;
            relay.ticket = host->message->ticket;
            for (int side = 0; side < 2; ++side) {
                relays.push_back(point.Dial(clients));
                if (!relays.back() || !Put(*relays.back(), relay)) {
                    state.SkipWithError("a relay connection could not reach the point");
                    return false;
                }
            }
        }
        if (!point.TurnUntilEachHasAMessage(relays) || !AllHad(relays, MeetKind::Relayed)) {
            state.SkipWithError("a relay connection had no Relayed");
            return false;
        }
        sides.insert(sides.end(), relays.begin(), relays.end());
        for (Client* left : met) {
            left->socket->Close();
            left->socket = nullptr;
        }
    }
    return true;
}

// Relayed matches per core. Each iteration is a thirtieth of a second of
// play at the point's own pace: every side sends a 32-byte record, then the
// point turns every 2 ms until the thirtieth is over, and the sides take what
// came. Only the turns are timed, so the time is what the point spends on the
// records and on looking at every connection each turn, with the system
// calls it makes (on the loopback, a send also carries the bytes to the
// receiving socket). matches_per_core counts matches of two sides sending 30
// records a second each.
void MeetRelayThirtiethOfPlay(benchmark::State& state)
{
    const size_t pairs = static_cast<size_t>(state.range(0));
    if (!EnoughOpenFiles(state, 4 * pairs + 4 * dialsPerBatch + 64))
        return;
    // Room for every connection at once: the point may not yet have noticed
    // that hosts and guests of earlier pairs have left.
    Point point(RoomyLimits(4 * pairs + 2 * dialsPerBatch));
    if (!point.Listening()) {
        state.SkipWithError("the point could not listen");
        return;
    }
    Clients clients;
    std::vector<Client*> sides;
    if (!RelayPairs(state, point, clients, pairs, sides))
        return;

    constexpr size_t recordSize = 32;
    const std::vector<uint8_t> record(recordSize, 0x5A);
    const uint64_t thirtieth = KLYX::Platform::HighResolutionFrequency() / 30;
    uint64_t bytesArrived = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (Client* side : sides)
            side->socket->Send(record.data(), static_cast<int32_t>(record.size()));
        const uint64_t end = KLYX::Platform::ReadHighResolutionCounter() + thirtieth;
        for (;;) {
            state.ResumeTiming();
            point.Turn();
            state.PauseTiming();
            if (KLYX::Platform::ReadHighResolutionCounter() >= end)
                break;
            KLYX::Platform::SleepMilliseconds(turnMilliseconds);
        }
        for (Client* side : sides) {
            side->socket->Receive(side->received, 0);
            bytesArrived += side->received.size();
            side->received.clear();
        }
        state.ResumeTiming();
    }
    if (bytesArrived != static_cast<uint64_t>(state.iterations()) * sides.size() * recordSize) {
        state.SkipWithError("records went missing or came late");
        return;
    }
    const double records = static_cast<double>(sides.size());
    state.counters["connections"] = static_cast<double>(point.Service().Connections());
    state.counters["ns_per_record"] =
        benchmark::Counter(records * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["matches_per_core"] =
        benchmark::Counter(static_cast<double>(pairs) / 30, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MeetRelayThirtiethOfPlay)->Arg(100)->Arg(500)->Arg(1000)->Iterations(90)->Unit(benchmark::kMicrosecond);

// Memory for many open codes: hosts from addresses of their own, each with
// its control connection open. bytes_per_code is what the point allocates
// and keeps per open code: the connection's record and its socket's owner,
// the code and its deadline, the counts per address. Of that,
// large_block_bytes are in blocks of 16 KiB and more. Not counted: the allocator's own overhead per block and the
// system's memory for each socket. The time is the setup's.
void MeetOpenCodesMemory(benchmark::State& state)
{
    const size_t codes = static_cast<size_t>(state.range(0));
    if (!EnoughOpenFiles(state, 2 * codes + 2 * dialsPerBatch + 64))
        return;
    for (auto _ : state) {
        const int64_t smallBefore = countedBytes[0];
        const int64_t largeBefore = countedBytes[1];
        Point point(RoomyLimits(codes + dialsPerBatch));
        if (!point.Listening()) {
            state.SkipWithError("the point could not listen");
            return;
        }
        Clients clients;
        if (!OpenHosts(state, point, clients, codes))
            return;
        const double small = static_cast<double>(countedBytes[0] - smallBefore);
        const double large = static_cast<double>(countedBytes[1] - largeBefore);
        state.counters["bytes_per_code"] = (small + large) / static_cast<double>(codes);
        state.counters["large_block_bytes"] = large / static_cast<double>(codes);
        state.counters["open_codes"] = static_cast<double>(point.Service().OpenCodes());
    }
}
// Each code takes two sockets here (the host's end and the point's): 9000
// codes fit a process held to 20000 open files; where the system allows no
// more, the larger sizes say so instead of running.
BENCHMARK(MeetOpenCodesMemory)
    ->Arg(1000)
    ->Arg(9000)
    ->Arg(10000)
    ->Arg(60000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One turn of the point, at its pace of a turn every 2 ms, over hosts that
// wait for their guests and send nothing: what looking at the connections
// costs. Only the turns are timed. core_share_at_its_pace is the share of a
// core that such turns take at that pace; above 1 the point cannot keep it.
void MeetTurnOverIdleHosts(benchmark::State& state)
{
    const size_t hosts = static_cast<size_t>(state.range(0));
    if (!EnoughOpenFiles(state, 2 * hosts + 2 * dialsPerBatch + 64))
        return;
    Point point(RoomyLimits(hosts + dialsPerBatch));
    if (!point.Listening()) {
        state.SkipWithError("the point could not listen");
        return;
    }
    Clients clients;
    if (!OpenHosts(state, point, clients, hosts))
        return;
    for (auto _ : state) {
        point.Turn();
        state.PauseTiming();
        KLYX::Platform::SleepMilliseconds(turnMilliseconds);
        state.ResumeTiming();
    }
    state.counters["ns_per_connection"] = benchmark::Counter(
        static_cast<double>(hosts) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_share_at_its_pace"] = benchmark::Counter(
        turnMilliseconds * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MeetTurnOverIdleHosts)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
