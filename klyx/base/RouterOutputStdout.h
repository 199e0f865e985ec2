#pragma once
// A buffered output that writes to the process's standard output stream, the
// same stream the console dialogue uses. Destroying it delivers what its
// channels still hold before it detaches.
//
// Threads: Output runs on whichever thread delivers (usually a channel's
// delivery thread), beside the main thread's own writes to std::cout. Both go
// through WriteToStandardOutput (Console.h), so a console text and a
// delivery never mix within one write.
#include "klyx/base/Router.h"

namespace KLYX {

class RouterOutputStdout : public RouterOutput {
public:
    RouterOutputStdout() = default;
    ~RouterOutputStdout() override;

    void Output(const char* data, int32_t length) override;
};

}  // namespace KLYX
