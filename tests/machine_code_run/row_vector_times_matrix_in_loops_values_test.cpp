// A row vector multiplied by a matrix in place (`v *= m`, `v = v * m`) on
// every trip of a loop: each channel of the new vector is a dot product of
// the old vector with one column, so every channel but the last must be
// computed aside while the others still read the old vector, and carried
// into the loop's register before the next trip. The values are the
// products worked out by hand for 0 to 3 trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct Matrix {
  const char* what;
  const char* type;  // mat2 or mat3
  std::vector<float> columns;
  const char* start;  // the vector before the loop
  // The vector after 0, 1, 2 and 3 trips, as vec4(v, ...) with 0 and 1 after.
  Vec4 after[4];
};

const Matrix kMatrices[] = {
    // v * m = (v.x + 2 v.y, 3 v.x + 4 v.y).
    {"mat2 of columns (1, 2), (3, 4)", "mat2", {1, 2, 3, 4}, "vec2(1.0, 2.0)",
     {{1, 2, 0, 1}, {5, 11, 0, 1}, {27, 59, 0, 1}, {145, 317, 0, 1}}},
    // v * m = (v.y, v.x): the channels change places.
    {"mat2 that swaps", "mat2", {0, 1, 1, 0}, "vec2(1.0, 2.0)",
     {{1, 2, 0, 1}, {2, 1, 0, 1}, {1, 2, 0, 1}, {2, 1, 0, 1}}},
    // v * m = (v.x, v.x + v.y, v.z).
    {"mat3 adding x to y", "mat3", {1, 0, 0, 1, 1, 0, 0, 0, 1}, "vec3(1.0, 2.0, 3.0)",
     {{1, 2, 3, 1}, {1, 3, 3, 1}, {1, 4, 3, 1}, {1, 5, 3, 1}}},
    // v * m = (v.z, v.x, v.y): a rotation of the channels.
    {"mat3 that rotates", "mat3", {0, 0, 1, 1, 0, 0, 0, 1, 0}, "vec3(1.0, 2.0, 3.0)",
     {{1, 2, 3, 1}, {3, 1, 2, 1}, {2, 3, 1, 1}, {1, 2, 3, 1}}},
};

// The loops, all making u_n trips (or 3 for the constant ones; T stands for
// the matrix type, S for the start vector).
struct Loop {
  const char* what;
  const char* body;
  bool constantThree;
};

const Loop kLoops[] = {
    {"for to a uniform, compound", "T_V v = S; for (int i = 0; i < u_n; i++) v *= u_m; OUT", false},
    {"while to a uniform", "T_V v = S; int i = 0; while (i < u_n) { v = v * u_m; i++; } OUT", false},
    {"for to a uniform, local copy of the matrix",
     "T m = u_m; T_V v = S; for (int i = 0; i < u_n; i++) { v *= m; } OUT", false},
    {"for of three trips", "T_V v = S; for (int i = 0; i < 3; i++) v *= u_m; OUT", true},
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

TEST(RowVectorTimesMatrixInLoops, EveryTripUsesTheWholeOldVector) {
  for (const Matrix& m : kMatrices) {
    const bool three = std::string(m.type) == "mat3";
    for (const Loop& loop : kLoops) {
      SCOPED_TRACE(std::string(m.what) + ", " + loop.what);
      std::string body = Replace(loop.body, "T_V", three ? "vec3" : "vec2");
      body = Replace(body, "OUT", three ? "r = vec4(v, 1.0);" : "r = vec4(v, 0.0, 1.0);");
      body = Replace(body, "S", m.start);
      body = Replace(body, "T ", std::string(m.type) + " ");
      const std::string declarations = std::string("uniform int u_n; uniform ") + m.type + " u_m; ";
      std::vector<ColourRun> runs;
      for (int trips = 0; trips < 4; ++trips) {
        if (loop.constantThree && trips != 3) continue;
        runs.push_back({{{"u_n", {static_cast<float>(trips)}}, {"u_m", m.columns}}, {{"a", {0, 0, 0, 1}}},
                        m.after[trips]});
      }
      ExpectColoursInEveryStage(declarations, body, runs);
    }
  }
}

}  // namespace
}  // namespace vxtest
