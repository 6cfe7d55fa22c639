#pragma once

// Tests that call the built filter module as a host does: the module is
// loaded from its file once for the suite and unloaded after it.

#include "host/ModuleLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace torvik::testing {

class ModuleFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        auto loaded = loadModule(TORVIK_MODULE);
        ASSERT_TRUE(loaded) << loaded.error();
        module.emplace(std::move(loaded.value()));
    }
    static void TearDownTestSuite() { module.reset(); }

    static inline std::optional<LoadedModule> module;
};

} // namespace torvik::testing
