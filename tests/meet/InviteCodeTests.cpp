// Invite codes: drawing them, showing them, and reading what a player typed.
#include "meet/InviteCode.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

InviteCode Code(std::string_view symbols)
{
    const std::optional<InviteCode> code = InviteCodeFromSymbols(symbols);
    EXPECT_TRUE(code) << symbols;
    return code.value_or(InviteCode{});
}

std::string Symbols(const InviteCode& code)
{
    return std::string(code.symbols.begin(), code.symbols.end());
}

TEST(InviteCodeAlphabet, HasNoLookAlikes)
{
    EXPECT_EQ(inviteCodeSymbols.size(), 28u);
    for (const char lookAlike : std::string_view("0O1ILZSB"))
        EXPECT_EQ(inviteCodeSymbols.find(lookAlike), std::string_view::npos) << lookAlike;
    // 2, 5 and 8 are each half of a pair: the digit stays, the letter goes.
    for (const char kept : std::string_view("258"))
        EXPECT_NE(inviteCodeSymbols.find(kept), std::string_view::npos) << kept;
}

// What a player may type for +K7QMX-P3DRT, and what is no code.
TEST(ReadInviteCode, TakesTheCodeInAnyLayoutAndNothingElse)
{
    struct Case {
        std::string typed;
        const char* symbols;  // null: no code
    };
    const Case cases[] = {
        {"+K7QMX-P3DRT", "K7QMXP3DRT"},
        {"+k7qmx p3drt", "K7QMXP3DRT"},
        {"  +K7QMX-P3DRT  ", "K7QMXP3DRT"},
        {"\t+K7QMX-P3DRT\t", "K7QMXP3DRT"},
        {"+K7Q-MXP-3DRT", "K7QMXP3DRT"},
        {"+ K 7 Q M X P 3 D R T", "K7QMXP3DRT"},
        {"+K7QMXP3DRT", "K7QMXP3DRT"},
        {"+-K7QMX--P3DRT-", "K7QMXP3DRT"},
        {"+23456-789AC", "23456789AC"},
        {"+XXXXX-YYYYY", "XXXXXYYYYY"},
        {"K7QMX-P3DRT", nullptr},      // no plus sign
        {"K7QMX+P3DRT", nullptr},      // the plus in the middle
        {"+K7QMX+P3DRT", nullptr},     // a second plus
        {"-+K7QMX-P3DRT", nullptr},    // only blanks before the plus
        {"x+K7QMX-P3DRT", nullptr},
        {"+K7QMX-P3DR", nullptr},      // 9 symbols
        {"+K7QMX-P3DRTA", nullptr},    // 11 symbols
        {"+K7QMX-P3DRTK7QMX", nullptr},
        {"+K7QMX-P3DR0", nullptr},     // look-alikes
        {"+K7QMX-P3DRO", nullptr},
        {"+K7QMX-P3DRS", nullptr},
        {"+K7QMX-P3DRs", nullptr},
        {"+K7QMX-P3DR1", nullptr},
        {"+K7QMX-P3DRl", nullptr},
        {"+K7QMX.P3DRT", nullptr},     // other separators
        {"+K7QMX_P3DRT", nullptr},
        {"+K7QMX\nP3DRT", nullptr},
        {std::string("+K7QMX\0P3DRT", 12), nullptr},
        {"+K7QMX-P3DR\xC3\xA9", nullptr},  // a letter outside ASCII
        {"+", nullptr},
        {"  +  ", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"203.0.113.7:4523", nullptr},
        {"[2001:db8::7]:4523", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        const std::optional<InviteCode> code = ReadInviteCode(c.typed);
        if (c.symbols) {
            ASSERT_TRUE(code);
            EXPECT_EQ(Symbols(*code), c.symbols);
        } else {
            EXPECT_FALSE(code);
        }
    }
}

// The join prompt treats text with a leading plus as a code, even a
// malformed one; host names and addresses never have one.
TEST(LooksLikeInviteCode, IsTheLeadingPlusSign)
{
    struct Case {
        const char* typed;
        bool looksLikeCode;
    };
    const Case cases[] = {
        {"+K7QMX-P3DRT", true}, {"  +K7QMX-P3DRT", true}, {"\t+", true},          {"+K7Q", true},
        {"+0000", true},        {"K7QMX-P3DRT", false},   {"K7QMX+P3DRT", false}, {"-+K7QMX", false},
        {"", false},            {"  ", false},            {"example.org", false}, {"203.0.113.7:4523", false},
        {"[2001:db8::7]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeInviteCode(c.typed), c.looksLikeCode) << '"' << c.typed << '"';
}

TEST(InviteCodeText, IsTwoGroupsOfFiveAfterAPlus)
{
    EXPECT_EQ(InviteCodeText(Code("K7QMXP3DRT")), "+K7QMX-P3DRT");
    for (const char* symbols : {"K7QMXP3DRT", "2222222222", "YYYYYYYYYY", "23456789AC"}) {
        const InviteCode code = Code(symbols);
        EXPECT_EQ(ReadInviteCode(InviteCodeText(code)), code) << symbols;
        EXPECT_TRUE(LooksLikeInviteCode(InviteCodeText(code)));
    }
}

// The wire's ten bytes: the alphabet only, any case in, upper case out.
TEST(InviteCodeFromSymbols, TakesExactlyTenSymbols)
{
    EXPECT_EQ(Symbols(Code("k7qmxp3drt")), "K7QMXP3DRT");
    EXPECT_EQ(Code("k7qmxP3DRT"), Code("K7QMXP3DRT"));
    for (const char* notCode : {"", "K7QMXP3DR", "K7QMXP3DRTT", "K7QMX-P3DR", "+K7QMXP3DR", "K7QMXP3DR ", "K7QMXP3DRO"})
        EXPECT_FALSE(InviteCodeFromSymbols(notCode)) << '"' << notCode << '"';
}

std::string SymbolsFromBytes(const std::vector<uint8_t>& bytes)
{
    const std::optional<InviteCode> code = InviteCodeFromRandomBytes(bytes.data(), bytes.size());
    return code ? Symbols(*code) : "none";
}

// Each byte below 252 gives the symbol at its remainder by 28; 252 to 255
// would favour the first four symbols and are skipped.
TEST(InviteCodeFromRandomBytes, SkipsTheBytesThatWouldBiasTheSymbols)
{
    EXPECT_EQ(SymbolsFromBytes({0, 27, 28, 55, 56, 251, 1, 2, 3, 4}), "2Y2Y2Y3456");
    EXPECT_EQ(SymbolsFromBytes({252, 0, 253, 27, 254, 28, 255, 251, 0, 0, 0, 0, 0, 0, 0}), "2Y2Y222222");
    // symbols[251 % 28], the last byte that counts: 251 = 8 * 28 + 27.
    EXPECT_EQ(SymbolsFromBytes({251, 251, 251, 251, 251, 251, 251, 251, 251, 251}), "YYYYYYYYYY");
    EXPECT_EQ(SymbolsFromBytes({224, 225, 250, 1, 1, 1, 1, 1, 1, 1}), "23X3333333");
    // Only the first ten usable bytes count.
    EXPECT_EQ(SymbolsFromBytes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}), "3333333333");
}

TEST(InviteCodeFromRandomBytes, IsNoneWhenTheBytesRunOut)
{
    EXPECT_EQ(SymbolsFromBytes({}), "none");
    EXPECT_EQ(SymbolsFromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}), "none");
    EXPECT_EQ(SymbolsFromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 252}), "none");
    EXPECT_EQ(SymbolsFromBytes(std::vector<uint8_t>(64, 255)), "none");
    EXPECT_EQ(InviteCodeFromRandomBytes(nullptr, 0), std::nullopt);
}

