/*
 * Brings two players together by a code and, when they come back with the ticket they were given,
 * carries bytes between them. Tend drives it all without blocking: it accepts connections, serves
 * them by role, expires what is due and then sweeps out the ended ones. A connection starts as
 * New; its first message makes it a Host, a Met joiner or a relay side. Handlers queue answers in
 * outgoing, and Flush sends them. End merely marks a connection, and Sweep alone erases it, so
 * pointers and references to connections hold until then. The maps of codes, tickets and counts
 * must change together with their expiry entries.
 */
#include "meet/MeetPoint.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/SystemRandom.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A code in the log: enough to tell two apart while reading it, too little to
// join with (whoever reads the log is not the player it was given to).
std::string LoggedCode(const InviteCode& code)
{
    // Three characters are the plus sign and two symbols: "+K7QMX-P3DRT" is logged as "+K7" and an
    // ellipsis.
    return InviteCodeText(code).substr(0, 3) + "\u2026";
}

// A code drawn twice while still open is drawn again; at 48 bits this is
// rare enough that a few tries never all collide unless the source is broken.
constexpr int codeDrawTries = 4;

// The bare ten symbols, without plus sign or dash, are the key of the codes map and what a host's
// connection keeps in code.
std::string CodeKey(const InviteCode& code)
{
    return std::string(code.symbols.begin(), code.symbols.end());
}

std::string Seconds(uint64_t ticks, uint64_t frequency)
{
    // Whole seconds, rounded down: 29 ticks at a frequency of 10 give "2 s". A frequency of zero
    // is taken as 1 to keep the division defined.
    return std::to_string(ticks / std::max<uint64_t>(frequency, 1)) + " s";
}

}  // namespace

MeetPoint::MeetPoint(KLYX::TCPServer* server, const MeetLimits& limits) : server(server), limits(limits)
{
}

MeetPoint::~MeetPoint()
{
    Close();
}

void MeetPoint::Close()
{
    // The clients are closed while the map still holds their pointers. With the maps empty and
    // server null afterwards, a second Close, such as the destructor's, finds nothing to do, and
    // Tend returns at once.
    for (auto& [id, connection] : connections)
        connection.client->Close();
    connections.clear();
    connectionsPerHost.clear();
    codes.clear();
    codesPerHost.clear();
    tickets.clear();
    wrongCodes.clear();
    codeExpiries.clear();
    ticketsForgotten.clear();
    relayWaits.clear();
    wrongCodeWindows.clear();
    if (server)
        std::exchange(server, nullptr)->Close();
}

size_t MeetPoint::HeldBytes() const
{
    size_t held = 0;
    // Counts what waits to be sent, and for a relaying side also what was read but not yet passed
    // on. Bytes already sent but still at the front of outgoing are left out.
    for (const auto& [id, connection] : connections)
        held += Pending(connection) + (connection.role == Role::Relaying ? connection.incoming.size() : 0);
    return held;
}

uint64_t MeetPoint::Ticks(double seconds) const
{
    // Uses the frequency of the latest Tend, which sets it before anything else runs. A fraction
    // of a tick is dropped: 0.25 s at 10 ticks a second is 2 ticks.
    return static_cast<uint64_t>(seconds * static_cast<double>(frequency));
}

size_t MeetPoint::Pending(const Connection& connection) const
{
    // The first outgoingSent bytes of outgoing have gone out already; Flush removes them later, so
    // the size alone would count them twice.
    return connection.outgoing.size() - connection.outgoingSent;
}

MeetPoint::Connection* MeetPoint::Find(uint64_t id)
{
    // An ended connection is still found until Sweep erases it, so callers that need a living one
    // test ended themselves. An id whose connection is gone gives null.
    const auto found = connections.find(id);
    return found == connections.end() ? nullptr : &found->second;
}

void MeetPoint::Tend(uint64_t now, uint64_t counterFrequency)
{
    if (!server)
        return;
    // Pump divides by the frequency, so it is kept at 1 or more.
    frequency = std::max<uint64_t>(counterFrequency, 1);
    AcceptNew(now);
    // Nothing is erased during this loop, as Serve reaches into other connections too. What
    // expires afterwards can still be swept in the same pass.
    for (auto& [id, connection] : connections)
        if (!connection.ended)
            Serve(connection, now);
    ExpireWhatIsDue(now);
    Sweep(now);
}

