#!/usr/bin/env python3
"""Closes a terminal under a running zelk, as a user closes its window, and
counts the closes after which the work was saved.

Each round runs `bash -i` in a new pseudo-terminal, in a home folder of its
own, starts zelk there as bash's job, types a line that keeps some work and
(by turns) leaves zelk idle at its prompt, running a :While loop, just
after a WS FULL, or defining a function with ∇; then it closes the
terminal.  The kernel sends SIGHUP to
the terminal's foreground group and bash passes its own SIGHUP on to its
job.  A round counts as saved when zelk has ended, CONTINUE holds the work
(a new zelk loads it back) and no temporary of a save is left in the
library.

    scripts/terminal-closes.py [--zelk build/zelk] [--rounds 20]

Prints one line per round and the count at the end; the exit status is 0
only when every round saved.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Each setup: the lines typed after the work is kept, and the line that
# shows the work again in the workspace loaded back.
KEPT = "'kept ',⍕+/KEPT"
SETUPS = {
    "idle": ([], KEPT),
    "in a :While loop": ([
        "⎕FX 'SPIN' 'N←0' ':While 1' 'N←N+1' ':EndWhile'",
        "SPIN",
    ], KEPT),
    "after WS FULL": ([
        "BIG←(2*21)⍴○1 ⋄ MORE←BIG,BIG",
    ], KEPT),
    # A function being defined keeps the lines typed so far.
    "in the ∇ editor": ([
        "∇R←SHOWN",
        "R←" + KEPT,
    ], "SHOWN"),
}


def read_until(fd, part, seen, timeout):
    """Reads the terminal until `part` shows (True) or the time is up."""
    deadline = time.monotonic() + timeout
    while part not in seen[0]:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        seen[0] += chunk.decode("utf-8", "replace")
    return True


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie has ended; only its parent has not looked yet.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def one_close(zelk, setup_lines, check_line, home):
    env = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "PATH": os.path.dirname(zelk) + ":/usr/bin:/bin",
        "TERM": "xterm",
        "PS1": "READY$ ",
        "LANG": "C.UTF-8",
    }
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(home)
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
    seen = [""]
    try:
        if not read_until(master, "READY$ ", seen, 10):
            return "bash did not start"
        os.write(master, b"zelk\r")
        if not read_until(master, "CLEAR WS", seen, 20):
            return "zelk did not start: " + seen[0][-200:]
        os.write(master, "KEPT←⍳5 ⋄ 'kept ',⍕+/KEPT\r".encode())
        if not read_until(master, "kept 15", seen, 10):
            return "the work was not kept: " + seen[0][-200:]
        for line in setup_lines:
            os.write(master, (line + "\r").encode())
            time.sleep(0.3)
        zelks = [p for p in children(pid)]
        if not zelks:
            return "no zelk under bash"
    finally:
        os.close(master)
    deadline = time.monotonic() + 60
    while any(alive(p) for p in zelks) and time.monotonic() < deadline:
        time.sleep(0.05)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    if any(alive(p) for p in zelks):
        for p in zelks:
            os.kill(p, signal.SIGKILL)
        return "zelk still ran a minute after the close"
    library = os.path.join(home, "data", "ZELK", "workspaces")
    names = os.listdir(library) if os.path.isdir(library) else []
    left = [n for n in names if n.startswith(".zelk-save-")]
    if left:
        return "a temporary was left: " + ", ".join(left)
    if "CONTINUE" not in names:
        return "no CONTINUE"
    check = subprocess.run(
        [zelk], input=")LOAD CONTINUE\n" + check_line + "\n)OFF\n", capture_output=True,
        text=True, env=env, timeout=30)
    if "kept 15" not in check.stdout:
        return "CONTINUE does not hold the work: " + check.stdout[-200:]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--zelk", default="build/zelk")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    zelk = os.path.abspath(args.zelk)
    saved = 0
    setups = list(SETUPS.items())
    for round_number in range(args.rounds):
        name, (lines, check_line) = setups[round_number % len(setups)]
        home = tempfile.mkdtemp(prefix="zelk-close-")
        try:
            failure = one_close(zelk, lines, check_line, home)
        finally:
            shutil.rmtree(home, ignore_errors=True)
        saved += failure is None
        print(f"close {round_number + 1:2} ({name}): {'saved' if failure is None else failure}", flush=True)
    print(f"{saved} of {args.rounds} closes saved CONTINUE")
    return 0 if saved == args.rounds else 1


if __name__ == "__main__":
    sys.exit(main())
