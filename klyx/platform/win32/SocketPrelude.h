#pragma once
// Windows Sockets in the terms klyx/platform/Sockets.cpp uses. Windows keeps
// the thread's last error itself, in the very numbering the framework
// documents, so a failure needs no recording here.
#include "klyx/platform/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace KLYX::Platform::Native {

using Socket = SOCKET;
using AddressLength = int;
using BufferLength = int;
using SendTimeout = DWORD;  // milliseconds

constexpr int sendFlags = 0;
// What a non-blocking connect leaves while the handshake is under way.
constexpr int32_t connectPending = SocketError::wouldBlock;
// shutdown's "no more sending".
constexpr int shutdownSending = SD_SEND;

inline int32_t LastCode() { return WSAGetLastError(); }
inline void SetLastCode(int32_t code) { WSASetLastError(code); }
inline void RecordFailure() {}
// A blocking send that runs out of time already says so.
inline void RecordSendFailure() {}

// In ConnectWait.cpp: false leaves the reason as the last code.
bool AwaitConnection(Socket socket, uint32_t milliseconds);

inline SocketStartup StartLibrary()
{
    constexpr WORD wantedVersion = MAKEWORD(2, 2);
    WSADATA data;
    if (WSAStartup(wantedVersion, &data) != 0)
        return SocketStartup::LoadFailed;
    if (data.wVersion != wantedVersion) {
        WSACleanup();
        return SocketStartup::WrongVersion;
    }
    return SocketStartup::Ready;
}
inline void StopLibrary() { WSACleanup(); }

inline Socket ToNative(SocketHandle socket) { return static_cast<Socket>(socket); }
inline SocketHandle ToHandle(Socket socket)
{
    return socket == INVALID_SOCKET ? invalidSocket : static_cast<SocketHandle>(socket);
}

inline Socket Open(int family, int type, int protocol) { return ::socket(family, type, protocol); }
inline Socket Accept(Socket socket, sockaddr* peer, AddressLength& size) { return accept(socket, peer, &size); }
inline void Close(Socket socket) { closesocket(socket); }

inline bool SetNonBlocking(Socket socket, bool flag)
{
    u_long nonBlocking = flag ? 1 : 0;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

inline SendTimeout MakeSendTimeout(uint32_t milliseconds) { return milliseconds; }

}  // namespace KLYX::Platform::Native