void MeetPoint::AcceptNew(uint64_t now)
{
    // The cap keeps a rush of new connections from holding up those already here; the rest are
    // accepted in later passes.
    for (int accepted = 0; accepted < limits.acceptsPerTend; ++accepted) {
        KLYX::TCPClient* client = server->Accept();
        if (!client)
            break;
        const std::string hostKey = client->Remote().GetIPText();
        std::optional<MeetRefusal> refusal;
        if (connections.size() >= limits.connections)
            refusal = MeetRefusal::TooBusy;
        else if (connectionsPerHost[hostKey] >= limits.connectionsPerAddress)
            refusal = MeetRefusal::TooManyAttempts;
        if (refusal) {
            // Not kept even for its answer: a fresh socket takes it at once.
            MeetMessage refused;
            refused.kind = MeetKind::Refused;
            refused.reason = *refusal;
            const std::vector<uint8_t> bytes = WriteMeetMessage(refused);
            client->SendWithoutWaiting(bytes.data(), static_cast<int32_t>(bytes.size()));
            Note(now, "Refused a connection from " + client->Remote().GetIPAndPortText() + ": " +
                          (*refusal == MeetRefusal::TooBusy ? "too many connections in all"
                                                            : "too many connections from its address"));
            client->Close();
            // The limit test above may have made an empty entry for this address; it is removed so
            // that refused addresses do not pile up in the map.
            if (connectionsPerHost[hostKey] == 0)
                connectionsPerHost.erase(hostKey);
            continue;
        }
        ++connectionsPerHost[hostKey];
        Connection& connection = connections[nextId];
        // Ids count upwards and are not handed out again, so a stored peer or waiting id cannot
        // come to mean a later connection.
        connection.id = nextId++;
        connection.client = client;
        connection.hostKey = hostKey;
        connection.started = now;
        connection.lastHeard = now;
    }
}

void MeetPoint::Serve(Connection& connection, uint64_t now)
{
    switch (connection.role) {
    case Role::New:
        ReadMessages(connection, now);
        // ReadMessages may have ended or refused the connection or given it a new role, so all
        // three are tested again. The limit runs from the start of the connection, so a trickle of
        // bytes short of a whole message does not extend it.
        if (!connection.ended && !connection.closeWhenSent && connection.role == Role::New &&
            now - connection.started >= Ticks(limits.firstMessageSeconds))
            End(connection, "no whole message within " + Seconds(Ticks(limits.firstMessageSeconds), frequency));
        break;
    case Role::Host:
    case Role::Met:
        // These are mostly silent, so their sockets are read at intervals rather than in each
        // pass. LookDue comes first because the idle test needs no finer timing than that.
        if (!LookDue(connection, now))
            break;
        ReadMessages(connection, now);
        if (!connection.ended && !connection.closeWhenSent && now - connection.lastHeard >= Ticks(limits.idleSeconds))
            End(connection, "idle for " + Seconds(Ticks(limits.idleSeconds), frequency));
        break;
    case Role::RelayWaiting:
        // Unread until paired; only its leaving is looked for.
        if (LookDue(connection, now) && !connection.client->IsConnected())
            End(connection, "left before its relay was paired");
        break;
    case Role::Relaying:
        Pump(connection, now);
        break;
    case Role::Draining:
        // Its partner has gone; it stays open until the bytes already queued for it are sent.
        // Nothing more is read from it.
        if (Pending(connection) == 0)
            End(connection, "its relay ended");
        break;
    }
    // Runs even when no look was due, because another connection's handler may have queued
    // something here, as a join does for its host.
    if (!connection.ended)
        Flush(connection, now);
}

