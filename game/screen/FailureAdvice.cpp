/*
 * Turns console output into a hint for the player: the lines are searched from the newest back,
 * and the first one that begins with a known message yields that message's advice. Matching is by
 * literal text, so a message reworded where it is printed silently loses its hint.
 */
#include "game/screen/FailureAdvice.h"

namespace {

struct Advice {
    const char* lineStart;  // the start of the console's line
    const char* advice;
};

// Whatever follows a start on the console's line is ignored, so varying details are left out here.
// No start is a prefix of another, so the order of entries does not matter; an overlapping longer
// one would have to precede the shorter.
const Advice advices[] = {
    {"Not able to listen on game port: ",
     "Another program, often another Lumivolley, already listens on this port. End it, or let that one host and "
     "join it."},
    {"Connection attempt failed.",
     "Nothing answers at that address yet: the other player is not hosting yet, the address is wrong, or a router "
     "or firewall does not forward the port. The game keeps trying; Esc goes back."},
    {"Not able to play with remote side because they are using protocol version ",
     "The other player runs a version of the game that speaks another network protocol. Both need versions with "
     "the same protocol version."},
    {"Lost connection exchanging protocol version.",
     "The other side closed the connection or said nothing during the greeting; it may not be a Lumivolley game."},
    {"The other player did not answer in time.",
     "The other side said nothing during the greeting; it may not be a Lumivolley game."},
    {"Other side sent a bad name length.", "The other side does not speak the game's protocol."},
    {"Not a port number: ", "A port is a number from 1 to 65535, after the address and a colon."},
    {"Not an invite code",
     "An invite code is a plus sign and ten letters and digits; check it with the host."},
    {"An invite code needs a meeting point",
     "Start the game with --meet HOST[:PORT], or set LUMIVOLLEY_MEET, to the meeting point the host uses."},
    {"No invite code: ",
     "The meeting point could not be reached or refused: the game still waits, and players who can reach this "
     "computer join by its address."},
    {"The meeting point knows no match by that invite code",
     "Check the code with the host: a code is good for one guest and for 10 minutes."},
    {"The meeting point refuses: too many wrong invite codes",
     "Wait a minute, and type the code carefully."},
    {"Could not reach the host of that invite code.",
     "The host's game ended meanwhile, or the meeting point could not relay. Ask the host for a new code."},
    {"Lost connection to other player.",
     "The other player closed the game, or the network connection broke and they did not come back within a "
     "minute."},
};

bool StartsWith(const std::string& line, const char* start)
{
    // Searching backwards from position 0 tries only the start of the line, so a message appearing
    // later in it does not match.
    return line.rfind(start, 0) == 0;
}

}  // namespace

std::string FailureAdvice(const std::vector<std::string>& lines)
{
    // With "Connection attempt failed." followed by "Lost connection to other player.", the
    // latter's advice is returned; newer lines that match nothing are passed over.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (const Advice& advice : advices) {
            if (StartsWith(*line, advice.lineStart))
                return advice.advice;
        }
    }
    return std::string();
}
