#!/usr/bin/env bash
# How light the game is on the player's machine, as budgets, measured beside the floor: a bare
# SDL2 program (bench/floor/sdl_floor.c) that shows one 720 x 820 streaming texture at 30 frames
# a second, either presenting every frame or only when its content changed. Both run side by side
# under one Xvfb display in one run; every figure is taken over $RUNS runs (the scripted game
# $GAMES times) and printed as min / median / max beside the floor's, with its budget, pass or
# FAIL, and the load average when it was taken:
#   - idle at a still game screen: CPU (the threads' run time, /proc/PID/task/*/schedstat)
#     <= 1% of a core, and no frame presented while nothing changes;
#   - resident memory (VmRSS) at the game screen <= 1.5x the floor's on the same renderer, and
#     its growth <= 16 MB after 10,000 distinct log lines and after eight 100,000-character names;
#   - exec to window mapped and to first frame presented <= 1.5x the floor's;
#   - the worst whole frame of a scripted game <= 5 ms: the real game on SDL's backend, each frame
#     from its first event poll to the next one, less the frame pacing's sleep (input, update,
#     drawing and present); the floor presenting every frame runs beside it. The first frame, in
#     which SDL makes the window's surface and texture, is start-up: it is held to the first-frame
#     budget, and its whole time is printed apart.
# The times and the idle CPU are judged on the median of the runs (a busy machine disturbs single
# runs), memory and presents on every run. Start-up, presents and whole frames are told by an
# LD_PRELOAD shim (bench/floor/timing_shim.c) that times both programs alike. The script exits
# with status 1 when a budget fails.
#
# Usage: bench/measure_lightness.sh [BUILD_DIR]        (default: build)
#   Build first:  cmake --build build --target quenmoor sdl_floor timing_shim
#   Settings from the environment: RUNS=5 (runs of start-up, idle and memory), GAMES=5 (scripted
#   games timed), IDLE_SECONDS=10, SETTLE_SECONDS=1.5 (after the screen is up, before the idle
#   figures); KEEP_WORK=1 keeps the run's files (logs, shim timestamps, request logs) for a look;
#   SDL_RENDER_DRIVER=software (or opengl) forces the game's renderer, and with
#   SDL_FRAMEBUFFER_ACCELERATION=0 the software one draws without GL; the floor follows the game.
#
# The dev port is fixed: quenmoor --dev connects to 127.0.0.1:8000, the port the end-to-end tests
# use as well. So the whole measurement runs in a network namespace of its own, with a loopback
# of its own, where that is permitted (unshare -n, as root); otherwise under
# flock /tmp/quenmoor-ports.lock, which the end-to-end tests take too.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build}")"
if [ -z "${MEASURE_LIGHTNESS_INNER:-}" ]; then
  export MEASURE_LIGHTNESS_INNER=1
  if command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    export MEASURE_LIGHTNESS_PORT_BY="a network namespace of its own"
    exec unshare -n bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$BUILD"
  fi
  export MEASURE_LIGHTNESS_PORT_BY="flock /tmp/quenmoor-ports.lock"
  exec flock /tmp/quenmoor-ports.lock "$0" "$BUILD"
fi

RUNS="${RUNS:-5}"
GAMES="${GAMES:-5}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"
SETTLE_SECONDS="${SETTLE_SECONDS:-1.5}"
PORT=8000
GAME="$BUILD/quenmoor"
FLOOR="$BUILD/bench/sdl_floor"
SHIM="$BUILD/bench/timing_shim.so"
for f in "$GAME" "$FLOOR" "$SHIM"; do
  [ -e "$f" ] || { echo "missing $f: cmake --build $BUILD --target quenmoor sdl_floor timing_shim" >&2; exit 2; }
done
for n in "$RUNS" "$GAMES"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "RUNS and GAMES are counts of runs (1 or more)" >&2; exit 2; }
done
for tool in Xvfb xdotool python3 flock; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

# Where permitted, everything measured runs at a raised priority, so that other work on the
# machine disturbs the figures less; the game and the floor alike.
NICE=()
if [ "$(nice -n -10 nice 2>/dev/null)" -lt "$(nice)" ]; then NICE=(nice -n -10); fi

