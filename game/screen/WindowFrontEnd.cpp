#include "game/screen/WindowFrontEnd.h"

#include "game/FrameLoop.h"
#include "game/match/Match.h"
#include "game/match/MatchState.h"
#include "game/match/PlayerName.h"
#include "game/match/WindowTitle.h"
#include "game/network/NetworkGame.h"
#include "game/render/Render.h"
#include "game/screen/ConsoleLines.h"
#include "game/screen/NetworkSetupTask.h"
#include "game/screen/ScreenPainter.h"
#include "game/screen/StartScreen.h"

#include "klyx/base/Profiler.h"
#include "klyx/graphics/Window.h"
#include "klyx/input/Keyboard.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

ScreenKeys FrameKeys()
{
    ScreenKeys keys;
    keys.pressed = KLYX::Keyboard::KeysPressed();
    const std::vector<uint8_t>& typed = KLYX::Keyboard::TypedChars();
    keys.typed.assign(typed.begin(), typed.end());
    return keys;
}

bool EscapePressed()
{
    const std::vector<KLYX::KeyCode>& pressed = KLYX::Keyboard::KeysPressed();
    return std::find(pressed.begin(), pressed.end(), KLYX::Key::Escape) != pressed.end();
}

// One side's match from the window: its own state, and for a network match
// its connection, made anew for each match.
struct WindowMatch {
    MatchState match = StartingMatchState(KeyboardAndClock());
    std::unique_ptr<NetworkGame> network = std::make_unique<NetworkGame>();
    ConsoleLines console;  // what the match tells the player: pauses, returns, leaving
    std::unique_ptr<NetworkSetupTask> setup;

    WindowMatch() { network->console = &console.Stream(); }
};

class WindowFrontEnd {
public:
    WindowFrontEnd(const CommandLine& commandLine, Scene& scene, FrameImage& image)
        : commandLine(commandLine),
          scene(scene),
          image(image),
          pacer(PaceFrames(commandLine.maxFramesPerSecond)),
          screen(FirstPage(PresetName()))
    {
    }

    bool Run();

private:
    std::string PresetName() const;
    ScreenAction PresetAction() const;
    void ShowIdleTable();
    void Act(const ScreenAction& action);
    void StartSetup(const ScreenAction& action);
    void TendSetup();
    void PlayMatch();

    const CommandLine& commandLine;
    Scene& scene;
    FrameImage& image;
    KLYX::FramePacer pacer;
    ScreenPainter painter;
    StartScreen screen;
    MatchState idle = StartingMatchState(KeyboardAndClock());  // drives the light behind the screen
    std::unique_ptr<WindowMatch> current;
    bool quit = false;
    bool played = false;
};

std::string WindowFrontEnd::PresetName() const
{
    if (commandLine.networkAnswers.name)
        return *commandLine.networkAnswers.name;
    return LoginName();
}

// What the command line chose starts at once.
ScreenAction WindowFrontEnd::PresetAction() const
{
    if (commandLine.mode == GameMode::SinglePlayer)
        return {ScreenActionKind::PlaySingle};
    const NetworkSetupAnswers& answers = commandLine.networkAnswers;
    if (commandLine.mode == GameMode::NetworkMatch && answers.role == NetworkRole::Listener)
        return {ScreenActionKind::Host, *answers.name};
    if (commandLine.mode == GameMode::NetworkMatch && answers.role == NetworkRole::Connector)
        return {ScreenActionKind::Join, *answers.name, *answers.remoteHost};
    return {};
}

// The table at rest behind the screen: paddles at the centre line, no ball,
// the light moving on.
void WindowFrontEnd::ShowIdleTable()
{
    idle = StartingMatchState(KeyboardAndClock());
    UpdateMatch(idle, scene, false);
}

void WindowFrontEnd::Act(const ScreenAction& action)
{
    switch (action.kind) {
    case ScreenActionKind::None:
        break;
    case ScreenActionKind::PlaySingle:
        current = std::make_unique<WindowMatch>();
        PlayMatch();
        break;
    case ScreenActionKind::Host:
    case ScreenActionKind::Join:
        StartSetup(action);
        break;
    case ScreenActionKind::Stop:
        if (current && current->setup)
            current->setup->Stop();
        TendSetup();
        break;
    case ScreenActionKind::Quit:
        quit = true;
        break;
    }
}

