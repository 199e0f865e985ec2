/*
 * Sends meeting messages over one owned connection and gathers arriving ones across calls. Receive
 * keeps a partly read message in pending, so it can be called again and again until the message is
 * whole. A failure in either direction sets broken, after which both Send and Receive refuse to
 * work.
 */
#include "game/network/MeetLink.h"

#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"

std::vector<KLYX::NetAddress> MeetingPointAddressesOf(const std::string& text)
{
    return KLYX::ResolveAddressText(text, defaultMeetPort);
}

std::string MeetingPointProblem(const std::string& text)
{
    if (text.empty())
        return "No meeting point given.";
    return KLYX::AddressTextError(text);
}

MeetLink::MeetLink(KLYX::TCPClient* connection) : connection(connection) {}

MeetLink::~MeetLink()
{
    if (connection)
        connection->Close();
}

bool MeetLink::Send(const MeetMessage& message)
{
    if (!connection || broken)
        return false;
    const std::vector<uint8_t> bytes = WriteMeetMessage(message);
    const int32_t size = static_cast<int32_t>(bytes.size());
    if (connection->SendWithoutWaiting(bytes.data(), size) == size)
        return true;
    // Part of the message may have gone, and a later one would be read as its missing rest.
    broken = true;
    return false;
}

MeetLink::Arrival MeetLink::Receive(MeetMessage& message)
{
    if (!connection || broken)
        return Arrival::Broken;
    // The header first, then exactly the payload it announces.
    while (true) {
        // Bytes 5 and 6 are the payload length, low byte first: with 16 and 0 there and only the
        // header read, wanted is 16.
        const size_t wanted = pending.size() < meetHeaderSize
                                  ? meetHeaderSize - pending.size()
                                  : meetHeaderSize + (pending[5] | (pending[6] << 8)) - pending.size();
        if (wanted > 0 && connection->Receive(pending, static_cast<int32_t>(wanted)) == 0) {
            if (!connection->IsConnected())
                broken = true;
            return broken ? Arrival::Broken : Arrival::Nothing;
        }
        const MeetReading reading = ReadMeetMessage(pending.data(), pending.size());
        if (reading.outcome == MeetRead::Unfit) {
            broken = true;
            return Arrival::Broken;
        }
        if (reading.outcome == MeetRead::Complete) {
            message = reading.message;
            pending.clear();
            return Arrival::Message;
        }
        // The header is whole and announces a payload still to come.
    }
}

KLYX::TCPClient* MeetLink::Release()
{
    KLYX::TCPClient* released = connection;
    // Clearing the pointer keeps the destructor from closing a connection the caller now owns;
    // Connection() must not be used afterwards.
    connection = nullptr;
    return released;
}
