#pragma once
// Every kind of screen section, for code that builds or names them.

#include "pyxel_ui/models/carousel_view.hpp"
#include "pyxel_ui/models/character_picker_view.hpp"
#include "pyxel_ui/models/initiative_bar_view.hpp"
#include "pyxel_ui/models/log_view.hpp"
#include "pyxel_ui/models/map_view.hpp"
#include "pyxel_ui/models/view_section.hpp"