void MeetPoint::ReadMessages(Connection& connection, uint64_t now)
{
    if (connection.closeWhenSent)
        return;
    // Receive adds to the end of incoming, where the start of an unfinished message may be waiting
    // from an earlier pass.
    const int32_t received = connection.client->Receive(connection.incoming, 0);
    size_t used = 0;
    // The role is tested before each message: once a Relay message has been handled, the bytes
    // behind it are the peer's data and must not be read as messages.
    while (!connection.ended && !connection.closeWhenSent &&
           (connection.role == Role::New || connection.role == Role::Host || connection.role == Role::Met)) {
        const MeetReading reading = ReadMeetMessage(connection.incoming.data() + used, connection.incoming.size() - used);
        if (reading.outcome == MeetRead::Incomplete)
            break;
        if (reading.outcome == MeetRead::Unfit) {
            Refuse(connection, MeetRefusal::BadMessage, "not a message", now);
            return;
        }
        used += reading.used;
        connection.lastHeard = now;
        Handle(connection, reading.message, now);
    }
    // Messages were read in place and are removed together here; an unfinished one moves to the
    // front. A side now waiting for its relay keeps its extra bytes in incoming until HandleRelay
    // passes them on.
    connection.incoming.erase(connection.incoming.begin(),
                              connection.incoming.begin() + static_cast<std::ptrdiff_t>(used));
    if (connection.role == Role::Relaying && !connection.incoming.empty()) {
        // Bytes that came right behind the Relay message belong to the peer.
        Connection* peer = Find(connection.peer);
        if (peer)
            peer->outgoing.insert(peer->outgoing.end(), connection.incoming.begin(), connection.incoming.end());
        connection.incoming.clear();
    }
    // Asked only when nothing was received, so that the last messages of a client that has left
    // are still handled before it is ended.
    if (received == 0 && !connection.ended && !connection.client->IsConnected())
        End(connection, "it left");
}

void MeetPoint::Handle(Connection& connection, const MeetMessage& message, uint64_t now)
{
    // The first message must be Host, Join or Relay and settles what the connection is for. After
    // that Alive is the one kind accepted; a second Host or Join is refused like any other.
    if (connection.role == Role::New) {
        switch (message.kind) {
        case MeetKind::Host:
            return HandleHost(connection, message, now);
        case MeetKind::Join:
            return HandleJoin(connection, message, now);
        case MeetKind::Relay:
            return HandleRelay(connection, message, now);
        default:
            break;
        }
    } else if (message.kind == MeetKind::Alive) {
        return;  // lastHeard is already now
    }
    Refuse(connection, MeetRefusal::BadMessage, "a message it may not send now", now);
}

void MeetPoint::HandleHost(Connection& connection, const MeetMessage& message, uint64_t now)
{
    if (codes.size() >= limits.openCodes)
        return Refuse(connection, MeetRefusal::TooBusy, "too many open codes in all", now);
    if (codesPerHost[connection.hostKey] >= limits.openCodesPerAddress)
        return Refuse(connection, MeetRefusal::TooManyAttempts, "too many open codes from its address", now);
    std::optional<InviteCode> code;
    // A collision clears the code and the loop draws again, while a failed draw stops it at once,
    // since DrawInviteCode has already made its own attempts.
    for (int tries = 0; tries < codeDrawTries && !code; ++tries) {
        code = DrawInviteCode();
        if (!code)
            break;
        if (codes.count(CodeKey(*code)) > 0)
            code.reset();
    }
    if (!code)
        return Refuse(connection, MeetRefusal::TooBusy, "no code could be drawn", now);

    // The message carries 16 bits, so the lifetime is held to that range: 0.5 is sent as 1 and
    // 100000 as 65535.
    const uint16_t lifetime = static_cast<uint16_t>(std::clamp(limits.codeSeconds, 1.0, 65535.0));
    connection.role = Role::Host;
    connection.code = CodeKey(*code);
    connection.localAddresses = message.localAddresses;
    // The entry's position is kept with the code so that DropCode can erase exactly this one, even
    // if other codes fall due at the same tick.
    const auto expiry = codeExpiries.emplace(now + Ticks(limits.codeSeconds), connection.id);
    codes[connection.code] = OpenCode{connection.id, expiry};
    ++codesPerHost[connection.hostKey];

    MeetMessage answer;
    answer.kind = MeetKind::Code;
    answer.code = *code;
    answer.lifetimeSeconds = lifetime;
    Send(connection, answer);
    Note(now, "Gave the code " + LoggedCode(*code) + " to " + connection.client->Remote().GetIPAndPortText());
}

