# What happens on the game screen once it is laid out: the knight walks and the wizard jumps,
# the skeleton dies, the demon's reach is highlighted, and the player is asked where the knight
# should go (the reachable tiles light up; hovering one shows its path; a click answers).
# The scene is run after game_screen.py, which defines FLOOR.

def _reachable_from(start, steps):
    """The floor tiles within `steps` moves of `start`, and the path to each of them."""
    parent = {start: None}
    frontier = [start]
    for _ in range(steps):
        nxt = []
        for x, y in frontier:
            for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
                cell = (x + dx, y + dy)
                if cell in FLOOR and cell not in parent:
                    parent[cell] = (x, y)
                    nxt.append(cell)
        frontier = nxt
    paths = {}
    for cell in parent:
        if cell == start:
            continue
        path, c = [], cell
        while c is not None:
            path.append(c)
            c = parent[c]
        paths[cell] = path[::-1]
    return list(paths), paths


_positions, _paths = _reachable_from((1, 4), 3)

PLAY = [
    [task("ActionTask", entity_id=1, from_grid_pos=(1, 1), to_grid_pos=(1, 4), duration_ms=1000),
     task("AddToPersonalLog", string_to_add="The knight advances.", clear=True)],
    [task("ActionTask", entity_id=2, from_grid_pos=(2, 6), to_grid_pos=(4, 6), duration_ms=700,
          is_jump=True)],
    [task("RemoveEntityTask", entity_id=4, show_death_animation=True),
     task("LoadLogTask", log=[
         "The party enters the <color:8>crypt</color>.",
         "Wizard casts <color:12>Frost Bolt</color> for 4 damage.",
         "<color:8>Skeleton is killed.</color>",
     ])],
    [task("HighlightMapTiles", color=8, tiles=[(4, 8), (6, 8), (5, 7)], persist=False)],
    [task("MouseInputTask", prompt="Where should the knight go?",
          reachable_positions=_positions, reachable_paths=_paths)],
]
