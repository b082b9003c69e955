#include "pyxel_ui/models/task_registry.hpp"

#include <array>

namespace quenmoor {
namespace {

template <class T>
std::unique_ptr<Task> build(const FieldValue& field_map) {
    return build_task<T>(field_map);
}

template <class T>
constexpr TaskClass entry() noexcept {
    return {T::NAME, &build<T>};
}

constexpr std::array<TaskClass, 22> REGISTRY = {
    entry<AddEntitiesTask>(),        entry<RemoveEntityTask>(),        entry<LoadCharactersTask>(),
    entry<LoadLogTask>(),            entry<LoadActionCardsTask>(),     entry<LoadRoundTurnInfoTask>(),
    entry<BoardInitTask>(),          entry<ActionTask>(),              entry<InputTask>(),
    entry<MouseInputTask>(),         entry<PrintTerminalMessage>(),    entry<AddToPersonalLog>(),
    entry<SaveCampaign>(),           entry<LoadCampaign>(),            entry<ResetViewManager>(),
    entry<ShowCharacterPickerTask>(), entry<MakeCarouselUndrawable>(), entry<LoadPlotScreen>(),
    entry<HighlightMapTiles>(),      entry<RedrawMap>(),               entry<DrawCursorGridShape>(),
    entry<TurnOffCursorGridShape>(),
};

}  // namespace

std::span<const TaskClass> task_registry() noexcept { return REGISTRY; }

const TaskClass* find_task_class(std::string_view name) noexcept {
    for (const TaskClass& c : REGISTRY) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace quenmoor
