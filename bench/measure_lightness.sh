#!/usr/bin/env bash
# How light the game is on the player's machine, measured beside the floor: a bare SDL2 program
# (bench/floor/sdl_floor.c) that shows one 720 x 820 streaming texture at 30 frames a second,
# either presenting every frame or only when its content changed. Both run side by side under
# one Xvfb display in one run, and a table of the figures, their ratios and the targets is printed:
#   - idle CPU at a still game screen (sum of the threads' run time, /proc/PID/task/*/schedstat),
#     against the floor's present-on-change figure;
#   - resident memory (VmRSS) at the game screen against the floor on the same renderer, and its
#     growth after 10,000 distinct log lines and after eight 100,000-character names;
#   - start-up: exec to window mapped and to first frame presented (an LD_PRELOAD shim,
#     bench/floor/timing_shim.c, timestamps both programs alike), medians of $RUNS runs;
#     the shared objects loaded (/proc/PID/maps);
#   - the worst frame of the game's own work in a scripted game (bench/frame_times.cpp, in-process).
#
# Usage: bench/measure_lightness.sh [BUILD_DIR]        (default: build)
#   Build first:  cmake --build build --target quenmoor sdl_floor timing_shim frame_times
#   Settings from the environment: RUNS=5 (start-up runs), GAMES=3 (scripted games timed),
#   IDLE_SECONDS=10, SETTLE_SECONDS=1.5 (after the screen is up, before the idle figures);
#   KEEP_WORK=1 keeps the run's files (logs, shim timestamps, request logs) for a look;
#   SDL_RENDER_DRIVER=software (or opengl) forces the game's renderer, and with
#   SDL_FRAMEBUFFER_ACCELERATION=0 the software one draws without GL; the floor follows the game.
#
# The dev port is fixed: quenmoor --dev connects to 127.0.0.1:8000, the port the end-to-end tests
# use as well. So the whole measurement runs in a network namespace of its own, with a loopback
# of its own, where that is permitted (unshare -n, as root); otherwise under
# flock /tmp/quenmoor_e2e.lock, which the end-to-end tests take too.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build}")"
if [ -z "${MEASURE_LIGHTNESS_INNER:-}" ]; then
  export MEASURE_LIGHTNESS_INNER=1
  if command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    export MEASURE_LIGHTNESS_PORT_BY="a network namespace of its own"
    exec unshare -n bash -c 'ip link set lo up && exec "$0" "$1"' "$0" "$BUILD"
  fi
  export MEASURE_LIGHTNESS_PORT_BY="flock /tmp/quenmoor_e2e.lock"
  exec flock /tmp/quenmoor_e2e.lock "$0" "$BUILD"
fi

RUNS="${RUNS:-5}"
GAMES="${GAMES:-3}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"
SETTLE_SECONDS="${SETTLE_SECONDS:-1.5}"
PORT=8000
GAME="$BUILD/quenmoor"
FLOOR="$BUILD/bench/sdl_floor"
SHIM="$BUILD/bench/timing_shim.so"
FRAMES="$BUILD/bench/frame_times"
for f in "$GAME" "$FLOOR" "$SHIM" "$FRAMES"; do
  [ -e "$f" ] || { echo "missing $f: cmake --build $BUILD --target quenmoor sdl_floor timing_shim frame_times" >&2; exit 2; }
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
log() { echo "[$(date +%T)] $*" >&2; }

