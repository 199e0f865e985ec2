/*
 * Works out the start screen's next state from its current one, taking and returning it by value
 * so that a caller's copy never changes underneath it. StepStartScreen feeds a frame's typed bytes
 * to the open page's field through TypeInto, then hands each pressed key to Press, which switches
 * on the page and may ask for an action. Connecting, SetupFailed, BackFromSetup and MatchOver make
 * the moves that follow from the set-up or the match; Press uses the first and third itself. These
 * four also set the failed and stopping flags that decide what Enter and Esc do while connecting.
 */
#include "game/screen/StartScreen.h"

#include "game/match/PlayerName.h"

#include "klyx/base/Utf8.h"

#include <algorithm>

namespace {

using KLYX::KeyCode;
namespace Key = KLYX::Key;

// An address or an invite code is short; a longer field is a slip (or a
// paste of something else), and would not fit on the screen.
constexpr size_t longestAddress = 100;

bool IsEnter(KeyCode key)
{
    return key == Key::Enter || key == Key::NumpadEnter;
}

// W and S count as arrows on the menu only: Press asks for them on no other page, so typing them
// in a name moves nothing.
bool IsUp(KeyCode key)
{
    return key == Key::Up || key == Key::W;
}

bool IsDown(KeyCode key)
{
    return key == Key::Down || key == Key::S;
}

bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// Drops the field's last character, all of its bytes.
void EraseLastCharacter(std::string& field)
{
    // Continuation bytes go first, then the byte that leads them: for "é" (C3 A9) the loop drops
    // A9 and the last step C3.
    while (!field.empty() && KLYX::IsUtf8Continuation(field.back()))
        field.pop_back();
    if (!field.empty())
        field.pop_back();
}

// Types `typed` into the field: Backspace erases, other control characters
// are ignored, and a character that would not fit whole is dropped.
void TypeInto(std::string& field, const std::string& typed, size_t longest)
{
    for (size_t at = 0; at < typed.size();) {
        const auto byte = static_cast<unsigned char>(typed[at]);
        if (byte == '\b') {
            EraseLastCharacter(field);
            at += 1;
            continue;
        }
        // Tested after Backspace, which is itself below 0x20 and would otherwise be ignored.
        if (IsControl(byte)) {
            at += 1;
            continue;
        }
        // A byte that starts no whole character goes in alone; the screen
        // shows it as "?".
        uint32_t character = 0;
        const size_t length = std::max<size_t>(KLYX::DecodeUtf8(typed, at, character), 1);
        // The limit counts bytes. With one byte left a two-byte "é" is dropped, yet an "a" typed
        // after it still goes in.
        if (field.size() + length <= longest)
            field.append(typed, at, length);
        at += length;
    }
}

// A field of blanks alone counts as empty, so Enter does nothing on it.
bool HasText(const std::string& field)
{
    return field.find_first_not_of(' ') != std::string::npos;
}

MenuChoice Moved(MenuChoice choice, int by)
{
    // Adding the count keeps the remainder from going negative: up from the first entry is (0 - 1
    // + 4) % 4 = 3, down from the last (3 + 1 + 4) % 4 = 0.
    const int index = (static_cast<int>(choice) + by + menuChoiceCount) % menuChoiceCount;
    return static_cast<MenuChoice>(index);
}

// What choosing an entry of the menu does.
ScreenStep Choose(StartScreen screen)
{
    switch (screen.selected) {
    case MenuChoice::SinglePlayer:
        return {screen, {ScreenActionKind::PlaySingle}};
    case MenuChoice::Host:
        screen.page = ScreenPage::HostName;
        return {screen, {}};
    case MenuChoice::Join:
        screen.page = ScreenPage::JoinName;
        return {screen, {}};
    case MenuChoice::Quit:
        break;
    }
    return {screen, {ScreenActionKind::Quit}};
}

// One key on the screen's current page.
ScreenStep Press(const StartScreen& given, KeyCode key)
{
    StartScreen screen = given;
    ScreenAction action;
    const bool enter = IsEnter(key);
    const bool escape = key == Key::Escape;
    switch (screen.page) {
    case ScreenPage::Menu:
        if (IsUp(key))
            screen.selected = Moved(screen.selected, -1);
        else if (IsDown(key))
            screen.selected = Moved(screen.selected, +1);
        else if (enter)
            return Choose(screen);
        else if (escape)
            return {screen, {ScreenActionKind::Quit}};
        return {screen, action};
    case ScreenPage::HostName:
        if (enter && HasText(screen.name))
            return {Connecting(screen, true), {ScreenActionKind::Host, screen.name}};
        if (escape)
            screen.page = ScreenPage::Menu;
        break;
    case ScreenPage::JoinName:
        if (enter && HasText(screen.name))
            screen.page = ScreenPage::JoinAddress;
        else if (escape)
            screen.page = ScreenPage::Menu;
        break;
    case ScreenPage::JoinAddress:
        if (enter && HasText(screen.address))
            return {Connecting(screen, false), {ScreenActionKind::Join, screen.name, screen.address}};
        if (escape)
            screen.page = ScreenPage::JoinName;
        break;
    case ScreenPage::Connecting:
        if (screen.failed && (enter || escape)) {
            screen = BackFromSetup(screen);
        } else if (!screen.failed && escape && !screen.stopping) {
            // Stays on this page, and the flag keeps a second Esc from asking for Stop again.
            screen.stopping = true;
            action.kind = ScreenActionKind::Stop;
        }
        break;
    case ScreenPage::MatchOver:
        if (enter)
            screen.page = ScreenPage::Menu;
        else if (escape)
            action.kind = ScreenActionKind::Quit;
        break;
    }
    return {screen, action};
}

}  // namespace

