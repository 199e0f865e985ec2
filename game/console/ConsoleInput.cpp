/*
 * Reads one console line, treating an interruption before or during the read like end of input.
 */
#include "game/console/ConsoleInput.h"

#include "klyx/platform/Interruption.h"

bool ReadAnswer(std::istream& in, std::string& line)
{
    if (KLYX::Platform::Interrupted() || !std::getline(in, line) || KLYX::Platform::Interrupted())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
