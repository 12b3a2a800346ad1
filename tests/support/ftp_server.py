#!/usr/bin/python3
"""FTP test server over a folder, on 127.0.0.1.

Prints "PORT <n>" on stdout once it listens. Appends one line per command it receives to
<state>/server.log ("USER x", "PASS ******", "SIZE p", "RETR p", ..., plus "LOGIN x" and
"DISCONNECT" events), and the data bytes each RETR sent to <state>/sent.log. Reads its faults from <state>/control.json whenever that file changes:
  no_size       SIZE answers 502
  break_after   RETR sends this many bytes, then closes the data connection with 426
  break_next    with break_after: only the next n RETR break (below 0: every one)
  no_resume     REST answers 502, so every RETR sends the file from its start
  refuse_login  every login is refused with 530
  delay_ms      each answer is delayed by this many milliseconds
  fail_next     the next n RETR are answered 451 (counted down by the server)
  stall_after   RETR sends this many bytes, then goes silent with both connections open
  stall_next    with stall_after: only the next n RETR stall (below 0: every one)
  mute          a new connection is accepted and never greeted
  max_per_ip    a connection beyond this many from one address is answered 421 and closed
  retr_reply    RETR is answered with this reply line (control characters and all)
  no_mlsd       FEAT offers no MLST, and MLSD and MLST are answered 500
  listed_size_offset  MLSD gives each file's size plus this many bytes (a listing gone stale)
"""
import argparse
import os
import re
import sys
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer

from server_control import Control, SentLog, exit_with_parent


class Log:
    def __init__(self, state):
        self.file = open(os.path.join(state, "server.log"), "a", encoding="utf-8", buffering=1)

    def write(self, line):
        self.file.write(line + "\n")


