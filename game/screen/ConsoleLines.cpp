/*
 * Passes each byte to std::cout and gathers it in pending, which moves to lines at a newline; with
 * no put area set, every character arrives through overflow.
 */
#include "game/screen/ConsoleLines.h"

#include <iostream>

ConsoleLines::ConsoleLines() : stream(this) {}

std::vector<std::string> ConsoleLines::Lines() const
{
    std::lock_guard<std::mutex> hold(linesLock);
    return lines;
}

ConsoleLines::int_type ConsoleLines::overflow(int_type character)
{
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char byte = traits_type::to_char_type(character);
    std::cout.put(byte);
    // Writing "ab\r\ncd" keeps "ab"; "cd" stays in pending until its own newline.
    if (byte == '\n') {
        std::lock_guard<std::mutex> hold(linesLock);
        lines.push_back(pending);
        pending.clear();
    } else if (byte != '\r') {
        pending += byte;
    }
    return character;
}

int ConsoleLines::sync()
{
    std::cout.flush();
    return 0;
}