const char* MenuChoiceText(MenuChoice choice)
{
    switch (choice) {
    case MenuChoice::SinglePlayer:
        return "Single player";
    case MenuChoice::Host:
        return "Host a network match";
    case MenuChoice::Join:
        return "Join a network match";
    case MenuChoice::Quit:
        break;
    }
    return "Quit";
}

StartScreen FirstPage(const std::string& name)
{
    StartScreen screen;
    // Goes through TypeInto so that a preset name obeys the same limits as a typed one.
    TypeInto(screen.name, name, longestPlayerName);
    return screen;
}

ScreenStep StepStartScreen(const StartScreen& given, const ScreenKeys& keys)
{
    StartScreen screen = given;
    if (screen.page == ScreenPage::HostName || screen.page == ScreenPage::JoinName)
        TypeInto(screen.name, keys.typed, longestPlayerName);
    else if (screen.page == ScreenPage::JoinAddress)
        TypeInto(screen.address, keys.typed, longestAddress);

    for (KeyCode key : keys.pressed) {
        ScreenStep step = Press(screen, key);
        // The first action ends the frame; keys after it are dropped.
        if (step.action.kind != ScreenActionKind::None)
            return step;
        // The next key acts on the page this one led to: Down then Enter in one frame opens the
        // host's name page.
        screen = step.screen;
    }
    return {screen, {}};
}

StartScreen Connecting(StartScreen screen, bool hosting)
{
    screen.page = ScreenPage::Connecting;
    screen.hosting = hosting;
    screen.lines.clear();
    screen.failed = false;
    screen.stopping = false;
    return screen;
}

StartScreen SetupFailed(StartScreen screen)
{
    screen.page = ScreenPage::Connecting;
    screen.failed = true;
    screen.stopping = false;
    return screen;
}

StartScreen BackFromSetup(StartScreen screen)
{
    // Relies on hosting as Connecting set it; SetupFailed leaves it alone.
    screen.page = screen.hosting ? ScreenPage::HostName : ScreenPage::JoinAddress;
    screen.failed = false;
    screen.stopping = false;
    return screen;
}

StartScreen MatchOver(StartScreen screen, std::vector<std::string> outcome)
{
    screen.page = ScreenPage::MatchOver;
    screen.outcome = std::move(outcome);
    screen.lines.clear();
    screen.failed = false;
    screen.stopping = false;
    return screen;
}
