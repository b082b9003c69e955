// Writing (and reading) a campaign state of about 180 KB as JSON, and reading the task texts of
// bench/data/task_decode_texts.txt (JSON, then base64 of their "data"). bench/compare_json.py
// runs this beside the server language's json and base64 modules on the same data; with
// QUENMOOR_JSON_BENCH_DUMP set to a path, the campaign state is written there first (wire style)
// so that the script can load it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/values/base64.hpp"
#include "platform/values/json.hpp"

namespace quenmoor {
namespace {

// A small deterministic generator, so every run (and the comparison script) sees the same data.
class Lcg {
public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    // Reduces a draw modulo n, so n must not be zero; for example, below(20) gives 0..19.
    std::int64_t below(std::uint32_t n) { return next() % n; }
    // next() is below 2^31, so dividing by 2^31 gives a value in [0, 1).
    double unit() { return next() / 2147483648.0; }

private:
    // The fixed seed makes every run produce the same campaign state.
    std::uint64_t state_ = 20261215;
};

// Besides plain words, these include multi-byte UTF-8, embedded quotes, a newline and a tab, so
// the JSON writer has to escape characters in its timed runs.
constexpr const char* words[] = {
    "knight", "skeleton", "torch", "corridor", "r\xc3\xa9sistance", "\xc3\x89lan", "goblin",
    "shield", "arrow \xe2\x86\x92 wall", "potion", "trap", "\xf0\x9f\x97\xa1 blade", "moss",
    "stairs", "mimic", "\"quoted\"", "line\nbreak", "tab\there"};

// Joins n randomly chosen words with single spaces; n of 0 gives an empty string.
std::string phrase(Lcg& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i != 0) s.push_back(' ');
        s += words[rng.below(static_cast<std::uint32_t>(std::size(words)))];
    }
    return s;
}

// Each call consumes a fixed series of draws: 4 stats, 12 inventory maps of 4 draws each, 20 deck
// cards, then the top-level fields. Braced initialisers evaluate left to right, so the order of
// draws is defined.
FieldValue character(Lcg& rng, int id) {
    FieldMap stats{{"strength", rng.below(20)}, {"agility", rng.below(20)},
                   {"wisdom", rng.below(20)},   {"luck", rng.unit() * 10}};
    FieldList inventory;
    for (int i = 0; i < 12; ++i) {
        inventory.push_back(FieldValue::map(FieldMap{{"name", phrase(rng, 2)},
                                                     {"weight", rng.unit() * 5},
                                                     {"charges", rng.below(4)},
                                                     {"cursed", rng.below(5) == 0},
                                                     {"enchantment", FieldValue()}}));
    }
    FieldList deck;
    for (int i = 0; i < 20; ++i) deck.push_back(FieldValue(rng.below(300)));
    // Health is below(40) + 1, which keeps it in 1..40, never above max_health.
    return FieldValue::map(FieldMap{
        {"id", id},
        {"name", phrase(rng, 1)},
        {"health", rng.below(40) + 1},
        {"max_health", 40},
        {"position", FieldValue::list({rng.below(20), rng.below(20)})},
        {"stats", FieldValue::map(std::move(stats))},
        {"inventory", FieldValue::list(std::move(inventory))},
        {"deck", FieldValue::list(std::move(deck))},
        {"experience", rng.unit() * 1e6},
    });
}

