/*
 * Checks how command-line arguments become a CommandLine, through two tables of cases run by two
 * parameterised tests. Each row of the first table is built by a small helper that fills in the
 * fields the row does not mention, and the test compares the parsed line with the row field by
 * field. The second test adds a step: it parses the arguments, then hands the same line to
 * UseMeetingPointVariable, and only then checks it. Both tests label their failures with the
 * arguments, put together by Joined.
 */
#include "game/console/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An unset optional here is an expectation too: the parser must leave that field unset. The
// helpers below fill this struct by position, so a new member belongs at the end with a default,
// as `window` has, or every helper must change with it.
struct ParseCase {
    // Holds no program name: the empty list stands for a start without any arguments.
    std::vector<std::string> arguments;
    CommandLineRequest request;
    std::optional<GameMode> mode;
    std::optional<NetworkRole> role;
    std::optional<std::string> name;
    std::optional<std::string> remoteHost;
    // Empty when the arguments are good. It is compared as a whole, so rewording a message in the
    // parser means changing the rows that expect it.
    std::string mistake;
    // Unset means that no cap was given, which differs from a cap of 0: `--max-fps 0` must come
    // back as 0, not as unset.
    std::optional<unsigned> maxFps;
    bool window = false;
};

ParseCase Plays(std::vector<std::string> arguments, std::optional<GameMode> mode,
                std::optional<NetworkRole> role = std::nullopt, std::optional<std::string> name = std::nullopt,
                std::optional<std::string> remoteHost = std::nullopt)
{
    // The order must follow the members of ParseCase. `name` and `remoteHost` have the same type,
    // so swapping them would still compile.
    return {std::move(arguments), CommandLineRequest::Play, mode, role, std::move(name), std::move(remoteHost), "", std::nullopt};
}

// The cap has no default and stands before the mode. There is no parameter for an address, so a
// row that joins with a cap would need one added.
ParseCase PlaysAtMost(std::vector<std::string> arguments, unsigned maxFps, std::optional<GameMode> mode,
                      std::optional<NetworkRole> role = std::nullopt, std::optional<std::string> name = std::nullopt)
{
    ParseCase c = Plays(std::move(arguments), mode, role, std::move(name));
    c.maxFps = maxFps;
    return c;
}

// The same start, asked for in the window (--window).
ParseCase InWindow(ParseCase c)
{
    // The case was taken by value, so this changes a copy that is then returned. That lets the
    // helper wrap any other one: around PlaysAtMost with 60 it expects both the window and the
    // cap.
    c.window = true;
    return c;
}

// For requests that start no game: mode, role, name, address and cap must all stay unset.
ParseCase Requests(std::vector<std::string> arguments, CommandLineRequest request)
{
    return {std::move(arguments), request, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt};
}

// Expects the message and nothing else. Whatever was read before the mistake must not show in the
// result: `--max-fps 30 --single Ann` has to leave both cap and mode unset, and a doubled
// `--window` has to leave `window` false.
ParseCase IsMistake(std::vector<std::string> arguments, std::string mistake)
{
    return {std::move(arguments), CommandLineRequest::Mistake, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::move(mistake), std::nullopt};
}

// The brackets show where each argument begins and ends, so an empty one or one with a blank can
// be seen in a failure: `--host` with an empty name gives "[--host][]".
std::string Joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

// Needs no members of its own; it ties the row type to the test, so that the Starts and the
// Mistakes rows run through the same body.
class CommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, ArgumentsBecomeTheirRequest)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(c.arguments);

    // Added to every failure reported below it in this scope. The checks are EXPECT, not ASSERT,
    // so one run shows all the fields that differ in a row.
    SCOPED_TRACE(Joined(c.arguments));
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.networkAnswers.role, c.role);
    EXPECT_EQ(line.networkAnswers.name, c.name);
    EXPECT_EQ(line.networkAnswers.remoteHost, c.remoteHost);
    EXPECT_EQ(line.mistake, c.mistake);
    EXPECT_EQ(line.maxFramesPerSecond, c.maxFps);
    EXPECT_EQ(line.window, c.window);
}

