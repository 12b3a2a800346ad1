/*
 * Listens on a loopback port without ever calling accept(), so clients connect through the backlog
 * and then wait.
 */
#include "support/SilentListener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    m_socket = fd;
    // Port 0, from the zeroed structure, lets the system pick a free one; getsockname() tells
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    ::close(int(m_socket));
}
