#pragma once
// The start screen of a game played from its window: the choices, the name
// and address fields, the network set-up's progress, and the end of a match.
// A pure state machine: one frame's keys in, the screen and what the game is
// to do out. Drawing it is ScreenPainter's, acting on it WindowFrontEnd's.
//
// Threads: any thread. Pure.
#include "klyx/input/KeyCodes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The first page's choices, top to bottom.
enum class MenuChoice : int { SinglePlayer, Host, Join, Quit };
constexpr int menuChoiceCount = 4;
const char* MenuChoiceText(MenuChoice choice);

enum class ScreenPage {
    Menu,         // the choices
    HostName,     // hosting: the player's name
    JoinName,     // joining: the player's name
    JoinAddress,  // joining: the other player's address or invite code
    Connecting,   // the network set-up runs: its lines, then its outcome
    MatchOver,    // the final score: play again or quit
};

struct StartScreen {
    ScreenPage page = ScreenPage::Menu;
    MenuChoice selected = MenuChoice::SinglePlayer;
    std::string name;     // the name field, at most longestPlayerName bytes
    std::string address;  // the address field
    // Connecting: the set-up's lines so far, and once it failed, that it
    // did (Enter or Esc then goes back). Set by the front end.
    std::vector<std::string> lines;
    bool failed = false;
    bool hosting = false;   // Connecting: a host's set-up, not a guest's
    bool stopping = false;  // Connecting: Esc was pressed; the set-up is ending
    // MatchOver: the final score's lines and why the match ended.
    std::vector<std::string> outcome;
};

// One frame of the window's keyboard: the keys that went down (KeyCodes,
// not repeated while held) and the bytes typed (UTF-8; Backspace reads as
// '\b', and may repeat while held).
struct ScreenKeys {
    std::vector<KLYX::KeyCode> pressed;
    std::string typed;
};

enum class ScreenActionKind {
    None,
    PlaySingle,  // start a single-player match
    Host,        // set up a network match as host, named `name`
    Join,        // set up a network match as guest, named `name`, joining `address`
    Stop,        // end the network set-up that runs (the screen says it is stopping)
    Quit,        // end the game
};

struct ScreenAction {
    ScreenAction(ScreenActionKind kind = ScreenActionKind::None, std::string name = {}, std::string address = {})
        : kind(kind), name(std::move(name)), address(std::move(address))
    {
    }

    ScreenActionKind kind;
    std::string name;
    std::string address;
};

struct ScreenStep {
    StartScreen screen;
    ScreenAction action;
};

// The first page with Single player chosen, and `name` in the name field
// for when the player hosts or joins.
StartScreen FirstPage(const std::string& name);

// The screen after one frame's keys. The typed bytes go to the field of the
// page the frame began on, then the keys are taken in the order they went
// down, so that a quick player's keys all count, until one asks for an
// action. Names are cut to longestPlayerName bytes, never inside a
// character; fields take no control characters.
ScreenStep StepStartScreen(const StartScreen& screen, const ScreenKeys& keys);

// The page shown while a network set-up runs (hosting, or joining), once it
// failed (its lines kept), and once a match has ended.
StartScreen Connecting(StartScreen screen, bool hosting);
StartScreen SetupFailed(StartScreen screen);
// Back from a set-up that failed or was stopped: to the page that started it
// (the host's name, the guest's address), its fields as they were.
StartScreen BackFromSetup(StartScreen screen);
StartScreen MatchOver(StartScreen screen, std::vector<std::string> outcome);
