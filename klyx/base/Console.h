#pragma once
// Standard output, shared by the program's own console texts and the error
// log. The log reaches standard output from its delivery thread, at any
// moment; the program's texts go through std::cout. So that neither lands in
// the middle of the other, both go out through one writer under one lock, and
// a console text goes out only after the log has delivered what it holds.
//
// Threads: WriteToStandardOutput from any thread. ConsoleOutput is made and
// destroyed on the main thread, while no other thread writes to std::cout.
#include <cstdint>
#include <streambuf>
#include <string>

namespace KLYX {

// Writes to standard output under the console's lock, flushing the stream
// when asked. A CR LF goes out as a single line end, also when a write ends
// between the two: on a system that turns every line feed into CR LF it would
// otherwise show as two.
void WriteToStandardOutput(const char* data, size_t length, bool flush);

// Delivers what the error log holds and flushes standard output: for a log
// line that must show now, with no console text after it to carry it out.
// Any thread but the error log's own delivery thread.
void FlushConsole();

// While it lives, std::cout is the console: text written to it is held until
// the stream is flushed (std::endl, std::flush), then the error log delivers
// what it holds, then the text goes out whole through WriteToStandardOutput.
class ConsoleOutput : private std::streambuf {
public:
    ConsoleOutput();
    ~ConsoleOutput() override;  // sends what is held and gives std::cout its own buffer back
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // False while the program's last text left a line open, a prompt say.
    bool AtLineStart() const { return atLineStart; }

private:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

    std::streambuf* ownBuffer;
    std::string held;
    bool atLineStart = true;
};

}  // namespace KLYX