WORK="$(mktemp -d /tmp/measure_lightness.XXXXXX)"
PIDS=()
RESULTS="$WORK/results"
: >"$RESULTS"
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $WORK" >&2; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
fail() { echo "measure_lightness: $*" >&2; exit 1; }
put() { echo "$1 $2" >>"$RESULTS"; }  # KEY VALUE, read by the table at the end
put_load() { put "load_$1" "$(cut -d' ' -f1 /proc/loadavg)"; }  # the 1-minute load as SECTION ended
log() { echo "[$(date +%T)] $*" >&2; }

# --- the display: the first free number from 53 on -------------------------------------------
start_display() {
  local n
  for n in $(seq 53 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # -noreset: no reset as the probe leaves, which could refuse the next program's connection.
    "${NICE[@]}" Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB=$!
    PIDS+=("$XVFB")
    for _ in $(seq 50); do
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$XVFB" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB" 2>/dev/null || true
  done
  fail "no Xvfb display could be started"
}

# --- the scripted game server on the dev port ------------------------------------------------
# start_server SCENE TAG: serves SCENE, logging what it receives to $WORK/TAG.jsonl; sets SERVER.
start_server() {
  : >"$WORK/$2.jsonl"
  "${NICE[@]}" python3 "$ROOT/tools/scripted_server.py" --scene "$1" --port "$PORT" --log "$WORK/$2.jsonl" \
    --max-seconds 600 >"$WORK/$2.server.out" 2>"$WORK/$2.server.err" &
  SERVER=$!
  PIDS+=("$SERVER")
  for _ in $(seq 100); do
    grep -q '^PORT ' "$WORK/$2.server.out" 2>/dev/null && return 0
    kill -0 "$SERVER" 2>/dev/null || break
    sleep 0.05
  done
  cat "$WORK/$2.server.err" >&2
  fail "the scripted server did not start on port $PORT (is it taken?)"
}
# stop PID: asks it to end, then makes it end after 5 s.
stop() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

count() { grep -c -F "$1" "$2" 2>/dev/null || true; }
# wait_for TEXT N FILE SECONDS: until FILE has N lines holding TEXT.
wait_for() {
  local deadline=$((SECONDS + $4))
  while ((SECONDS < deadline)); do
    (($(count "$1" "$3") >= $2)) && return 0
    sleep 0.05
  done
  fail "waited $4 s for $2 lines with $1 in $3 (got $(count "$1" "$3"))"
}
wait_for_window() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "no window named $1"
}

