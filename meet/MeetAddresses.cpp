/*
 * Converts addresses between the form the sockets take and the form the messages carry, with the
 * port copied as it is.
 */
#include "meet/MeetAddresses.h"

MeetAddress MeetAddressOf(const KLYX::NetAddress& address)
{
    MeetAddress made;
    made.port = address.port;
    if (address.IsIPv6()) {
        made.ipv6 = true;
        made.bytes = address.ipv6;
        return made;
    }
    // An IPv4 address fills the first four bytes, highest first: 0x01020304 gives 1, 2, 3, 4.
    // NetAddressOf reads them back in that order.
    made.bytes[0] = static_cast<uint8_t>(address.ip >> 24);
    made.bytes[1] = static_cast<uint8_t>(address.ip >> 16);
    made.bytes[2] = static_cast<uint8_t>(address.ip >> 8);
    made.bytes[3] = static_cast<uint8_t>(address.ip);
    return made;
}

KLYX::NetAddress NetAddressOf(const MeetAddress& address)
{
    KLYX::Platform::SocketAddress socketAddress;
    if (address.ipv6) {
        socketAddress.family = KLYX::Platform::AddressFamily::IPv6;
        socketAddress.ipv6 = address.bytes;
    } else {
        socketAddress.family = KLYX::Platform::AddressFamily::IPv4;
        // The bytes are widened before the shift, as 128 or more shifted by 24 would not fit a
        // signed int.
        socketAddress.ipv4 = (uint32_t{address.bytes[0]} << 24) | (uint32_t{address.bytes[1]} << 16) |
                             (uint32_t{address.bytes[2]} << 8) | address.bytes[3];
    }
    socketAddress.port = address.port;
    return KLYX::NetAddress::FromSocketAddress(socketAddress);
}
