#include "klyx/base/Vary.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace KLYX {

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t ParseDecimalInt(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && IsCSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulate toward the limit of the sign's side, stopping there.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

float ParseDecimalFloat(const std::string& text)
{
    errno = 0;
    double value = std::strtod(text.c_str(), nullptr);
    bool overflowed = errno == ERANGE && std::isinf(value);
    if (std::isnan(value) || (std::isinf(value) && !overflowed))
        return static_cast<float>(value);
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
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
