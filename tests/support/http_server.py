#!/usr/bin/python3
"""HTTP/1.1 test server over a folder, on 127.0.0.1, with keep-alive.

Prints "PORT <n>" on stdout once it listens; with --tls CERT KEY it speaks https. Appends "GET <path>" to <state>/server.log per
request, and the body bytes each GET sent to <state>/sent.log. Files carry an ETag (from their
modification time and size) and a Last-Modified; "Range: bytes=N-" is answered 206 with the
rest, unless an If-Range names neither (then 200 with the whole file). Reads its faults from <state>/control.json whenever that file changes:
  status       every GET is answered with this status (e.g. 404, 500) and a short body; 204
               and 304 with no body; 206 with the first half of the file and its Content-Range
  encoding     the file is sent with this Content-Encoding: gzip and deflate compressed, any
               other name as it is
  portal       every GET is answered 200 with a login page (text/html), as a captive portal
  redirect     every GET is answered 302 to this URL base followed by the path asked
  short_body   the body stops halfway through its Content-Length and the connection closes
               (a range asked: halfway through the rest)
  break_after  the body stops after this many bytes and the connection closes
  break_next   with break_after: only the next n GET break (below 0: every one)
  no_resume    Range is ignored: every GET answers 200 with the whole file
  range_shift  a range asked is answered from this many bytes before its start
  range_total  a range asked is answered as part of a file of this many bytes: the bytes from
               its start up to that length, and that length in its Content-Range
  ignore_if_range  a range asked is answered 206 whatever version its If-Range names
  delay_ms     each answer is delayed by this many milliseconds
  fail_next    the next n GET are answered 500 (counted down by the server)
  stall_after  the body stops after this many bytes and the server goes silent, the
               connection held open until the client closes it
  stall_next   with stall_after: only the next n GET stall (below 0: every one)
  no_length    an HTTP/1.0 answer without Content-Length, its end the connection's close (with
               short_body or break_after cut short, which the client cannot tell)
  first_range_only  a request with several ranges is answered with the first one alone
Closed ranges ("bytes=A-B", several separated by ","; no If-Range) are answered 206 with that
range, or multipart/byteranges with each, and logged as "RANGE bytes=...".
"""
import argparse
import email.utils
import gzip
import mimetypes
import os
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from server_control import Control, SentLog, exit_with_parent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--stop-file", help="end when this file appears")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    exit_with_parent(args.stop_file)

    root = os.path.realpath(args.root)
    control = Control(args.state)
    sent = SentLog(args.state)
    log_file = open(os.path.join(args.state, "server.log"), "a", encoding="utf-8", buffering=1)
    log_lock = threading.Lock()

    def log(line):
        with log_lock:
            log_file.write(line + "\n")

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def answer(self, status, body=b""):
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            log(self.command + " " + self.path)
            values = control.get()
            delay = values.get("delay_ms", 0)
            if delay:
                time.sleep(delay / 1000.0)
            status = values.get("status", 0)
            if status in (204, 304):
                self.send_response(status)
                self.end_headers()
                return
            if status and status != 206:
                return self.answer(status, b"forced status\n")
            if control.take_failure():
                return self.answer(500, b"failure\n")
            if values.get("portal"):
                page = b"<!DOCTYPE html><html><body><form>Login</form></body></html>\n"
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                return self.wfile.write(page)
            if values.get("redirect"):
                self.send_response(302)
                self.send_header("Location", values["redirect"].rstrip("/") + self.path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            relative = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
            target = os.path.realpath(os.path.join(root, relative))
            if not (target == root or target.startswith(root + os.sep)) or not os.path.isfile(target):
                return self.answer(404, b"not found\n")
            with open(target, "rb") as f:
                info = os.fstat(f.fileno())
                data = f.read()
            etag = '"%x-%x"' % (info.st_mtime_ns, info.st_size)
            modified = email.utils.formatdate(info.st_mtime, usegmt=True)
            limit = control.break_point()
            if limit is None:
                limit = -1
            whole = len(data)
            if status == 206:
                data = data[: whole // 2]
            encoding = values.get("encoding", "")
            if encoding == "gzip":
                data = gzip.compress(data)
            elif encoding == "deflate":
                data = zlib.compress(data)
            spans = self.closed_ranges(len(data), values)
            if spans is not None:
                return self.send_ranges(data, spans, values)
            start = self.range_start(etag, modified, values)
            if start is not None and start >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if values.get("no_length"):
                self.close_connection = True
                self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
                if values.get("short_body"):
                    limit = len(data) // 2
                self.wfile.write(data[:limit] if limit >= 0 else data)
                self.wfile.flush()
                return
            if start is not None:
                status = 206
                length = len(data)
                if values.get("range_total", -1) >= 0:
                    length = min(length, values["range_total"])
                data = data[start:length]
                self.send_response(206)
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, length - 1, length))
            else:
                self.send_response(status or 200)
            if values.get("short_body"):
                limit = len(data) // 2
            kind = mimetypes.guess_type(target)[0] or "application/octet-stream"
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            if status == 206 and start is None:
                self.send_header("Content-Range", "bytes 0-%d/%d" % (len(data) - 1, whole))
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
            if not values.get("no_resume"):
                self.send_header("Accept-Ranges", "bytes")
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.end_headers()
            if self.command == "HEAD":
                return
            stall = control.stall_point()
            if stall is not None and stall < len(data):
                self.wfile.write(data[:stall])
                self.wfile.flush()
                sent.write(stall)
                self.close_connection = True
                self.connection.settimeout(120)
                try:
                    self.connection.recv(1)  # returns once the client gives up
                except OSError:
                    pass
                return
            if limit is not None and limit >= 0 and limit < len(data):
                self.wfile.write(data[:limit])
                self.wfile.flush()
                sent.write(limit)
                self.close_connection = True
                return
            self.wfile.write(data)
            sent.write(len(data))

        def closed_ranges(self, size, values):
            """The ranges of a request for closed or several ranges, or None for any other."""
            asked = self.headers.get("Range", "")
            if values.get("no_resume") or not asked.startswith("bytes="):
                return None
            parts = asked[len("bytes="):].split(",")
            if len(parts) == 1 and parts[0].endswith("-"):
                return None  # an open range: the rest of a download
            spans = []
            for part in parts:
                first, _, last = part.strip().partition("-")
                if not first.isdigit() or (last and not last.isdigit()):
                    return None
                first, last = int(first), min(int(last) if last else size - 1, size - 1)
                if first > last:
                    return None
                spans.append((first, last))
            log("RANGE " + asked)
            return spans[:1] if values.get("first_range_only") else spans

        def send_ranges(self, data, spans, values):
            whole = len(data)
            if len(spans) == 1:
                first, last = spans[0]
                body = data[first : last + 1]
                self.send_response(206)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, whole))
            else:
                boundary = "CVFAIXAS"
                body = b""
                for first, last in spans:
                    body += (
                        "\r\n--%s\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Range: bytes %d-%d/%d\r\n\r\n" % (boundary, first, last, whole)
                    ).encode() + data[first : last + 1]
                body += ("\r\n--%s--\r\n" % boundary).encode()
                self.send_response(206)
                self.send_header("Content-Type", "multipart/byteranges; boundary=" + boundary)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            sent.write(len(body))

        def range_start(self, etag, modified, values):
            """Where an open range asked of this file starts, or None for the whole file."""
            asked = self.headers.get("Range", "")
            if values.get("no_resume") or not asked.startswith("bytes=") or "," in asked:
                return None
            first, _, last = asked[len("bytes="):].partition("-")
            if last or not first.isdigit():
                return None
            condition = self.headers.get("If-Range")
            if values.get("ignore_if_range"):
                condition = None
            if condition is not None and condition not in (etag, modified):
                return None
            return max(0, int(first) - values.get("range_shift", 0))

    class Server(ThreadingHTTPServer):
        daemon_threads = True
        request_queue_size = 64

    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
