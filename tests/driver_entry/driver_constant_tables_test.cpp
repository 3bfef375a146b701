// The tables of used constants the driver receives, against the literals the
// back end placed: the seed programs and a generated sweep of both language
// versions (programs whose literals share constant registers, one channel
// each, and whose sines and loops read literal banks) are linked through the
// entry table, and every plain-value entry of every variant's table must hold
// in all four channels the constants the back end put in that variant's
// record, with no placed constant missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/machine_code_run.h"
#include "support/program_generator.h"
#include "tools/seed_programs.h"

namespace {

struct Sweep {
  uint32_t linked = 0, placed = 0, entries = 0;
  std::vector<std::string> faults;

  void Add(const std::string& name, const std::string& vertex, const std::string& fragment) {
    const vxtest::ConstantTableCheck c = vxtest::CheckDriverConstantTables(vertex, fragment);
    if (!c.linked) return;  // the refusals are other tests' business
    ++linked;
    placed += c.placed;
    entries += c.entries;
    if (!c.error.empty()) faults.push_back(name + ": " + c.error);
    for (const std::string& f : c.faults)
      if (faults.size() < 40) faults.push_back(name + ": " + f);
  }

  std::string Report() const {
    std::string s = std::to_string(linked) + " pairs linked, " + std::to_string(placed) + " constant channels placed, " +
                    std::to_string(entries) + " table entries\n";
    for (const std::string& f : faults) s += "  " + f + "\n";
    return s;
  }
};

TEST(DriverConstantTables, SeedAndExampleProgramsGetTheLiteralsTheBackEndPlaced) {
  std::vector<vornix_seeds::ShaderPair> pairs = vornix_seeds::SeedPrograms();
  ASSERT_TRUE(vornix_seeds::AppendExamplePairs(std::string(VX_SOURCE_DIR) + "/examples", &pairs));
  Sweep s;
  for (const vornix_seeds::ShaderPair& p : pairs) s.Add(p.name, p.vertex, p.fragment);
  EXPECT_TRUE(s.faults.empty()) << s.Report();
  EXPECT_GE(s.linked, 250u) << s.Report();
  std::printf("%s", s.Report().c_str());
}

TEST(DriverConstantTables, GeneratedProgramsGetTheLiteralsTheBackEndPlaced) {
  Sweep s;
  for (const vxtest::GeneratedProgram& g : vxtest::GeneratePrograms(20261228, 24)) s.Add(g.name, g.vertex, g.fragment);
  EXPECT_TRUE(s.faults.empty()) << s.Report();
  EXPECT_GE(s.linked, 200u) << s.Report();
  std::printf("%s", s.Report().c_str());
}

}  // namespace
