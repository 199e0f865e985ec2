/*
 * Reaches the meeting point and asks it for a relay, one step per Tend call. Between calls, a
 * Waiting attempt holds either dialing or link: dialing until the connection stands, then link,
 * which sends the ticket and awaits the answer. Reaching Relayed leaves the link in place until
 * TakeConnection.
 */
#include "game/network/MeetRelayDial.h"

#include "klyx/net/PendingConnect.h"
#include "klyx/net/TCPClient.h"

MeetRelayDial::MeetRelayDial(const MeetRoute& route) : ticket(route.ticket)
{
    dialing = KLYX::PendingConnect::Start(route.meetingPoint);
    if (!dialing)
        state = State::Failed;
}

MeetRelayDial::~MeetRelayDial()
{
    if (dialing)
        dialing->Close();
}

MeetRelayDial::State MeetRelayDial::Tend()
{
    if (state != State::Waiting)
        return state;
    if (dialing) {
        switch (dialing->Check()) {
        case KLYX::PendingConnect::State::Pending:
            return state;
        case KLYX::PendingConnect::State::Failed:
            dialing->Close();
            dialing = nullptr;
            state = State::Failed;
            return state;
        case KLYX::PendingConnect::State::Connected: {
            KLYX::TCPClient* connection = dialing->TakeConnection();
            dialing->Close();
            dialing = nullptr;
            if (!connection) {
                state = State::Failed;
                return state;
            }
            link = std::make_unique<MeetLink>(connection);
            MeetMessage ask;
            ask.kind = MeetKind::Relay;
            ask.ticket = ticket;
            if (!link->Send(ask)) {
                link.reset();
                state = State::Failed;
            }
            // After a successful send this is still Waiting, and the next call, finding dialing
            // null, reads the answer.
            return state;
        }
        }
    }
    MeetMessage message;
    switch (link->Receive(message)) {
    case MeetLink::Arrival::Nothing:
        return state;
    case MeetLink::Arrival::Message:
        // Relayed; a Refused (or anything else) ends the attempt.
        state = message.kind == MeetKind::Relayed ? State::Relayed : State::Failed;
        break;
    case MeetLink::Arrival::Broken:
        state = State::Failed;
        break;
    }
    // Destroying the link closes its connection; a Relayed one is kept for TakeConnection.
    if (state == State::Failed)
        link.reset();
    return state;
}

KLYX::TCPClient* MeetRelayDial::TakeConnection()
{
    // The link is null once taken, so a second call returns null although the state stays Relayed.
    if (state != State::Relayed || !link)
        return nullptr;
    KLYX::TCPClient* connection = link->Release();
    link.reset();
    return connection;
}
