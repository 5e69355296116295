#!/usr/bin/env python3
"""A small SMTP server on the loopback interface for the Sendmail tests.

It writes the port it listens on as its first line and stores every message
it accepts in the folder given as its argument, as N.eml (the envelope
first, as lines "MAIL FROM:" and "RCPT TO:", then "AUTH:" with the user when
the client logged in and "TLS: yes" when the message came encrypted), until
it is ended.  A message for "refuse@example.org" is refused with 554.  Every
command line it reads is written to commands.log in the folder, byte for
byte (so that a test sees what a client never sent).

Options: --tls CERT KEY offers STARTTLS with that certificate and key;
--implicit then speaks TLS from the first byte (submission over TLS);
--auth USER:PASSWORD offers AUTH PLAIN and LOGIN and takes only those
credentials; --smtputf8 offers SMTPUTF8 (addresses in UTF-8); --bind
ADDRESS listens there instead of on 127.0.0.1.
"""
import argparse
import base64
import os
import socketserver
import ssl
import sys


class Session(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write(line.encode("latin-1") + b"\r\n")
        self.wfile.flush()

    def readline(self):
        raw = self.rfile.readline(65536)
        if not raw:
            return None
        line = raw.decode("latin-1").rstrip("\r\n")
        with open(os.path.join(self.server.folder, "commands.log"), "ab") as log:
            log.write(line.encode("latin-1") + b"\n")
        return line

    def encrypt(self):
        self.connection = self.server.tls.wrap_socket(self.connection, server_side=True)
        self.request = self.connection
        self.rfile = self.connection.makefile("rb")
        self.wfile = self.connection.makefile("wb", buffering=0)
        self.encrypted = True

    def hello(self, extended):
        if not extended:
            self.send("250 zelk-test")
            return
        lines = ["zelk-test", "8BITMIME"]
        if self.server.smtputf8:
            lines.append("SMTPUTF8")
        if self.server.tls is not None and not self.encrypted:
            lines.append("STARTTLS")
        if self.server.auth is not None:
            lines.append("AUTH PLAIN LOGIN")
        for line in lines[:-1]:
            self.send("250-" + line)
        self.send("250 " + lines[-1])

    def login(self, words):
        mechanism = words[1].upper() if len(words) > 1 else ""
        if mechanism == "PLAIN":
            token = words[2] if len(words) > 2 else None
            if token is None:
                self.send("334 ")
                token = self.readline()
            parts = base64.b64decode(token or "").split(b"\0")
            given = parts[1:] if len(parts) == 3 else []
        elif mechanism == "LOGIN":
            self.send("334 VXNlcm5hbWU6")
            user = base64.b64decode(self.readline() or "")
            self.send("334 UGFzc3dvcmQ6")
            given = [user, base64.b64decode(self.readline() or "")]
        else:
            self.send("504 unknown mechanism")
            return None
        if [g.decode("latin-1") for g in given] == list(self.server.auth):
            self.send("235 welcome")
            return given[0].decode("latin-1")
        self.send("535 wrong credentials")
        return None

    def handle(self):
        self.encrypted = False
        if self.server.implicit:
            self.encrypt()
        self.send("220 zelk-test ready")
        sender, recipients, user = None, [], None
        while True:
            line = self.readline()
            if line is None:
                return
            words = line.split(" ")
            command = words[0].upper()
            if command in ("EHLO", "HELO"):
                self.hello(command == "EHLO")
            elif command == "STARTTLS" and self.server.tls is not None and not self.encrypted:
                self.send("220 go ahead")
                self.encrypt()
                sender, recipients, user = None, [], None
            elif command == "AUTH" and self.server.auth is not None:
                user = self.login(words)
            elif command == "MAIL" and line[5:].upper().startswith("FROM:"):
                sender = line[10:].strip().split(" ")[0].strip("<>")
                recipients = []
                self.send("250 OK")
            elif command == "RCPT" and line[5:].upper().startswith("TO:"):
                if sender is None:
                    self.send("503 Error: need MAIL command")
                else:
                    recipients.append(line[8:].strip().strip("<>"))
                    self.send("250 OK")
            elif command == "DATA":
                if not recipients:
                    self.send("503 Error: need RCPT command")
                    continue
                self.send("354 End data with <CR><LF>.<CR><LF>")
                lines = []
                while True:
                    raw = self.rfile.readline(1 << 20)
                    if not raw or raw == b".\r\n":
                        break
                    raw = raw[:-2] if raw.endswith(b"\r\n") else raw
                    lines.append(raw[1:] if raw.startswith(b".") else raw)
                if "refuse@example.org" in recipients:
                    self.send("554 refused")
                else:
                    self.store(sender, recipients, user, b"\n".join(lines))
                    self.send("250 OK")
                sender, recipients = None, []
            elif command == "RSET":
                sender, recipients = None, []
                self.send("250 OK")
            elif command == "QUIT":
                self.send("221 Bye")
                return
            else:
                self.send("502 Error: command not implemented")

    def store(self, sender, recipients, user, data):
        self.server.count += 1
        path = os.path.join(self.server.folder, "%d.eml" % self.server.count)
        with open(path + ".part", "wb") as out:
            out.write(("MAIL FROM:%s\n" % sender).encode())
            for to in recipients:
                out.write(("RCPT TO:%s\n" % to).encode())
            if user is not None:
                out.write(("AUTH:%s\n" % user).encode())
            if self.encrypted:
                out.write(b"TLS: yes\n")
            out.write(b"\n" + data)
        os.rename(path + ".part", path)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate, or went


def main():
    options = argparse.ArgumentParser()
    options.add_argument("folder")
    options.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    options.add_argument("--implicit", action="store_true")
    options.add_argument("--auth")
    options.add_argument("--smtputf8", action="store_true")
    options.add_argument("--bind", default="127.0.0.1")
    arguments = options.parse_args()
    server = Server((arguments.bind, 0), Session)
    server.folder = arguments.folder
    server.count = 0
    server.tls = None
    if arguments.tls:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(*arguments.tls)
    server.implicit = arguments.implicit
    server.smtputf8 = arguments.smtputf8
    server.auth = tuple(arguments.auth.split(":", 1)) if arguments.auth else None
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