void MeetPoint::HandleJoin(Connection& connection, const MeetMessage& message, uint64_t now)
{
    WrongCodes& wrong = wrongCodes[connection.hostKey];
    // An old window is forgotten here as well, because ExpireWhatIsDue runs after the connections
    // are served and may not have reached it yet.
    if (wrong.count > 0 && now - wrong.windowStart >= Ticks(limits.wrongCodeWindowSeconds))
        wrong = WrongCodes{};
    // Tested before the code is looked up, so over the limit even a right code is refused. With a
    // limit of 3, three wrong codes are answered as unknown and the fourth attempt is turned away
    // until the window has passed.
    if (wrong.count >= limits.wrongCodesPerMinute)
        return Refuse(connection, MeetRefusal::TooManyAttempts, "too many wrong codes from its address", now);

    const auto found = codes.find(CodeKey(message.code));
    Connection* host = found == codes.end() ? nullptr : Find(found->second.host);
    // A host that has ended or been refused keeps its code in the map until Sweep, so finding the
    // code is not enough.
    if (!host || host->ended || host->closeWhenSent) {
        if (wrong.count == 0) {
            // The window runs from the first wrong code, and later ones do not lengthen it; hence
            // one expiry entry for each window.
            wrong.windowStart = now;
            wrongCodeWindows.emplace(now + Ticks(limits.wrongCodeWindowSeconds), connection.hostKey);
        }
        ++wrong.count;
        return Refuse(connection, MeetRefusal::UnknownCode, "an unknown or expired code", now);
    }
    // Removes the entry that the lookup at the top made for an address without wrong codes. The
    // reference wrong must not be used after this. Earlier wrong codes stay counted despite a
    // right one.
    if (wrong.count == 0)
        wrongCodes.erase(connection.hostKey);

    // The code stays the host's until a ticket is there for the meeting.
    if (tickets.size() >= limits.tickets)
        return Refuse(connection, MeetRefusal::TooBusy, "too many known relay tickets", now);
    // A ticket drawn twice would pair strangers; only a broken source does it.
    MeetTicket ticket{};
    if (!KLYX::Platform::FillWithSystemRandom(ticket.data(), ticket.size()) || tickets.count(ticket) > 0)
        return Refuse(connection, MeetRefusal::TooBusy, "no ticket could be drawn", now);

    const std::string codeText = LoggedCode(message.code);
    // A code brings about one meeting. Dropping it also empties the host's code and its expiry, so
    // the host is no longer ended when the code would have run out.
    DropCode(*host);
    host->role = Role::Met;
    // Gives the host a full idle period from the meeting on, however long it had been waiting.
    host->lastHeard = now;
    connection.role = Role::Met;
    tickets[ticket] = Ticket{};
    ticketsForgotten.emplace(now + Ticks(limits.ticketSeconds), ticket);

    MeetMessage meet;
    meet.kind = MeetKind::Meet;
    // Both sides get the same attempt number and ticket; only the addresses differ. The host is
    // told where the joiner is, and then the same message is filled with the host's addresses for
    // the joiner.
    meet.attempt = nextAttempt++;
    meet.ticket = ticket;
    meet.peer = MeetAddressOf(connection.client->Remote());
    meet.localAddresses = message.localAddresses;
    Send(*host, meet);
    meet.peer = MeetAddressOf(host->client->Remote());
    meet.localAddresses = host->localAddresses;
    Send(connection, meet);
    Note(now, "Met " + host->client->Remote().GetIPAndPortText() + " and " +
                  connection.client->Remote().GetIPAndPortText() + " by the code " + codeText);
}

