#pragma once
// A console stream for a game played from its window: every byte written to
// it goes on to standard output as before, and each whole line is kept as
// well, for the window to show.
//
// Threads: one thread writes to the stream at a time; Lines from any thread.
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class ConsoleLines : private std::streambuf {
public:
    ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    std::ostream& Stream() { return stream; }
    // The whole lines written so far, in order.
    std::vector<std::string> Lines() const;

private:
    int_type overflow(int_type character) override;
    int sync() override;

    std::ostream stream;
    std::string pending;  // the line being written; only the writing thread touches it
    mutable std::mutex linesLock;
    std::vector<std::string> lines;
};
