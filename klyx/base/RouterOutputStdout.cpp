#include "klyx/base/RouterOutputStdout.h"

#include "klyx/base/Console.h"

namespace KLYX {

RouterOutputStdout::~RouterOutputStdout()
{
    RouterOutput::Flush();
    DetachFromAllInputs();
}

void RouterOutputStdout::Output(const char* data, int32_t length)
{
    // No flush: a failed write leaves the stream in its error state, unreported.
    WriteToStandardOutput(data, static_cast<size_t>(length), false);
}

}  // namespace KLYX
