/*
 * Checks the text helpers by value: literal strings go in, mostly from tables of cases, and the
 * results are compared with literals. No fixture or state is shared, so the tests can run in any
 * order. The tables are walked with EXPECT rather than ASSERT, so one failing row does not hide
 * the rows after it, and the streamed message tells which row it was.
 */
#include "klyx/base/TextOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KLYX;

using Pieces = std::vector<std::string>;

TEST(TextOpsTests, ToLowerCopyChangesOnlyAsciiCapitals)
{
    EXPECT_EQ(ToLowerCopy("Hello WORLD"), "hello world");
    // These are the direct neighbours of the letter ranges: '@' and '[' enclose the capitals, '`'
    // and '{' the small letters. A range check that is off by one would add 32 to '@' and give
    // '`', or turn '[' into '{'.
    EXPECT_EQ(ToLowerCopy("AZ@[`az{"), "az@[`az{");
    EXPECT_EQ(ToLowerCopy("0123456789 !?-_."), "0123456789 !?-_.");
    EXPECT_EQ(ToLowerCopy(""), "");

    // Bytes of 128 and above are not letters here, whatever a locale says.
    const std::string high = "\xC0\xC9\xDE\x80\xFF";
    EXPECT_EQ(ToLowerCopy(high), high);
    // A high byte must not end the conversion either: the 'Z' after it still changes.
    EXPECT_EQ(ToLowerCopy("A\xC4Z"), "a\xC4z");

    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "A".
    const std::string withZero("A\0B", 3);
    EXPECT_EQ(ToLowerCopy(withZero), std::string("a\0b", 3));

    const std::string original = "KEEP";
    // Only the argument matters here: the result is dropped, and the original must keep its
    // capitals.
    ToLowerCopy(original);
    EXPECT_EQ(original, "KEEP");
}

