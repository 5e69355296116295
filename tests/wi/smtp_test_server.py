#!/usr/bin/env python3
"""A small SMTP server on the loopback interface for the Sendmail tests.

It writes the port it listens on as its first line and stores every message
it accepts in the folder given as its argument, as N.eml (the envelope's
sender and recipients first, as lines "MAIL FROM:" and "RCPT TO:"), until it
is ended.  A message for "refuse@example.org" is refused with 554.
"""
import os
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import asyncore  # noqa: E402
import smtpd  # noqa: E402


class Store(smtpd.SMTPServer):
    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), None, decode_data=False)
        self.folder = folder
        self.count = 0

    def process_message(self, peer, mailfrom, rcpttos, data, **kwargs):
        if "refuse@example.org" in rcpttos:
            return "554 refused"
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(("MAIL FROM:%s\n" % mailfrom).encode())
            for to in rcpttos:
                out.write(("RCPT TO:%s\n" % to).encode())
            out.write(b"\n" + data)
        os.rename(path + ".part", path)
        return None


def main():
    server = Store(sys.argv[1])
    sys.stdout.write("%d\n" % server.socket.getsockname()[1])
    sys.stdout.flush()
    asyncore.loop(timeout=0.2)


if __name__ == "__main__":
    main()
