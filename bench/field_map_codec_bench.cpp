// The field-map reader alone, on the field maps of bench/data/task_decode_texts.txt (or the file
// named by QUENMOOR_TASK_TEXTS): reading and dropping a result, as task decoding does, and the
// two halves apart, to see whether building or freeing the values costs more.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/values/base64.hpp"
#include "platform/values/json.hpp"
#include "server/field_map_codec.hpp"

namespace {

struct Sample {
    std::string label;
    std::string bytes;  // the pickled field map
};

std::vector<Sample> load_samples() {
    const char* env = std::getenv("QUENMOOR_TASK_TEXTS");
    const std::string path =
        env != nullptr ? env : QUENMOOR_SOURCE_DIR "/bench/data/task_decode_texts.txt";
    std::ifstream in(path);
    if (!in) std::cerr << "cannot read " << path << "\n";
    std::vector<Sample> samples;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const quenmoor::FieldValue task = quenmoor::json_loads(line.substr(tab + 1));
        samples.push_back(
            {line.substr(0, tab), quenmoor::base64_decode(task.as_map().at("data").as_string())});
    }
    return samples;
}

void read_and_drop(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) benchmark::DoNotOptimize(quenmoor::read_field_map(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Results are kept in batches, so that only building or only freeing is timed.
constexpr std::size_t batch = 64;

void read_only(benchmark::State& state, const std::string& bytes) {
    std::vector<quenmoor::FieldValue> kept;
    kept.reserve(batch);
    for (auto _ : state) {
        kept.push_back(quenmoor::read_field_map(bytes));
        if (kept.size() == batch) {
            state.PauseTiming();
            kept.clear();
            state.ResumeTiming();
        }
    }
}

void drop_only(benchmark::State& state, const std::string& bytes) {
    std::vector<quenmoor::FieldValue> kept;
    kept.reserve(batch);
    for (auto _ : state) {
        if (kept.empty()) {
            state.PauseTiming();
            for (std::size_t i = 0; i < batch; ++i) kept.push_back(quenmoor::read_field_map(bytes));
            state.ResumeTiming();
        }
        kept.pop_back();
    }
}

const bool registered = [] {
    static const std::vector<Sample> samples = load_samples();
    for (const Sample& s : samples) {
        benchmark::RegisterBenchmark(("field_map/read_and_drop/" + s.label).c_str(), read_and_drop,
                                     s.bytes);
        benchmark::RegisterBenchmark(("field_map/read_only/" + s.label).c_str(), read_only, s.bytes);
        benchmark::RegisterBenchmark(("field_map/drop_only/" + s.label).c_str(), drop_only, s.bytes);
    }
    return true;
}();

}  // namespace