TEST(TextOpsTests, TrimRemovesBlanksAtBothEndsOnly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"  word  ", "word"},
        {"\t\r\n word\n\r\t ", "word"},
        {"two  inner\tblanks", "two  inner\tblanks"},
        {"  a b  ", "a b"},
        {"", ""},
        {" \t\r\n", ""},
        {"x", "x"},
        {" x", "x"},
        {"x ", "x"},
        {"\vx\f", "\vx\f"},  // only blank, tab, CR and LF count
    };
    // A text of blanks alone must come out empty, and blanks between words stay as they are, even
    // doubled ones.
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST(TextOpsTests, SplitAnyReturnsNonEmptyPiecesBetweenDelimiters)
{
    struct Case {
        const char* text;
        const char* delimiters;
        Pieces expected;
    };
    // The delimiters are a set of characters, not one separator string: "one; two ;three" is cut
    // at ';' and at ' ' alike, and the empty pieces between neighbouring delimiters are dropped.
    // An empty set cuts nowhere, so the whole text is one piece, while an empty text gives no
    // piece at all.
    const std::vector<Case> cases = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {",,a,,b,,", ",", {"a", "b"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"one; two ;three", "; ", {"one", "two", "three"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"whole", ",", {"whole"}},
        {"x", "", {"x"}},
        {"a,b", "", {"a,b"}},
        {"key=value", "=", {"key", "value"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitAny(c.text, c.delimiters), c.expected) << "text \"" << c.text << "\"";
}

TEST(TextOpsTests, StartsWithAndEndsWithAreCaseSensitive)
{
    struct Case {
        const char* affix;
        const char* text;
        bool starts;
        bool ends;
    };
    // The affix is the first argument and the text the second; swapping them would make "abcd"
    // match "abc". An affix longer than the text never matches, and an empty one matches even the
    // empty text.
    const std::vector<Case> cases = {
        {"", "", true, true},
        {"", "abc", true, true},
        {"ab", "abc", true, false},
        {"bc", "abc", false, true},
        {"abc", "abc", true, true},
        {"abcd", "abc", false, false},
        {"xabc", "abc", false, false},
        {"AB", "abc", false, false},
        {"BC", "abc", false, false},
        {"a", "", false, false},
        {"b", "abc", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWith(c.affix, c.text), c.starts) << "\"" << c.affix << "\" in \"" << c.text << "\"";
        EXPECT_EQ(EndsWith(c.affix, c.text), c.ends) << "\"" << c.affix << "\" in \"" << c.text << "\"";
    }
}

TEST(TextOpsTests, FindTextFindsTheFirstPlaceFromStart)
{
    struct Case {
        const char* text;
        const char* needle;
        long start;
        long expected;
    };
    // Results are zero-based positions in the whole text, not counted from start, and -1 means not
    // found. The start itself is included: from 1, "bc" is found at 1, but from 2 the next match
    // is at 4. An empty needle is never found, unlike with std::string::find, which would return
    // 0.
    const std::vector<Case> cases = {
        {"abcabc", "bc", 0, 1},
        {"abcabc", "bc", 1, 1},
        {"abcabc", "bc", 2, 4},
        {"abcabc", "bc", 5, -1},
        {"abcabc", "abc", 3, 3},
        {"abcabc", "x", 0, -1},
        {"abcabc", "", 0, -1},
        {"", "", 0, -1},
        {"abc", "c", 0, 2},
        {"abc", "abc", 0, 0},
        {"ab", "abc", 0, -1},
        {"", "a", 0, -1},
        {"abc", "c", 3, -1},
        {"abc", "c", 100, -1},
        {"aaa", "aa", 1, 1},
        {"Abc", "a", 0, -1},
        // A negative start searches from the beginning.
        {"abcabc", "bc", -1, 1},
        {"abcabc", "abc", -100, 0},
        {"abc", "x", -1, -1},
        {"", "a", -1, -1},
        {"abc", "", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindText(c.text, c.needle, c.start), c.expected)
            << "\"" << c.needle << "\" in \"" << c.text << "\" from " << c.start;
    }
}

TEST(TextOpsTests, FindAllTagsCollectsEveryPairInOrder)
{
    struct Case {
        const char* text;
        const char* tag;
        Pieces expected;
    };
    // After a pair the search works on the rest alone. In "<b>one</b>x</b><b>two</b>" the rest
    // after "one" is "x</b><b>two</b>", where a closing mark comes first, so "two" is not reached.
    const std::vector<Case> cases = {
        {"<b>one</b>", "b", {"one"}},
        {"x<b>one</b>y<b>two</b>z", "b", {"one", "two"}},
        {"<b></b>", "b", {""}},
        // Any letter case in the text or the tag; contents keep theirs.
        {"<NAME>Ann</name><Name>BOB</NAME>", "name", {"Ann", "BOB"}},
        {"<name>Ann</name>", "NAME", {"Ann"}},
        // Attributes or blanks inside the brackets do not match.
        {"<b class=x>one</b>", "b", {}},
        {"<b >one</b>", "b", {}},
        {"< b>one</b>", "b", {}},
        {"<b>one</b >", "b", {}},
        // Not aware of nesting: a content runs to the first closing mark.
        {"<b>1<b>2</b>3</b>", "b", {"1<b>2"}},
        // The search goes on after each closing mark.
        {"<b>a</b><b>b</b><B>c</B>", "b", {"a", "b", "c"}},
        // A missing mark ends the search, keeping what was found.
        {"<b>one", "b", {}},
        {"one</b>", "b", {}},
        {"<b>one</b><b>two", "b", {"one"}},
        // A closing mark before the opening one ends the search.
        {"</b><b>one</b>", "b", {}},
        {"<b>one</b>x</b><b>two</b>", "b", {"one"}},
        {"", "b", {}},
        {"<bb>x</bb>", "b", {}},
        {"<bb>x</bb><b>y</b>", "bb", {"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAllTags(c.text, c.tag), c.expected) << "text \"" << c.text << "\" tag " << c.tag;
}

TEST(TextOpsTests, FindFirstTagGivesTheFirstContentOrNothing)
{
    EXPECT_EQ(FindFirstTag("<p>First</p><p>Second</p>", "p"), "First");
    EXPECT_EQ(FindFirstTag("<P>MiXed</P>", "p"), "MiXed");
    // Without a closing mark the result is empty, not the partial text "open only".
    EXPECT_EQ(FindFirstTag("<p>open only", "p"), "");
    EXPECT_EQ(FindFirstTag("no tags", "p"), "");
    EXPECT_EQ(FindFirstTag("", "p"), "");
}
