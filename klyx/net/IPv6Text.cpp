/*
 * Converts IPv6 addresses between text and sixteen bytes, and sorts them into classes by their
 * leading bits. Both directions work on eight 16-bit groups, stored high byte first. Reading
 * splits the text at "::", parses each side into groups and fills the gap with zeros; writing
 * looks for the longest zero run first and then prints around it. Nothing is kept between calls.
 */
#include "klyx/net/IPv6Text.h"

#include "klyx/net/AddressText.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace KLYX {

namespace {

constexpr size_t groupCount = 8;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Outside the range of a digit, so the caller can tell a bad character from the digit 0.
    return -1;
}

// Strict dotted quad for the tail of an IPv6 address: four numbers of 0 to
// 255, no leading zeros beyond a lone 0.
std::optional<uint32_t> ParseEmbeddedIPv4(std::string_view text)
{
    uint32_t value = 0;
    size_t parts = 0;
    size_t position = 0;
    while (parts < 4) {
        size_t end = position;
        uint32_t number = 0;
        // Stops after three digits, so number stays at 999 or less. A fourth digit is left over
        // and fails the test for a dot or the one for the end of the text.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - position < 3)
            number = number * 10 + static_cast<uint32_t>(text[end++] - '0');
        const size_t digits = end - position;
        if (digits == 0 || number > 255 || (digits > 1 && text[position] == '0'))
            return std::nullopt;
        value = (value << 8) | number;
        ++parts;
        if (parts < 4) {
            if (end >= text.size() || text[end] != '.')
                return std::nullopt;
            ++end;
        }
        position = end;
    }
    // No separator is checked after the fourth number, so leftovers such as the last dot of
    // "1.2.3.4." are caught here.
    if (position != text.size())
        return std::nullopt;
    return value;
}

// The groups of one side of "::" (or of the whole address without one),
// a dotted tail allowed when `tailAllowed`. None when a group is malformed.
std::optional<std::vector<uint16_t>> ParseGroups(std::string_view text, bool tailAllowed)
{
    std::vector<uint16_t> groups;
    // An empty side is valid because "::" may begin or end an address. Without "::", an empty text
    // yields no groups and fails the count in ParseIPv6.
    if (text.empty())
        return groups;
    size_t position = 0;
    while (true) {
        const size_t colon = text.find(':', position);
        const std::string_view group = text.substr(position, colon == std::string_view::npos ? colon : colon - position);
        // Dots are accepted only in the last group, which then counts as two groups.
        if (colon == std::string_view::npos && tailAllowed && group.find('.') != std::string_view::npos) {
            const std::optional<uint32_t> ipv4 = ParseEmbeddedIPv4(group);
            if (!ipv4)
                return std::nullopt;
            groups.push_back(static_cast<uint16_t>(*ipv4 >> 16));
            groups.push_back(static_cast<uint16_t>(*ipv4 & 0xFFFF));
            return groups;
        }
        // An empty group comes from a single colon at either end, as in ":1" or "1:". Four digits
        // at most keep the value within 16 bits.
        if (group.empty() || group.size() > 4)
            return std::nullopt;
        uint16_t value = 0;
        for (char c : group) {
            const int digit = HexValue(c);
            if (digit < 0)
                return std::nullopt;
            value = static_cast<uint16_t>((value << 4) | digit);
        }
        groups.push_back(value);
        if (colon == std::string_view::npos)
            return groups;
        position = colon + 1;
    }
}

}  // namespace

std::optional<Platform::IPv6Bytes> ParseIPv6(std::string_view text)
{
    const size_t gap = text.find("::");
    std::vector<uint16_t> groups;
    if (gap == std::string_view::npos) {
        const auto all = ParseGroups(text, true);
        if (!all || all->size() != groupCount)
            return std::nullopt;
        groups = *all;
    } else {
        // The search starts one character into the first gap, so the overlapping pair in ":::" is
        // refused as well as a second "::" further on.
        if (text.find("::", gap + 1) != std::string_view::npos)
            return std::nullopt;
        const auto head = ParseGroups(text.substr(0, gap), false);
        const auto tail = ParseGroups(text.substr(gap + 2), true);
        // "::" stands for at least one group.
        if (!head || !tail || head->size() + tail->size() > groupCount - 1)
            return std::nullopt;
        groups = *head;
        // For "2001:db8::1" the head has two groups and the tail one: the head is padded with
        // zeros to seven, and the tail then makes eight.
        groups.resize(groupCount - tail->size(), 0);
        groups.insert(groups.end(), tail->begin(), tail->end());
    }
    Platform::IPv6Bytes bytes{};
    for (size_t index = 0; index < groupCount; ++index) {
        bytes[2 * index] = static_cast<uint8_t>(groups[index] >> 8);
        bytes[2 * index + 1] = static_cast<uint8_t>(groups[index] & 0xFF);
    }
    return bytes;
}

std::string IPv6ToText(const Platform::IPv6Bytes& address)
{
    uint16_t groups[groupCount];
    for (size_t index = 0; index < groupCount; ++index)
        groups[index] = static_cast<uint16_t>((address[2 * index] << 8) | address[2 * index + 1]);

    constexpr Platform::IPv6Bytes mappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const bool mappedIPv4 = std::equal(mappedPrefix.begin(), mappedPrefix.begin() + 12, address.begin());
    // For an IPv4-mapped address the last two groups are left out of both the zero run and the hex
    // output, since they are written dotted below.
    const size_t hexGroups = mappedIPv4 ? 6 : groupCount;

    // The longest run of zero groups, two or more long; the first of equals.
    size_t bestStart = groupCount;
    // Starting at 1 with a strict comparison means a lone zero group is never shortened and the
    // first of equal runs stays. 2001:db8:0:0:1:0:0:1 has runs at groups 2 and 5, and becomes
    // "2001:db8::1:0:0:1". Without a run bestStart stays at groupCount, which the output loop
    // never meets.
    size_t bestLength = 1;
    for (size_t start = 0; start < hexGroups;) {
        size_t end = start;
        while (end < hexGroups && groups[end] == 0)
            ++end;
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        // A run's end is where the next look starts; a nonzero group has an empty run, so one is
        // added to keep the loop moving.
        start = end == start ? start + 1 : end;
    }

    std::string text;
    char hex[8];
    for (size_t index = 0; index < hexGroups;) {
        if (index == bestStart) {
            text += "::";
            index += bestLength;
            continue;
        }
        // After "::" the separator is already there, and adding another would give three colons.
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(hex, sizeof hex, "%x", groups[index]);
        text += hex;
        ++index;
    }
    if (mappedIPv4) {
        if (text.back() != ':')
            text += ':';
        text += IPToText((uint32_t{address[12]} << 24) | (uint32_t{address[13]} << 16) |
                         (uint32_t{address[14]} << 8) | address[15]);
    }
    return text;
}

bool IsIPv6LinkLocal(const Platform::IPv6Bytes& address)
{
    // Compares the top ten bits, so the second byte may be 0x80 to 0xBF: febf:: matches, fec0::
    // does not.
    return address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
}

bool IsIPv6GlobalUnicast(const Platform::IPv6Bytes& address)
{
    // The top three bits must be 001, a first byte of 0x20 to 0x3F. For fc00:: the masked value is
    // 0xE0, so it fails.
    return (address[0] & 0xE0) == 0x20;
}

}  // namespace KLYX
