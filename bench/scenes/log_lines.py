# The game screen, left still for a few polls (time to read its memory), then 10,000 distinct
# game-log lines, ten new ones per LoadLogTask (the log shows ten), and last a LoadCampaign,
# whose answer on the wire says that every line before it was shown.
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "common.py")) as _f:
    exec(_f.read())
tool_scene("game_screen.py", globals())

HOLD_POLLS = 8
LINES = 10000
PER_TASK = 10
TASKS_PER_POLL = 250  # keeps each answer well under the 1 MiB message bound

_names = ["Knight", "Wizard", "Monk", "Skeleton", "Demon"]
_lines = [f"Round {i // 40 + 1}: {_names[i % 5]} hits {_names[(i + 2) % 5]} for {i % 17 + 1} damage ({i})."
          for i in range(LINES)]
_tasks = [task("LoadLogTask", log=_lines[i:i + PER_TASK]) for i in range(0, LINES, PER_TASK)]

BATCHES = [GAME_SCREEN] + hold(HOLD_POLLS)
BATCHES += [_tasks[i:i + TASKS_PER_POLL] for i in range(0, len(_tasks), TASKS_PER_POLL)]
BATCHES += [[task("LoadCampaign")]]
