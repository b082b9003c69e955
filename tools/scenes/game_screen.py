# A full game screen: a 10 x 10 dungeon room with a pillar block and an alcove, five
# characters, the initiative bar, the game log, three action cards and the round header.
# Everything arrives in the first poll, one task per frame, as the game server sends it: the
# round before the log, so that the log's first frame has its header.

FLOOR = [(x, y) for y in range(10) for x in range(10)
         if not (3 <= x <= 4 and 3 <= y <= 4) and (x, y) not in {(9, 0), (0, 9), (9, 9)}]

GAME_SCREEN = [
    task("BoardInitTask", map_height=10, map_width=10, valid_map_coordinates=FLOOR),
    task("AddEntitiesTask", entities=[
        {"id": 1, "name": "knight", "position": (1, 1), "priority": 1},
        {"id": 2, "name": "wizard", "position": (2, 6), "priority": 1},
        {"id": 3, "name": "monk", "position": (6, 2), "priority": 1},
        {"id": 4, "name": "skeleton", "position": (7, 7), "priority": 1},
        {"id": 5, "name": "demon", "position": (5, 8), "priority": 2},
    ]),
    task("LoadCharactersTask", healths=[18, 9, 12, 6, 30], max_healths=[20, 12, 12, 10, 30],
         sprite_names=["knight", "wizard", "monk", "skeleton", "demon"],
         teams=[False, False, False, True, True]),
    task("LoadRoundTurnInfoTask", round_number=2, acting_character_name="Knight"),
    task("LoadLogTask", log=[
        "The party enters the <color:8>crypt</color>.",
        "Knight moves to (1, 1).",
        "Skeleton rattles its bones.",
        "Wizard casts <color:12>Frost Bolt</color> for 4 damage.",
    ]),
    task("LoadActionCardsTask", action_card_log=[
        "Slash: deal 4 damage to an adjacent enemy.",
        "Shield Wall: block the next 3 damage.",
        "Charge: move 3 tiles and attack.",
        "Rally: heal every ally for 2.",
    ]),
]

BATCHES = [GAME_SCREEN]
