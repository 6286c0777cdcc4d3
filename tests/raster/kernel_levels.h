// The writers' kernel levels for tests that run every one: names for the parameter, and a
// fixture step that skips a level the processor lacks.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "core/writers.h"

namespace kernel_levels {

using qrix::KernelLevel;

inline const auto kAll = ::testing::Values(KernelLevel::Generic, KernelLevel::Sse2, KernelLevel::Avx2, KernelLevel::Avx512);

inline const char* name(KernelLevel level) {
  switch (level) {
    case KernelLevel::Generic: return "generic";
    case KernelLevel::Sse2: return "sse2";
    case KernelLevel::Avx2: return "avx2";
    case KernelLevel::Avx512: return "avx512";
  }
  return "unknown";
}
inline std::string param_name(const ::testing::TestParamInfo<KernelLevel>& info) { return name(info.param); }

}  // namespace kernel_levels

// In SetUp: selects the level, or skips the test where the processor lacks it.
#define SELECT_KERNEL_LEVEL_OR_SKIP(level)                                               \
  do {                                                                                   \
    if (!qrix::set_kernel_level(level)) GTEST_SKIP() << "the processor lacks this level"; \
  } while (0)
