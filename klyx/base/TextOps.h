#pragma once
// Byte-string operations. None changes its arguments; letter case means the
// ASCII letters A to Z only.
//
// Threads: any thread; no state is kept.
#include <string>
#include <vector>

namespace KLYX {

std::string ToLowerCopy(const std::string& text);

// Without leading and trailing blanks, tabs, CR and LF.
std::string Trim(const std::string& text);

// The non-empty pieces between any of the delimiter characters.
std::vector<std::string> SplitAny(const std::string& text, const std::string& delimiters);

bool StartsWith(const std::string& prefix, const std::string& text);
bool EndsWith(const std::string& suffix, const std::string& text);

// First position >= start where needle occurs, or -1; an empty needle is never
// found. A negative start searches the whole text.
long FindText(const std::string& text, const std::string& needle, long start);

// Contents of every <tag>...</tag> pair, the tag matched in any letter case but
// only without attributes or blanks; the contents keep their own case. Not
// aware of nesting: each content ends at the first closing mark after it.
std::vector<std::string> FindAllTags(const std::string& text, const std::string& tag);
std::string FindFirstTag(const std::string& text, const std::string& tag);

}  // namespace KLYX