void MeetPoint::HandleRelay(Connection& connection, const MeetMessage& message, uint64_t now)
{
    const auto found = tickets.find(message.ticket);
    if (found == tickets.end())
        return Refuse(connection, MeetRefusal::UnknownCode, "an unknown or forgotten relay ticket", now);
    // The ticket stays known: either side may come back with it when this
    // relay breaks.
    Ticket& ticket = found->second;
    Connection* first = Find(ticket.waiting);
    // The first side to bring the ticket waits here, and the second is paired with it below.
    // Testing the role as well as ended passes over a waiting side that RefuseWaiting has already
    // turned back to New.
    if (!first || first->ended || first->role != Role::RelayWaiting) {
        EndWait(ticket);  // of one that has left, not yet swept
        ticket.waiting = connection.id;
        ticket.waitEnds = relayWaits.emplace(now + Ticks(limits.relayPairingSeconds), message.ticket);
        connection.role = Role::RelayWaiting;
        connection.ticket = message.ticket;
        return;
    }
    // The wait ends before the roles change, or its entry in relayWaits would later refuse a side
    // that is already relaying. It also frees the ticket for another pairing.
    EndWait(ticket);
    for (Connection* side : {first, &connection}) {
        side->role = Role::Relaying;
        side->peer = (side == first) ? connection.id : first->id;
        // A direction starts with a full second's worth of bytes.
        side->allowance = limits.relayBytesPerSecond;
        side->allowanceAt = now;
        side->lastHeard = now;
    }
    MeetMessage relayed;
    relayed.kind = MeetKind::Relayed;
    relayed.peer = MeetAddressOf(connection.client->Remote());
    // Relayed is queued on both sides before any of the partner's bytes, so that it is the first
    // thing read from the relay.
    Send(*first, relayed);
    relayed.peer = MeetAddressOf(first->client->Remote());
    Send(connection, relayed);
    // Bytes the first side sent right behind its Relay message have waited in incoming until now.
    // Those of the second side are still being read and are passed on by ReadMessages after this
    // returns.
    connection.outgoing.insert(connection.outgoing.end(), first->incoming.begin(), first->incoming.end());
    first->incoming.clear();
    Note(now, "Relaying between " + first->client->Remote().GetIPAndPortText() + " and " +
                  connection.client->Remote().GetIPAndPortText());
}

void MeetPoint::Pump(Connection& from, uint64_t now)
{
    Connection* to = Find(from.peer);
    if (!to || to->ended || to->role != Role::Relaying) {
        // What the partner sent before leaving may still be queued here, so this side drains
        // instead of ending at once.
        from.role = Role::Draining;
        return;
    }
    // Each direction earns its rate as time passes, up to a second's worth;
    // a read may overdraw it, and the side is then not read until it is
    // paid back, so that the rate holds over time.
    from.allowance = std::min(limits.relayBytesPerSecond,
                              from.allowance + static_cast<double>(now - from.allowanceAt) *
                                                   limits.relayBytesPerSecond / static_cast<double>(frequency));
    from.allowanceAt = now;
    // When the receiver is slow, the sender is left unread, and its data backs up in its own
    // socket rather than in memory here. The backlog is tested before the read, so one read can
    // carry it past the limit.
    if (from.allowance <= 0 || Pending(*to) >= limits.relayBacklog)
        return;
    const size_t before = to->outgoing.size();
    const int32_t received = from.client->Receive(to->outgoing, 0);
    if (received > 0) {
        // At 1000 bytes a second with 200 left, a read of 700 leaves -500: after half a second the
        // allowance is back at 0, and reading resumes as soon as it is above that.
        from.allowance -= static_cast<double>(received);
        from.bytesCarried += static_cast<uint64_t>(to->outgoing.size() - before);
        from.lastHeard = now;
        return;
    }
    if (!LookDue(from, now))
        return;
    // Reached only when the read brought nothing, so bytes sent just before leaving are carried
    // first.
    if (!from.client->IsConnected()) {
        End(from, "it left");
        return;
    }
    // The later of the two times counts: traffic in one direction keeps the whole relay open, even
    // if the other side never sends.
    if (now - std::max(from.lastHeard, to->lastHeard) >= Ticks(limits.idleSeconds))
        End(from, "its relay was silent for " + Seconds(Ticks(limits.idleSeconds), frequency));
}

bool MeetPoint::LookDue(Connection& connection, uint64_t now)
{
    if (now < connection.nextLook)
        return false;
    // Asking uses up the turn: a true answer sets the next look, so a second call in the same pass
    // would give false. Call it once and act on the answer.
    connection.nextLook = now + Ticks(limits.quietLookSeconds);
    return true;
}

void MeetPoint::Flush(Connection& connection, uint64_t now)
{
    if (Pending(connection) > 0) {
        const int32_t sent = connection.client->SendWithoutWaiting(connection.outgoing.data() + connection.outgoingSent,
                                                                   static_cast<int32_t>(Pending(connection)));
        // A negative result is a failure. Zero means the socket took nothing for now, and the
        // bytes stay for the next pass.
        if (sent < 0) {
            End(connection, "it could not be written to");
            return;
        }
        connection.outgoingSent += static_cast<size_t>(sent);
        if (Pending(connection) == 0) {
            connection.outgoing.clear();
            connection.outgoingSent = 0;
        } else if (connection.outgoingSent >= connection.outgoing.size() / 2) {
            // The sent part is cut off once it is at least half the buffer, so that a long queue
            // is not moved for each small send. Of 1000 bytes, 400 sent are just counted; at 600
            // they are erased and 400 remain.
            connection.outgoing.erase(connection.outgoing.begin(),
                                      connection.outgoing.begin() + static_cast<std::ptrdiff_t>(connection.outgoingSent));
            connection.outgoingSent = 0;
        }
    }
    // A refused client gets its answer before the close, but one that does not take it in is
    // dropped at closeBy.
    if (connection.closeWhenSent && (Pending(connection) == 0 || now >= connection.closeBy))
        End(connection, connection.endWhy);
}