// 26 letters and 6 digits make 32 characters; the row that uses it expects all of them back,
// uncut.
const std::string longName = "Abcdefghijklmnopqrstuvwxyz012345";

// The rows are numbered by position in the test names, so inserting one renumbers those after it.
// The caps "030" and "0000" must be read as decimal with leading zeros, giving 30 and 0; read as
// octal, "030" would be 24.
INSTANTIATE_TEST_SUITE_P(
    Starts, CommandLineTest,
    testing::Values(
        Plays({}, std::nullopt),  // everything is asked in the console
        Plays({"--single"}, GameMode::SinglePlayer),
        Plays({"--host", "Ann"}, GameMode::NetworkMatch, NetworkRole::Listener, "Ann"),
        Plays({"--join", "192.168.1.20", "Bob"}, GameMode::NetworkMatch, NetworkRole::Connector, "Bob",
              "192.168.1.20"),
        // The address text is the dialogue's to read, port part and all.
        Plays({"--join", "example.org:80", "Bob"}, GameMode::NetworkMatch, NetworkRole::Connector, "Bob",
              "example.org:80"),
        Plays({"--join", "203.0.113.7:40123", "Bob"}, GameMode::NetworkMatch, NetworkRole::Connector, "Bob",
              "203.0.113.7:40123"),
        // Names are taken as typed: one dash is no option, and the dialogue cuts a long one.
        Plays({"--host", "-=Ann=-"}, GameMode::NetworkMatch, NetworkRole::Listener, "-=Ann=-"),
        Plays({"--host", longName}, GameMode::NetworkMatch, NetworkRole::Listener, longName),
        Plays({"--host", "Ann Smith"}, GameMode::NetworkMatch, NetworkRole::Listener, "Ann Smith"),
        // The frame cap goes with any start, before or after it.
        PlaysAtMost({"--single", "--max-fps", "0"}, 0, GameMode::SinglePlayer),
        PlaysAtMost({"--max-fps", "144", "--host", "Ann"}, 144, GameMode::NetworkMatch, NetworkRole::Listener, "Ann"),
        PlaysAtMost({"--max-fps", "1000"}, 1000, std::nullopt),
        PlaysAtMost({"--max-fps", "030"}, 30, std::nullopt),
        PlaysAtMost({"--max-fps", "30"}, 30, std::nullopt),
        PlaysAtMost({"--max-fps", "0000"}, 0, std::nullopt),
        // --window stands anywhere and goes with every start.
        InWindow(Plays({"--window"}, std::nullopt)),
        InWindow(Plays({"--window", "--single"}, GameMode::SinglePlayer)),
        InWindow(Plays({"--single", "--window"}, GameMode::SinglePlayer)),
        InWindow(PlaysAtMost({"--host", "Ann", "--window", "--max-fps", "60"}, 60, GameMode::NetworkMatch,
                             NetworkRole::Listener, "Ann")),
        Requests({"--help"}, CommandLineRequest::ShowUsage),
        Requests({"--version"}, CommandLineRequest::ShowVersion)));

