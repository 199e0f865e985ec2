/*
 * Registers the opening and closing of the debug-symbol service with the start-up registry; the
 * flag records whether opening succeeded, so that stopping closes only an opened service and a
 * second stop does nothing.
 */
#include "klyx/base/DebugSymbols.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/platform/DebugSymbolService.h"

namespace KLYX {

bool symbolsInitialized = false;

namespace {

StartupRegistration registration(StartDebugSymbols, StopDebugSymbols, StartupPriority::debugSymbols);

}  // namespace

void StartDebugSymbols()
{
    symbolsInitialized = Platform::OpenSymbolService();
    if (!symbolsInitialized)
        Platform::WriteToDebuggerChannel("SymInitialize failed.  Stack walking will be disabled.\n");
}

void StopDebugSymbols()
{
    if (!symbolsInitialized)
        return;
    symbolsInitialized = false;
    Platform::CloseSymbolService();
}

}  // namespace KLYX
