#pragma once
// The one part of starting a detached thread that every system shares: the
// record that carries the routine and its argument to the new thread. Each
// system's Threading.cpp supplies LaunchDetachedThread; StartDetachedThread
// (Threading.cpp beside this header) does the rest.
//
// Threads: any thread.
namespace KLYX::Platform {

// Starts a detached system thread that calls RunThreadStart(start). False
// when the system refused it; `start` is then still the caller's.
bool LaunchDetachedThread(void* start);

// The new thread's first and only call: frees the record and runs its routine.
void RunThreadStart(void* start);

}  // namespace KLYX::Platform
