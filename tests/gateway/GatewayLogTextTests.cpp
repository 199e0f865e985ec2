/*
 * Feeds raw router bytes to the log escaper and compares the result with text written out by hand,
 * one table per test. The first table fixes which bytes stay and which turn into two-digit
 * upper-case hex escapes, tabs and UTF-8 bytes included. The second fixes the cut at the shown
 * limit and the note that counts what was left out.
 */
#include "klyx/nat/GatewayLogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(GatewayTextForLog, OnlyPrintableTextAndLineEndsPassThrough)
{
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n<s:Body/>", "HTTP/1.1 500 Internal Server Error\r\n\r\n<s:Body/>"},
        {" ~", " ~"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"a\tb\bc\x7f", "a\\x09b\\x08c\\x7F"},
        {"\0\x01\x1f"s, "\\x00\\x01\\x1F"},
        {"\x80\x9b\xc3\xa9\xff", "\\x80\\x9B\\xC3\\xA9\\xFF"},
        // A backslash is doubled, so that a router cannot forge an escape.
        {"\\x1B", "\\\\x1B"},
        {"", ""},
    };
    for (const auto& entry : cases) {
        // The trace holds the escaped form, so a failure prints readable text instead of control
        // bytes.
        SCOPED_TRACE(entry.shown);
        EXPECT_EQ(KLYX::GatewayTextForLog(entry.bytes), entry.shown);
    }
}

TEST(GatewayTextForLog, ShowsAtMostTheLimitAndCountsTheRest)
{
    const size_t limit = KLYX::routerTextShownLimit;
    // The rows are built from the constant and would follow a changed value, so only this line
    // holds it at 4096.
    ASSERT_EQ(limit, 4096u);
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {std::string(limit, 'a'), std::string(limit, 'a')},
        {std::string(limit + 1, 'a'), std::string(limit, 'a') + "\n(1 more bytes left out)"},
        {std::string(limit, 'a') + std::string(1u << 20, '\x1b'),
         std::string(limit, 'a') + "\n(1048576 more bytes left out)"},
        // The limit counts the router's bytes, not the escaped text.
        {std::string(limit + 2, '\x1b'), [&] {
             std::string escaped;
             for (size_t index = 0; index < limit; ++index)
                 escaped += "\\x1B";
             return escaped + "\n(2 more bytes left out)";
         }()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bytes.size());
        EXPECT_EQ(KLYX::GatewayTextForLog(entry.bytes), entry.shown);
    }
}

}  // namespace