// A new generator on each call means every call builds identical data: 6 party members, 56
// monsters, 400 tiles, 580 log lines and 625 rng_state entries.
FieldValue campaign_state() {
    Lcg rng;
    FieldList party;
    for (int i = 0; i < 6; ++i) party.push_back(character(rng, i));
    FieldList monsters;
    for (int i = 0; i < 56; ++i) monsters.push_back(character(rng, 100 + i));
    FieldList tiles;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            tiles.push_back(FieldValue::map(FieldMap{{"pos", FieldValue::list({x, y})},
                                                     {"floor", rng.below(7)},
                                                     {"wall", rng.below(9) == 0},
                                                     {"light", rng.unit()}}));
        }
    }
    FieldList log;
    for (int i = 0; i < 580; ++i) log.push_back(FieldValue(phrase(rng, 6)));
    FieldList rng_state;
    // next() is at most 2147483647, and times 3 that gives up to 6442450941, which exceeds 32
    // bits; the widening to int64 happens before the multiply.
    for (int i = 0; i < 625; ++i) rng_state.push_back(FieldValue(std::int64_t{rng.next()} * 3));
    return FieldValue::map(FieldMap{
        {"campaign_name", "The Drowned Vaults"},
        {"round", 12},
        {"party", FieldValue::list(std::move(party))},
        {"monsters", FieldValue::list(std::move(monsters))},
        {"map", FieldValue::map(FieldMap{{"width", 20}, {"height", 20},
                                         {"tiles", FieldValue::list(std::move(tiles))}})},
        {"log", FieldValue::list(std::move(log))},
        {"rng_state", FieldValue::list(std::move(rng_state))},
        {"completed", FieldValue::list()},
        {"difficulty", 1.5},
    });
}

// The function-local static builds the state once, on first use, and any benchmark that calls it
// shares that same value.
const FieldValue& state() {
    static const FieldValue value = [] {
        FieldValue v = campaign_state();
        // The dump is written only when the variable is set, using json_dumps's default style, the
        // one BM_json_dumps_wire times. The temporary stream is closed at the end of the
        // statement.
        if (const char* path = std::getenv("QUENMOOR_JSON_BENCH_DUMP")) {
            std::ofstream(path, std::ios::binary) << json_dumps(v);
        }
        return v;
    }();
    return value;
}

void BM_json_dumps_wire(benchmark::State& s) {
    const FieldValue& v = state();
    // Every iteration serialises the same value, so keeping the last size is enough for the
    // counter.
    std::size_t bytes = 0;
    for (auto _ : s) {
        std::string text = json_dumps(v);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    s.counters["bytes"] = static_cast<double>(bytes);
    // Throughput is the iteration count times the size of one serialised text.
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * bytes));
}
BENCHMARK(BM_json_dumps_wire);

void BM_json_dumps_compact(benchmark::State& s) {
    const FieldValue& v = state();
    for (auto _ : s) benchmark::DoNotOptimize(json_dumps(v, JsonStyle::compact));
}
BENCHMARK(BM_json_dumps_compact);

void BM_json_loads(benchmark::State& s) {
    // The text is produced outside the timed loop, so only parsing is measured.
    const std::string text = json_dumps(state());
    for (auto _ : s) benchmark::DoNotOptimize(json_loads(text));
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}
BENCHMARK(BM_json_loads);

void task_json_loads(benchmark::State& s, const std::string& text) {
    for (auto _ : s) benchmark::DoNotOptimize(json_loads(text));
}

void task_base64_decode(benchmark::State& s, const std::string& text) {
    // The parse and lookup run once, untimed; the task text must be a JSON object whose "data" is
    // a string.
    const std::string data = json_loads(text).as_map().at("data").as_string();
    for (auto _ : s) benchmark::DoNotOptimize(base64_decode(data));
}

// One pair of benchmarks per line "label<TAB>task text" of the bench's task texts.
const bool task_benchmarks = [] {
    // If the file cannot be opened, the loop reads nothing and no task benchmarks are registered.
    std::ifstream in(QUENMOOR_SOURCE_DIR "/bench/data/task_decode_texts.txt");
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        // Lines without a tab have no label and are skipped.
        if (tab == std::string::npos) continue;
        const std::string label = line.substr(0, tab);
        const std::string text = line.substr(tab + 1);
        // The text is passed as an extra argument and is held by the registered benchmark, so the
        // loop's local copy can go out of scope.
        benchmark::RegisterBenchmark(("BM_task_json_loads/" + label).c_str(), task_json_loads,
                                     text);
        benchmark::RegisterBenchmark(("BM_task_base64_decode/" + label).c_str(),
                                     task_base64_decode, text);
    }
    // The value itself is unused; initialising it makes the registration run during static
    // initialisation, before the benchmark runner lists its benchmarks.
    return true;
}();

}  // namespace
}  // namespace quenmoor
