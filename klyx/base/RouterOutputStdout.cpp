#include "klyx/base/RouterOutputStdout.h"

#include <iostream>

namespace KLYX {

RouterOutputStdout::~RouterOutputStdout()
{
    RouterOutput::Flush();
    DetachFromAllInputs();
}

void RouterOutputStdout::Output(const char* data, int32_t length)
{
    // No flush: a failed write leaves the stream in its error state, unreported.
    std::cout.write(data, length);
}

}  // namespace KLYX
