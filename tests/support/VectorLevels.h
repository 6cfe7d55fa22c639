#pragma once

// The vector levels this processor runs, each made the current one in turn;
// the level that was current is restored afterwards. The levels it cannot
// run are named once, so that a run on a smaller processor says what it did
// not check.

#include "renderer/optimised/VectorLevel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace torvik::testing {

class VectorLevels {
  public:
    VectorLevels()
    {
        std::string missing;
        for (const optimised::VectorLevel level :
             {optimised::VectorLevel::sse2, optimised::VectorLevel::avx2, optimised::VectorLevel::avx512vbmi}) {
            if (optimised::vectorLevelSupported(level))
                levels.push_back(level);
            else
                missing += std::string(missing.empty() ? "" : ", ") + nameOf(level);
        }
        static bool told = false;
        if (!missing.empty() && !told)
            std::printf("vector levels this processor cannot run, not checked here: %s\n", missing.c_str());
        told = true;
    }
    VectorLevels(const VectorLevels&) = delete;
    VectorLevels& operator=(const VectorLevels&) = delete;
    ~VectorLevels() { optimised::setVectorLevel(previous); }

    static const char* nameOf(optimised::VectorLevel level)
    {
        return level == optimised::VectorLevel::sse2   ? "SSE2"
               : level == optimised::VectorLevel::avx2 ? "AVX2"
                                                       : "AVX-512 VBMI";
    }

    template <typename Run>
    void forEach(Run run)
    {
        for (const optimised::VectorLevel level : levels) {
            optimised::setVectorLevel(level);
            SCOPED_TRACE(nameOf(level));
            run();
        }
    }

  private:
    std::vector<optimised::VectorLevel> levels;
    optimised::VectorLevel previous = optimised::vectorLevel();
};

} // namespace torvik::testing
