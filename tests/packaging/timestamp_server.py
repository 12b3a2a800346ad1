"""An RFC 3161 time-stamp server on 127.0.0.1 for the signing test: each request is answered
by `openssl ts -reply` with a certificate of the test's own authority. Prints its port, then
serves until it is terminated.

Usage: timestamp_server.py FOLDER   (FOLDER holds tsa.cnf, tsa.key, tsa.pem and ca.pem)
"""
import http.server
import os
import subprocess
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        reply = subprocess.run(
            ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
             "-inkey", "tsa.key", "-signer", "tsa.pem", "-chain", "ca.pem",
             "-out", "/dev/stdout"],
            input=query, capture_output=True, check=False)
        ok = reply.returncode == 0 and reply.stdout
        self.send_response(200 if ok else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout) if ok else 0))
        self.end_headers()
        if ok:
            self.wfile.write(reply.stdout)

    def log_message(self, format, *args):
        pass


def main():
    os.chdir(sys.argv[1])
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
