#!/usr/bin/env python3
"""A small HTTP server on the loopback interface for the HTTPClient tests.

It writes the port it listens on as its first line, then serves until it
is ended.  Besides plain pages it answers with redirects, a Basic challenge
and cookies, and, on the paths under /hostile/, as a server that must not
hold its client: endless header lines, a content length of 10 GB, a slow
drip, garbage and a body cut short.
"""
import base64
import http.server
import sys
import time

CREDENTIALS = "Basic " + base64.b64encode(b"ann:s3cret:x").decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def echo(self, extra=b""):
        lines = [
            "method=" + self.command,
            "path=" + self.path,
            "host=" + (self.headers.get("Host") or ""),
            "agent=" + (self.headers.get("User-Agent") or ""),
            "referer=" + (self.headers.get("Referer") or ""),
            "auth=" + (self.headers.get("Authorization") or ""),
        ]
        self.reply(200, ("\r\n".join(lines)).encode() + extra, [("Content-Type", "text/plain")])

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        self.echo(b"\r\nbody=" + body)

    def do_GET(self):
        path = self.path
        port = self.server.server_address[1]
        try:
            if path == "/hello":
                self.reply(200, b"line one\r\nline two", [("Content-Type", "text/html")])
            elif path == "/bytes":
                self.reply(200, bytes(range(256)), [("Content-Type", "image/png")])
            elif path == "/notype":
                self.reply(200, b"a\r\nb")
            elif path.startswith("/hop/"):
                left = int(path[5:])
                if left == 0:
                    self.reply(200, b"arrived", [("Content-Type", "text/plain")])
                else:
                    self.reply(302, b"", [("Location", "/hop/%d" % (left - 1))])
            elif path == "/private":
                if self.headers.get("Authorization") == CREDENTIALS:
                    self.reply(200, b"welcome", [("Content-Type", "text/plain")])
                else:
                    self.reply(401, b"who?", [("WWW-Authenticate", 'Basic realm="t"'),
                                              ("Content-Type", "text/plain")])
            elif path == "/private-away":
                if self.headers.get("Authorization") == CREDENTIALS:
                    self.reply(302, b"", [("Location", "http://localhost:%d/echo" % port)])
                else:
                    self.reply(401, b"", [("WWW-Authenticate", "basic")])
            elif path == "/cookie":
                self.reply(200, b"", [("Set-Cookie", "first=1"), ("Set-Cookie", "second=2"),
                                      ("Content-Type", "text/plain")])
            elif path == "/echo":
                self.echo()
            elif path == "/hostile/headers":
                self.raw(b"HTTP/1.0 200 OK\r\n")
                while True:
                    self.raw(b"X-Filler: " + b"y" * 1000 + b"\r\n")
            elif path == "/hostile/huge":
                self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Content-Length: 10737418240\r\n\r\nsome")
                time.sleep(30)
            elif path == "/hostile/drip":
                self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
                while True:
                    self.raw(b".")
                    time.sleep(0.1)
            elif path == "/hostile/garbage":
                self.raw(b"\x00\xffNOT HTTP AT ALL\r\n\r\n")
            elif path == "/hostile/cut":
                self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..")
            elif path == "/hostile/silent":
                time.sleep(30)
            else:
                self.reply(404, b"no such page", [("Content-Type", "text/plain")])
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
