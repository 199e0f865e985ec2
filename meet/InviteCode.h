#pragma once
// Invite codes: what the meeting point gives a host for its guest to type
// (docs/meeting-wire.md). A code is ten symbols of an alphabet without
// look-alikes, shown as "+K7QMX-P3DRT"; the plus sign is what tells a code
// apart from a host name or an address at the join prompt, as neither can
// hold one.
//
// Threads: any thread; no state is kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 28 symbols, without 0/O, 1/I/L, 2/Z, 5/S and 8/B: 48.1 bits in a code.
constexpr std::string_view inviteCodeSymbols = "23456789ACDEFGHJKMNPQRTUVWXY";
constexpr size_t inviteCodeLength = 10;

// The symbols in upper case, each one of inviteCodeSymbols; as the wire
// carries them.
struct InviteCode {
    std::array<char, inviteCodeLength> symbols{};

    bool operator==(const InviteCode&) const = default;
};

// A fresh code from the system's cryptographic random source, each symbol
// equally likely. None when the source fails (it logs why).
std::optional<InviteCode> DrawInviteCode();

// The code that random bytes give: each byte below 252 (9 times 28) gives
// the symbol at its remainder by 28, in order; bytes of 252 and above are
// skipped, so that every symbol is equally likely. None when the bytes end
// before ten symbols.
std::optional<InviteCode> InviteCodeFromRandomBytes(const uint8_t* bytes, size_t count);

// Exactly ten symbols of the alphabet, in either case, and nothing else; the
// code holds them in upper case. None for any other text.
std::optional<InviteCode> InviteCodeFromSymbols(std::string_view symbols);

// "+XXXXX-XXXXX", as a player is shown it.
std::string InviteCodeText(const InviteCode& code);

// The code a player typed: blanks (spaces, tabs) before the plus sign, which
// is required; after it, ten symbols of either case, with blanks and '-'
// dropped wherever they stand. None for anything else.
std::optional<InviteCode> ReadInviteCode(std::string_view typed);

// Whether the typed text is meant as a code: after leading blanks it starts
// with '+'. The join prompt then reads it as a code only, so that a mistyped
// code is reported as a bad code, not as an address that cannot be found.
bool LooksLikeInviteCode(std::string_view typed);
