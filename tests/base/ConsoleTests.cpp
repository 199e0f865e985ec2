// The console: the program's lines and the error log's delivery thread share
// standard output, and neither writes into the middle of the other's text.
#include "klyx/base/Console.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/RouterOutputStdout.h"
#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

using TestSupport::Runner;

// Standard output as seen from outside, with the error log delivering to it
// from its own thread, and std::cout made the console.
class ConsoleTest : public testing::Test {
protected:
    ConsoleTest() : previousStdout(std::cout.rdbuf(stdoutText.rdbuf())), previousLog(KLYX::ErrorLog)
    {
        KLYX::ErrorLog = &log;
        log.AddOutput(logToStdout);
        console = new KLYX::ConsoleOutput;
    }
    ~ConsoleTest() override
    {
        delete console;
        delete logToStdout;
        KLYX::ErrorLog = previousLog;
        std::cout.rdbuf(previousStdout);
    }

    std::string Stdout() const { return stdoutText.str(); }

    std::ostringstream stdoutText;
    std::streambuf* previousStdout;
    KLYX::RouterInput* previousLog;
    KLYX::RouterInput log;
    KLYX::RouterOutputStdout* logToStdout = new KLYX::RouterOutputStdout;
    KLYX::ConsoleOutput* console = nullptr;
};

TEST_F(ConsoleTest, WhatWasLoggedComesBeforeTheNextConsoleLine)
{
    std::cout << "Listening";
    KLYX::LogError("Failed to connect to 127.0.0.1 port 4523: ", "Connection refused", "\n");
    std::cout << " for connection on port " << 4523 << std::endl;
    std::cout << "Prompt: " << std::flush;
    EXPECT_EQ(Stdout(), "Failed to connect to 127.0.0.1 port 4523: Connection refused\n"
                        "Listening for connection on port 4523\n"
                        "Prompt: ");
}

TEST_F(ConsoleTest, KnowsWhetherTheLastTextLeftALineOpen)
{
    EXPECT_TRUE(console->AtLineStart());
    std::cout << "Enter your name: " << std::flush;
    EXPECT_FALSE(console->AtLineStart());
    std::cout << "Ann\n" << std::flush;
    EXPECT_TRUE(console->AtLineStart());
}

TEST_F(ConsoleTest, TextWaitsForTheFlushAndLeavesWhenTheConsoleEnds)
{
    std::cout << "Score!\n";
    EXPECT_EQ(Stdout(), "");
    delete console;
    console = nullptr;
    EXPECT_EQ(Stdout(), "Score!\n");
    std::cout << "plain again" << std::flush;
    EXPECT_EQ(Stdout(), "Score!\nplain again");
}

// A router's CR LF, also split between two writes, leaves as one line end;
// a CR on its own stays.
TEST_F(ConsoleTest, CarriageReturnLineFeedLeavesAsOneLineEnd)
{
    const char* writes[] = {"HTTP/1.1 200 OK\r\n", "Server: x\r", "\nA\rB\r", "C\r", ""};
    for (const char* text : writes)
        KLYX::WriteToStandardOutput(text, std::char_traits<char>::length(text), false);
    delete console;  // gives a CR still held back to the stream
    console = nullptr;
    EXPECT_EQ(Stdout(), "HTTP/1.1 200 OK\nServer: x\nA\rB\rC\r");
}

// A thread logs while the main thread prints: every console line reaches
// standard output in one piece, and the log text, with the console lines taken
// out, is whole and in order.
TEST_F(ConsoleTest, LogTextNeverLandsInsideAConsoleLine)
{
    constexpr int lines = 1500;
    std::string logged;
    for (int i = 0; i < lines; ++i)
        logged += "log line " + std::to_string(i) + " from the worker\n";
    {
        Runner logging([&] {
            for (int i = 0; i < lines; ++i)
                KLYX::LogError("log line " + std::to_string(i) + " from the worker\n");
        });
        for (int i = 0; i < lines; ++i)
            std::cout << "console line " << i << " of the game" << std::endl;
        ASSERT_TRUE(logging.FinishesWithin());
    }
    log.Flush();

    std::string rest = Stdout();
    for (int i = 0; i < lines; ++i) {
        const std::string line = "console line " + std::to_string(i) + " of the game\n";
        const size_t at = rest.find(line);
        ASSERT_NE(at, std::string::npos) << "console line " << i << " was broken up";
        rest.erase(at, line.size());
    }
    EXPECT_EQ(rest, logged);
}

}  // namespace
