/*
 * Searches and cuts byte strings with std::string's own find and compare calls. The tag search
 * builds on the simpler helpers: FindAllTags lower-cases copies of text and tag with ToLowerCopy,
 * walks through them with FindText and cuts the contents out of the original text. FindFirstTag
 * runs that whole search and keeps its first result.
 */
#include "klyx/base/TextOps.h"

#include <algorithm>

namespace KLYX {

std::string ToLowerCopy(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // A non-blank character exists here, so this search succeeds. For "  ab " first is 2 and last
    // is 3, which keeps two characters.
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitAny(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        // Skipping delimiters first drops empty pieces: "a,,b" split at "," gives "a" from 0 to 1,
        // then "b" from 3 to 4.
        size_t begin = text.find_first_not_of(delimiters, at);
        if (begin == std::string::npos)
            break;
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string::npos)
            end = text.size();
        pieces.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return pieces;
}

bool StartsWith(const std::string& prefix, const std::string& text)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& suffix, const std::string& text)
{
    // The size check must come first, or the unsigned subtraction would wrap around. An empty
    // suffix matches every text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

long FindText(const std::string& text, const std::string& needle, long start)
{
    // Every position is at or after a negative start.
    start = std::max(start, 0L);
    if (needle.empty() || static_cast<size_t>(start) > text.size())
        return -1;
    size_t found = text.find(needle, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<long>(found);
}

std::vector<std::string> FindAllTags(const std::string& text, const std::string& tag)
{
    // Lower-casing keeps the length, so a position found in lowerText also holds in text.
    const std::string lowerText = ToLowerCopy(text);
    const std::string lowerTag = ToLowerCopy(tag);
    const std::string opening = "<" + lowerTag + ">";
    const std::string closing = "</" + lowerTag + ">";

    std::vector<std::string> contents;
    long at = 0;
    while (static_cast<size_t>(at) < text.size()) {
        long open = FindText(lowerText, opening, at);
        long close = FindText(lowerText, closing, at);
        if (open < 0 || close < 0 || close < open)
            break;
        long contentStart = open + static_cast<long>(opening.size());
        if (close < contentStart)
            break;  // the closing mark overlaps the opening one
        contents.push_back(text.substr(contentStart, close - contentStart));
        // With "<b>x</b>" and tag "b", the content starts at 3, close is 4 and the search resumes
        // at 8.
        at = close + static_cast<long>(closing.size());
    }
    return contents;
}

std::string FindFirstTag(const std::string& text, const std::string& tag)
{
    std::vector<std::string> all = FindAllTags(text, tag);
    return all.empty() ? std::string() : all.front();
}

}  // namespace KLYX
