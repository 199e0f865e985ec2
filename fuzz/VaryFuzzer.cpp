// Any text through the variant value's conversions, as console answers and
// port numbers reach it.
#include "klyx/base/Vary.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KLYX::Vary fromText(text);
    const int32_t asInt = fromText.GetInt();
    const float asFloat = fromText.GetFloat();
    KLYX::Vary fromInt(asInt);
    KLYX::Vary fromFloat(asFloat);
    (void)fromInt.GetString();
    (void)fromFloat.GetString();
    (void)fromFloat.GetInt();
    return 0;
}
