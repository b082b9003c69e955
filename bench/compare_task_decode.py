#!/usr/bin/env python3
"""Task decoding side by side: our decoder (task text -> task object) against Python 3 doing
json.loads + base64.b64decode + pickle.loads on the same task texts, in one run.

    compare_task_decode.py --write-data           regenerate bench/data/task_decode_texts.txt
    compare_task_decode.py BENCH_BINARY [--min-ratio 1.5]
    compare_task_decode.py --python-times         Python's times for the texts, as JSON

The texts are built as the game server builds them: json.dumps of {"class_name", "data"}, the data
being base64 of pickle.dumps (protocol 4, the default) of the task's fields as a dict.

Beside the ratio stands the best ratio our values allow: Python's time over the time of making the
result's blocks alone (values_alone: a copy of the decoded value) plus our JSON and base64 stages.
It is shown for texts whose data fetches nothing but strings from the memo, where every tuple and
container is made once and that copy is a true lower bound of any reader.
"""

import argparse
import base64
import json
import os
import pickle
import pickletools
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
DATA = HERE / "data" / "task_decode_texts.txt"

sys.path.insert(0, str(HERE.parent / "tools"))
from server_classes import RotationDirection  # noqa: E402


def task_text(class_name, fields):
    data = base64.b64encode(pickle.dumps(fields, protocol=4)).decode("ascii")
    return json.dumps({"class_name": class_name, "data": data})


