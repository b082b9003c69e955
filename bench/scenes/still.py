# The game screen, laid out in the first poll and then left as it is.
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "common.py")) as _f:
    exec(_f.read())
tool_scene("game_screen.py", globals())

BATCHES = [GAME_SCREEN]
