# A short scripted game: the character picker, the game screen, and the game screen's play
# (moves, a jump, a death, highlights, a tile prompt), one poll apart.
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "common.py")) as _f:
    exec(_f.read())
for _name in ("character_picker.py", "game_screen.py", "play.py"):
    tool_scene(_name, globals())

BATCHES = [CHARACTER_PICKER, GAME_SCREEN] + PLAY
