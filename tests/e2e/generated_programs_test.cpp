// Every program of the generator builds through the client entry table: both
// stages compile with an empty log and the pair links with "Link was
// successful.". The few that fail for faults still open are listed below,
// each with its cause; any other failure, and any listed program that now
// builds, fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/pair_link.h"
#include "tests/support/program_generator.h"

namespace {

constexpr uint32_t kSeed = 20261228;
constexpr int kPerFamily = 12;

// Why a program does not build yet: the text its logs must show (one of
// several, split by '|', where a fix in progress moves the failure from one
// to the next), and the fault and issue behind it.
struct Cause {
  const char* sign;
  const char* why;
};

bool ShowsSign(const std::string& logs, const std::string& signs) {
  size_t from = 0;
  while (true) {
    const size_t bar = signs.find('|', from);
    const std::string sign = signs.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    if (logs.find(sign) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}
// The programs of kSeed that do not build yet.
const std::map<std::string, const Cause*> kExpectedFailures = {
};

TEST(GeneratedPrograms, TheGeneratorIsDeterministic) {
  const auto a = vxtest::GeneratePrograms(kSeed, 3);
  const auto b = vxtest::GeneratePrograms(kSeed, 3);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].vertex, b[i].vertex);
    EXPECT_EQ(a[i].fragment, b[i].fragment);
  }
  // Four families in ES 1.00, five in ES 3.00 (uniform blocks).
  EXPECT_EQ(a.size(), 3u * 9u);
  // Another seed, other programs.
  const auto c = vxtest::GeneratePrograms(kSeed + 1, 3);
  std::string first, second;
  for (size_t i = 0; i < a.size(); ++i) {
    first += a[i].vertex + a[i].fragment;
    second += c[i].vertex + c[i].fragment;
  }
  EXPECT_NE(first, second);
}

TEST(GeneratedPrograms, EveryProgramBuilds) {
  const auto programs = vxtest::GeneratePrograms(kSeed, kPerFamily);
  int built = 0;
  for (const vxtest::GeneratedProgram& p : programs) {
    SCOPED_TRACE(p.name);
    const vxtest::PairLinkResult r = vxtest::LinkPair(p.vertex, p.fragment);
    const bool ok = r.compiled[0] && r.compiled[1] && r.compileLog[0].empty() &&
                    r.compileLog[1].empty() && r.Built() &&
                    r.linkLog == "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n";
    if (ok) ++built;
    const auto expected = kExpectedFailures.find(p.name);
    if (expected != kExpectedFailures.end()) {
      const Cause& c = *expected->second;
      EXPECT_FALSE(ok) << "listed as failing (" << c.why << ") but builds";
      const std::string logs = r.compileLog[0] + r.compileLog[1] + r.linkLog;
      EXPECT_TRUE(ShowsSign(logs, c.sign))
          << "fails, but not for the listed cause (" << c.why << "):\n" << logs;
      continue;
    }
    EXPECT_TRUE(ok) << "vertex log: " << r.compileLog[0] << "\nfragment log: " << r.compileLog[1]
                    << "\nlink log: " << r.linkLog << "\n--- vertex\n" << p.vertex
                    << "--- fragment\n" << p.fragment;
  }
  std::printf("generated %zu programs, %d built\n", programs.size(), built);
}

}  // namespace
