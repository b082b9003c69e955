"""The game server's classes as its Python has them, for the tools that write data the way the
server writes it: the scripted server, the fixture generators and the benchmarks.

Pickle writes a class by its module and name, so each class lives here under the module that the
server's data names: importing this package registers those modules in sys.modules, where pickle
finds them both when it writes and when it reads. The bytes written are the same under every
python3 from 3.8 on.

    RotationDirection      pyxel_ui.enums           members by value; dumps() writes them by name
                                                    on request
    CampaignState          backend.models.campaign  the campaign state that SaveCampaign carries
    TopLevelCampaignState  campaign_state           the same class, under the module name that the
                                                    field-map fixtures give it
    TASK_FIELDS            the task classes: each one's fields in declaration order, each with its
                           default or REQUIRED
"""

import enum
import pickle
import sys
import types

__all__ = ["RotationDirection", "CampaignState", "TopLevelCampaignState", "TASK_FIELDS", "REQUIRED",
           "dumps"]


def _module(name):
    """The module of that dotted name, with its parent packages, made and registered if need be."""
    parent = None
    parts = name.split(".")
    for i, part in enumerate(parts):
        dotted = ".".join(parts[: i + 1])
        module = sys.modules.get(dotted)
        if module is None:
            module = types.ModuleType(dotted)
            sys.modules[dotted] = module
        if parent is not None:
            setattr(parent, part, module)
        parent = module
    return parent


def _place(cls, module):
    cls.__module__ = module
    cls.__qualname__ = cls.__name__
    setattr(_module(module), cls.__name__, cls)
    return cls


# Set while dumps() writes RotationDirection members by name.
_rotation_by_name = False


class RotationDirection(enum.IntEnum):
    COUNTER_CLOCK_WISE = 1
    CLOCK_WISE = -1

    # Spelled out, as the interpreters differ in how they reduce an enum member: by value,
    # RotationDirection(-1), or by name, getattr(RotationDirection, "CLOCK_WISE"), as some 3.11
    # releases write it.
    def __reduce_ex__(self, protocol):
        if _rotation_by_name:
            return getattr, (type(self), self._name_)
        return type(self), (self._value_,)


_place(RotationDirection, "pyxel_ui.enums")


def dumps(value, protocol, *, rotation_by_name=False):
    """pickle.dumps, with RotationDirection members by name when asked."""
    global _rotation_by_name
    _rotation_by_name = rotation_by_name
    try:
        return pickle.dumps(value, protocol=protocol)
    finally:
        _rotation_by_name = False


def _campaign_state(module):
    class CampaignState:
        """The campaign's data as attributes, pickled as an object with its attribute map."""

        def __init__(self, **attributes):
            self.__dict__.update(attributes)

    return _place(CampaignState, module)


CampaignState = _campaign_state("backend.models.campaign")
TopLevelCampaignState = _campaign_state("campaign_state")

# Marks a field without a default.
REQUIRED = object()

# The game server writes every field of its task records, defaults included.
TASK_FIELDS = {
    "AddEntitiesTask": [("entities", REQUIRED)],
    "RemoveEntityTask": [
        ("entity_id", REQUIRED), ("show_death_animation", False), ("action_steps", None),
        ("rotation_direction", RotationDirection.CLOCK_WISE), ("rotation_duration_ms", 500),
        ("rotation_final_scale", 0.0), ("rotation_count", 1.0)],
    "LoadCharactersTask": [("healths", REQUIRED), ("max_healths", REQUIRED),
                           ("sprite_names", REQUIRED), ("teams", REQUIRED)],
    "LoadLogTask": [("log", REQUIRED)],
    "LoadActionCardsTask": [("action_card_log", REQUIRED)],
    "LoadRoundTurnInfoTask": [("round_number", REQUIRED), ("acting_character_name", REQUIRED)],
    "BoardInitTask": [("map_height", REQUIRED), ("map_width", REQUIRED),
                      ("valid_map_coordinates", REQUIRED), ("floor_color_map", None),
                      ("wall_color_map", None)],
    "ActionTask": [("entity_id", REQUIRED), ("from_grid_pos", REQUIRED),
                   ("to_grid_pos", REQUIRED), ("duration_ms", 1000), ("action_steps", None),
                   ("is_jump", False)],
    "InputTask": [("prompt", REQUIRED), ("reachable_positions", None),
                  ("reachable_paths", None), ("single_keystroke", False)],
    "MouseInputTask": [("prompt", REQUIRED), ("reachable_positions", None),
                       ("reachable_paths", None), ("single_keystroke", True)],
    "PrintTerminalMessage": [("message", REQUIRED)],
    "AddToPersonalLog": [("string_to_add", REQUIRED), ("clear", REQUIRED)],
    "SaveCampaign": [("campaign_state", REQUIRED)],
    "LoadCampaign": [],
    "ResetViewManager": [],
    "ShowCharacterPickerTask": [("names", REQUIRED), ("sprite_names", REQUIRED),
                                ("backstories", REQUIRED)],
    "MakeCarouselUndrawable": [],
    "LoadPlotScreen": [("plot", REQUIRED)],
    "HighlightMapTiles": [("color", REQUIRED), ("tiles", REQUIRED), ("persist", REQUIRED)],
    "RedrawMap": [],
    "DrawCursorGridShape": [("tile_shape_offsets", REQUIRED), ("grid_color", REQUIRED),
                            ("valid_starting_squares", REQUIRED)],
    "TurnOffCursorGridShape": [],
}