// Some rows also fix which mistake is reported. An unknown option after a start is called unknown,
// not a bad combination. `--host` treats a following `--single` as a missing name, while
// `--max-fps` takes it as its operand and rejects it as a number.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, CommandLineTest,
    testing::Values(
        IsMistake({"--frob"}, "unknown option '--frob'"),
        IsMistake({"--window", "--window"}, "'--window' is given twice"),
        // A name is an operand, not the option.
        IsMistake({"--host", "--window"}, "'--host' needs a player name"),
        IsMistake({"-h"}, "unknown option '-h'"),
        IsMistake({"--HOST", "Ann"}, "unknown option '--HOST'"),
        IsMistake({"--host=Ann"}, "unknown option '--host=Ann'"),
        IsMistake({"Ann"}, "unexpected argument 'Ann'"),
        IsMistake({""}, "unexpected argument ''"),
        // Missing operands.
        IsMistake({"--host"}, "'--host' needs a player name"),
        IsMistake({"--join"}, "'--join' needs an address and a player name"),
        IsMistake({"--join", "127.0.0.1"}, "'--join' needs an address and a player name"),
        IsMistake({"--host", "--single"}, "'--host' needs a player name"),  // a forgotten name
        // Extra operands.
        IsMistake({"--single", "Ann"}, "unexpected argument 'Ann'"),
        IsMistake({"--host", "Ann", "Bob"}, "unexpected argument 'Bob'"),
        IsMistake({"--join", "127.0.0.1", "Bob", "extra"}, "unexpected argument 'extra'"),
        IsMistake({"--version", "2"}, "unexpected argument '2'"),
        // Empty operands.
        IsMistake({"--host", ""}, "the player name must not be empty"),
        IsMistake({"--join", "", "Bob"}, "the address must not be empty"),
        IsMistake({"--join", "127.0.0.1", ""}, "the player name must not be empty"),
        // A port the host's router forwards must be one.
        IsMistake({"--join", "203.0.113.7:0", "Bob"}, "the port in '203.0.113.7:0' is not a number from 1 to 65535"),
        IsMistake({"--join", "203.0.113.7:", "Bob"}, "the port in '203.0.113.7:' is not a number from 1 to 65535"),
        // More than one start, in either order, or an unknown option after one.
        IsMistake({"--single", "--host", "Ann"}, "'--single' and '--host' cannot be combined"),
        IsMistake({"--host", "Ann", "--single"}, "'--host' and '--single' cannot be combined"),
        IsMistake({"--join", "127.0.0.1", "Bob", "--host", "Ann"}, "'--join' and '--host' cannot be combined"),
        IsMistake({"--single", "--single"}, "'--single' is given twice"),
        IsMistake({"--help", "--version"}, "'--help' and '--version' cannot be combined"),
        IsMistake({"--single", "--help"}, "'--single' and '--help' cannot be combined"),
        IsMistake({"--single", "--frob"}, "unknown option '--frob'"),
        // The frame cap must be a whole number in range, given once.
        IsMistake({"--single", "--max-fps"}, "'--max-fps' needs a number of frames a second"),
        IsMistake({"--max-fps", "-1"}, "'-1' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "1"}, "'1' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "29"}, "'29' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "1001"}, "'1001' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "99999999999"}, "'99999999999' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "60fps"}, "'60fps' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", ""}, "'' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "--single"}, "'--single' is not 0 or a number of frames a second from 30 to 1000"),
        IsMistake({"--max-fps", "30", "--single", "--max-fps", "60"}, "'--max-fps' is given twice"),
        IsMistake({"--max-fps", "30", "--single", "Ann"}, "unexpected argument 'Ann'")));

}  // namespace

