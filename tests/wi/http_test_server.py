#!/usr/bin/env python3
"""A small HTTP server on the loopback interface for the HTTPClient tests.

It writes the port it listens on as its first line, then serves until it
is ended.  Besides plain pages it answers with redirects, a Basic challenge
and cookies, chunked replies and texts in several charsets, echoes what a
request carried (its path, header lines and body) on /echo, tunnels to
another server for CONNECT (as a proxy does), and, on the paths under
/hostile/, as a server that must not hold its client: endless header lines,
a content length of 10 GB, endless bodies, a slow drip, garbage and a body
cut short.

Options: --tls CERT KEY serves HTTPS with that certificate and key;
--bind ADDRESS listens there instead of on 127.0.0.1.
"""
import argparse
import base64
import http.server
import select
import socket
import ssl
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

    def echo(self, extra=b"", more=()):
        lines = [
            "method=" + self.command,
            "path=" + self.path,
            "host=" + (self.headers.get("Host") or ""),
            "agent=" + (self.headers.get("User-Agent") or ""),
            "referer=" + (self.headers.get("Referer") or ""),
        ] + list(more) + [
            "auth=" + (self.headers.get("Authorization") or ""),
        ]
        self.reply(200, ("\r\n".join(lines)).encode() + extra, [("Content-Type", "text/plain")])

    def do_HEAD(self):
        self.do_GET()

    def chunked(self, pieces, content_type="text/plain", extension=b"", trailer=b""):
        self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: " + content_type.encode() +
                 b"\r\nTransfer-Encoding: chunked\r\n\r\n")
        for piece in pieces:
            self.raw(b"%x" % len(piece) + extension + b"\r\n" + piece + b"\r\n")
        self.raw(b"0\r\n" + trailer + b"\r\n")

    def do_CONNECT(self):
        # A tunnel to the server asked for, as a proxy makes one.
        host, _, port = self.path.rpartition(":")
        try:
            target = socket.create_connection((host, int(port)), timeout=5)
        except (OSError, ValueError):
            self.send_response(502)
            self.end_headers()
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        ends = [self.connection, target]
        try:
            while True:
                ready, _, _ = select.select(ends, [], [], 10)
                if not ready:
                    break
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    (target if end is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            target.close()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        self.echo(b"\r\nbody=" + body, ["type=" + (self.headers.get("Content-Type") or ""),
                                         "length=%d" % length])

    def do_GET(self):
        path = self.path
        if path.startswith("http://"):
            # A request as a proxy is sent it (the whole URL): answered as
            # this server answers the URL's path.
            rest = path[len("http://"):]
            path = rest[rest.find("/"):] if "/" in rest else "/"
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
            elif "/to?" in path:
                # A redirect to whatever follows the first "/to?" (a
                # reference resolved against the path before it).
                self.reply(302, b"", [("Location", path[path.index("/to?") + 4:])])
            elif path == "/cookie":
                self.reply(200, b"", [("Set-Cookie", "first=1"), ("Set-Cookie", "second=2"),
                                      ("Content-Type", "text/plain")])
            elif path == "/echo" or path.startswith("/echo/"):
                self.echo()
            elif path == "/challenge":
                # What the credentials came as, once asked for.
                if self.headers.get("Authorization"):
                    self.echo()
                else:
                    self.reply(401, b"", [("WWW-Authenticate", "Basic realm=\"t\"")])
            elif path == "/chunked":
                self.chunked([b"Hello", b" World"])
            elif path == "/chunked-odd":
                # Sizes in capitals, extensions, a trailer, a bare line feed, and a
                # length that the chunks overrule.
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                         b"A;name=value\r\n0123456789\n1A \t; x\r\n" + b"z" * 26 +
                         b"\r\n0\r\nX-Trailer: yes\r\n\r\n")
            elif path == "/chunked-bytes":
                self.chunked([bytes(range(128)), bytes(range(128, 256))], "image/png")
            elif path == "/nul":
                self.reply(200, b"before\x00after", [("Content-Type", "text/plain")])
            elif path == "/utf8":
                self.reply(200, "caf\u00e9 \u00e0 la cr\u00e8me \u4e2d".encode(),
                           [("Content-Type", "text/plain; charset=UTF-8")])
            elif path == "/utf8-undeclared":
                self.reply(200, "caf\u00e9".encode(), [("Content-Type", "text/html")])
            elif path == "/latin1":
                self.reply(200, "caf\u00e9\r\nna\u00efve".encode("latin-1"),
                           [("Content-Type", 'text/plain; charset="ISO-8859-1"')])
            elif path == "/latin1-undeclared":
                self.reply(200, "caf\u00e9".encode("latin-1"), [("Content-Type", "text/plain")])
            elif path == "/utf16":
                self.reply(200, "caf\u00e9".encode("utf-16"),
                           [("Content-Type", "text/plain; charset=utf-16")])
            elif path == "/hostile/endless":
                self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
                while True:
                    self.raw(b"x" * 65536)
            elif path == "/hostile/endless-chunks":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\n")
                while True:
                    self.raw(b"10000\r\n" + b"x" * 65536 + b"\r\n")
            elif path == "/hostile/huge-chunk":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                         b"Transfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\nsome")
                time.sleep(30)
            elif path == "/hostile/bad-chunk":
                self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"5\r\nHelloX\r\n0\r\n\r\n")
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


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None

    def get_request(self):
        connection, address = self.socket.accept()
        if self.tls is not None:
            # The handshake runs in the request's own thread.
            connection = self.tls.wrap_socket(connection, server_side=True,
                                              do_handshake_on_connect=False)
        return connection, address

    def finish_request(self, request, client_address):
        try:
            if self.tls is not None:
                request.settimeout(10)
                request.do_handshake()
                request.settimeout(None)
            super().finish_request(request, client_address)
        except (ssl.SSLError, OSError):
            pass  # a client that refused the certificate, or went

    def handle_error(self, request, client_address):
        pass


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    options.add_argument("--bind", default="127.0.0.1")
    arguments = options.parse_args()
    server = Server((arguments.bind, 0), Handler)
    if arguments.tls:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(*arguments.tls)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
