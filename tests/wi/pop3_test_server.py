#!/usr/bin/env python3
"""A small POP3 server on the loopback interface for the Getmail tests.

It writes the port it listens on as its first line, then serves the
mailbox folder given as its argument: its files, sorted by name, are the
messages.  The user "ann" with the password "pw" may log in; deletions take
effect at QUIT, and RSET undoes them.  A second argument makes it hostile:
"silent" never answers, "garbage" greets with no POP3 status line, and
"endless" sends the data of RETR without end.

Options: --tls CERT KEY offers STLS with that certificate and key;
--implicit then speaks TLS from the first byte (POP3S); --bind ADDRESS
listens there instead of on 127.0.0.1; --log FILE writes every command line
read to that file, "(tls)" after it when it came encrypted.
"""
import argparse
import os
import socketserver
import ssl
import sys
import time


class Session(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write(line.encode("latin-1") + b"\r\n")

    def send_data(self, data):
        if data.endswith(b"\r\n"):
            data = data[:-2]
        for line in data.split(b"\r\n"):
            if line.startswith(b"."):
                line = b"." + line
            self.wfile.write(line + b"\r\n")
        self.wfile.write(b".\r\n")

    def encrypt(self):
        self.connection = self.server.tls.wrap_socket(self.connection, server_side=True)
        self.request = self.connection
        self.rfile = self.connection.makefile("rb")
        self.wfile = self.connection.makefile("wb", buffering=0)
        self.encrypted = True

    def lines(self):
        while True:
            raw = self.rfile.readline(65536)
            if not raw:
                return
            if self.server.log:
                with open(self.server.log, "a") as log:
                    log.write(raw.decode("latin-1").rstrip("\r\n") +
                              (" (tls)" if self.encrypted else "") + "\n")
            yield raw

    def handle(self):
        folder = self.server.folder
        mode = self.server.mode
        self.encrypted = False
        if self.server.implicit:
            self.encrypt()
        if mode == "silent":
            time.sleep(30)
            return
        if mode == "garbage":
            self.wfile.write(b"\x00 hello there\r\n")
            return
        names = sorted(os.listdir(folder))
        deleted = set()
        user = None
        logged = False
        self.send("+OK test server ready")
        for raw in self.lines():
            words = raw.decode("latin-1").rstrip("\r\n").split(" ")
            command, args = words[0].upper(), words[1:]

            def message(n):
                if not logged or not (1 <= n <= len(names)) or n in deleted:
                    return None
                with open(os.path.join(folder, names[n - 1]), "rb") as f:
                    return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")

            if command == "STLS" and self.server.tls is not None and not self.encrypted:
                self.send("+OK begin TLS")
                self.encrypt()
                continue
            if command == "USER":
                user = args[0] if args else ""
                self.send("+OK")
            elif command == "PASS":
                logged = user == "ann" and args == ["pw"]
                self.send("+OK logged in" if logged else "-ERR wrong password")
            elif command == "QUIT":
                for n in deleted:
                    os.remove(os.path.join(folder, names[n - 1]))
                self.send("+OK bye")
                return
            elif not logged:
                self.send("-ERR log in first")
            elif command == "STAT":
                live = [n for n in range(1, len(names) + 1) if n not in deleted]
                self.send("+OK %d %d" % (len(live), sum(len(message(n)) for n in live)))
            elif command in ("LIST", "UIDL", "TOP", "RETR", "DELE"):
                n = int(args[0]) if args and args[0].isdigit() else 0
                data = message(n)
                if data is None:
                    self.send("-ERR no such message")
                elif command == "LIST":
                    self.send("+OK %d %d" % (n, len(data)))
                elif command == "UIDL":
                    self.send("+OK %d uid-%s" % (n, names[n - 1]))
                elif command == "TOP":
                    self.send("+OK")
                    self.send_data(data.split(b"\r\n\r\n", 1)[0] + b"\r\n")
                elif command == "RETR":
                    self.send("+OK")
                    if mode == "endless":
                        try:
                            while True:
                                self.wfile.write(b"x" * 998 + b"\r\n")
                        except (BrokenPipeError, ConnectionResetError):
                            return
                    self.send_data(data)
                else:
                    deleted.add(n)
                    self.send("+OK deleted")
            elif command == "RSET":
                deleted.clear()
                self.send("+OK")
            else:
                self.send("-ERR unknown command")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate, or went


def main():
    options = argparse.ArgumentParser()
    options.add_argument("folder")
    options.add_argument("mode", nargs="?", default="")
    options.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    options.add_argument("--implicit", action="store_true")
    options.add_argument("--bind", default="127.0.0.1")
    options.add_argument("--log")
    arguments = options.parse_args()
    server = Server((arguments.bind, 0), Session)
    server.folder = arguments.folder
    server.mode = arguments.mode
    server.tls = None
    if arguments.tls:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(*arguments.tls)
    server.implicit = arguments.implicit
    server.log = arguments.log
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
