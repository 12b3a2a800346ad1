/*
 * Listens on loopback through Winsock without ever calling accept(), so clients connect and get no
 * answer.
 */
#include "support/SilentListener.h"

#include <winsock2.h>

SilentListener::SilentListener()
{
    WSADATA data;
    // Winsock must be started before the first socket call; the destructor closes the socket
    // before the matching WSACleanup().
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    m_socket = static_cast<long long>(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(s, 8);
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    ::closesocket(static_cast<SOCKET>(m_socket));
    WSACleanup();
}
