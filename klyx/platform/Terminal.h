#pragma once
// The terminal (on Windows, the console window) that the program talks to,
// and where a program that came with a terminal of its own keeps its files.
//
// Threads: any thread; RunsInOwnTerminal, IsWindowProgram and the folders may
// be asked before main runs.
#include <string>

namespace KLYX::Platform {

// True when the terminal on standard input and output came with the program
// and closes when it ends: on Linux the terminal of a desktop menu entry,
// which runs the program as the leader of its session; on Windows a console
// window made for the program (a double-click), which no other process
// shares. A start from a shell or a script shares the shell's terminal, and
// input or output redirected is no terminal: false.
bool RunsInOwnTerminal();

// True for the program built to start without a console (lumivolleyw.exe on
// Windows): it plays from its window alone. Always false on Linux, where
// --window asks for that.
bool IsWindowProgram();

// Drops what was typed on the terminal and not yet read.
void DiscardTypedInput();

// The user's folder for files that may be thrown away: $XDG_CACHE_HOME, or
// ~/.cache, on Linux; %LOCALAPPDATA% on Windows. Empty when unknown.
std::string UserCacheFolder();

// The program's file name without folder or extension, e.g. "lumivolley";
// empty when unknown.
std::string ProgramName();

}  // namespace KLYX::Platform
