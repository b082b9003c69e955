# The demo: the character picker for a few seconds, then a full game screen on which the
# characters move, one dies, and the player is asked for a tile.
import os

_here = os.path.dirname(__file__)
for _name in ("character_picker.py", "game_screen.py", "play.py"):
    with open(os.path.join(_here, _name), encoding="utf-8") as _f:
        exec(_f.read())

HOLD_POLLS = 8  # a poll comes every kPollEvery frames (pyxel_ui/engine.hpp)

_hold = [[] for _ in range(HOLD_POLLS)]
BATCHES = [CHARACTER_PICKER] + _hold + [GAME_SCREEN] + _hold
for _batch in PLAY:
    BATCHES += [_batch] + _hold
