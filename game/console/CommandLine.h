#pragma once
// The command line of the program: how to start the game without answering
// in the console, or a request for the usage text or the version. Parsing
// prints nothing, so that main decides where each text goes.
//
// Threads: any thread.
#include "game/console/GameModeDialogue.h"
#include "game/console/NetworkSetupDialogue.h"

#include <optional>
#include <string>
#include <vector>

enum class CommandLineRequest {
    Play,         // run the game; what the command line does not answer is asked
    ShowUsage,    // --help
    ShowVersion,  // --version
    Mistake,      // the arguments make no sense: say why, show the usage, exit 2
};

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Play;
    std::optional<GameMode> mode;       // Play: unset when the game asks for it
    NetworkSetupAnswers networkAnswers;  // Play: what --host and --join answer
    std::optional<unsigned> maxFramesPerSecond;  // --max-fps; unset: the display's rate
    bool window = false;                 // --window: asks in the game's window, not the console
    std::string mistake;                 // Mistake: one line saying what is wrong
};

// arguments are argv without the program's own name. --max-fps N, --meet
// and --window may stand before or after the other arguments.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The environment variable that names a meeting point, as --meet does.
constexpr const char* meetingPointVariable = "LUMIVOLLEY_MEET";

// Takes the meeting point from LUMIVOLLEY_MEET when --meet gave none:
// `value` is the variable's text, null when it is not set. An empty value
// counts as not set; one that names no address makes the command line a
// mistake, saying so.
void UseMeetingPointVariable(CommandLine& commandLine, const char* value);

// What --help prints; it ends with a line end.
const char* UsageText();
