/*
 * Builds the score and waiting texts from the match's names and scores; the titles are the plain
 * lines with the game's name in front, so both always agree on the rest.
 */
#include "game/match/WindowTitle.h"

#include "game/match/PlayerName.h"

const char* const gameTitle = "Lumivolley";

std::string ScoreLine(const MatchState& match)
{
    // A network match clears one of the two flags in SetRoles, so both set means there is no peer.
    const bool singlePlayer = match.controlsLeft && match.controlsRight;
    const std::string left = singlePlayer ? "Left" : PrintableName(match.leftPlayerName);
    const std::string right = singlePlayer ? "Right" : PrintableName(match.rightPlayerName);
    return left + " " + std::to_string(match.leftPlayerScore) + " : " + std::to_string(match.rightPlayerScore) + " " +
           right;
}

std::string ScoreTitle(const MatchState& match)
{
    return std::string(gameTitle) + " \u2014 " + ScoreLine(match);
}

std::string FinalScoreText(const MatchState& match)
{
    return "Final score:\n -" + match.leftPlayerName + ": " + std::to_string(match.leftPlayerScore) + "\n -" +
           match.rightPlayerName + ": " + std::to_string(match.rightPlayerScore);
}

namespace {

// Who is awaited, and for how long still: "Bob… 42 s".
std::string AwaitedFor(const std::string& peerName, int secondsLeft)
{
    // PauseSecondsLeft rounds up, so with 41.2 seconds left its count reads 42 here, and 0 appears
    // only when the limit is reached.
    return PrintableName(peerName) + "\u2026 " + std::to_string(secondsLeft) + " s";
}

}  // namespace

std::string WaitingLine(const std::string& peerName, int secondsLeft)
{
    return "Waiting for " + AwaitedFor(peerName, secondsLeft);
}

std::string WaitingTitle(const std::string& peerName, int secondsLeft)
{
    return std::string(gameTitle) + " \u2014 waiting for " + AwaitedFor(peerName, secondsLeft);
}
