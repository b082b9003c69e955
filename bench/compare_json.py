#!/usr/bin/env python3
"""Writes the same ~180 KB campaign state as JSON with json_bench and with this language's json
module (its C accelerator), one after the other in one run, and prints the times and the ratio.
The data is the bench's own: it dumps it (wire style) and this script loads that text, checks
that json.dumps gives the very same bytes, and times json.dumps / json.loads on it. It then reads
the task texts of bench/data/task_decode_texts.txt on both sides: json.loads of each text and
base64.b64decode of its "data".

  bench/compare_json.py [--bench build/bench/json_bench] [--repetitions 5] [--check]

With --check the exit status is 1 when writing is less than 3 times as fast as json.dumps, or
reading (JSON or base64) less than 1.5 times as fast as the language.
"""
import argparse
import base64
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import timeit

TARGET = 3.0
READ_TARGET = 1.5


def run_bench(bench, dump_path, repetitions):
    env = dict(os.environ, QUENMOOR_JSON_BENCH_DUMP=str(dump_path))
    out = subprocess.run(
        [str(bench), "--benchmark_format=json", "--benchmark_filter=^BM_(json_(dumps_wire|loads)|task_.*)$",
         f"--benchmark_repetitions={repetitions}"],
        env=env, check=True, capture_output=True, text=True).stdout
    # The fastest repetition on both sides: on a shared machine the slow ones are other work.
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            name = b["run_name"]
            times[name] = min(times.get(name, float("inf")), b["real_time"] * scale)
    return times


def time_python(fn, repetitions):
    timer = timeit.Timer(fn)
    number, _ = timer.autorange()
    return min(t / number for t in timer.repeat(repeat=repetitions, number=number))


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(os.environ.get("BUILD_DIR", root / "build"))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=str(build / "bench" / "json_bench"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    tasks = []
    for line in (root / "bench" / "data" / "task_decode_texts.txt").read_text("utf-8").splitlines():
        label, task = line.split("\t", 1)
        tasks.append((label, task))

    with tempfile.TemporaryDirectory() as tmp:
        dump = pathlib.Path(tmp) / "state.json"
        ours = run_bench(args.bench, dump, args.repetitions)
        text = dump.read_text(encoding="ascii")
    value = json.loads(text)
    if json.dumps(value) != text:
        print("json_bench's text differs from json.dumps of the same value", file=sys.stderr)
        return 1
    theirs = {
        "BM_json_dumps_wire": time_python(lambda: json.dumps(value), args.repetitions),
        "BM_json_loads": time_python(lambda: json.loads(text), args.repetitions),
    }

    print(f"campaign state: {len(text)} bytes of JSON (identical text from both writers)")
    print(f"{'operation':<12} {'C++ (us)':>10} {'Python (us)':>12} {'ratio':>7}")
    ratios = {}
    for name, label in (("BM_json_dumps_wire", "json_dumps"), ("BM_json_loads", "json_loads")):
        ratios[name] = theirs[name] / ours[name]
        print(f"{label:<12} {ours[name] * 1e6:>10.1f} {theirs[name] * 1e6:>12.1f} "
              f"{ratios[name]:>6.2f}x")
    met = ratios["BM_json_dumps_wire"] >= TARGET
    print(f"writing target ({TARGET:.0f}x json.dumps): {'met' if met else 'NOT met'}")

    print(f"\n{'task text':<26} {'bytes':>6} {'json C++':>9} {'Python':>8} {'ratio':>7}"
          f" {'b64 C++':>9} {'Python':>8} {'ratio':>7}   (us)")
    lowest = None
    for label, task in tasks:
        data = json.loads(task)["data"]
        row = f"{label:<26} {len(task):>6}"
        for name, fn in (("BM_task_json_loads", lambda: json.loads(task)),
                         ("BM_task_base64_decode", lambda: base64.b64decode(data))):
            c = ours[f"{name}/{label}"]
            p = time_python(fn, args.repetitions)
            ratio = p / c
            lowest = ratio if lowest is None else min(lowest, ratio)
            row += f" {c * 1e6:>9.2f} {p * 1e6:>8.2f} {ratio:>6.2f}x"
        print(row)
    read_met = lowest >= READ_TARGET and ratios["BM_json_loads"] >= READ_TARGET
    print(f"reading target ({READ_TARGET}x json.loads and b64decode): "
          f"{'met' if read_met else 'NOT met'}")
    return 0 if (met and read_met) or not args.check else 1


if __name__ == "__main__":
    sys.exit(main())
