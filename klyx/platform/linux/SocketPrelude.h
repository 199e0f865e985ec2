#pragma once
// BSD sockets as Linux has them, in the terms klyx/platform/Sockets.cpp uses.
// Linux leaves a failure in errno, so the framework keeps the thread's last
// socket error itself, translated to the Windows Sockets code it documents.
#include "klyx/platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace KLYX::Platform::Native {

using Socket = int;
using AddressLength = socklen_t;
using BufferLength = size_t;
using SendTimeout = timeval;

// A peer that has gone must fail the send, not raise SIGPIPE.
constexpr int sendFlags = MSG_NOSIGNAL;
// What a non-blocking connect leaves while the handshake is under way.
constexpr int32_t connectPending = SocketError::inProgress;
// shutdown's "no more sending".
constexpr int shutdownSending = SHUT_WR;

// In SocketErrors.cpp.
int32_t CodeForErrno(int value);
int32_t LastCode();
void SetLastCode(int32_t code);
inline void RecordFailure() { SetLastCode(CodeForErrno(errno)); }
// A blocking send reports its time-out as "would block".
inline void RecordSendFailure()
{
    SetLastCode(errno == EAGAIN || errno == EWOULDBLOCK ? SocketError::timedOut : CodeForErrno(errno));
}

// In ConnectWait.cpp: false leaves the reason as the last code.
bool AwaitConnection(Socket socket, uint32_t milliseconds);

// Nothing to load: sendFlags already keeps SIGPIPE away.
inline SocketStartup StartLibrary() { return SocketStartup::Ready; }
inline void StopLibrary() {}

inline Socket ToNative(SocketHandle socket) { return static_cast<Socket>(socket); }
inline SocketHandle ToHandle(Socket socket) { return socket < 0 ? invalidSocket : static_cast<SocketHandle>(socket); }

// Sockets stay out of child processes.
inline Socket Open(int family, int type, int protocol) { return ::socket(family, type | SOCK_CLOEXEC, protocol); }
inline Socket Accept(Socket socket, sockaddr* peer, AddressLength& size)
{
    return accept4(socket, peer, &size, SOCK_CLOEXEC);
}
inline void Close(Socket socket) { close(socket); }

inline bool SetNonBlocking(Socket socket, bool flag)
{
    const int flags = fcntl(socket, F_GETFL);
    return flags >= 0 && fcntl(socket, F_SETFL, flag ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

inline SendTimeout MakeSendTimeout(uint32_t milliseconds)
{
    return {static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000) * 1000};
}

}  // namespace KLYX::Platform::Native
