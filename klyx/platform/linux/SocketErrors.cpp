/*
 * Translates errno values into Windows Sockets codes and keeps the last such code per thread.
 * RecordFailure in the prelude passes errno through CodeForErrno and hands the result to
 * SetLastCode; LastCode reads it back on the same thread. Nothing here resets the code after a
 * success, so it has meaning only after a failed call.
 */
#include "klyx/platform/linux/SocketPrelude.h"

namespace KLYX::Platform::Native {

namespace {

thread_local int32_t lastCode = SocketError::none;

struct ErrnoCode {
    int errnoValue;
    int32_t code;
};

// errno values as the framework's Windows Sockets codes.
const ErrnoCode errnoCodes[] = {
    {EINTR, SocketError::interrupted},
    {EINVAL, SocketError::invalidArgument},
    {EWOULDBLOCK, SocketError::wouldBlock},
    {EAGAIN, SocketError::wouldBlock},
    {EINPROGRESS, SocketError::inProgress},
    {ENOTSOCK, SocketError::notSocket},
    {EBADF, SocketError::notSocket},
    {EADDRINUSE, SocketError::addressInUse},
    {EADDRNOTAVAIL, SocketError::addressNotAvailable},
    {ENETDOWN, SocketError::networkDown},
    {ENETUNREACH, SocketError::networkUnreachable},
    {ENETRESET, SocketError::networkReset},
    {ECONNABORTED, SocketError::connectionAborted},
    {ECONNRESET, SocketError::connectionReset},
    {EPIPE, SocketError::connectionReset},
    {ENOTCONN, SocketError::notConnected},
    {ESHUTDOWN, SocketError::shutDown},
    {ETIMEDOUT, SocketError::timedOut},
    {ECONNREFUSED, SocketError::connectionRefused},
    {EHOSTUNREACH, SocketError::hostUnreachable},
};

// Codes without a counterpart land above every Windows Sockets code.
constexpr int32_t unmappedErrnoBase = 20000;

}  // namespace

// The first matching row wins, so rows sharing a number, as EAGAIN and EWOULDBLOCK do on Linux,
// must carry the same code. An unlisted value stays recognisable: ENOMEM, 12, becomes 20012.
int32_t CodeForErrno(int value)
{
    for (const ErrnoCode& entry : errnoCodes)
        if (entry.errnoValue == value)
            return entry.code;
    return unmappedErrnoBase + value;
}

int32_t LastCode()
{
    return lastCode;
}

void SetLastCode(int32_t code)
{
    lastCode = code;
}

}  // namespace KLYX::Platform::Native
