// Task texts from the network: decoding must end in a task or a clear error, never a crash; a
// decoded task must encode and decode again to the same fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/values/errors.hpp"
#include "pyxel_ui/models/task_jsonifier.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quenmoor::TaskJsonifier codec;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<quenmoor::Task> task;
    try {
        task = codec.make_task_from_json(text);
    } catch (const quenmoor::Error&) {
        return 0;
    }
    if (!task) return 0;
    // Shared values are written out in full: check the round trip where that stays quick.
    const std::string encoded = codec.convert_task_to_json(*task);
    if (encoded.size() > (std::size_t{1} << 20)) return 0;
    const std::unique_ptr<quenmoor::Task> again = codec.make_task_from_json(encoded);
    if (!again || again->class_name() != task->class_name()) std::abort();
    for (const quenmoor::TaskField& f : task->fields()) {
        if (again->field(f).repr() != task->field(f).repr()) std::abort();
    }
    return 0;
}
