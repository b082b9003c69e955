// Task text to task object, for the representative texts of bench/data/task_decode_texts.txt
// (or the file named by QUENMOOR_TASK_TEXTS). bench/compare_task_decode.sh puts the numbers
// beside Python's json + base64 + pickle on the same texts.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/base64.hpp"
#include "platform/values/json.hpp"
#include "pyxel_ui/models/task_jsonifier.hpp"
#include "server/field_map_codec.hpp"

namespace {

struct Sample {
    std::string label;
    std::string text;
};

std::vector<Sample> load_samples() {
    const char* env = std::getenv("QUENMOOR_TASK_TEXTS");
    const std::string path = env != nullptr ? env : QUENMOOR_SOURCE_DIR "/bench/data/task_decode_texts.txt";
    std::ifstream in(path);
    if (!in) std::cerr << "cannot read " << path << "\n";
    std::vector<Sample> samples;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) samples.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return samples;
}

void decode(benchmark::State& state, const std::string& text) {
    const quenmoor::TaskJsonifier codec;
    for (auto _ : state) {
        auto task = codec.make_task_from_json(text);
        benchmark::DoNotOptimize(task);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The stages alone, to see where the time goes.
void stage_json(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(quenmoor::json_loads(text));
}
std::string data_of(const std::string& text) {
    return quenmoor::json_loads(text).as_map().at(quenmoor::FieldValue("data")).as_string();
}
void stage_base64(benchmark::State& state, const std::string& text) {
    const std::string data = data_of(text);
    for (auto _ : state) benchmark::DoNotOptimize(quenmoor::base64_decode(data));
}
void stage_field_map(benchmark::State& state, const std::string& text) {
    const std::string bytes = quenmoor::base64_decode(data_of(text));
    for (auto _ : state) benchmark::DoNotOptimize(quenmoor::read_field_map(bytes));
}

// A copy of a decoded value that makes every tuple, list, map, deque and object anew and shares
// the strings: for a text whose data shares nothing, the blocks that any reader must make, with
// none of the reading. compare_task_decode.py sets it beside Python's whole decode.
quenmoor::FieldValue copy_blocks(const quenmoor::FieldValue& v) {
    using quenmoor::FieldValue;
    using K = FieldValue::Kind;
    const auto copy_items = [](quenmoor::FieldItems items) {
        quenmoor::FieldList out;
        out.reserve(items.size());
        for (const FieldValue& item : items) out.push_back(copy_blocks(item));
        return out;
    };
    const auto copy_map = [](const quenmoor::FieldMap& m) {
        quenmoor::FieldMap out;
        out.reserve(m.size());
        for (const auto& [key, value] : m) out.set(copy_blocks(key), copy_blocks(value));
        return out;
    };
    switch (v.kind()) {
        case K::tuple: {
            const quenmoor::FieldItems items = v.items();
            return FieldValue::tuple_of(items.size(), [&](std::size_t i) { return copy_blocks(items[i]); });
        }
        case K::list: return FieldValue::list(copy_items(v.items()));
        case K::deque: return FieldValue::deque(copy_items(v.items()));
        case K::map: return FieldValue::map(copy_map(v.as_map()));
        case K::object: {
            FieldValue o = FieldValue::object(v.as_object().module, v.as_object().name);
            *o.as_object().attributes = copy_map(*v.as_object().attributes);
            return o;
        }
        default: return v;
    }
}
void values_alone(benchmark::State& state, const std::string& text) {
    const quenmoor::FieldValue decoded = quenmoor::read_field_map(quenmoor::base64_decode(data_of(text)));
    for (auto _ : state) benchmark::DoNotOptimize(copy_blocks(decoded));
}

const bool registered = [] {
    static const std::vector<Sample> samples = load_samples();
    for (const Sample& s : samples) {
        benchmark::RegisterBenchmark(("decode/" + s.label).c_str(), decode, s.text);
    }
    for (const Sample& s : samples) {
        benchmark::RegisterBenchmark(("stage_json/" + s.label).c_str(), stage_json, s.text);
        benchmark::RegisterBenchmark(("stage_base64/" + s.label).c_str(), stage_base64, s.text);
        benchmark::RegisterBenchmark(("stage_field_map/" + s.label).c_str(), stage_field_map, s.text);
        benchmark::RegisterBenchmark(("values_alone/" + s.label).c_str(), values_alone, s.text);
    }
    return true;
}();

}  // namespace
