// The realistic pairs of tools/seed_programs.h, both language versions,
// through the entry table as a driver links them: each stage compiles with an
// empty log, and a pair that links hands the driver machine code whose
// vertex programs export the position and whose fragment program exports the
// colour. Run in the sanitizer build, this is also the walk of every pass
// over a few hundred everyday programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "example_pair_harness.h"
#include "tests/support/pair_link.h"
#include "sc_interface.h"
#include "tools/seed_programs.h"

namespace {



class SeedProgramsLink : public ExamplePairHarness {
 protected:
  // Whether the pair linked; failures of the checks are reported.
  bool LinkAndCheck(const vornix_seeds::ShaderPair& pair) {
    vertexText_ = pair.vertex;
    fragmentText_ = pair.fragment;
    if (!CompileBoth()) {
      ADD_FAILURE() << "does not compile";
      return false;
    }
    char log[4096];
    _sh_stats_t stats[2];
    const int32_t linked =
        api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0], &il_[0], &ilCount_[1],
                         &il_[1], objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr, nullptr);
    if (linked != 0) {
      EXPECT_EQ(data_, nullptr);
      return false;
    }
    if (data_ == nullptr) {
      ADD_FAILURE() << "linked without linker data";
      return false;
    }
    EXPECT_GE(data_->num_vertex_variants, 1u);
    EXPECT_EQ(data_->num_fragment_variants, 1u);
    const uint32_t variants = std::min<uint32_t>(data_->num_vertex_variants, SH_MAX_VARIANTS);
    for (uint32_t v = 0; v < variants; ++v) {
      const std::string vs = vxtest::CodeStreamListing(data_->vertex_code[v], 0);
      EXPECT_NE(vs.find("export62"), std::string::npos) << "variant " << v << " exports no position:\n" << vs;
    }
    if (data_->num_fragment_variants >= 1) {
      const std::string fs = vxtest::CodeStreamListing(data_->fragment_code[0], 1);
      EXPECT_NE(fs.find("export0"), std::string::npos) << "no colour export:\n" << fs;
    }
    return true;
  }
};

TEST_P(SeedProgramsLink, EveryPairCompilesAndWhatLinksIsWholeMachineCode) {
  const std::vector<vornix_seeds::ShaderPair> pairs = vornix_seeds::SeedPrograms();
  ASSERT_EQ(pairs.size(), 320u);
  uint32_t linked = 0;
  for (const vornix_seeds::ShaderPair& p : pairs) {
    SCOPED_TRACE(p.name);
    if (LinkAndCheck(p)) ++linked;
    TearDown();
  }
  // Most of the set links; the rest are refusals of their own faults.
  EXPECT_GE(linked, 250u);
}

INSTANTIATE_TEST_SUITE_P(Selector0, SeedProgramsLink, ::testing::Values(0u));

}  // namespace
