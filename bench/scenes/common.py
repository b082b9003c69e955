# Shared by the bench scenes: the tools' scenes, read from the checkout this file is in.
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tool_scene(name, scope):
    """Runs tools/scenes/NAME into scope (which then holds its names, e.g. GAME_SCREEN)."""
    path = os.path.join(ROOT, "tools", "scenes", name)
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), scope)


def hold(polls):
    """Polls answered with no task."""
    return [[] for _ in range(polls)]
