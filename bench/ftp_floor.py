#!/usr/bin/env python3
"""The least time any FTP client can take for a batch on a server that answers late.

Each connection logs in once, then asks only what a file cannot do without: the passive
port (EPSV) and RETR, whose 150 and 226 it waits for. That is three answers a file, the
floor of stream mode; the files are dealt round robin to the connections, as evenly as
they can be. Nothing is written to disk: the floor is the server's, not the client's.

Usage: ftp_floor.py HOST PORT USER PASSWORD FOLDER LIST CONNECTIONS
Prints the seconds taken.
"""
import socket
import sys
import threading
import time


def answer(stream):
    """One complete answer (multi-line ones too); returns its code."""
    line = stream.readline()
    code = line[:3]
    if line[3:4] == b"-":
        while not (line[:3] == code and line[3:4] == b" "):
            line = stream.readline()
    return int(code)


def fetch(host, port, user, password, folder, names, failures):
    control = socket.create_connection((host, port))
    stream = control.makefile("rb")

    def ask(command):
        control.sendall(command.encode() + b"\r\n")
        return answer(stream)

    try:
        answer(stream)  # greeting
        ask("USER " + user)
        ask("PASS " + password)
        ask("TYPE I")
        for name in names:
            control.sendall(b"EPSV\r\n")
            line = stream.readline()
            data_port = int(line.split(b"|||")[1].split(b"|")[0])
            data = socket.create_connection((host, data_port))
            if ask("RETR " + folder + name) >= 400:
                failures.append(name)
                data.close()
                continue
            while data.recv(65536):
                pass
            data.close()
            if answer(stream) >= 400:
                failures.append(name)
        ask("QUIT")
    finally:
        control.close()


def main():
    host, port, user, password, folder, listing, connections = sys.argv[1:8]
    with open(listing, encoding="latin-1") as f:
        names = [line.strip() for line in f if line.strip()]
    width = int(connections)
    failures = []
    start = time.monotonic()
    threads = [threading.Thread(target=fetch, args=(host, int(port), user, password, folder,
                                                     names[i::width], failures))
               for i in range(width)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - start
    if failures:
        sys.exit("files not fetched: %d" % len(failures))
    print("%.3f" % seconds)


if __name__ == "__main__":
    main()
