/*
 * Opens and closes the process's dbghelp session, with its loaded modules enumerated and C++ names
 * undecorated, and passes text to an attached debugger.
 */
#include "klyx/platform/DebugSymbolService.h"

#include <windows.h>
#include <dbghelp.h>

namespace KLYX::Platform {

bool OpenSymbolService()
{
    if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE))
        return false;
    SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME);
    return true;
}

void CloseSymbolService()
{
    SymCleanup(GetCurrentProcess());
}

void WriteToDebuggerChannel(const char* text)
{
    OutputDebugStringA(text);
}

}  // namespace KLYX::Platform
