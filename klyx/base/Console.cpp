#include "klyx/base/Console.h"

#include "klyx/base/ErrorLog.h"

#include <iostream>
#include <mutex>

namespace KLYX {

namespace {

struct StandardOutput {
    std::mutex lock;
    // Standard output's own buffer while a ConsoleOutput has std::cout.
    std::streambuf* target = nullptr;
    bool carriageReturnHeld = false;  // the last write ended with CR
};

// Made on first use, never destroyed: the log may write during static clean-up.
StandardOutput& Shared()
{
    static StandardOutput* shared = new StandardOutput;
    return *shared;
}

// Writes text with each CR LF as a bare LF. A CR at the very end is held
// until the next write shows whether a LF follows it.
void WriteLineEndsAsLineFeeds(StandardOutput& out, std::streambuf& target, const char* data, size_t length)
{
    size_t start = 0;
    if (out.carriageReturnHeld && length > 0) {
        out.carriageReturnHeld = false;
        if (data[0] != '\n')
            target.sputc('\r');
    }
    for (size_t index = 0; index < length; ++index) {
        if (data[index] != '\r')
            continue;
        if (index + 1 == length) {
            target.sputn(data + start, static_cast<std::streamsize>(index - start));
            out.carriageReturnHeld = true;
            return;
        }
        if (data[index + 1] == '\n') {
            target.sputn(data + start, static_cast<std::streamsize>(index - start));
            start = index + 1;
        }
    }
    target.sputn(data + start, static_cast<std::streamsize>(length - start));
}

}  // namespace

void WriteToStandardOutput(const char* data, size_t length, bool flush)
{
    StandardOutput& out = Shared();
    std::lock_guard<std::mutex> hold(out.lock);
    std::streambuf* target = out.target ? out.target : std::cout.rdbuf();
    if (!target)
        return;
    WriteLineEndsAsLineFeeds(out, *target, data, length);
    if (flush)
        target->pubsync();
}

void FlushConsole()
{
    if (ErrorLog)
        ErrorLog->Flush();
    WriteToStandardOutput("", 0, true);
}

ConsoleOutput::ConsoleOutput() : ownBuffer(std::cout.rdbuf())
{
    {
        std::lock_guard<std::mutex> hold(Shared().lock);
        Shared().target = ownBuffer;
    }
    std::cout.rdbuf(this);
}

ConsoleOutput::~ConsoleOutput()
{
    sync();
    std::cout.rdbuf(ownBuffer);
    StandardOutput& out = Shared();
    std::lock_guard<std::mutex> hold(out.lock);
    if (out.carriageReturnHeld && ownBuffer)
        ownBuffer->sputc('\r');
    out.carriageReturnHeld = false;
    out.target = nullptr;
    if (ownBuffer)
        ownBuffer->pubsync();
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type character)
{
    if (!traits_type::eq_int_type(character, traits_type::eof()))
        held.push_back(traits_type::to_char_type(character));
    return traits_type::not_eof(character);
}

std::streamsize ConsoleOutput::xsputn(const char* data, std::streamsize count)
{
    held.append(data, static_cast<size_t>(count));
    return count;
}

int ConsoleOutput::sync()
{
    if (held.empty())
        return 0;
    // Not under the console's lock: delivering takes it.
    if (ErrorLog)
        ErrorLog->Flush();
    WriteToStandardOutput(held.data(), held.size(), true);
    atLineStart = held.back() == '\n';
    held.clear();
    return 0;
}

}  // namespace KLYX
