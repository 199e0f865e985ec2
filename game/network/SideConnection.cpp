/*
 * Exchanges resume messages over one connection, header first and payload second, and owns that
 * connection until Release hands it on. Receive is meant to be called repeatedly: the kind read
 * from a header is kept between calls, so a payload that comes later is still read at its own
 * size. Destroying or overwriting the object closes the connection it holds; a moved-from or
 * released one holds null and closes nothing.
 */
#include "game/network/SideConnection.h"

#include "klyx/net/TCPClient.h"

#include <utility>
#include <vector>

SideConnection::SideConnection(KLYX::TCPClient* connection, uint64_t deadline)
    : connection(connection), deadline(deadline)
{
}

SideConnection::SideConnection(SideConnection&& other) noexcept
    : connection(std::exchange(other.connection, nullptr)), deadline(other.deadline), kind(other.kind)
{
}

SideConnection& SideConnection::operator=(SideConnection&& other) noexcept
{
    if (this != &other) {
        if (connection)
            connection->Close();
        connection = std::exchange(other.connection, nullptr);
        deadline = other.deadline;
        kind = other.kind;
    }
    return *this;
}

SideConnection::~SideConnection()
{
    if (connection)
        connection->Close();
}

SideConnection::Outcome SideConnection::Receive(ResumeMessage& message, uint64_t now)
{
    if (!connection)
        return Outcome::Failed;
    std::vector<uint8_t> bytes;
    if (!kind) {
        if (connection->Receive(bytes, static_cast<int32_t>(resumeHeaderSize)) ==
            static_cast<int32_t>(resumeHeaderSize)) {
            kind = ReadResumeHeader(bytes.data());
            if (!kind)
                return Outcome::Failed;
            bytes.clear();
        }
    }
    if (kind) {
        const size_t size = ResumePayloadSize(*kind);
        // A kind without a payload is complete with its header; asking for zero more bytes is
        // skipped.
        if (size == 0 || connection->Receive(bytes, static_cast<int32_t>(size)) == static_cast<int32_t>(size)) {
            message = ReadResumePayload(*kind, bytes.data());
            kind.reset();
            return Outcome::Got;
        }
    }
    // Checked after the reads, so a message that is already here in full still counts past the
    // deadline.
    if (now > deadline || !connection->IsConnected())
        return Outcome::Failed;
    return Outcome::Waiting;
}

bool SideConnection::Send(const ResumeMessage& message)
{
    if (!connection)
        return false;
    const std::vector<uint8_t> bytes = WriteResumeMessage(message);
    const int32_t length = static_cast<int32_t>(bytes.size());
    return connection->SendWithoutWaiting(bytes.data(), length) == length;
}

KLYX::TCPClient* SideConnection::Release()
{
    return std::exchange(connection, nullptr);
}