// Every byte value below 252 falls on each symbol exactly nine times.
TEST(InviteCodeFromRandomBytes, EverySymbolIsEquallyLikely)
{
    std::vector<int> counts(inviteCodeSymbols.size(), 0);
    for (int byte = 0; byte < 256; ++byte) {
        const std::vector<uint8_t> bytes(inviteCodeLength, static_cast<uint8_t>(byte));
        const std::optional<InviteCode> code = InviteCodeFromRandomBytes(bytes.data(), bytes.size());
        if (byte >= 252) {
            EXPECT_FALSE(code) << byte;
            continue;
        }
        ASSERT_TRUE(code) << byte;
        ++counts[inviteCodeSymbols.find(code->symbols[0])];
    }
    EXPECT_EQ(counts, std::vector<int>(inviteCodeSymbols.size(), 9));
}

TEST(DrawInviteCode, GivesFreshCodesOfTheAlphabet)
{
    TestSupport::ErrorLogCapture log;
    const std::optional<InviteCode> first = DrawInviteCode();
    const std::optional<InviteCode> second = DrawInviteCode();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    for (const InviteCode& code : {*first, *second}) {
        EXPECT_EQ(InviteCodeFromSymbols(Symbols(code)), code) << Symbols(code);
    }
    // Two equal draws out of 28^10 codes would mean a broken source.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(log.Text(), "");
}

}  // namespace
