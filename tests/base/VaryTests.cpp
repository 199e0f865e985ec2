/*
 * Checks a value that is an integer, a float or a text and converts to the other forms on demand.
 * ValidForms tells which forms are current: reading a form adds its bit, while assigning or adding
 * leaves only the bit of the value's own type. The order of reads within a test therefore matters,
 * and several tests read a form first just so that a stale copy would show up later. The
 * conversion tables put the same rows to the free parsing and rounding functions, so these and the
 * getters must agree.
 */
#include "klyx/base/Vary.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using KLYX::Vary;

namespace {

// Held as uint32_t so that combinations such as integerForm | textForm are unsigned, like the
// numbers they are compared with.
const uint32_t textForm = Vary::TextForm;
const uint32_t floatForm = Vary::FloatForm;
const uint32_t integerForm = Vary::IntegerForm;

}  // namespace

TEST(VaryTests, FormFlagsHaveTheirFixedValues)
{
    // Forms are single bits that can be combined, types are consecutive numbers. The two must not
    // be mixed up: text is 1 as a form but 2 as a type, and 2 as a form means float.
    EXPECT_EQ(textForm, 1u);
    EXPECT_EQ(floatForm, 2u);
    EXPECT_EQ(integerForm, 4u);
    EXPECT_EQ(Vary::Integer, 0);
    EXPECT_EQ(Vary::Float, 1);
    EXPECT_EQ(Vary::Text, 2);
}

TEST(VaryTests, DefaultIsEmptyTextWithEveryFormCurrent)
{
    Vary value;
    EXPECT_EQ(value.GetType(), Vary::Text);
    // All three bits, 1 + 2 + 4. The empty text already has 0 and 0.0 as its numbers, so the reads
    // below leave the set as it is.
    EXPECT_EQ(value.ValidForms(), 7u);
    EXPECT_EQ(value.GetString(), "");
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_EQ(value.GetFloat(), 0.0f);
    EXPECT_EQ(value.ValidForms(), 7u);
}

TEST(VaryTests, ConstructorsSetTypeAndOnlyTheirOwnForm)
{
    Vary integer(int32_t(5));
    EXPECT_EQ(integer.GetType(), Vary::Integer);
    // Looked at before any getter is called, since a conversion would add its bit.
    EXPECT_EQ(integer.ValidForms(), integerForm);

    Vary real(1.5f);
    EXPECT_EQ(real.GetType(), Vary::Float);
    EXPECT_EQ(real.ValidForms(), floatForm);

    Vary fromPointer("abc");
    EXPECT_EQ(fromPointer.GetType(), Vary::Text);
    EXPECT_EQ(fromPointer.ValidForms(), textForm);
    EXPECT_EQ(fromPointer.GetString(), "abc");

    Vary fromString(std::string("xyz"));
    EXPECT_EQ(fromString.GetType(), Vary::Text);
    EXPECT_EQ(fromString.ValidForms(), textForm);
    EXPECT_EQ(fromString.GetString(), "xyz");
}

TEST(VaryTests, IntegerConvertsToTextAndFloat)
{
    Vary value(int32_t(-7));
    EXPECT_EQ(value.GetString(), "-7");
    EXPECT_EQ(value.GetFloat(), -7.0f);

    Vary largest(INT32_MAX);
    EXPECT_EQ(largest.GetString(), "2147483647");
    // The magnitude of INT32_MIN does not fit an int32_t, so code that negates first and then
    // prints the digits would overflow here.
    Vary smallest(INT32_MIN);
    EXPECT_EQ(smallest.GetString(), "-2147483648");
}

TEST(VaryTests, FloatConvertsToTextWithSixDecimals)
{
    // 2.5 and -0.25 are exact in binary, so the expected digits involve no rounding.
    Vary value(2.5f);
    EXPECT_EQ(value.GetString(), "2.500000");
    Vary negative(-0.25f);
    EXPECT_EQ(negative.GetString(), "-0.250000");
    Vary zero(0.0f);
    EXPECT_EQ(zero.GetString(), "0.000000");
}

