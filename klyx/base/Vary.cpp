#include "klyx/base/Vary.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

namespace KLYX {

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Moves `at` past leading blanks and one sign; true when the sign was a minus.
bool SkipBlanksAndSign(const std::string& text, size_t& at)
{
    while (at < text.size() && IsCSpace(text[at]))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        return text[at++] == '-';
    return false;
}

// For a decimal number too large or too small for a double: true when its
// magnitude is at least 1, judged by the place of its first non-zero digit
// and its exponent. `number` starts with the number's first digit or point.
bool MagnitudeAtLeastOne(std::string_view number)
{
    size_t at = 0;
    while (at < number.size() && IsDigit(number[at]))
        ++at;
    // The place of the first non-zero digit: 0 for units, -1 for tenths.
    std::optional<long> leadingPlace;
    const size_t nonZero = number.substr(0, at).find_first_not_of('0');
    if (nonZero != std::string_view::npos)
        leadingPlace = static_cast<long>(at - nonZero) - 1;
    if (at < number.size() && number[at] == '.') {
        for (long place = -1; ++at < number.size() && IsDigit(number[at]); --place) {
            if (!leadingPlace && number[at] != '0')
                leadingPlace = place;
        }
    }
    long exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        size_t digit = at + 1;
        const bool negative = digit < number.size() && number[digit] == '-';
        if (digit < number.size() && (number[digit] == '+' || number[digit] == '-'))
            ++digit;
        // Any exponent beyond this is out of every range already.
        const long cap = 100000;
        for (; digit < number.size() && IsDigit(number[digit]); ++digit)
            exponent = std::min(exponent * 10 + (number[digit] - '0'), cap);
        if (negative)
            exponent = -exponent;
    }
    return leadingPlace && *leadingPlace + exponent >= 0;
}

}  // namespace

int32_t ParseDecimalInt(const std::string& text)
{
    size_t at = 0;
    const bool negative = SkipBlanksAndSign(text, at);
    // Accumulate toward the limit of the sign's side, stopping there.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

float ParseDecimalFloat(const std::string& text)
{
    // Decimal numbers only, the same in every locale: no "inf", "nan" or
    // hexadecimal, and the point is always '.'.
    size_t at = 0;
    const bool negative = SkipBlanksAndSign(text, at);
    // from_chars takes a minus sign of its own and "inf" or "nan"; only a
    // digit, or a point with a digit after it, starts a number here.
    const bool startsNumber =
        at < text.size() && (IsDigit(text[at]) ||
                             (text[at] == '.' && at + 1 < text.size() && IsDigit(text[at + 1])));
    if (!startsNumber)
        return 0.0f;

    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    double value = 0.0;
    // `general` reads fixed and scientific notation, never hexadecimal.
    const std::errc error = std::from_chars(first, last, value, std::chars_format::general).ec;
    if (error == std::errc::result_out_of_range)
        value = MagnitudeAtLeastOne(std::string_view(first, static_cast<size_t>(last - first))) ? DBL_MAX : 0.0;
    else if (error != std::errc())
        value = 0.0;
    // Beyond the float range, whether or not within the double range, saturates.
    value = std::min(value, static_cast<double>(FLT_MAX));
    return static_cast<float>(negative ? -value : value);
}

int32_t RoundHalfUpTowardZero(float value)
{
    double shifted = static_cast<double>(value) + 0.5;
    if (std::isnan(shifted))
        return 0;
    if (shifted >= 2147483647.0)
        return INT32_MAX;
    if (shifted <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(shifted);
}

Vary::Vary() : type(Text), intValue(0), floatValue(0.0f), validForms(TextForm | FloatForm | IntegerForm) {}

Vary::Vary(int32_t value) : type(Integer), intValue(value), floatValue(0.0f), validForms(IntegerForm) {}

Vary::Vary(float value) : type(Float), intValue(0), floatValue(value), validForms(FloatForm) {}

Vary::Vary(const char* value) : type(Text), text(value), intValue(0), floatValue(0.0f), validForms(TextForm) {}

Vary::Vary(const std::string& value) : type(Text), text(value), intValue(0), floatValue(0.0f), validForms(TextForm) {}

Vary& Vary::operator=(const char* value)
{
    type = Text;
    text = value;
    validForms = TextForm;
    return *this;
}

Vary& Vary::operator=(const std::string& value)
{
    type = Text;
    text = value;
    validForms = TextForm;
    return *this;
}

const std::string& Vary::GetString()
{
    if (!(validForms & TextForm)) {
        char scratch[64];
        if (type == Integer)
            std::snprintf(scratch, sizeof scratch, "%i", intValue);
        else
            std::snprintf(scratch, sizeof scratch, "%f", static_cast<double>(floatValue));
        text = scratch;
        validForms |= TextForm;
    }
    return text;
}

int32_t Vary::GetInt()
{
    if (!(validForms & IntegerForm)) {
        intValue = type == Text ? ParseDecimalInt(text) : RoundHalfUpTowardZero(floatValue);
        validForms |= IntegerForm;
    }
    return intValue;
}

float Vary::GetFloat()
{
    if (!(validForms & FloatForm)) {
        floatValue = type == Text ? ParseDecimalFloat(text) : static_cast<float>(intValue);
        validForms |= FloatForm;
    }
    return floatValue;
}

Vary& Vary::operator+=(Vary& right)
{
    switch (type) {
    case Text:
        text += right.GetString();
        validForms = TextForm;
        break;
    case Integer:
        // Two's-complement wrap-around, without signed overflow.
        intValue = static_cast<int32_t>(static_cast<uint32_t>(intValue) + static_cast<uint32_t>(right.GetInt()));
        validForms = IntegerForm;
        break;
    default:
        floatValue = right.GetFloat() + floatValue;
        validForms = FloatForm;
        break;
    }
    return *this;
}

Vary& Vary::operator+=(Vary&& right)
{
    return *this += right;
}

Vary& Vary::operator+=(const char* right)
{
    if (type == Text) {
        text += right;
        validForms = TextForm;
        return *this;
    }
    Vary wrapped(right);
    return *this += wrapped;
}

}  // namespace KLYX
