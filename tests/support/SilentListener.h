#pragma once

// A TCP listener on 127.0.0.1 that accepts connections into its backlog and never answers.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    long long m_socket = -1;
    int m_port = 0;
};