void MeetPoint::Send(Connection& connection, const MeetMessage& message)
{
    const std::vector<uint8_t> bytes = WriteMeetMessage(message);
    // Only queues the bytes; they leave with the connection's next Flush, behind whatever is
    // queued already.
    connection.outgoing.insert(connection.outgoing.end(), bytes.begin(), bytes.end());
}

void MeetPoint::Refuse(Connection& connection, MeetRefusal reason, const std::string& why, uint64_t now)
{
    MeetMessage refused;
    refused.kind = MeetKind::Refused;
    refused.reason = reason;
    Send(connection, refused);
    // The connection is not ended yet, as the answer must still go out. From here on ReadMessages
    // takes nothing more from it, and Flush ends it.
    connection.closeWhenSent = true;
    connection.closeBy = now + Ticks(limits.closingSeconds);
    connection.endWhy = why;
    // The refusal is logged right below, so Sweep need not log the close as well.
    connection.endQuietly = true;
    Note(now, "Refused " + connection.client->Remote().GetIPAndPortText() + ": " + why);
}

void MeetPoint::End(Connection& connection, const std::string& why)
{
    connection.ended = true;
    // Once a refusal is under way its reason is kept, even if the client leaves or a write fails
    // before the answer is out.
    if (connection.endWhy.empty() || !connection.closeWhenSent)
        connection.endWhy = why;
}

void MeetPoint::Sweep(uint64_t now)
{
    for (auto entry = connections.begin(); entry != connections.end();) {
        Connection& connection = entry->second;
        if (!connection.ended) {
            ++entry;
            continue;
        }
        // Covers a host that ended with its code still open. Those whose code was used or expired
        // have an empty one, so the address's count is not lowered twice.
        if (!connection.code.empty())
            DropCode(connection);
        if (connection.role == Role::RelayWaiting) {
            const auto ticket = tickets.find(connection.ticket);
            // The ticket may have passed to another waiting connection meanwhile, whose wait must
            // not be ended here.
            if (ticket != tickets.end() && ticket->second.waiting == connection.id)
                EndWait(ticket->second);
        }
        if (connection.role == Role::Relaying) {
            Connection* peer = Find(connection.peer);
            uint64_t carriedBack = 0;
            if (peer && !peer->ended) {
                // The partner is still there: it turns to Draining, so that Serve sends what is
                // queued for it and then ends it.
                peer->role = Role::Draining;
                carriedBack = peer->bytesCarried;
            } else if (peer) {
                carriedBack = peer->bytesCarried;
            }
            if (!peer || !peer->ended || peer->role != Role::Relaying)
                Note(now, "Relay of " + connection.client->Remote().GetIPAndPortText() + " ended (" + connection.endWhy +
                              "), " + std::to_string(connection.bytesCarried) + " bytes from it, " +
                              std::to_string(carriedBack) + " to it");
            if (peer)
                peer->peer = 0;
        }
        if (!connection.endQuietly)
            Note(now, "Closed the connection from " + connection.client->Remote().GetIPAndPortText() + " after " +
                          Seconds(now - connection.started, frequency) + ": " + connection.endWhy);
        connection.client->Close();
        // The entry goes with the address's last connection, which keeps the map no larger than
        // the set of connected addresses.
        if (--connectionsPerHost[connection.hostKey] == 0)
            connectionsPerHost.erase(connection.hostKey);
        entry = connections.erase(entry);
    }
}

