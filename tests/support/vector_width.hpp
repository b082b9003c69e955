#pragma once
// Runs a test once for each vector path of the text readers that this machine has.

#include <gtest/gtest.h>

#include <string>

#include "platform/values/vector_paths.hpp"

namespace quenmoor::testing {

class EachVectorWidth : public ::testing::TestWithParam<vector_paths::Width> {
protected:
    void SetUp() override {
        if (GetParam() > vector_paths::widest()) GTEST_SKIP() << "not on this processor";
        vector_paths::limit(GetParam());
    }
    void TearDown() override { vector_paths::limit(vector_paths::widest()); }
};

inline std::string width_name(const ::testing::TestParamInfo<vector_paths::Width>& info) {
    switch (info.param) {
        case vector_paths::Width::scalar: return "scalar";
        case vector_paths::Width::sse2: return "sse2";
        case vector_paths::Width::avx2: return "avx2";
    }
    return "unknown";
}

}  // namespace quenmoor::testing

// Instantiates the TEST_Ps of `suite` (derived from EachVectorWidth) for every width.
#define QUENMOOR_FOR_EACH_VECTOR_WIDTH(suite)                                              \
    INSTANTIATE_TEST_SUITE_P(, suite,                                                      \
                             ::testing::Values(::quenmoor::vector_paths::Width::scalar,    \
                                               ::quenmoor::vector_paths::Width::sse2,      \
                                               ::quenmoor::vector_paths::Width::avx2),     \
                             ::quenmoor::testing::width_name)
