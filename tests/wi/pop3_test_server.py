#!/usr/bin/env python3
"""A small POP3 server on the loopback interface for the Getmail tests.

It writes the port it listens on as its first line, then serves the
mailbox folder given as its argument: its files, sorted by name, are the
messages.  The user "ann" with the password "pw" may log in; deletions take
effect at QUIT, and RSET undoes them.  A second argument makes it hostile:
"silent" never answers, "garbage" greets with no POP3 status line, and
"endless" sends the data of RETR without end.
"""
import os
import socketserver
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

    def handle(self):
        folder = self.server.folder
        mode = self.server.mode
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
        for raw in self.rfile:
            words = raw.decode("latin-1").rstrip("\r\n").split(" ")
            command, args = words[0].upper(), words[1:]

            def message(n):
                if not logged or not (1 <= n <= len(names)) or n in deleted:
                    return None
                with open(os.path.join(folder, names[n - 1]), "rb") as f:
                    return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")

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


def main():
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Session)
    server.daemon_threads = True
    server.folder = sys.argv[1]
    server.mode = sys.argv[2] if len(sys.argv) > 2 else ""
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
