#!/usr/bin/env python3
"""A scripted game server for tests and the demo.

It speaks the game server's wire protocol on 127.0.0.1 (4-byte big-endian length, then JSON),
answers the identification with a client id, answers every "get_all_tasks" with the next batch of
its scene, and records every message it receives, with the time it came, as one JSON line.

A scene is a Python file that defines BATCHES: a list whose items are, one per poll,
  - a list of tasks: task texts (str) or the results of task(...) below;
  - a dict: sent as the whole reply, unchanged (e.g. {} for a reply without "tasks");
  - the string "close": the connection is closed instead of answering.
After the last batch every poll gets {"tasks": []}. Scene files see task, task_text, deque,
RotationDirection and CampaignState as globals (the server's classes come from server_classes
beside this file), so tiles are written as tuples, as the game server writes them.

Task texts are the same bytes under every python3: pickle protocol 4, and RotationDirection
members by value, RotationDirection(-1). task(..., rotation_by_name=True) writes them by name
instead, getattr(RotationDirection, "CLOCK_WISE"), as some 3.11 releases pickle enum members.

Usage: scripted_server.py --scene FILE [--port N] [--log FILE] [--max-seconds S]
The chosen port is printed as "PORT <n>" on standard output once the server listens.
"""

import argparse
import base64
import collections
import json
import socket
import struct
import sys
import threading
import time

from server_classes import REQUIRED, TASK_FIELDS, CampaignState, RotationDirection, dumps

MAX_MESSAGE_SIZE = 1048576
PROTOCOL = 4  # the game server's default pickle protocol


def task_text(class_name, fields, protocol=PROTOCOL, rotation_by_name=False):
    """The task text for a class name and a field map, as the game server writes it."""
    data = base64.b64encode(dumps(fields, protocol, rotation_by_name=rotation_by_name)).decode("ascii")
    return json.dumps({"class_name": class_name, "data": data},
                      separators=(",", ":"), ensure_ascii=False)


def task(class_name, protocol=PROTOCOL, *, rotation_by_name=False, **given):
    """A task text with every field of a known class written, defaults filled in."""
    spec = TASK_FIELDS.get(class_name)
    if spec is None:  # an unknown class is sent with just the given fields
        return task_text(class_name, dict(given), protocol, rotation_by_name)
    names = [name for name, _ in spec]
    unknown = [name for name in given if name not in names]
    if unknown:
        raise TypeError(f"{class_name} has no field {unknown[0]}")
    fields = {}
    for name, default in spec:
        if name in given:
            fields[name] = given[name]
        elif default is REQUIRED:
            raise TypeError(f"{class_name} needs {name}")
        else:
            fields[name] = default
    return task_text(class_name, fields, protocol, rotation_by_name)


def load_scene(path):
    scope = {"task": task, "task_text": task_text, "deque": collections.deque,
             "RotationDirection": RotationDirection, "CampaignState": CampaignState,
             "__file__": path}
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), scope)
    batches = scope.get("BATCHES")
    if not isinstance(batches, list):
        raise SystemExit(f"scene {path} defines no BATCHES list")
    return batches


class Recorder:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None

    def record(self, connection, message):
        if self.file is None:
            return
        line = json.dumps({"time": time.time(), "connection": connection, "message": message})
        with self.lock:
            self.file.write(line + "\n")
            self.file.flush()  # written before the answer goes out, so a reader sees it at once


def recv_exact(conn, n):
    chunks = []
    while n > 0:
        chunk = conn.recv(min(n, 65536))
        if not chunk:
            return None
        chunks.append(chunk)
        n -= len(chunk)
    return b"".join(chunks)


def receive(conn):
    header = recv_exact(conn, 4)
    if header is None:
        return None
    (length,) = struct.unpack(">I", header)
    if length > MAX_MESSAGE_SIZE:
        raise ValueError(f"Message too large: {length} bytes")
    body = recv_exact(conn, length) if length else b""
    if body is None:
        return None
    return json.loads(body.decode("utf-8"))


def send(conn, value):
    body = json.dumps(value).encode("utf-8")
    conn.sendall(struct.pack(">I", len(body)) + body)


class Scene:
    def __init__(self, batches):
        self.lock = threading.Lock()
        self.batches = list(batches)
        self.next = 0

    def next_batch(self):
        with self.lock:
            if self.next >= len(self.batches):
                return []
            batch = self.batches[self.next]
            self.next += 1
            return batch


def serve_connection(conn, number, scene, recorder):
    with conn:
        identified = False
        while True:
            try:
                message = receive(conn)
            except (OSError, ValueError) as error:
                print(f"connection {number}: {error}", file=sys.stderr, flush=True)
                return
            if message is None:
                return
            recorder.record(number, message)
            if not identified and isinstance(message, dict) and "client_type" in message:
                identified = True
                send(conn, {"client_id": number})
                continue
            command = message.get("command") if isinstance(message, dict) else None
            if command == "get_all_tasks":
                batch = scene.next_batch()
                if batch == "close":
                    return
                send(conn, batch if isinstance(batch, dict) else {"tasks": list(batch)})
            elif command == "get_task":
                send(conn, {"task": None})
            elif command == "post_user_input":
                send(conn, {"status": "success"})
            else:
                send(conn, {"error": f"unknown command {command!r}"})


def main():
    parser = argparse.ArgumentParser(description="Scripted game server (127.0.0.1 only).")
    parser.add_argument("--scene", required=True, help="Python file that defines BATCHES")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--log", help="JSON-lines file for the received messages")
    parser.add_argument("--max-seconds", type=float, default=600.0,
                        help="the server stops by itself after this long")
    args = parser.parse_args()

    scene = Scene(load_scene(args.scene))
    recorder = Recorder(args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    print(f"PORT {listener.getsockname()[1]}", flush=True)

    deadline = time.monotonic() + args.max_seconds
    number = 0
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return
        listener.settimeout(min(remaining, 1.0))
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(None)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        number += 1
        threading.Thread(target=serve_connection, args=(conn, number, scene, recorder),
                         daemon=True).start()


if __name__ == "__main__":
    main()