# launch TAG [--shim] [--driver NAME] PROGRAM ARGS...: starts PROGRAM in $WORK with its output
# in $WORK/TAG.*; sets LAUNCHED to its process id. With --shim its start-up is timestamped into
# $WORK/TAG.shim; --driver sets SDL's render driver (and the game's framebuffer acceleration).
launch() {
  local tag="$1"
  shift
  local shim="" driver=""
  if [ "$1" = --shim ]; then shim="$SHIM"; shift; fi
  if [ "$1" = --driver ]; then driver="$2"; shift 2; fi
  rm -f "$WORK/$tag.shim" "$WORK/$tag.shim.count"
  (
    cd "$WORK"
    if [ -n "$shim" ]; then
      export LD_PRELOAD="$shim" BENCH_SHIM_LOG="$WORK/$tag.shim"
    fi
    if [ -n "$driver" ]; then
      export SDL_RENDER_DRIVER="$driver"
      if [ "$FLOOR_ACCEL" != unset ]; then export SDL_FRAMEBUFFER_ACCELERATION="$FLOOR_ACCEL"; fi
    fi
    # The priority is raised on this shell, so that the timed exec is the program's own.
    if [ ${#NICE[@]} -gt 0 ]; then renice -n -10 -p "$BASHPID" >/dev/null; fi
    BENCH_T0=$EPOCHREALTIME exec "$@" >"$WORK/$tag.out" 2>"$WORK/$tag.err"
  ) &
  LAUNCHED=$!
  PIDS+=("$LAUNCHED")
}
alive() { kill -0 "$1" 2>/dev/null || fail "$2 ended: $(cat "$WORK/$2.err" 2>/dev/null | tail -n 5)"; }

# shim_field TAG EVENT: the last EVENT line's time (or for "renderer"/"video", its name).
shim_field() {
  awk -v e="$2" '$1 == e { v = $2; if (e != "mapped" && e != "first_frame") { v = $3; for (i = 4; i <= NF; ++i) v = v " " $i } }
                END { print v }' \
    "$WORK/$1.shim"
}

# Process figures from /proc: run time in ns (all threads, schedstat), utime+stime in ticks,
# VmRSS and VmHWM in kB, and the number of distinct shared objects mapped (the shim left out).
#   figures.py probe PID...                              one line per PID
#   figures.py idle SECONDS OUT NAME PID COUNTFILE ...   CPU, memory and presents over SECONDS, to OUT
#   figures.py frames OUT NAME COUNTFILE ...              the shim's whole-frame counters, to OUT
cat >"$WORK/figures.py" <<'EOF'
import glob, os, re, struct, sys, time

def probe(pid):
    run = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            run += int(open(f).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    stat = open(f"/proc/{pid}/stat").read()
    fields = stat[stat.rindex(")") + 2:].split()
    ticks = int(fields[11]) + int(fields[12])
    status = dict(l.split(":", 1) for l in open(f"/proc/{pid}/status") if ":" in l)
    objects = set()
    for line in open(f"/proc/{pid}/maps"):
        parts = line.split(None, 5)
        name = os.path.basename(parts[5].strip()) if len(parts) == 6 else ""
        if re.search(r"\.so(\.|$)", name) and name != "timing_shim.so":
            objects.add(parts[5].strip())
    return [run, ticks, int(status["VmRSS"].split()[0]), int(status["VmHWM"].split()[0]), len(objects)]

# The shim's counters: presents, whole frames, worst frame after the first (ns), its number,
# frames after the first over 5 ms, the first whole frame (ns).
def counters(path):
    try:
        return struct.unpack("<6Q", open(path, "rb").read(48))
    except (OSError, struct.error):
        return (0, 0, 0, 0, 0, 0)

def presents(path):
    return counters(path)[0]

def sample(who):
    return [(probe(pid), presents(count), time.monotonic()) for _, pid, count in who]

if sys.argv[1] == "probe":
    for pid in sys.argv[2:]:
        print(*probe(pid))
elif sys.argv[1] == "frames":
    with open(sys.argv[2], "a") as f:
        for name, path in zip(sys.argv[3::2], sys.argv[4::2]):
            _, frames, worst, worst_frame, over, first = counters(path)
            if frames < 2:
                sys.exit(f"{name}: the shim timed {frames} frames")
            f.write(f"{name}_worst_ms {worst / 1e6:.3f}\n{name}_frames {frames}\n"
                    f"{name}_worst_frame {worst_frame}\n{name}_over_5ms {over}\n"
                    f"{name}_first_ms {first / 1e6:.3f}\n")
else:
    seconds, out, rest = float(sys.argv[2]), sys.argv[3], sys.argv[4:]
    who = [rest[i:i + 3] for i in range(0, len(rest), 3)]
    before = sample(who)
    time.sleep(seconds)
    after = sample(who)
    with open(out, "a") as f:
        for (name, _, _), (b, pb, tb), (a, pa, ta) in zip(who, before, after):
            wall = ta - tb
            f.write(f"{name}_cpu {100.0 * (a[0] - b[0]) / 1e9 / wall:.4f}\n")
            f.write(f"{name}_cpu_ticks {100.0 * (a[1] - b[1]) / os.sysconf('SC_CLK_TCK') / wall:.2f}\n")
            f.write(f"{name}_rss {a[2] / 1024:.1f}\n")
            f.write(f"{name}_objects {a[4]}\n")
            f.write(f"{name}_presents {pa - pb}\n")
EOF
probe() { python3 "$WORK/figures.py" probe "$@"; }
# probe_field LINE N: field N (1: run ns, 2: ticks, 3: rss, 4: hwm, 5: objects) of a probe line.
probe_field() { echo "$1" | awk -v n="$2" '{ print $n }'; }

start_display
log "display $DISPLAY, load average $(cut -d' ' -f1-3 /proc/loadavg)"
put load_before "$(cut -d' ' -f1 /proc/loadavg)"
put priority "${NICE[*]:-normal}"
put port_by "$MEASURE_LIGHTNESS_PORT_BY"

# --- start-up: exec to window mapped and to first frame, both programs alike -----------------
start_server "$ROOT/bench/scenes/still.py" startup
# startup_run TAG PROGRAM ARGS...: one timed start, the process ended once it presented.
startup_run() {
  local tag="$1"
  shift
  launch "$tag" --shim "$@"
  local pid=$LAUNCHED deadline=$((SECONDS + 30))
  until grep -q '^first_frame ' "$WORK/$tag.shim" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "$tag presented no frame in 30 s"
    alive "$pid" "$tag"
    sleep 0.02
  done
  stop "$pid"
}
log "start-up: a warm-up run of each, then $RUNS of each, alternating"
startup_run game_warm "$GAME" --dev
GAME_RENDERER="$(shim_field game_warm renderer)"
VIDEO="$(shim_field game_warm video)"
# The floor runs on the renderer the game chose, with the game's framebuffer acceleration (a
# software renderer's window surface is backed by GL unless that is "0"), so that memory and
# start-up compare like with like.
FLOOR_ACCEL="$(shim_field game_warm framebuffer_acceleration)"
case "$GAME_RENDERER" in
  opengl | opengles2 | opengles | software) FLOOR_DRIVER="$GAME_RENDERER" ;;
  *) FLOOR_DRIVER=software ;;
esac
startup_run floor_warm --driver "$FLOOR_DRIVER" "$FLOOR" every
FLOOR_RENDERER="$(shim_field floor_warm renderer)"
for i in $(seq "$RUNS"); do
  startup_run "game_$i" "$GAME" --dev
  startup_run "floor_$i" --driver "$FLOOR_DRIVER" "$FLOOR" every
  for who in game floor; do
    put "${who}_mapped" "$(shim_field "${who}_$i" mapped)"
    put "${who}_first" "$(shim_field "${who}_$i" first_frame)"
  done
done
stop "$SERVER"
put game_renderer "$GAME_RENDERER"
put floor_renderer "$FLOOR_RENDERER"
put game_accel "$FLOOR_ACCEL"
put floor_accel "$(shim_field floor_warm framebuffer_acceleration)"
put video "$VIDEO"
put_load startup

# --- idle at a still game screen, the two floors beside it -----------------------------------
# idle_run: the game at a still screen and both floors, side by side, IDLE_SECONDS measured.
idle_run() {
  start_server "$ROOT/bench/scenes/still.py" idle
  launch floor_every --shim --driver "$FLOOR_DRIVER" "$FLOOR" every
  local every=$LAUNCHED
  launch floor_change --shim --driver "$FLOOR_DRIVER" "$FLOOR" on-change
  local change=$LAUNCHED
  launch game_idle --shim "$GAME" --dev
  local game=$LAUNCHED
  # The game screen's six tasks are performed from the first poll's frame on; the second poll
  # comes after them.
  wait_for '"get_all_tasks"' 2 "$WORK/idle.jsonl" 30
  wait_for_window "floor every frame" 10
  wait_for_window "floor on change" 10
  sleep "$SETTLE_SECONDS"
  for p in "$game" "$every" "$change"; do alive "$p" "idle run"; done
  python3 "$WORK/figures.py" idle "$IDLE_SECONDS" "$RESULTS" \
    game "$game" "$WORK/game_idle.shim.count" \
    floor_every "$every" "$WORK/floor_every.shim.count" \
    floor_change "$change" "$WORK/floor_change.shim.count" \
    xvfb "$XVFB" "$WORK/none"
  for p in "$game" "$every" "$change"; do stop "$p"; done
  stop "$SERVER"
}
log "idle: the game at a still screen and both floors, side by side, ${IDLE_SECONDS} s, $RUNS times"
for _ in $(seq "$RUNS"); do idle_run; done
put_load idle

# --- memory after many distinct texts ---------------------------------------------------------
# memory_run SCENE TAG: the game screen's resident memory, then the figure once the scene's
# closing LoadCampaign was answered (every text before it shown).
memory_run() {
  start_server "$1" "$2"
  launch "$2" "$GAME" --dev
  local pid=$LAUNCHED
  wait_for '"get_all_tasks"' 2 "$WORK/$2.jsonl" 30
  sleep 0.5
  alive "$pid" "$2"
  local base polls
  base="$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
  polls="$(count '"get_all_tasks"' "$WORK/$2.jsonl")"
  # The scene holds the screen still for eight polls after the first: the texts come in poll 10.
  ((polls <= 9)) || fail "$2: the game-screen figure was read too late (poll $polls)"
  wait_for '"post_user_input"' 1 "$WORK/$2.jsonl" 150
  sleep 0.3
  alive "$pid" "$2"
  local end
  end="$(probe "$pid")"
  put "${2}_base" "$(awk '{ printf "%.1f", $1 / 1024 }' <<<"$base")"
  put "${2}_rss" "$(awk '{ printf "%.1f", $1 / 1024 }' <<<"$(probe_field "$end" 3)")"
  put "${2}_hwm" "$(awk '{ printf "%.1f", $1 / 1024 }' <<<"$(probe_field "$end" 4)")"
  local first last
  first="$(grep -m1 -F '"get_all_tasks"' "$WORK/$2.jsonl" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["time"])')"
  last="$(grep -m1 -F '"post_user_input"' "$WORK/$2.jsonl" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["time"])')"
  put "${2}_seconds" "$(python3 -c "print(f'{$last - $first:.1f}')")"
  stop "$pid"
  stop "$SERVER"
}
for tag in log_lines long_names; do
  log "memory: $tag, $RUNS times"
  for _ in $(seq "$RUNS"); do memory_run "$ROOT/bench/scenes/$tag.py" "$tag"; done
  put_load "$tag"
done

# --- whole frames through a scripted game, the floor presenting every frame beside it ----------
SCENE="$ROOT/bench/scenes/game.py"
BATCHES="$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import scripted_server as s; print(len(s.load_scene(sys.argv[2])))' \
  "$ROOT/tools" "$SCENE")"
# game_run: the scene played through (every batch handed out and three empty polls after them,
# which leaves time for the last tasks), then a second more.
game_run() {
  start_server "$SCENE" game
  launch floor_game --shim --driver "$FLOOR_DRIVER" "$FLOOR" every
  local floor=$LAUNCHED
  wait_for_window "floor every frame" 10
  launch game_play --shim "$GAME" --dev
  local game=$LAUNCHED
  wait_for '"get_all_tasks"' $((BATCHES + 3)) "$WORK/game.jsonl" 120
  sleep 1
  for p in "$game" "$floor"; do alive "$p" "game run"; done
  python3 "$WORK/figures.py" frames "$RESULTS" game "$WORK/game_play.shim.count" floor "$WORK/floor_game.shim.count"
  for p in "$game" "$floor"; do stop "$p"; done
  stop "$SERVER"
}
log "frames: the scripted game on SDL's backend, the floor beside it, $GAMES times"
for _ in $(seq "$GAMES"); do game_run; done
put_load frames
put load_after "$(cut -d' ' -f1 /proc/loadavg)"

# --- the table ----------------------------------------------------------------------------------
python3 - "$RESULTS" "$IDLE_SECONDS" <<'EOF'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    key, _, value = line.rstrip("\n").partition(" ")
    values.setdefault(key, []).append(value)
idle_seconds = sys.argv[2]
one = lambda k: values[k][0]
nums = lambda k: [float(v) for v in values[k]]
med = lambda k: statistics.median(nums(k))

header = ("figure", "runs", "min", "median", "max", "floor min / median / max", "budget", "", "load")
rows = []
failed = []
# row: a figure's runs (and the floor's), its budget, whether it holds, and the section's load.
def row(figure, game, floor, unit, budget, holds, section, digits=2):
    f = lambda v: f"{v:.{digits}f}"
    floor_text = "" if floor is None else f"{f(min(floor))} / {f(statistics.median(floor))} / {f(max(floor))}"
    load = one("load_" + section)
    if not holds:
        failed.append(f"{figure}: budget {budget}, median {f(statistics.median(game))} {unit}, "
                      f"max {f(max(game))} {unit}, load average {load}")
    rows.append((figure, str(len(game)), f(min(game)), f(statistics.median(game)), f(max(game)), floor_text,
                 budget, "pass" if holds else "FAIL", load))

cpu = nums("game_cpu")
row("idle CPU, % of a core", cpu, nums("floor_change_cpu"), "%", "<= 1%", statistics.median(cpu) <= 1.0, "idle")
presents = nums("game_presents")
row(f"frames presented in {idle_seconds} s idle", presents, nums("floor_change_presents"), "frames",
    "0 in every run", max(presents) == 0, "idle", 0)
rss, floor_rss = nums("game_rss"), nums("floor_every_rss")
row("RSS at the game screen, MB", rss, floor_rss, "MB", "<= 1.5x floor",
    statistics.median(rss) <= 1.5 * statistics.median(floor_rss), "idle", 1)
for tag, what in (("log_lines", "after 10,000 log lines"), ("long_names", "after 8 x 100,000-char names")):
    grow = [end - base for end, base in zip(nums(f"{tag}_rss"), nums(f"{tag}_base"))]
    row(f"RSS growth {what}, MB", grow, None, "MB", "<= 16 MB in every run", max(grow) <= 16.0, tag, 1)
for key, what in (("mapped", "window mapped"), ("first", "first frame")):
    game, floor = nums(f"game_{key}"), nums(f"floor_{key}")
    row(f"{what}, ms", game, floor, "ms", "<= 1.5x floor",
        statistics.median(game) <= 1.5 * statistics.median(floor), "startup", 1)
worst = nums("game_worst_ms")
row("worst whole frame after the first, ms", worst, nums("floor_worst_ms"), "ms", "<= 5 ms",
    statistics.median(worst) <= 5.0, "frames")

widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
def show(r):
    print("  ".join(c.ljust(w) if i in (0, 6) else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
show(header)
for r in rows:
    show(r)
print()
print(f"renderer: quenmoor {one('game_renderer')}, floor {one('floor_renderer')}; framebuffer acceleration: "
      f"quenmoor {one('game_accel')}, floor {one('floor_accel')}; video driver {one('video')}")
print(f"idle CPU from utime+stime, medians ({idle_seconds} s, 10 ms ticks): quenmoor {med('game_cpu_ticks'):.2f}%, "
      f"floor every frame {med('floor_every_cpu_ticks'):.2f}%, floor on change {med('floor_change_cpu_ticks'):.2f}%; "
      f"by run time, floor every frame {med('floor_every_cpu'):.2f}%, Xvfb beside all three {med('xvfb_cpu'):.2f}%")
print(f"RSS of the floor presenting on change, median {med('floor_change_rss'):.1f} MB; shared objects loaded: "
      f"quenmoor {one('game_objects')}, floor {one('floor_every_objects')}")
for tag, what in (("log_lines", "10,000 log lines"), ("long_names", "8 long names")):
    print(f"{what}: RSS " + ", ".join(f"{b} -> {e}" for b, e in zip(values[tag + "_base"], values[tag + "_rss"]))
          + f" MB (peak at most {max(nums(tag + '_hwm')):.1f} MB), shown in " + ", ".join(values[tag + "_seconds"])
          + " s")
def frames_of(who):
    return "; ".join(f"{n} frames, the first {f} ms, then worst {w} ms (frame {i}), {o} over 5 ms"
                     for n, f, w, i, o in zip(*(values[f"{who}_{k}"] for k in
                                                ("frames", "first_ms", "worst_ms", "worst_frame", "over_5ms"))))
print("scripted game, whole frames: " + frames_of("game"))
print("  the floor beside it, presenting every frame: " + frames_of("floor"))
print(f"load average: {one('load_before')} before, {one('load_after')} after; priority {one('priority')}; "
      f"dev port kept by {one('port_by')}")
if failed:
    print()
    for line in failed:
        print("FAIL " + line)
    sys.exit(1)
EOF
