/*
 * Creates the log channel at start-up and deletes it at shutdown, clearing the pointer first so
 * that ErrorLog never points to a channel being destroyed.
 */
#include "klyx/base/ErrorLog.h"

#include "klyx/base/StartupRegistry.h"

namespace KLYX {

RouterInput* ErrorLog = nullptr;

namespace {

void CreateErrorLog()
{
    ErrorLog = new RouterInput;
}

void DestroyErrorLog()
{
    RouterInput* channel = ErrorLog;
    ErrorLog = nullptr;
    delete channel;
}

StartupRegistration registration(CreateErrorLog, DestroyErrorLog, StartupPriority::errorLog);

}  // namespace

}  // namespace KLYX