TEST(VaryTests, TextToIntegerReadsLeadingDigits)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    // White space is skipped, then one sign may follow, then digits are read up to the first other
    // character: " 12abc" gives 12. The sign must touch the digits, so "- 5" gives 0. Values out
    // of range stop at the nearest limit, and the rows with twenty nines exceed 64 bits too, so a
    // wider accumulator alone would not be enough.
    const std::vector<Case> cases = {
        {" 12abc", 12},
        {"abc", 0},
        {"", 0},
        {"7 players", 7},
        {"42", 42},
        {"-15", -15},
        {"+15", 15},
        {"\t\n\r 8", 8},
        {"\v\f9", 9},
        {"- 5", 0},
        {"-", 0},
        {"+-3", 0},
        {"12 34", 12},
        {"3.9", 3},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        Vary value(c.text);
        EXPECT_EQ(value.GetInt(), c.expected) << "text \"" << c.text << "\"";
        EXPECT_EQ(KLYX::ParseDecimalInt(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(VaryTests, FloatToIntegerAddsHalfAndTruncatesTowardZero)
{
    struct Case {
        float value;
        int32_t expected;
    };
    // The result is the value plus 0.5 with its fraction cut off: 2.49 becomes 2.99 and gives 2,
    // -2.7 becomes -2.2 and gives -2, and -3.0 becomes -2.5 and also gives -2. For -2147483648 the
    // half survives only if the sum is made in double, because floats of that size are more than
    // 100 apart. Converting a float outside the int32_t range, or NaN, is undefined in C++, so
    // those inputs need a decision before the cast.
    const std::vector<Case> cases = {
        {2.5f, 3},
        {2.49f, 2},
        {0.0f, 0},
        {0.49f, 0},
        {0.5f, 1},
        {-2.7f, -2},
        {-0.6f, 0},
        {-2.5f, -2},
        {-3.0f, -2},
        {1.0e6f, 1000000},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {-2147483648.0f, -2147483647},
        {3.0e9f, INT32_MAX},
        {2147483648.0f, INT32_MAX},
        {-3.0e9f, INT32_MIN},
        {-2147483904.0f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        Vary value(c.value);
        EXPECT_EQ(value.GetInt(), c.expected) << "value " << c.value;
        EXPECT_EQ(KLYX::RoundHalfUpTowardZero(c.value), c.expected) << "value " << c.value;
    }
}

// Decimal numbers only, whatever the locale: what strtod would also read as
// infinity, NaN or a hexadecimal number is no number here.
TEST(VaryTests, TextToFloatReadsDecimalNumbersOnly)
{
    struct Case {
        const char* text;
        float expected;
    };
    // Range is judged by the whole number, not by the exponent alone: "0.01e311" is 1e309, too
    // large even for a double, and "1000e-402" is 1e-399, too small for one. "0x1p3" gives 0
    // because the number ends at the 'x'. In the "-1e-400" row either zero passes, since -0.0f
    // equals 0.0f.
    const std::vector<Case> cases = {
        // Plain decimals, with what follows them ignored.
        {"1.5", 1.5f},
        {"3", 3.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"007", 7.0f},
        {"0.1", 0.1f},  // narrowed to the nearest float
        {"12abc", 12.0f},
        {"1,5", 1.0f},  // the point is '.' in every locale
        // Leading white space and signs.
        {" \t\n\v\f\r7.25", 7.25f},
        {"  -2.25xyz", -2.25f},
        {"+4.5", 4.5f},
        {"-.5", -0.5f},
        // Exponents; an exponent without digits is not part of the number.
        {"1e3", 1000.0f},
        {"2.5E2", 250.0f},
        {"1e+2", 100.0f},
        {"1e-2", 0.01f},
        {"3.e1", 30.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        // No number at all.
        {"", 0.0f},
        {"   ", 0.0f},
        {"x", 0.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {".e1", 0.0f},
        {"e5", 0.0f},
        {"+-1", 0.0f},
        {"--1", 0.0f},
        {"- 1", 0.0f},
        // Not decimal: no infinity, NaN or hexadecimal.
        {"inf", 0.0f},
        {"-inf", 0.0f},
        {"INFINITY", 0.0f},
        {"nan", 0.0f},
        {"NaN(1)", 0.0f},
        {"0x1p3", 0.0f},
        {"0X10", 0.0f},
        // Beyond the float range, whether or not within the double range,
        // saturates; below it gives zero.
        {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"1e400", FLT_MAX},
        {"-1e400", -FLT_MAX},
        {"0.01e311", FLT_MAX},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
         FLT_MAX},
        {"1e99999999999999999999", FLT_MAX},
        {"1e-50", 0.0f},
        {"1e-400", 0.0f},
        {"-1e-400", -0.0f},
        {"1000e-402", 0.0f},
        {"0.0000001e-320", 0.0f},
    };
    for (const Case& c : cases) {
        Vary value(c.text);
        // Compared exactly, without a tolerance: "0.1" has to give the very float that the literal
        // 0.1f stands for.
        EXPECT_EQ(value.GetFloat(), c.expected) << "text \"" << c.text << "\"";
        EXPECT_EQ(KLYX::ParseDecimalFloat(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(VaryTests, ConversionsAreCachedUntilTheValueChanges)
{
    Vary value(int32_t(5));
    EXPECT_EQ(value.GetString(), "5");
    // The set grows from 4 to 5 with the text and to 7 with the float below.
    EXPECT_EQ(value.ValidForms(), integerForm | textForm);
    EXPECT_EQ(value.GetFloat(), 5.0f);
    EXPECT_EQ(value.ValidForms(), integerForm | textForm | floatForm);

    Vary text("2.75");
    // Read straight from the text, whose leading digits are 2. A detour through the float form
    // would round 2.75 to 3.
    EXPECT_EQ(text.GetInt(), 2);
    EXPECT_EQ(text.ValidForms(), textForm | integerForm);
    EXPECT_EQ(text.GetFloat(), 2.75f);
    EXPECT_EQ(text.ValidForms(), textForm | integerForm | floatForm);

    Vary real(1.25f);
    EXPECT_EQ(real.GetInt(), 1);
    EXPECT_EQ(real.ValidForms(), floatForm | integerForm);
    // The type does not change by reading.
    EXPECT_EQ(real.GetType(), Vary::Float);
}

TEST(VaryTests, AssigningTextDropsEveryCachedNumber)
{
    Vary value(int32_t(5));
    // Fills the float form, so that a 5 left over after the assignment would show in the reads
    // below.
    EXPECT_EQ(value.GetFloat(), 5.0f);
    value = "abc";
    EXPECT_EQ(value.GetType(), Vary::Text);
    EXPECT_EQ(value.ValidForms(), textForm);
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_EQ(value.GetFloat(), 0.0f);
    EXPECT_EQ(value.GetString(), "abc");

    Vary real(2.5f);
    EXPECT_EQ(real.GetString(), "2.500000");
    real = std::string("9");
    EXPECT_EQ(real.GetType(), Vary::Text);
    EXPECT_EQ(real.ValidForms(), textForm);
    // The text form was read before the assignment, and the old value 2.5 would round to 3, so 9
    // can only come from the new text.
    EXPECT_EQ(real.GetInt(), 9);
    EXPECT_EQ(real.GetString(), "9");

    // A default value has every form current; after assignment only the text.
    Vary fresh;
    // The default value has its zeros marked as current. If those bits outlived the assignment,
    // GetInt would still return 0.
    fresh = "12";
    EXPECT_EQ(fresh.ValidForms(), textForm);
    EXPECT_EQ(fresh.GetInt(), 12);
    EXPECT_EQ(fresh.GetFloat(), 12.0f);
}

TEST(VaryTests, AddingToTextAppendsTheRightTextForm)
{
    Vary empty;
    // A default value is text, so this appends "5" to nothing instead of adding 5 to 0. The
    // printed result looks the same, but the type stays text.
    empty += int32_t(5);
    EXPECT_EQ(empty.GetType(), Vary::Text);
    EXPECT_EQ(empty.ValidForms(), textForm);
    EXPECT_EQ(empty.GetString(), "5");
    EXPECT_EQ(empty.GetInt(), 5);

    Vary text("a");
    text += int32_t(5);
    EXPECT_EQ(text.GetString(), "a5");

    Vary withFloat("v=");
    withFloat += 2.5f;
    EXPECT_EQ(withFloat.GetString(), "v=2.500000");

    Vary withText("ab");
    withText += Vary("cd");
    EXPECT_EQ(withText.GetString(), "abcd");
}

TEST(VaryTests, AddingToTextReplacesCachedNumbers)
{
    Vary text("1");
    // Both numbers are read first so that the append has something to invalidate. "1" and 2 then
    // give "12", not 3, and a kept number would still say 1.
    EXPECT_EQ(text.GetInt(), 1);
    EXPECT_EQ(text.GetFloat(), 1.0f);
    text += int32_t(2);
    EXPECT_EQ(text.ValidForms(), textForm);
    EXPECT_EQ(text.GetString(), "12");
    EXPECT_EQ(text.GetInt(), 12);
    EXPECT_EQ(text.GetFloat(), 12.0f);

    text += "3";
    EXPECT_EQ(text.ValidForms(), textForm);
    EXPECT_EQ(text.GetInt(), 123);
}

TEST(VaryTests, AddingToIntegerAddsTheRightIntegerForm)
{
    Vary value(int32_t(4));
    // Fills the text form with "4", which the addition must drop, or GetString would return it
    // instead of "7".
    EXPECT_EQ(value.GetString(), "4");
    Vary right("3");
    value += right;
    EXPECT_EQ(value.GetType(), Vary::Integer);
    EXPECT_EQ(value.ValidForms(), integerForm);
    EXPECT_EQ(value.GetInt(), 7);
    EXPECT_EQ(value.GetString(), "7");

    // The right side keeps its value and type, but its cache is filled.
    EXPECT_EQ(right.GetType(), Vary::Text);
    // The addition asked the right side for its integer form, and that conversion stays cached
    // there next to the text.
    EXPECT_EQ(right.ValidForms(), textForm | integerForm);
    EXPECT_EQ(right.GetString(), "3");

    Vary rounded(int32_t(1));
    // The right side becomes an integer before the sum: 2.5 rounds to 3, and 1 + 3 is 4. Plain
    // truncation would give 3.
    rounded += 2.5f;
    EXPECT_EQ(rounded.GetInt(), 4);

    Vary negative(int32_t(10));
    negative += int32_t(-25);
    EXPECT_EQ(negative.GetInt(), -15);
}

TEST(VaryTests, IntegerAdditionWrapsAround)
{
    Vary high(INT32_MAX);
    // Signed overflow is undefined in C++, so the sum has to be formed in unsigned arithmetic:
    // 0x7FFFFFFF + 1 is 0x80000000, which reads as INT32_MIN. Sums wrap, whereas conversions from
    // text and float stop at the limits.
    high += int32_t(1);
    EXPECT_EQ(high.GetInt(), INT32_MIN);

    Vary low(INT32_MIN);
    low += int32_t(-1);
    EXPECT_EQ(low.GetInt(), INT32_MAX);
}

TEST(VaryTests, AddingToFloatAddsTheRightFloatForm)
{
    Vary value(1.5f);
    // Caches 2 as the integer form. After the addition the float is 3.5, which rounds to 4, so a
    // stale 2 would be noticed.
    EXPECT_EQ(value.GetInt(), 2);
    Vary right(int32_t(2));
    value += right;
    EXPECT_EQ(value.GetType(), Vary::Float);
    EXPECT_EQ(value.ValidForms(), floatForm);
    EXPECT_EQ(value.GetFloat(), 3.5f);
    EXPECT_EQ(value.GetInt(), 4);
    EXPECT_EQ(right.ValidForms(), integerForm | floatForm);
    EXPECT_EQ(right.GetInt(), 2);

    Vary fromText(0.25f);
    // Quarters and halves are exact in binary, so the sum can be compared exactly.
    fromText += Vary("0.5");
    EXPECT_EQ(fromText.GetFloat(), 0.75f);
}

TEST(VaryTests, AddingRawTextFollowsTheLeftType)
{
    Vary text("a");
    text += "bc";
    EXPECT_EQ(text.GetType(), Vary::Text);
    EXPECT_EQ(text.GetString(), "abc");

    Vary integer(int32_t(3));
    // The left side decides: "12" is read as a number, and 3 + 12 is 15, not the text "312".
    integer += "12";
    EXPECT_EQ(integer.GetType(), Vary::Integer);
    EXPECT_EQ(integer.ValidForms(), integerForm);
    EXPECT_EQ(integer.GetInt(), 15);

    Vary notANumber(int32_t(3));
    // Text without a number counts as 0 and leaves the left side at 3; it raises no error and does
    // not change the type.
    notANumber += "abc";
    EXPECT_EQ(notANumber.GetInt(), 3);

    Vary real(1.0f);
    // Needs the float form of the text: by its integer form, 1, the sum would be 2 instead of 2.5.
    real += "1.5";
    EXPECT_EQ(real.GetType(), Vary::Float);
    EXPECT_EQ(real.ValidForms(), floatForm);
    EXPECT_EQ(real.GetFloat(), 2.5f);
}

TEST(VaryTests, ChainedAdditionsBuildText)
{
    // Starting from empty text keeps every step an append: "10", "10.", "10.1". Had the line
    // started as the integer 10, "." would count as 0 and the last step would give 11.
    Vary line;
    line += int32_t(10);
    line += ".";
    line += int32_t(1);
    EXPECT_EQ(line.GetString(), "10.1");

    Vary unknown("Unknown(");
    // The text on the left keeps this an append too, so the number lands between the brackets.
    unknown += int32_t(42);
    unknown += ")";
    EXPECT_EQ(unknown.GetString(), "Unknown(42)");
}
