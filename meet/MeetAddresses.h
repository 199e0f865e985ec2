#pragma once
// The addresses of the meeting point's wire (MeetWire.h) as the sockets take
// them, and back: for the meeting point, which tells each side where the
// other is, and for the games, which dial what it tells them.
//
// Threads: any thread; pure.
#include "meet/MeetWire.h"

#include "klyx/net/NetAddress.h"

// A connection's address as a Meet or Relayed message gives it.
MeetAddress MeetAddressOf(const KLYX::NetAddress& address);
// The address a Meet or Relayed message gives, to dial.
KLYX::NetAddress NetAddressOf(const MeetAddress& address);
