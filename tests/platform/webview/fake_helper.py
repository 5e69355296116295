"""A stand-in for zelk-webview in the tests of ZELK's side of it: it speaks
the frames of webview_protocol.h on the descriptor given after --fd.

FAKE_WEBVIEW_MODE says how: "deaf" reads nothing and answers nothing (a
helper whose pages hold it) until ZELK closes its end; "answering" (the default) sends the event
Finished for view 7 when it starts, answers GetString with the text
"answer N" (N the view), ends at Print (a helper that crashes), and answers
any other request with the number 0.
"""
import os
import select
import struct
import sys

HEADER = "<BBIIq"  # kind, operation, view, serial, number
REQUEST, REPLY, EVENT = 1, 2, 3
GET_STRING, PRINT, FINISHED = 5, 8, 20


def send(fd, kind, op, view, serial, number, text=b""):
    body = struct.pack(HEADER, kind, op, view, serial, number) + text
    frame = struct.pack("<I", len(body)) + body
    while frame:
        frame = frame[os.write(fd, frame):]


def main():
    fd = int(sys.argv[sys.argv.index("--fd") + 1])
    if os.environ.get("FAKE_WEBVIEW_MODE") == "deaf":
        # Nothing is read; the helper ends when ZELK closes its end.
        hangup = select.poll()
        hangup.register(fd, select.POLLRDHUP)
        hangup.poll(60000)
        return
    send(fd, EVENT, FINISHED, 7, 0, 200)
    pending = b""
    while True:
        data = os.read(fd, 65536)
        if not data:
            return
        pending += data
        while len(pending) >= 4:
            length = struct.unpack_from("<I", pending)[0]
            if len(pending) < 4 + length:
                break
            _, op, view, serial, _ = struct.unpack_from(HEADER, pending, 4)
            pending = pending[4 + length:]
            if op == PRINT:
                sys.exit(3)
            text = b"answer %d" % view if op == GET_STRING else b""
            send(fd, REPLY, op, view, serial, 0, text)


if __name__ == "__main__":
    main()