void MeetPoint::ExpireWhatIsDue(uint64_t now)
{
    // The entries are in order of their due tick, so looking at the first is enough, and each loop
    // stops at the first that lies ahead. Every turn has to remove that entry, or the loop would
    // not end.
    while (!codeExpiries.empty() && codeExpiries.begin()->first <= now) {
        Connection* host = Find(codeExpiries.begin()->second);
        if (!host || host->code.empty()) {  // never: a code and its entry go together
            codeExpiries.erase(codeExpiries.begin());
            continue;
        }
        DropCode(*host);  // and with it this entry
        if (!host->ended)
            End(*host, "its code expired unused");
    }
    while (!ticketsForgotten.empty() && ticketsForgotten.begin()->first <= now) {
        const auto ticket = tickets.find(ticketsForgotten.begin()->second);
        ticketsForgotten.erase(ticketsForgotten.begin());
        if (ticket == tickets.end())
            continue;
        // The waiting side is refused before the ticket is erased, because the ticket holds the
        // position of its entry in relayWaits. A relay already running does not need its ticket
        // and goes on.
        RefuseWaiting(ticket->second, "its relay ticket was forgotten unpaired", now);
        tickets.erase(ticket);
    }
    while (!relayWaits.empty() && relayWaits.begin()->first <= now) {
        const auto ticket = tickets.find(relayWaits.begin()->second);
        relayWaits.erase(relayWaits.begin());
        if (ticket == tickets.end())
            continue;
        // The stored position is no longer valid, and EndWait, called by RefuseWaiting, would
        // erase through it.
        ticket->second.waitEnds.reset();  // the entry just taken
        RefuseWaiting(ticket->second,
                      "no partner came with its relay ticket within " +
                          Seconds(Ticks(limits.relayPairingSeconds), frequency),
                      now);
    }
    while (!wrongCodeWindows.empty() && wrongCodeWindows.begin()->first <= now) {
        const auto wrong = wrongCodes.find(wrongCodeWindows.begin()->second);
        wrongCodeWindows.erase(wrongCodeWindows.begin());
        // The window may be newer than this entry. If a wrong code opens a new window in the very
        // pass in which the old one falls due, the old entry finds a window of age 0 and leaves it
        // for the new entry.
        if (wrong != wrongCodes.end() && now - wrong->second.windowStart >= Ticks(limits.wrongCodeWindowSeconds))
            wrongCodes.erase(wrong);
    }
}

// Call it once for a code, while host.code is still set: the address's count is lowered whether or
// not the map holds the code. The expiry goes first, since its position is stored in the code's
// entry.
void MeetPoint::DropCode(Connection& host)
{
    if (const auto code = codes.find(host.code); code != codes.end()) {
        codeExpiries.erase(code->second.expiry);
        codes.erase(code);
    }
    if (--codesPerHost[host.hostKey] == 0)
        codesPerHost.erase(host.hostKey);
    host.code.clear();
}

void MeetPoint::EndWait(Ticket& ticket)
{
    // A ticket nobody waits on has no entry to erase, so this may be called without asking first.
    if (ticket.waitEnds)
        relayWaits.erase(*ticket.waitEnds);
    ticket.waitEnds.reset();
    ticket.waiting = 0;
}

void MeetPoint::RefuseWaiting(Ticket& ticket, const std::string& why, uint64_t now)
{
    if (Connection* waiting = Find(ticket.waiting); waiting && !waiting->ended) {
        // With the role back at New, HandleRelay will not pair this connection while its refusal
        // is being sent, and Sweep will not look for its ticket.
        waiting->role = Role::New;  // nothing to unpair
        Refuse(*waiting, MeetRefusal::UnknownCode, why, now);
    }
    EndWait(ticket);
}

void MeetPoint::Note(uint64_t now, const std::string& line)
{
    // A new second starts with the first line noted after the old one is over, not by a clock of
    // its own.
    if (now - logSecondStart >= frequency) {
        logSecondStart = now;
        logLinesThisSecond = 0;
    }
    if (logLinesThisSecond >= limits.logLinesPerSecond) {
        ++logLinesLeftOut;
        return;
    }
    ++logLinesThisSecond;
    // The first line to get through tells how many were lost before it. With a limit of 20, 50
    // lines in one second write 20, and the next second's first line reports 30 left out.
    if (logLinesLeftOut > 0) {
        KLYX::LogError(line, " (", static_cast<int32_t>(logLinesLeftOut), " lines left out before this).\n");
        logLinesLeftOut = 0;
        return;
    }
    KLYX::LogError(line, ".\n");
}