def representative_texts():
    board = {"map_height": 20, "map_width": 20,
             "valid_map_coordinates": [(x, y) for y in range(20) for x in range(20)],
             "floor_color_map": [(3, 5), (4, 6)], "wall_color_map": [(1, 2)]}
    # 60 reachable tiles around (10, 10) with breadth-first paths, as a move prompt carries them.
    start = (10, 10)
    parent = {start: None}
    frontier = [start]
    reachable = []
    while len(reachable) < 60:
        nxt = []
        for cell in frontier:
            for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
                n = (cell[0] + dx, cell[1] + dy)
                if n not in parent and len(reachable) < 60:
                    parent[n] = cell
                    reachable.append(n)
                    nxt.append(n)
        frontier = nxt
    paths = {}
    for cell in reachable:
        path, c = [], cell
        while c is not None:
            path.append(c)
            c = parent[c]
        paths[cell] = path[::-1]
    mouse = {"prompt": "Choose where to move", "reachable_positions": reachable,
             "reachable_paths": paths, "single_keystroke": True}
    names = ["knight", "skeleton", "wizard", "evilblob", "demon"]
    entities = {"entities": [{"id": i, "name": names[i % 5], "position": (i % 20, i // 20), "priority": 1 + i % 3}
                             for i in range(50)]}
    remove = {"entity_id": 12, "show_death_animation": True, "action_steps": None,
              "rotation_direction": RotationDirection.CLOCK_WISE, "rotation_duration_ms": 500,
              "rotation_final_scale": 0.0, "rotation_count": 1.0}
    return [
        ("BoardInitTask_20x20", task_text("BoardInitTask", board)),
        ("MouseInputTask_60_paths", task_text("MouseInputTask", mouse)),
        ("AddEntitiesTask_50", task_text("AddEntitiesTask", entities)),
        ("RemoveEntityTask", task_text("RemoveEntityTask", remove)),
    ]


def write_data(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(f"{label}\t{text}\n" for label, text in representative_texts()), encoding="utf-8")


def read_data(path):
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        label, text = line.split("\t", 1)
        rows.append((label, text))
    return rows


def shares_only_strings(text):
    """Whether the text's data fetches nothing but strings from the memo."""
    data = base64.b64decode(json.loads(text)["data"])
    memo_kinds = {}
    last = None
    for op, arg, _ in pickletools.genops(data):
        if op.name == "MEMOIZE":
            memo_kinds[len(memo_kinds)] = last
        elif op.name in ("BINPUT", "LONG_BINPUT"):
            memo_kinds[arg] = last
        elif op.name in ("BINGET", "LONG_BINGET"):
            if memo_kinds.get(arg) not in ("SHORT_BINUNICODE", "BINUNICODE"):
                return False
        else:
            last = op.name
    return True


def python_ns_per_decode(text, min_seconds=0.2, repeats=5):
    """The fastest of `repeats` timed runs, as for our side: the least disturbed one."""
    def decode():
        obj = json.loads(text)
        return pickle.loads(base64.b64decode(obj["data"]))

    n = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(n):
            decode()
        elapsed = time.perf_counter() - t0
        if elapsed >= min_seconds:
            break
        n *= 2
    best = elapsed
    for _ in range(repeats - 1):
        t0 = time.perf_counter()
        for _ in range(n):
            decode()
        best = min(best, time.perf_counter() - t0)
    return best * 1e9 / n


def python_ns_in_fresh_process(data_path, repeats=2):
    """Python's fastest times in a process of its own, as each round of our side gets one: on
    a shared machine a process can keep a slow spell (a busy core) for as long as it runs."""
    out = subprocess.run([sys.executable, __file__, "--python-times", f"--repeats={repeats}"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, QUENMOOR_TASK_TEXTS=str(data_path))).stdout
    return json.loads(out)


def cpp_ns_per_decode(binary, data_path, repeats=5):
    """The fastest of `repeats` repetitions of each decode benchmark."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    try:
        env = dict(os.environ, QUENMOOR_TASK_TEXTS=str(data_path))
        subprocess.run([binary, "--benchmark_filter=^(decode|values_alone|stage_json|stage_base64)/",
                        f"--benchmark_out={out_path}",
                        "--benchmark_out_format=json", f"--benchmark_repetitions={repeats}",
                        "--benchmark_min_time=0.2"], check=True, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        report = json.loads(Path(out_path).read_text())
    finally:
        os.unlink(out_path)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    best = {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["name"].split("/", 2)[0] + "/" + b["name"].split("/", 2)[1]
        ns = b["real_time"] * scale[b["time_unit"]]
        best[name] = min(best.get(name, ns), ns)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--write-data", action="store_true")
    parser.add_argument("--min-ratio", type=float, default=1.5)
    parser.add_argument("--python-times", action="store_true")
    parser.add_argument("--repeats", type=int, default=2)
    args = parser.parse_args()
    if args.write_data:
        write_data(DATA)
        return 0
    if args.python_times:
        data = Path(os.environ.get("QUENMOOR_TASK_TEXTS", DATA))
        print(json.dumps({label: python_ns_per_decode(text, repeats=args.repeats)
                          for label, text in read_data(data)}))
        return 0
    if not args.binary:
        parser.error("the bench binary is needed")
    rows = read_data(DATA)
    # Rounds of both sides in turn, each in a fresh process, keeping each side's fastest: a
    # slow spell of the machine then hits both sides alike instead of only the one that
    # happened to run in it. On a shared machine such a spell can last half a minute, hence
    # five rounds.
    cpp, python = {}, {}
    for _ in range(5):
        for name, ns in cpp_ns_per_decode(args.binary, DATA, repeats=2).items():
            cpp[name] = min(cpp.get(name, ns), ns)
        for label, ns in python_ns_in_fresh_process(DATA, repeats=2).items():
            python[label] = min(python.get(label, ns), ns)
    print(f"{'task text':<26}{'bytes':>8}{'ours us':>10}{'python us':>11}{'ratio':>8}"
          f"{'blocks us':>11}{'best ratio':>12}")
    worst = None
    for label, text in rows:
        ours = cpp["decode/" + label]
        theirs = python[label]
        ratio = theirs / ours
        worst = ratio if worst is None else min(worst, ratio)
        line = f"{label:<26}{len(text):>8}{ours / 1e3:>10.2f}{theirs / 1e3:>11.2f}{ratio:>7.1f}x"
        if shares_only_strings(text):
            blocks = cpp["values_alone/" + label]
            least = blocks + cpp["stage_json/" + label] + cpp["stage_base64/" + label]
            line += f"{blocks / 1e3:>11.2f}{theirs / least:>11.1f}x"
        print(line)
    print(f"lowest ratio {worst:.1f}x (target {args.min_ratio:.1f}x)")
    return 0 if worst >= args.min_ratio else 1


if __name__ == "__main__":
    sys.exit(main())
