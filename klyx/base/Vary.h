#pragma once
// A small variant value: an integer, a float or a text. Each form is converted
// on request and cached until the value changes.
//
// Threads: a Vary is used by one thread at a time (reading fills its cache);
// the free functions from any thread.
#include <cstdint>
#include <string>

namespace KLYX {

class Vary {
public:
    enum Type : int32_t { Integer = 0, Float = 1, Text = 2 };
    enum Form : uint32_t { TextForm = 1, FloatForm = 2, IntegerForm = 4 };

    Vary();  // the empty text, with 0 and 0.0 already current
    Vary(int32_t value);
    Vary(float value);
    Vary(const char* value);
    Vary(const std::string& value);

    Vary& operator=(const char* value);
    Vary& operator=(const std::string& value);

    // Reading fills the cache of the form asked for, hence non-const.
    const std::string& GetString();
    int32_t GetInt();
    float GetFloat();

    // The left side keeps its type: text appends, numbers add.
    Vary& operator+=(Vary& right);
    Vary& operator+=(Vary&& right);
    Vary& operator+=(const char* right);

    Type GetType() const { return static_cast<Type>(type); }
    uint32_t ValidForms() const { return validForms; }

private:
    int32_t type;
    std::string text;
    int32_t intValue;
    float floatValue;
    uint32_t validForms;
};

// Conversions that saturate instead of overflowing. Text is read as a decimal
// number after leading white space and an optional sign, up to the first
// character that does not fit; text with no number gives 0.
int32_t ParseDecimalInt(const std::string& text);
// Digits with an optional point and exponent, in any locale with '.' as the
// point; "inf", "nan" and hexadecimal are not numbers.
float ParseDecimalFloat(const std::string& text);
int32_t RoundHalfUpTowardZero(float value);  // value + 0.5, truncated toward zero

}  // namespace KLYX