# --- the display: the first free number from 53 on -------------------------------------------
start_display() {
  local n
  for n in $(seq 53 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    "${NICE[@]}" Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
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
  rm -f "$WORK/$tag.shim"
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
#   figures.py idle SECONDS OUT NAME PID COUNTFILE ...   CPU and presents over SECONDS, to OUT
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

def presents(path):
    try:
        return struct.unpack("<Q", open(path, "rb").read(8))[0]
    except (OSError, struct.error):
        return 0

def sample(who):
    return [(probe(pid), presents(count), time.monotonic()) for _, pid, count in who]

if sys.argv[1] == "probe":
    for pid in sys.argv[2:]:
        print(*probe(pid))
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
            f.write(f"{name}_presents {(pa - pb) / wall:.1f}\n")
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

# --- idle at a still game screen, the two floors beside it -----------------------------------
log "idle: the game at a still screen and both floors, side by side, ${IDLE_SECONDS} s"
start_server "$ROOT/bench/scenes/still.py" idle
launch floor_every --shim --driver "$FLOOR_DRIVER" "$FLOOR" every
FLOOR_EVERY=$LAUNCHED
launch floor_change --shim --driver "$FLOOR_DRIVER" "$FLOOR" on-change
FLOOR_CHANGE=$LAUNCHED
launch game_idle --shim "$GAME" --dev
GAME_IDLE=$LAUNCHED
# The game screen's six tasks are performed in frames 20 to 25; the second poll is in frame 40.
wait_for '"get_all_tasks"' 2 "$WORK/idle.jsonl" 30
wait_for_window "floor every frame" 10
wait_for_window "floor on change" 10
sleep "$SETTLE_SECONDS"
for p in "$GAME_IDLE" "$FLOOR_EVERY" "$FLOOR_CHANGE"; do alive "$p" "idle run"; done
python3 "$WORK/figures.py" idle "$IDLE_SECONDS" "$RESULTS" \
  game "$GAME_IDLE" "$WORK/game_idle.shim.count" \
  floor_every "$FLOOR_EVERY" "$WORK/floor_every.shim.count" \
  floor_change "$FLOOR_CHANGE" "$WORK/floor_change.shim.count" \
  xvfb "$XVFB" "$WORK/none"
for p in "$GAME_IDLE" "$FLOOR_EVERY" "$FLOOR_CHANGE"; do stop "$p"; done
stop "$SERVER"

# --- memory after many distinct texts ---------------------------------------------------------
# memory_run SCENE TAG: the game screen's resident memory, then the figure once the scene's
# closing LoadCampaign was answered (every text before it shown).
memory_run() {
  log "memory: $2"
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
memory_run "$ROOT/bench/scenes/log_lines.py" log_lines
memory_run "$ROOT/bench/scenes/long_names.py" long_names

# --- the game's own work per frame, in-process --------------------------------------------------
log "frames: a scripted game on the headless backend, $GAMES times"
for i in $(seq "$GAMES"); do
  "${NICE[@]}" "$FRAMES" "$ROOT/bench/scenes/game.py" >"$WORK/frames_$i.out" 2>"$WORK/frames_$i.err" ||
    fail "frame_times: $(cat "$WORK/frames_$i.err")"
  read -r -a f <"$WORK/frames_$i.out"
  put frames "${f[1]}"
  put worst_ms "${f[3]}"
  put worst_frame "${f[5]}"
  put median_ms "${f[7]}"
  put p99_ms "${f[9]}"
  SLOWEST="$(sed -n 2p "$WORK/frames_$i.out")"
done
put load_after "$(cut -d' ' -f1 /proc/loadavg)"

# --- the table ----------------------------------------------------------------------------------
python3 - "$RESULTS" "$RUNS" "$IDLE_SECONDS" "$SLOWEST" <<'EOF'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    key, _, value = line.rstrip("\n").partition(" ")
    values.setdefault(key, []).append(value)
runs, idle_seconds, slowest = sys.argv[2], sys.argv[3], sys.argv[4]
one = lambda k: values[k][0]
num = lambda k: float(one(k))
med = lambda k: statistics.median(float(v) for v in values[k])

rows = []
def row(figure, game, floor, unit, target=None, check=None, ratio=True):
    r = game / floor if ratio and floor else None
    verdict = "" if check is None else ("pass" if check else "FAIL")
    rows.append((figure, f"{game:.2f} {unit}".strip(), "" if floor is None else f"{floor:.2f} {unit}".strip(),
                 "" if r is None else f"{r:.2f}x", target or "", verdict))

cpu, every, change = num("game_cpu"), num("floor_every_cpu"), num("floor_change_cpu")
row("idle CPU, % of a core", cpu, change, "%", "<= 1%, <= 5x", cpu <= 1.0 and cpu <= 5 * change)
row("  floor presenting every frame", every, None, "%", ratio=False)
rss, floor_rss = num("game_rss"), num("floor_every_rss")
row("RSS at the game screen", rss, floor_rss, "MB", "<= 1.3x", rss <= 1.3 * floor_rss)
row("  floor presenting on change", num("floor_change_rss"), None, "MB", ratio=False)
for tag, what in (("log_lines", "after 10,000 log lines"), ("long_names", "after 8 x 100,000-char names")):
    grow = num(f"{tag}_rss") - num(f"{tag}_base")
    row(f"RSS growth {what}", grow, None, "MB", "<= 16 MB", grow <= 16.0, ratio=False)
mapped, floor_mapped = med("game_mapped"), med("floor_mapped")
row(f"window mapped (median of {runs})", mapped, floor_mapped, "ms", "<= 1.3x", mapped <= 1.3 * floor_mapped)
first, floor_first = med("game_first"), med("floor_first")
row(f"first frame (median of {runs})", first, floor_first, "ms", "<= 1.2x", first <= 1.2 * floor_first)
objects, floor_objects = num("game_objects"), num("floor_every_objects")
rows.append(("shared objects loaded", f"{objects:.0f}", f"{floor_objects:.0f}", f"{objects / floor_objects:.2f}x", "", ""))
worst = med("worst_ms")
row(f"worst frame of own work (median of {len(values['worst_ms'])})", worst, None, "ms", "<= 5 ms", worst <= 5.0,
    ratio=False)

widths = [max(len(r[i]) for r in rows + [("figure", "quenmoor", "floor", "ratio", "target", "")]) for i in range(6)]
def show(r):
    print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
show(("figure", "quenmoor", "floor", "ratio", "target", ""))
for r in rows:
    show(r)
print()
print(f"renderer: quenmoor {one('game_renderer')}, floor {one('floor_renderer')}; framebuffer acceleration: "
      f"quenmoor {one('game_accel')}, floor {one('floor_accel')}; video driver {one('video')}")
print(f"idle CPU from utime+stime ({idle_seconds} s, 10 ms ticks): quenmoor {one('game_cpu_ticks')}%, "
      f"floor every frame {one('floor_every_cpu_ticks')}%, floor on change {one('floor_change_cpu_ticks')}%; "
      f"Xvfb beside all three {num('xvfb_cpu'):.2f}%")
print("start-up runs, ms: quenmoor mapped " + " ".join(values["game_mapped"]) + "; first frame "
      + " ".join(values["game_first"]))
print("                   floor mapped " + " ".join(values["floor_mapped"]) + "; first frame "
      + " ".join(values["floor_first"]))
for tag, what in (("log_lines", "10,000 log lines"), ("long_names", "8 long names")):
    print(f"{what}: RSS {one(tag + '_base')} -> {one(tag + '_rss')} MB (peak {one(tag + '_hwm')} MB), "
          f"shown in {one(tag + '_seconds')} s")
print(f"frames presented per second at idle: quenmoor {one('game_presents')}, floor every frame "
      f"{one('floor_every_presents')}, floor on change {one('floor_change_presents')}")
print(f"scripted game, {one('frames')} frames: worst " + ", ".join(
      f"{w} ms (frame {n})" for w, n in zip(values["worst_ms"], values["worst_frame"]))
      + f"; median {med('median_ms'):.3f} ms, 99th percentile {med('p99_ms'):.3f} ms")
print(f"  last game's {slowest}")
print(f"load average: {one('load_before')} before, {one('load_after')} after; priority {one('priority')}; "
      f"dev port kept by {one('port_by')}")
EOF
