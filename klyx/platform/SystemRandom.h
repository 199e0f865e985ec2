#pragma once
// Random bytes from the operating system's cryptographic source, for secrets
// and proofs that an outsider must not be able to guess.
//
// Threads: any thread; no state is kept.
#include <cstddef>
#include <cstdint>

namespace KLYX::Platform {

// Fills `bytes` from the system's cryptographic random source (getrandom on
// Linux, BCryptGenRandom with the system-preferred generator on Windows).
// False, with a message in the error log, when the source cannot give them;
// the bytes are then not to be used. A count of 0 succeeds and touches
// nothing; `bytes` may then be null. May wait, on Linux, until the system
// has gathered enough entropy after boot.
bool FillWithSystemRandom(uint8_t* bytes, size_t count);

}  // namespace KLYX::Platform
