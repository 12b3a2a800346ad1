/*
 * Finds a port by letting the kernel choose one, and detects a server by connecting to it.
 */
#include "support/FreePort.h"

#include <QElapsedTimer>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks bind() for a free one; getsockname() then reads back the
    // choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool waitUntilListening(int port)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // Each try takes a new socket, since one whose connect failed cannot be relied on for
        // another.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (open)
            return true;
        // Pauses between tries, which makes at most about 200 in the 10 s.
        QThread::msleep(50);
    }
    return false;
}