void WindowFrontEnd::StartSetup(const ScreenAction& action)
{
    NetworkSetupAnswers answers;
    answers.name = action.name;
    answers.meetingPoint = commandLine.networkAnswers.meetingPoint;
    if (action.kind == ScreenActionKind::Host) {
        answers.role = NetworkRole::Listener;
    } else {
        answers.role = NetworkRole::Connector;
        answers.remoteHost = action.address;
    }
    // As the field would hold them, for when the player comes back to it.
    screen.name = FirstPage(action.name).name;
    screen.address = action.address;
    screen = Connecting(screen, action.kind == ScreenActionKind::Host);
    current = std::make_unique<WindowMatch>();
    current->setup = std::make_unique<NetworkSetupTask>(*current->network, current->match, answers);
}

// Follows the set-up that runs: its lines onto the screen, and once it has
// ended, the match or the reason there is none.
void WindowFrontEnd::TendSetup()
{
    if (!current || !current->setup)
        return;
    NetworkSetupTask& setup = *current->setup;
    screen.lines = setup.Lines();
    if (!setup.Finished())
        return;
    const bool succeeded = setup.Succeeded() && !screen.stopping;
    current->setup.reset();
    if (succeeded) {
        PlayMatch();
        return;
    }
    CloseGameConnection(*current->network);
    current.reset();
    if (screen.stopping) {
        screen = BackFromSetup(screen);
    } else if (!KLYX::Platform::Interrupted()) {
        std::cout << "Failed to set up network game." << std::endl;
        screen = SetupFailed(screen);
    }
}

void WindowFrontEnd::PlayMatch()
{
    WindowMatch& playing = *current;
    NetworkGame& network = *playing.network;
    played = true;
    // Its clocks start with the match, not with the set-up before it.
    playing.match.lastUpdateTime = playing.match.inputs.readCounter();
    playing.match.lastOwnerCheckTime = playing.match.lastUpdateTime;

    // Esc leaves the match for the start screen; closing the window ends the game.
    const AfterFrame leaveOnEscape = [] { return !EscapePressed(); };
    const ComposeOverFrame score = [&](FrameImage& frame) {
        MatchOverlay overlay{ScoreLine(playing.match), ""};
        if (network.ready && network.paused)
            overlay.notice = WaitingLine(network.peerName, PauseSecondsLeft(network));
        painter.DrawMatch(frame, overlay);
    };
    const FrameLoopEnd end = RunFrameLoop(playing.match, scene, image, network, pacer, leaveOnEscape, score);

    std::cout << FinalScoreText(playing.match) << std::endl;
    // Why a lost match ended: the last thing the match told (the other
    // player left, or did not come back), then what the console says.
    std::vector<std::string> outcome;
    if (end == FrameLoopEnd::LostConnection) {
        const std::vector<std::string> told = playing.console.Lines();
        if (!told.empty() && (network.peerLeft || network.paused))
            outcome.push_back(told.back());
        outcome.push_back("Lost connection to other player.");
    }
    outcome.push_back("Final score: " + ScoreLine(playing.match));
    // Leaving tells the other game at once, and closes the host's port.
    CloseGameConnection(network);
    current.reset();
    screen = MatchOver(screen, outcome);
    KLYX::SetWindowTitle(gameTitle);
    ShowIdleTable();
}

bool WindowFrontEnd::Run()
{
    ShowIdleTable();
    Act(PresetAction());
    while (!quit && KLYX::windowExists && !KLYX::Platform::Interrupted()) {
        pacer.WaitForNextFrame();
        KLYX::ProfileScope frame("Start Screen", ".\\main");
        KLYX::PumpWindowMessages();
        if (!KLYX::windowExists)
            break;
        const ScreenStep step = StepStartScreen(screen, FrameKeys());
        screen = step.screen;
        Act(step.action);
        TendSetup();
        if (quit || !KLYX::windowExists)
            break;
        HoldMatch(idle, scene);
        RenderFrame(scene, image, [&](FrameImage& frame) { painter.DrawStartScreen(frame, screen); });
        KLYX::SwapWindowBuffers();
        KLYX::Platform::SleepMilliseconds(0);
    }
    // A set-up still running ends now: its waits end at once, the port it
    // opened on the router is closed.
    if (current && current->setup) {
        current->setup->Stop();
        CloseGameConnection(*current->network);
    }
    return played;
}

}  // namespace

std::string LoginName()
{
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return std::string();
}

bool PlayFromWindow(const CommandLine& commandLine, Scene& scene, FrameImage& image)
{
    WindowFrontEnd frontEnd(commandLine, scene, image);
    return frontEnd.Run();
}