namespace {

// The meeting point: from --meet anywhere on the line, or from
// LUMIVOLLEY_MEET when --meet is not given; an invite code in --join's place.
struct MeetCase {
    std::vector<std::string> arguments;
    const char* variable;  // LUMIVOLLEY_MEET; null: not set
    // The value expected after both sources have been considered, the option and the variable.
    std::optional<std::string> meetingPoint;
    // Holds an invite code just as it holds an address, with the case and blanks it was typed
    // with.
    std::optional<std::string> remoteHost;
    std::string mistake;
};

// A fixture of its own, because the parameter type differs from that of CommandLineTest.
class MeetingPointOptionTest : public testing::TestWithParam<MeetCase> {};

TEST_P(MeetingPointOptionTest, NamesTheMeetingPointOrSaysWhatIsWrong)
{
    const MeetCase& c = GetParam();
    CommandLine line = ParseCommandLine(c.arguments);
    // Has to follow the parsing, since what `--meet` gave takes precedence. It is also called on
    // lines that already hold a mistake, and that message must survive. A bad variable turns a
    // good line into a mistake: `--host Ann` with port 99999 in the variable.
    UseMeetingPointVariable(line, c.variable);

    // The null test is needed because appending a null pointer to a std::string is undefined. It
    // also keeps a variable that is set but empty apart from one that is not set.
    SCOPED_TRACE(Joined(c.arguments) + " LUMIVOLLEY_MEET=" + (c.variable ? c.variable : "(unset)"));
    EXPECT_EQ(line.mistake, c.mistake);
    // Derived from the message, so rows carry no request: an empty message must go with Play, any
    // other with Mistake.
    EXPECT_EQ(line.request, c.mistake.empty() ? CommandLineRequest::Play : CommandLineRequest::Mistake);
    // Unset in every row with a mistake, even where `--meet a` was read before the second `--meet`
    // spoiled the line.
    EXPECT_EQ(line.networkAnswers.meetingPoint, c.meetingPoint);
    EXPECT_EQ(line.networkAnswers.remoteHost, c.remoteHost);
}

// A code counts ten characters after the plus sign, without the dash: "K7QMX-P3DRT" has 5 + 5,
// while "K7QMX-P3DR" has nine and is refused. "K7QMX-P3DRO" has ten and is refused as well,
// differing from the good one only in its last letter. A bad variable is named at the start of its
// message; a bad `--meet` value is quoted alone.
INSTANTIATE_TEST_SUITE_P(
    Meet, MeetingPointOptionTest,
    testing::Values(
        MeetCase{{"--host", "Ann", "--meet", "meet.example.org"}, nullptr, "meet.example.org", std::nullopt, ""},
        MeetCase{{"--meet", "192.0.2.1:4600", "--join", "+K7QMX-P3DRT", "Bob"}, nullptr, "192.0.2.1:4600",
                 "+K7QMX-P3DRT", ""},
        // A code is read as typed by the dialogue: case, blanks and dashes aside.
        MeetCase{{"--join", "+k7qmx p3drt", "Bob"}, "[2001:db8::1]:4524", "[2001:db8::1]:4524", "+k7qmx p3drt", ""},
        // --meet wins over the variable; an empty variable is none.
        MeetCase{{"--meet", "192.0.2.1", "--host", "Ann"}, "192.0.2.9", "192.0.2.1", std::nullopt, ""},
        MeetCase{{"--host", "Ann"}, "", std::nullopt, std::nullopt, ""},
        MeetCase{{"--host", "Ann"}, nullptr, std::nullopt, std::nullopt, ""},
        // Mistakes.
        MeetCase{{"--host", "Ann", "--meet"}, nullptr, std::nullopt, std::nullopt,
                 "'--meet' needs a meeting point, HOST or HOST:PORT"},
        MeetCase{{"--meet", "a", "--meet", "b"}, nullptr, std::nullopt, std::nullopt, "'--meet' is given twice"},
        MeetCase{{"--meet", "192.0.2.1:0"}, nullptr, std::nullopt, std::nullopt,
                 "'192.0.2.1:0' is not a meeting point: Not a port number: 0"},
        MeetCase{{"--host", "Ann"}, "192.0.2.1:99999", std::nullopt, std::nullopt,
                 "LUMIVOLLEY_MEET '192.0.2.1:99999' is not a meeting point: Not a port number: 99999"},
        MeetCase{{"--join", "+K7QMX-P3DR", "Bob"}, nullptr, std::nullopt, std::nullopt,
                 "'+K7QMX-P3DR' is not an invite code: a plus sign and ten letters and digits"},
        MeetCase{{"--join", "+K7QMX-P3DRO", "Bob"}, nullptr, std::nullopt, std::nullopt,
                 "'+K7QMX-P3DRO' is not an invite code: a plus sign and ten letters and digits"}));

}  // namespace
