#include "meet/InviteCode.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/platform/SystemRandom.h"

namespace {

// The largest multiple of the alphabet's size that a byte holds: bytes below
// it fall on every symbol equally often.
constexpr unsigned fairByteLimit = 256 / inviteCodeSymbols.size() * inviteCodeSymbols.size();
static_assert(fairByteLimit == 252);

// Enough bytes that a draw almost never falls short of ten symbols (it needs
// more than six of the sixteen to be skipped); a draw that does is repeated.
constexpr size_t randomBytesPerDraw = 16;
// A source that keeps giving bytes of 252 and above gives nothing random.
constexpr int drawsBeforeGivingUp = 8;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char ToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSymbol(char upper)
{
    return inviteCodeSymbols.find(upper) != std::string_view::npos;
}

// The text from the plus sign on, or none when something other than blanks
// comes before it.
std::optional<std::string_view> FromPlusSign(std::string_view typed)
{
    size_t start = 0;
    while (start < typed.size() && IsBlank(typed[start]))
        ++start;
    if (start == typed.size() || typed[start] != '+')
        return std::nullopt;
    return typed.substr(start);
}

}  // namespace

std::optional<InviteCode> DrawInviteCode()
{
    std::array<uint8_t, randomBytesPerDraw> bytes{};
    for (int draw = 0; draw < drawsBeforeGivingUp; ++draw) {
        if (!KLYX::Platform::FillWithSystemRandom(bytes.data(), bytes.size()))
            return std::nullopt;
        if (const std::optional<InviteCode> code = InviteCodeFromRandomBytes(bytes.data(), bytes.size()))
            return code;
    }
    KLYX::LogError("The system's random source gave too few usable bytes for an invite code.\n");
    return std::nullopt;
}

std::optional<InviteCode> InviteCodeFromRandomBytes(const uint8_t* bytes, size_t count)
{
    InviteCode code;
    size_t filled = 0;
    for (size_t i = 0; i < count && filled < inviteCodeLength; ++i) {
        if (bytes[i] >= fairByteLimit)
            continue;
        code.symbols[filled++] = inviteCodeSymbols[bytes[i] % inviteCodeSymbols.size()];
    }
    if (filled < inviteCodeLength)
        return std::nullopt;
    return code;
}

std::optional<InviteCode> InviteCodeFromSymbols(std::string_view symbols)
{
    if (symbols.size() != inviteCodeLength)
        return std::nullopt;
    InviteCode code;
    for (size_t i = 0; i < inviteCodeLength; ++i) {
        const char upper = ToUpper(symbols[i]);
        if (!IsSymbol(upper))
            return std::nullopt;
        code.symbols[i] = upper;
    }
    return code;
}

std::string InviteCodeText(const InviteCode& code)
{
    constexpr size_t group = inviteCodeLength / 2;
    std::string text = "+";
    text.append(code.symbols.data(), group);
    text += '-';
    text.append(code.symbols.data() + group, inviteCodeLength - group);
    return text;
}

std::optional<InviteCode> ReadInviteCode(std::string_view typed)
{
    const std::optional<std::string_view> fromPlus = FromPlusSign(typed);
    if (!fromPlus)
        return std::nullopt;
    // A longer run than a code is no code: collecting stops there.
    std::string symbols;
    for (const char c : fromPlus->substr(1)) {
        if (IsBlank(c) || c == '-')
            continue;
        if (symbols.size() == inviteCodeLength)
            return std::nullopt;
        symbols += c;
    }
    return InviteCodeFromSymbols(symbols);
}

bool LooksLikeInviteCode(std::string_view typed)
{
    return FromPlusSign(typed).has_value();
}
