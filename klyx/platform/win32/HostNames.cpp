/*
 * Translates between interface names and indexes through the system; an unknown name gives 0 and
 * an unknown index an empty string.
 */
#include "klyx/platform/win32/SocketPrelude.h"

#include <iphlpapi.h>
#include <netioapi.h>

namespace KLYX::Platform {

uint32_t InterfaceIndexOfName(const std::string& name)
{
    return if_nametoindex(name.c_str());
}

std::string InterfaceNameOfIndex(uint32_t index)
{
    char name[IF_NAMESIZE + 1] = {};
    return if_indextoname(index, name) ? std::string(name) : std::string();
}

}  // namespace KLYX::Platform
