# The demo: the character picker for a few seconds, then a full game screen.
import os

_here = os.path.dirname(__file__)
for _name in ("character_picker.py", "game_screen.py"):
    with open(os.path.join(_here, _name), encoding="utf-8") as _f:
        exec(_f.read())

HOLD_POLLS = 8  # a poll comes every 20 frames, about 0.7 s

BATCHES = [CHARACTER_PICKER] + [[] for _ in range(HOLD_POLLS)] + [GAME_SCREEN]
