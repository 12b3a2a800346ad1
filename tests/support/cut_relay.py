#!/usr/bin/python3
"""A TCP relay on 127.0.0.1 in front of a real server, that breaks the first connection's
answer off as a failing network would.

Prints "PORT <n>" on stdout once it listens. Each connection accepted is relayed to
127.0.0.1:<target> both ways; of the first one only --cut-after bytes of the server's answer
reach the client, then both sides are closed. Later connections are relayed whole.
"""
import argparse
import socket
import sys
import threading

from server_control import exit_with_parent


def pump(source, sink, limit=None):
    """Copies source to sink until either ends, or until limit bytes went through."""
    passed = 0
    try:
        while limit is None or passed < limit:
            chunk = source.recv(65536 if limit is None else min(65536, limit - passed))
            if not chunk:
                break
            sink.sendall(chunk)
            passed += len(chunk)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--cut-after", type=int, required=True)
    parser.add_argument("--stop-file", help="end when this file appears")
    args = parser.parse_args()
    exit_with_parent(args.stop_file)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    first = True
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(("127.0.0.1", args.target))
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        limit = args.cut_after if first else None
        first = False
        threading.Thread(target=pump, args=(client, server), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, limit), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
