# The game screen, left still for a few polls (time to read its memory), then eight character
# pickers, each showing one character with a different name of 100,000 characters, and last a
# LoadCampaign, whose answer on the wire says that every name before it was shown.
import os
import random

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "common.py")) as _f:
    exec(_f.read())
tool_scene("game_screen.py", globals())

HOLD_POLLS = 8
NAMES = 8
LENGTH = 100000
NAMES_PER_POLL = 2  # keeps each answer well under the 1 MiB message bound


def _name(seed):
    rng = random.Random(seed)
    words = []
    size = 0
    while size < LENGTH:
        word = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
        words.append(word)
        size += len(word) + 1
    return " ".join(words)[:LENGTH]


_tasks = [task("ShowCharacterPickerTask", names=[_name(i)], sprite_names=["knight"],
               backstories=["A knight of the fallen keep."])
          for i in range(NAMES)]

BATCHES = [GAME_SCREEN] + hold(HOLD_POLLS)
BATCHES += [_tasks[i:i + NAMES_PER_POLL] for i in range(0, NAMES, NAMES_PER_POLL)]
BATCHES += [[task("LoadCampaign")]]