def listing_faults(control):
    """The folder listing's switches: a handler mix-in and its file system."""

    class ListingFS(AbstractedFS):
        def format_mlsx(self, *args, **kwargs):
            offset = control.get().get("listed_size_offset", 0)
            for line in super().format_mlsx(*args, **kwargs):
                if offset:
                    line = re.sub(rb"(^|;)size=(\d+);",
                                  lambda m: b"%ssize=%d;" % (m.group(1), int(m.group(2)) + offset),
                                  line)
                yield line

    class ListingHandler:
        abstracted_fs = ListingFS

        def ftp_FEAT(self, line):
            if not control.get().get("no_mlsd"):
                return super().ftp_FEAT(line)
            self.push("211-Features supported:\r\n EPSV\r\n REST STREAM\r\n SIZE\r\n UTF8\r\n")
            self.respond("211 End FEAT.")

        def ftp_MLSD(self, path):
            if control.get().get("no_mlsd"):
                self.respond("500 Command \"MLSD\" not understood.")
                return
            return super().ftp_MLSD(path)

        def ftp_MLST(self, path):
            if control.get().get("no_mlsd"):
                self.respond("500 Command \"MLST\" not understood.")
                return
            return super().ftp_MLST(path)

    return ListingHandler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--stop-file", help="end when this file appears")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    # One thread per connection: a delayed answer then holds only its own connection, as
    # distance does (the benchmarks of parallel fetching need it).
    parser.add_argument("--threaded", action="store_true")
    # Passive ports from a range (LOW-HIGH, above the kernel's own), bound with SO_REUSEADDR.
    # Every file leaves its data connection in TIME_WAIT here; with kernel-chosen ports each
    # bind searches past all of them, and after a few thousand files a transfer waits
    # milliseconds on that search: the benchmarks would measure this server, not the clients.
    # The tests keep the kernel's choice, which never reuses a port still in TIME_WAIT.
    parser.add_argument("--passive-ports")
    # Data sent at most this many bytes a second per transfer: a slow line, set in the server
    # itself (the benchmarks of partial updates; this kernel has no netem). With --threaded.
    parser.add_argument("--rate", type=int, default=0)
    args = parser.parse_args()
    exit_with_parent(args.stop_file)

    control = Control(args.state)
    log = Log(args.state)
    sent = SentLog(args.state)

    class Authorizer(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            if control.get().get("refuse_login"):
                raise AuthenticationFailed("Login refused.")
            return super().validate_authentication(username, password, handler)

    authorizer = Authorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")

    class BreakingDTP(DTPHandler):
        next_send = 0.0

        def send(self, data):
            if not args.rate:
                return super().send(data)
            # Small pieces, each when the rate allows it (a thread per connection: --threaded).
            now = time.monotonic()
            if self.next_send > now:
                time.sleep(self.next_send - now)
            sent = super().send(data[:16384])
            self.next_send = max(now, self.next_send) + sent / args.rate
            return sent

        def initiate_send(self):
            stall = getattr(self.cmd_channel, "stall_at", None)
            if stall is not None and self.tot_bytes_sent >= stall:
                # Silent, without blocking the server: no more write events for this channel.
                self.modify_ioloop_events(self.ioloop.READ)
                return
            super().initiate_send()

        def handle_close(self):
            if not self._closed and getattr(self.cmd_channel, "break_now", False):
                self.cmd_channel.break_now = False
                self.transfer_finished = False
                self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
                self.close()
                return
            super().handle_close()

    class LimitedProducer(FileProducer):
        def __init__(self, file, type, limit):
            super().__init__(file, type)
            self.left = limit

        def more(self):
            if self.left <= 0:
                return b""
            data = super().more()[: self.left]
            self.left -= len(data)
            return data

    class Handler(listing_faults(control), FTPHandler):
        dtp_handler = BreakingDTP
        banner = "test server ready."
        # Many small files in a row: keep the per-command work small.
        tcp_no_delay = True
        auth_failed_timeout = 0.01  # tests refuse logins on purpose

        def pre_process_command(self, line, cmd, arg):
            log.write("PASS ******" if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

        def handle(self):
            if control.get().get("mute"):
                return  # accepted; the greeting never comes
            super().handle()

        def respond(self, resp, logfun=None):
            delay = control.get().get("delay_ms", 0)
            if delay:
                time.sleep(delay / 1000.0)
            if logfun is None:
                return super().respond(resp)
            return super().respond(resp, logfun)

        def on_login(self, username):
            log.write("LOGIN " + username)

        def on_disconnect(self):
            log.write("DISCONNECT")

        def log_transfer(self, cmd, filename, receive, completed, elapsed, bytes):
            if cmd == "RETR":
                sent.write(bytes)
            return super().log_transfer(cmd, filename, receive, completed, elapsed, bytes)

        def ftp_REST(self, line):
            if control.get().get("no_resume"):
                self.respond("502 Command not implemented.")
                return
            return super().ftp_REST(line)

        def ftp_SIZE(self, path):
            if control.get().get("no_size"):
                self.respond("502 Command not implemented.")
                return
            return super().ftp_SIZE(path)

        def ftp_RETR(self, file):
            reply = control.get().get("retr_reply")
            if reply:
                self.push(reply + "\r\n")
                return
            if control.take_failure():
                self.respond("451 Requested action aborted: local error in processing.")
                return
            limit = control.break_point()
            stall = control.stall_point()
            stalling = stall is not None
            self.stall_at = stall
            if not stalling and limit is None:
                return super().ftp_RETR(file)
            rest = self._restart_position
            self._restart_position = 0
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
                fd.seek(rest)
            except (EnvironmentError, Exception) as err:
                self.respond("550 %s." % err)
                return
            self.use_sendfile = False  # the producer must see every byte it holds back
            if stalling:
                producer = LimitedProducer(fd, self._current_type, stall)
            else:
                self.break_now = True
                producer = LimitedProducer(fd, self._current_type, limit)
            self.push_dtp_data(producer, isproducer=True, file=fd, cmd="RETR")
            return file

    if args.passive_ports:
        low, high = (int(n) for n in args.passive_ports.split("-"))
        Handler.passive_ports = range(low, high + 1)

    class Server(ThreadedFTPServer if args.threaded else FTPServer):
        def handle_accepted(self, sock, addr):
            self.max_cons_per_ip = control.get().get("max_per_ip", 0) or 0
            return super().handle_accepted(sock, addr)

    Handler.authorizer = authorizer
    if args.rate:
        Handler.use_sendfile = False  # the throttle must see every byte
    server = Server(("127.0.0.1", 0), Handler)
    server.max_cons = 256
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    sys.exit(main())
