#pragma once
// The inside of the thread support, for its tests: the call that starts
// system threads, replaceable so that tests can make thread creation fail.
//
// Threads: ReplaceThreadLauncherForTests from any thread.
#include "klyx/base/Thread.h"

namespace KLYX {

using ThreadLauncher = bool (*)(void (*routine)(void*), void* argument);

// Puts launcher in place for every later start; returns the one it replaces,
// which the test puts back when it is done.
ThreadLauncher ReplaceThreadLauncherForTests(ThreadLauncher launcher);

}  // namespace KLYX
