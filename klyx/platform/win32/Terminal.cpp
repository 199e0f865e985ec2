#include "klyx/platform/Terminal.h"

#include <windows.h>

#include <cstdlib>

namespace KLYX::Platform {

bool RunsInOwnTerminal()
{
    // A console that a command prompt already had lists that process too.
    DWORD processes[2];
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is no console, so redirected input or output gives
    // false too.
    return GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool IsWindowProgram()
{
    // The subsystem the program was linked for decided whether Windows gave
    // it a console before any of its code ran. The linker wrote it into the
    // program file's header, which stays mapped at the module's base for the
    // life of the process.
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    if (!base)
        return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return headers->Signature == IMAGE_NT_SIGNATURE &&
           headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

void DiscardTypedInput()
{
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}

std::string UserCacheFolder()
{
    const char* local = std::getenv("LOCALAPPDATA");
    return local ? local : std::string();
}

std::string ProgramName()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit comes back as MAX_PATH and counts as no name.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string name(path, length);
    // Without a separator, npos + 1 wraps to 0 and the whole text stays.
    name = name.substr(name.find_last_of("\\/") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace KLYX::Platform
