"""Runs tools/scripted_server.py scenes for one test process, in one interpreter.

Starting python3 costs far more than a test, so a test process starts this host once and asks it
for each scene's server. Each server is a fork of the host running scripted_server.main() with
the arguments it is given, as that command line would run it, so every option of the server can
be asked for.

The host writes "READY" once it takes requests. Requests come on standard input, one JSON list
of texts per line, and each gets one line of answer on standard output:
  ["start", FOLDER, ARG...]  a server with these arguments; its standard output and error go to
                             FOLDER/server.out and FOLDER/server.err.
                             -> "PORT <port> <pid>" once it listens, or "ENDED <how>" when it
                                ended before (server.err says why)
  ["stop", "<pid>"]          -> "STOPPED" once that server has ended
The host ends when its standard input closes, as it does when the test process ends however it
ends, and its servers end with it, even when it is killed.
"""

import json
import os
import signal
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import scripted_server

START_SECONDS = 20
MAX_REQUEST = 65536


def describe(status):
    if os.WIFEXITED(status):
        return f"exit status {os.WEXITSTATUS(status)}"
    if os.WIFSIGNALED(status):
        return f"signal {os.WTERMSIG(status)}"
    return f"wait status {status}"


def end_with_host(watch):
    # Only the host holds the pipe's writing end: reading ends when the host has ended.
    os.read(watch, 1)
    os._exit(0)


def serve(folder, args, watch):
    """In the forked child: the server's own standard streams, then the server."""
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    for fd, name in ((1, "server.out"), (2, "server.err")):
        out = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(out, fd)
        os.close(out)
    os.close(null)
    threading.Thread(target=end_with_host, args=(watch,), daemon=True).start()
    sys.argv = ["scripted_server.py"] + args
    code = 0
    try:
        scripted_server.main()
    except SystemExit as end:
        if isinstance(end.code, int) or end.code is None:
            code = end.code or 0
        else:
            print(end.code, file=sys.stderr)
            code = 1
    except BaseException:
        traceback.print_exc()
        code = 1
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)


def first_line(path):
    """The file's first line once it is whole, else ""."""
    try:
        with open(path, "rb") as f:
            start = f.read(64)
    except OSError:
        return ""
    return start.split(b"\n", 1)[0].decode("ascii", "replace") if b"\n" in start else ""


def start(folder, args, watch_read, watch_write):
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(watch_write)
            serve(folder, args, watch_read)
        except BaseException:
            traceback.print_exc()
        finally:
            os._exit(1)  # never back into the host's loop
    deadline = time.monotonic() + START_SECONDS
    while True:
        words = first_line(os.path.join(folder, "server.out")).split()
        if len(words) == 2 and words[0] == "PORT":
            return pid, f"PORT {words[1]} {pid}"
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended == pid:
            return None, f"ENDED with {describe(status)}"
        if time.monotonic() > deadline:
            stop(pid)
            return None, f"ENDED: not listening after {START_SECONDS} s"
        time.sleep(0.005)


def stop(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)


def main():
    watch_read, watch_write = os.pipe()
    servers = set()
    requests = sys.stdin.buffer
    sys.stdout.write("READY\n")
    sys.stdout.flush()
    while True:
        line = requests.readline(MAX_REQUEST)
        if not line:
            break
        request = json.loads(line.decode("utf-8"))
        if request[0] == "start":
            pid, answer = start(request[1], request[2:], watch_read, watch_write)
            if pid is not None:
                servers.add(pid)
        elif request[0] == "stop" and int(request[1]) in servers:
            servers.discard(int(request[1]))
            stop(int(request[1]))
            answer = "STOPPED"
        else:
            raise SystemExit(f"unknown request {line[:200]!r}")
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()
    for pid in servers:
        stop(pid)


if __name__ == "__main__":
    main()
