// A table of loop forms, each run in the vertex and the fragment stage of both
// language versions, through the final IL and both machine codes (the code
// the link hands the driver and the code SCCompileShader makes from the same
// final IL): for, while and do-while loops with trip counts 0, 1, 2 and 5,
// constant and uniform; the counter incremented before, after and inside the
// loop's test; break, continue and return first, in the middle and last in
// the body, under conditions, one of them never true; loops nested two deep;
// values carried from trip to trip and values assigned in the last trip only.
//
// Most forms run the step s = 2 s + u_x (u_x = 1.5) from s = 0.25, so that
// after k trips s is 0.25, 2, 5.5, 12.5, 26.5, 54.5, 110.5 (k = 0 ... 6), and
// set t to the trip's index plus 0.5 (t stays -1 when no trip runs); every
// value is exact in single precision. The colours are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

// One run of a form: the uniforms u_n and u_b (u_x is always 1.5) and the
// colour the form computes with them.
struct FormRun {
  float n;
  float b;
  Vec4 colour;
};

struct LoopForm {
  const char* name;
  // Functions at global scope, after the uniforms.
  const char* functions;
  // Statements of main that leave the colour in r ("$RETURN" hands r on and
  // returns from main).
  const char* body;
  std::vector<FormRun> runs;
};

void PrintTo(const LoopForm& f, std::ostream* os) { *os << f.name; }

const char kUniforms[] = "uniform int u_n; uniform float u_x; uniform bool u_b;\n";

#define STEP "s = s * 2.0 + u_x; "
#define START "  float s = 0.25; float t = -1.0;\n"
#define ST "  r = vec4(s, t, 0.0, 1.0);\n"
#define STA "  r = vec4(s, t, 0.0, t);\n"
#define STS "  r = vec4(s, t, 0.0, s);\n"
#define STI "  r = vec4(s, t, float(i), 1.0);\n"

// Runs that do not depend on the uniforms u_n and u_b.
std::vector<FormRun> Once(Vec4 c) { return {{0, 0, c}}; }

const LoopForm kForms[] = {
    // ---- trip counts: for, while and do-while, constant and uniform
    {"ForConst0", "", START "  for (int i = 0; i < 0; i++) { " STEP "t = float(i) + 0.5; }\n" ST,
     Once({0.25f, -1, 0, 1})},
    {"ForConst1", "", START "  for (int i = 0; i < 1; i++) { " STEP "t = float(i) + 0.5; }\n" ST, Once({2, 0.5f, 0, 1})},
    {"ForConst2", "", START "  for (int i = 0; i < 2; i++) { " STEP "t = float(i) + 0.5; }\n" ST,
     Once({5.5f, 1.5f, 0, 1})},
    {"ForConst5", "", START "  for (int i = 0; i < 5; i++) { " STEP "t = float(i) + 0.5; }\n" ST,
     Once({54.5f, 4.5f, 0, 1})},
    {"ForUniform",
     "",
     START "  for (int i = 0; i < u_n; i++) { " STEP "t = float(i) + 0.5; }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {1, 0, {2, 0.5f, 0, 1}}, {2, 0, {5.5f, 1.5f, 0, 1}}, {5, 0, {54.5f, 4.5f, 0, 1}}}},
    {"WhileConst0", "", START "  int i = 0;\n  while (i < 0) { " STEP "t = float(i) + 0.5; i++; }\n" ST,
     Once({0.25f, -1, 0, 1})},
    {"WhileConst1", "", START "  int i = 0;\n  while (i < 1) { " STEP "t = float(i) + 0.5; i++; }\n" ST,
     Once({2, 0.5f, 0, 1})},
    {"WhileConst2", "", START "  int i = 0;\n  while (i < 2) { " STEP "t = float(i) + 0.5; i++; }\n" ST,
     Once({5.5f, 1.5f, 0, 1})},
    {"WhileConst5", "", START "  int i = 0;\n  while (i < 5) { " STEP "t = float(i) + 0.5; i++; }\n" ST,
     Once({54.5f, 4.5f, 0, 1})},
    {"WhileUniform",
     "",
     START "  int i = 0;\n  while (i < u_n) { " STEP "t = float(i) + 0.5; i++; }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {1, 0, {2, 0.5f, 0, 1}}, {2, 0, {5.5f, 1.5f, 0, 1}}, {5, 0, {54.5f, 4.5f, 0, 1}}}},
    // The counter goes up first; t reads it after the increment.
    {"WhileIncrementFirst", "", START "  int i = 0;\n  while (i < 2) { i++; " STEP "t = float(i) - 0.5; }\n" ST,
     Once({5.5f, 1.5f, 0, 1})},
    // A do-while runs its body once before the first test.
    {"DoWhileConst0", "", START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; } while (i < 0);\n" ST,
     Once({2, 0.5f, 0, 1})},
    {"DoWhileConst1", "", START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; } while (i < 1);\n" ST,
     Once({2, 0.5f, 0, 1})},
    {"DoWhileConst2", "", START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; } while (i < 2);\n" ST,
     Once({5.5f, 1.5f, 0, 1})},
    {"DoWhileConst5", "", START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; } while (i < 5);\n" ST,
     Once({54.5f, 4.5f, 0, 1})},
    {"DoWhileUniform",
     "",
     START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; } while (i < u_n);\n" ST,
     {{0, 0, {2, 0.5f, 0, 1}}, {1, 0, {2, 0.5f, 0, 1}}, {2, 0, {5.5f, 1.5f, 0, 1}}, {5, 0, {54.5f, 4.5f, 0, 1}}}},
    {"DoWhileIncrementFirst", "", START "  int i = 0;\n  do { i++; " STEP "t = float(i) - 0.5; } while (i < 3);\n" ST,
     Once({12.5f, 2.5f, 0, 1})},
    {"DoWhileFloatCounter", "", START "  float k = 0.0;\n  do { k += 1.0; " STEP "t = k; } while (k < 2.0);\n" ST,
     Once({5.5f, 2, 0, 1})},

    // ---- the counter incremented inside the test: the body sees i after
    // the test's increment; i ends one past the last value tested.
    {"WhilePostIncrement", "", START "  int i = 0;\n  while (i++ < 3) { " STEP "t = float(i); }\n" STI,
     Once({12.5f, 3, 4, 1})},
    {"WhilePostIncrementUniform",
     "",
     START "  int i = 0;\n  while (i++ < u_n) { " STEP "t = float(i); }\n" STI,
     {{0, 0, {0.25f, -1, 1, 1}}, {1, 0, {2, 1, 2, 1}}, {3, 0, {12.5f, 3, 4, 1}}}},
    // Tested 0, 1, 2 and 3: four trips.
    {"DoWhilePostIncrement", "", START "  int i = 0;\n  do { " STEP "t = float(i); } while (i++ < 3);\n" STI,
     Once({26.5f, 3, 4, 1})},
    {"DoWhilePostIncrementUniform",
     "",
     START "  int i = 0;\n  do { " STEP "t = float(i); } while (i++ < u_n);\n" STI,
     {{0, 0, {2, 0, 1, 1}}, {1, 0, {5.5f, 1, 2, 1}}, {3, 0, {26.5f, 3, 4, 1}}}},
    {"WhilePreIncrement", "", START "  int i = 0;\n  while (++i < 3) { " STEP "t = float(i); }\n" STI,
     Once({5.5f, 2, 3, 1})},
    {"DoWhilePreIncrement", "", START "  int i = 0;\n  do { " STEP "t = float(i); } while (++i < 3);\n" STI,
     Once({12.5f, 2, 3, 1})},

    // ---- break first, in the middle and last, under conditions
    {"BreakFirst", "", START "  for (int i = 0; i < 5; i++) { if (i == 2) break; " STEP "t = float(i) + 0.5; }\n" ST,
     Once({5.5f, 1.5f, 0, 1})},
    {"BreakMiddle", "",
     START "  for (int i = 0; i < 5; i++) { " STEP "if (s > 10.0) break; t = float(i) + 0.5; }\n" ST,
     Once({12.5f, 1.5f, 0, 1})},
    {"BreakLastUniform",
     "",
     START "  for (int i = 0; i < 5; i++) { " STEP "t = float(i) + 0.5; if (u_b) break; }\n" ST,
     {{0, 0, {54.5f, 4.5f, 0, 1}}, {0, 1, {2, 0.5f, 0, 1}}}},
    {"WhileTrueBreakOnUniform",
     "",
     START "  int i = 0;\n  while (true) { if (i >= u_n) break; " STEP "t = float(i) + 0.5; i++; }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {2, 0, {5.5f, 1.5f, 0, 1}}, {5, 0, {54.5f, 4.5f, 0, 1}}}},
    {"DoWhileBreakMiddle", "",
     START "  int i = 0;\n  do { " STEP "if (i == 1) break; t = float(i) + 0.5; i++; } while (i < 5);\n" ST,
     Once({5.5f, 0.5f, 0, 1})},

    // ---- continue first, in the middle and last
    {"ContinueFirst", "",
     START "  for (int i = 0; i < 5; i++) { if (i == 1 || i == 3) continue; " STEP "t = float(i) + 0.5; }\n" ST,
     Once({12.5f, 4.5f, 0, 1})},
    {"ContinueMiddle", "",
     START "  for (int i = 0; i < 4; i++) { " STEP "if (s > 4.0) continue; t = float(i) + 0.5; }\n" ST,
     Once({26.5f, 0.5f, 0, 1})},
    {"ContinueLastUniform",
     "",
     START "  for (int i = 0; i < 3; i++) { " STEP "t = float(i) + 0.5; if (u_b) continue; }\n" ST,
     {{0, 0, {12.5f, 2.5f, 0, 1}}, {0, 1, {12.5f, 2.5f, 0, 1}}}},
    {"WhileContinue", "", START "  int i = 0;\n  while (i < 4) { i++; if (i == 2) continue; " STEP "t = float(i); }\n" ST,
     Once({12.5f, 4, 0, 1})},
    // A continue of a do-while goes to its test.
    {"DoWhileContinue", "",
     START "  int i = 0;\n  do { i++; if (i == 2) continue; " STEP "t = float(i); } while (i < 4);\n" ST,
     Once({12.5f, 4, 0, 1})},
    {"DoWhileContinueAndBreakUniform",
     "",
     START "  int i = 0;\n  do { i++; if (i == 0) continue; " STEP "t = float(i); if (u_b) break; } while (i < u_n);\n" ST,
     {{3, 1, {2, 1, 0, 1}}, {3, 0, {12.5f, 3, 0, 1}}}},
    // A continue under a condition the compiler knows to be false, inside
    // an if of the body.
    {"KnownFalseContinueUnderIf",
     "",
     START "  for (int i = 0; i < 3; i++) { if (u_b) { if (u_x < u_x) continue; } " STEP "t = float(i) + 0.5; }\n" ST,
     {{0, 0, {12.5f, 2.5f, 0, 1}}, {0, 1, {12.5f, 2.5f, 0, 1}}}},
    {"KnownFalseContinueUnderElse",
     "",
     START "  for (int i = 0; i < 4; i++) { if (u_b) { } else { if (false) continue; } " STEP "t = float(i) + 0.5; }\n" ST,
     {{0, 0, {26.5f, 3.5f, 0, 1}}, {0, 1, {26.5f, 3.5f, 0, 1}}}},
    {"KnownFalseContinueWhileUniform",
     "",
     START "  int i = 0;\n  while (i < u_n) { i++; if (u_x <= u_x + 1.0) { if (false) continue; } " STEP
           "t = float(i); }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {3, 0, {12.5f, 3, 0, 1}}}},
    {"KnownFalseContinueNested",
     "",
     START "  for (int j = 0; j < 2; j++) for (int k = 0; k < u_n; k++) { if (!u_b) { if (j > j) continue; } " STEP
           "t = float(j) * 2.0 + float(k) + 0.5; }\n" ST,
     {{2, 0, {26.5f, 3.5f, 0, 1}}, {2, 1, {26.5f, 3.5f, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    // Constants carried around the loop, and a never-taken continue under a
    // run-time if: the loop's end keeps only the way in from the body's end.
    {"ConstantsCarriedKnownFalseContinueUnderIf",
     "",
     START "  for (int i = 0; i < u_n; i++) { if (true) { s = 1.0; t = 2.0; } if (u_b) { if (false) continue; } }\n" ST,
     {{2, 1, {1, 2, 0, 1}}, {2, 0, {1, 2, 0, 1}}, {0, 1, {0.25f, -1, 0, 1}}}},
    {"WhileConstantsCarriedKnownFalseContinueUnderIf",
     "",
     START "  int i = 0;\n  while (i < u_n) { i++; if (true) { t = 2.0; } if (i > 1) { if (false) continue; } }\n" ST,
     {{3, 0, {0.25f, 2, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    {"NestedConstantsCarriedKnownFalseContinueUnderIf",
     "",
     START "  for (int j = 0; j < 2; j++) { for (int k = 0; k < u_n; k++) { if (true) { t = 3.0; } if (u_b) { if (false) continue; } } "
           STEP "}\n" ST,
     {{1, 1, {5.5f, 3, 0, 1}}, {0, 1, {5.5f, -1, 0, 1}}}},
    // A run-time continue in a loop inside an outer loop of no trip.
    {"UniformContinueInZeroTripOuter", "",
     START "  for (int i = 0; i < 0; i++) for (int j = 0; j < u_n; j++) { if (float(u_n) != -1.0) continue; " STEP "}\n" ST,
     {{2, 0, {0.25f, -1, 0, 1}}}},
    // A loop with a run-time continue under a run-time if not taken
    // (u_x != 2 u_x for u_x = 1.5): nothing of the loop lands in s or t.
    {"ContinueLoopUnderIfNotTaken",
     "",
     START "  if (!(u_x != u_x * 2.0)) for (int i = 0; i < 3; i++) { " STEP "if (!(u_n == i)) continue; t = float(i); }\n" ST,
     {{1, 0, {0.25f, -1, 0, 1}}}},
    // The known if's live side holds the never-taken continue.
    {"KnownFalseIfThenKnownFalseContinue", "",
     START "  for (int i = 0; i < 3; i++) { " STEP "if (false) { s = 0.0; } else { t = float(i) + 0.5; if (u_x < u_x) continue; } }\n" ST,
     Once({12.5f, 2.5f, 0, 1})},
    // A known continue in the first pass of a do-while (u_b false); the
    // second and third passes add 2 each, through both ifs.
    {"KnownContinueInDoWhile",
     "",
     "  float s = 0.25; float t = 0.0;\n  int i = 0;\n"
     "  do { i++; if (!u_b) { if (i > 1) { t += 1.0; } else { if (u_x >= u_x) continue; } t += 1.0; } } while (i < 3);\n" ST,
     {{0, 0, {0.25f, 4, 0, 1}}, {0, 1, {0.25f, 0, 0, 1}}}},
    // A known continue first: what follows it in the body is never reached.
    {"KnownContinueFirst",
     "",
     START "  for (int i = 0; i < u_n; i++) { t = float(i); if (true) continue; if (i == 1) continue; s = 9.0; }\n" ST,
     {{3, 0, {0.25f, 2, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    // Known breaks on both sides of the second pass's if; the first pass
    // continues (u_b false) or breaks after adding 1 to t.
    {"KnownBreaksOnBothSides",
     "",
     START "  int i = 0;\n  while (i < 3) { i++; if (i == 1) { if (!u_b) continue; t += 1.0; if (true) break; }\n"
           "    else { if (true) break; t += 1.0; } t += 10.0; " STEP "}\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {0, 1, {0.25f, 0, 0, 1}}}},
    // A known break after a continue taken in the first passes: with u_n 10
    // the third pass breaks; with u_n 2 the test ends the loop first.
    {"KnownBreakAfterContinue",
     "",
     START "  int i = 0;\n  do { i++; " STEP "if (i < 3) continue; t = float(i); if (u_x >= u_x) break; } while (i < u_n);\n" ST,
     {{10, 0, {12.5f, 3, 0, 1}}, {2, 0, {5.5f, -1, 0, 1}}}},
    // A known break before a continue on the else side: the continue is dead,
    // and the loop's end keeps only the way in from the then side. With u_b
    // true every pass takes the then side; with u_b false the first pass
    // breaks.
    {"DoWhileKnownBreakBeforeContinueInElse",
     "",
     START "  int j = 0;\n  do { j++; if (u_b) { " STEP "t = float(j); } else { if (true) break; continue; } } while (j < 2);\n" ST,
     {{0, 1, {5.5f, 2, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    {"DoWhileUniformKnownBreakBeforeContinueInElse",
     "",
     START "  int j = 0;\n  do { j++; if (u_b) { " STEP "t = float(j); } else { if (true) break; t = 9.0; continue; } }"
           " while (j < u_n);\n" ST,
     {{3, 1, {12.5f, 3, 0, 1}}, {1, 1, {2, 1, 0, 1}}, {3, 0, {0.25f, -1, 0, 1}}}},
    {"ForKnownBreakBeforeContinueInElse",
     "",
     START "  for (int i = 0; i < 3; i++) { if (u_b) { " STEP "t = float(i) + 0.5; } else { if (true) break; continue; } }\n" ST,
     {{0, 1, {12.5f, 2.5f, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    {"WhileKnownBreakBeforeContinueInElse",
     "",
     START "  int i = 0;\n  while (i < 2) { i++; if (u_b) { " STEP "t = float(i); } else { if (u_x >= u_x) break; continue; } }\n" ST,
     {{0, 1, {5.5f, 2, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},
    // The same known break before an assignment instead: the dead assignment
    // is one way into the if's footer, whose value of t comes from the then
    // side only.
    {"KnownBreakBeforeAssignInElse",
     "",
     START "  for (int i = 0; i < 3; i++) { if (u_b) { t = float(i) + 0.5; } else { if (true) break; t = 9.0; } " STEP "}\n" ST,
     {{0, 1, {12.5f, 2.5f, 0, 1}}, {0, 0, {0.25f, -1, 0, 1}}}},

    // ---- known breaks and continues on both sides of a run-time if: what
    // follows the if in the body, and the loop's way back when both sides
    // break, are never reached.
    {"WhileKnownBreaksOnBothSides",
     "",
     START "  int i = 0;\n  while (i < 3) { i++; " STEP "if (u_b) { t = 1.0; if (true) break; } else { t = 2.0; if (true) break; } t = 5.0; }\n" ST,
     {{0, 1, {2, 1, 0, 1}}, {0, 0, {2, 2, 0, 1}}}},
    {"ForKnownBreaksOnBothSides",
     "",
     START "  for (int i = 0; i < 4; i++) { " STEP "if (u_b) { if (true) break; } else { if (u_x >= u_x) break; } t = 9.0; }\n" ST,
     {{0, 1, {2, -1, 0, 1}}, {0, 0, {2, -1, 0, 1}}}},
    {"DoWhileKnownBreaksOnBothSides",
     "",
     START "  int i = 0;\n  do { i++; " STEP "if (u_n > 1) { t = float(i); if (true) break; } else { if (true) break; } } while (i < 5);\n" ST,
     {{2, 0, {2, 1, 0, 1}}, {0, 0, {2, -1, 0, 1}}}},
    // Inside an outer loop: each outer pass runs one inner trip.
    {"NestedKnownBreaksOnBothSides",
     "",
     START "  for (int j = 0; j < 2; j++) { int i = 0; while (i < 3) { i++; " STEP
           "if (u_b) { if (true) break; } else { if (true) break; } } t = float(j) + 0.5; }\n" ST,
     {{0, 1, {5.5f, 1.5f, 0, 1}}, {0, 0, {5.5f, 1.5f, 0, 1}}}},
    {"KnownBreaksOnBothSidesUnderIf",
     "",
     START "  if (u_n > 0) { for (int i = 0; i < 3; i++) { " STEP
           "if (u_b) { if (true) break; } else { if (true) break; } t = 9.0; } }\n" ST,
     {{1, 1, {2, -1, 0, 1}}, {1, 0, {2, -1, 0, 1}}, {0, 1, {0.25f, -1, 0, 1}}}},
    {"KnownContinuesOnBothSides",
     "",
     START "  for (int i = 0; i < 3; i++) { " STEP "if (u_b) { if (true) continue; } else { if (true) continue; } t = 9.0; }\n" ST,
     {{0, 1, {12.5f, -1, 0, 1}}, {0, 0, {12.5f, -1, 0, 1}}}},
    // A known break on one side and a known continue on the other: with u_b
    // the first pass leaves; without, all four passes step.
    {"KnownBreakAndContinueOnTheSides",
     "",
     START "  int i = 0;\n  while (i < 4) { i++; " STEP "if (u_b) { if (true) break; } else { if (true) continue; } t = 9.0; }\n" ST,
     {{0, 1, {2, -1, 0, 1}}, {0, 0, {26.5f, -1, 0, 1}}}},

    // A known break first, before a run-time continue: no pass reaches the
    // continue or the step, nor the loop's end. (s is also the alpha
    // channel, which the fragment stage traces back to what feeds it.)
    {"ForKnownBreakBeforeUniformContinue",
     "",
     START "  for (int i = 0; i < 3; i++) { if (true) break; if (u_b) continue; " STEP "t = 1.0; }\n" STS,
     {{0, 1, {0.25f, -1, 0, 0.25f}}, {0, 0, {0.25f, -1, 0, 0.25f}}}},
    {"DoWhileKnownBreakBeforeUniformContinue",
     "",
     START "  int i = 0;\n  do { i++; if (true) break; if (u_b) continue; " STEP "} while (i < 3);\n  t = float(i);\n" STS,
     {{0, 1, {0.25f, 1, 0, 0.25f}}, {0, 0, {0.25f, 1, 0, 0.25f}}}},
    {"NestedKnownBreakBeforeUniformContinue",
     "",
     START "  for (int j = 0; j < 2; j++) { for (int i = 0; i < 3; i++) { if (true) break; if (u_b) continue; " STEP
           "} t = float(j) + 0.5; }\n" STS,
     {{0, 1, {0.25f, 1.5f, 0, 0.25f}}, {0, 0, {0.25f, 1.5f, 0, 0.25f}}}},
    {"WhileKnownBreakBeforeContinueUnderIf",
     "",
     START "  if (u_n > 0) { int i = 0; while (i < 3) { i++; if (u_x >= u_x) break; if (i == u_n) continue; " STEP
           "} t = float(i); }\n" STS,
     {{1, 0, {0.25f, 1, 0, 0.25f}}, {0, 0, {0.25f, -1, 0, 0.25f}}}},

    // A continue on one side of an if whose sides end in the same step: the
    // continuing pass skips the step.
    {"ContinueBeforeStepBothSidesShare",
     "",
     START "  int i = 0;\n  while (i < 2) { i++; if (i == 1) { if (u_b) continue; t += 1.0; } else { t += 1.0; } }\n" ST,
     {{0, 0, {0.25f, 1, 0, 1}}, {0, 1, {0.25f, 0, 0, 1}}}},
    {"ContinueBeforeStepForBothSidesShare",
     "",
     START "  for (int i = 0; i < 3; i++) { if (u_b) { if (i == 1) continue; " STEP "} else { " STEP "} }\n" ST,
     {{0, 0, {12.5f, -1, 0, 1}}, {0, 1, {5.5f, -1, 0, 1}}}},

    // ---- return first, in the middle and last (from a function, and from
    // main where the output is written first)
    {"ReturnFirst",
     "float g(float x) { for (int i = 0; i < 5; i++) { if (x > 20.0) return x; x = x * 2.0 + u_x; } return -x; }\n",
     "  r = vec4(g(0.25), g(u_x), 0.0, 1.0);\n", Once({26.5f, 22.5f, 0, 1})},
    {"ReturnMiddle",
     "float g(float x) {\n"
     "  for (int i = 0; i < 5; i++) { x = x * 2.0 + u_x; if (x > 20.0) return x + 0.5; x = x - 1.0; }\n"
     "  return -x;\n}\n",
     "  r = vec4(g(0.25), g(-10.0), 0.0, 1.0);\n", Once({25, 304.5f, 0, 1})},
    {"ReturnLastUniform",
     "float g(float x) { for (int i = 0; i < u_n; i++) { x = x * 2.0 + u_x; if (u_b) return x; } return x + 100.0; }\n",
     "  r = vec4(g(0.25), -1.0, 0.0, 1.0);\n",
     {{2, 0, {105.5f, -1, 0, 1}}, {2, 1, {2, -1, 0, 1}}, {0, 1, {100.25f, -1, 0, 1}}}},
    {"ReturnFromWhile",
     "float g(float x) { int i = 0; while (i < u_n) { if (i == 2) return x; x = x * 2.0 + u_x; i++; } return -x; }\n",
     "  r = vec4(g(0.25), -1.0, 0.0, 1.0);\n", {{5, 0, {5.5f, -1, 0, 1}}, {1, 0, {-2, -1, 0, 1}}}},
    {"ReturnFromDoWhile",
     "float g(float x) { int i = 0; do { x = x * 2.0 + u_x; if (x > 10.0) return x; i++; } while (i < 5); "
     "return -1.0; }\n",
     "  r = vec4(g(0.25), g(20.0), 0.0, 1.0);\n", Once({12.5f, 41.5f, 0, 1})},
    {"ReturnFromMainFirst", "",
     START "  for (int i = 0; i < 5; i++) { if (s > 10.0) { r = vec4(s, t, 0.0, 1.0); $RETURN } " STEP
           "t = float(i) + 0.5; }\n  r = vec4(-1.0);\n",
     Once({12.5f, 2.5f, 0, 1})},
    {"ReturnFromMainMiddle", "",
     START "  for (int i = 0; i < 5; i++) { " STEP "if (s > 10.0) { r = vec4(s, t, 0.0, 1.0); $RETURN } "
           "t = float(i) + 0.5; }\n  r = vec4(-1.0);\n",
     Once({12.5f, 1.5f, 0, 1})},

    // ---- loops one after the other, and a do-while inside a for
    {"DoWhileOfOneTripThenDoWhile", "",
     START "  int i = 0;\n  do { i++; t = 1.0; } while (i < 1);\n  int j = 0;\n  do { j++; " STEP "t += 1.0; } while (j < 3);\n" ST,
     Once({12.5f, 4, 0, 1})},
    {"DoWhileInsideFor", "",
     START "  for (int j = 0; j < 2; j++) { int k = 0; do { k++; " STEP "} while (k < 2); t = float(j); }\n" ST,
     Once({26.5f, 1, 0, 1})},
    // h halves towards 2: 0.25, 1.125, 1.5625, 1.78125, 1.890625 after the
    // for loop, then 1.9453125, 1.97265625, 1.986328125.
    {"DoWhileOfOneTripInsideFor",
     "",
     "  float s = 0.25; float t = -1.0;\n"
     "  for (int j = 0; j < 2; j++) { s = s * 0.5 + 1.0; int k = 0; do { k++; s = s * 0.5 + 1.0; } while (k < 1); }\n"
     "  for (int i = 0; i < u_n; i++) { s = s * 0.5 + 1.0; }\n" ST,
     {{3, 0, {1.986328125f, -1, 0, 1}}, {0, 0, {1.890625f, -1, 0, 1}}}},

    // ---- nested two deep
    {"NestedFor", "",
     START "  for (int j = 0; j < 3; j++) { for (int k = 0; k < 2; k++) { " STEP "} t = float(j) + 0.5; }\n" ST,
     Once({110.5f, 2.5f, 0, 1})},
    // The inner loop runs j times.
    {"NestedInnerBreak", "",
     START "  for (int j = 0; j < 3; j++) { for (int k = 0; k < 5; k++) { if (k == j) break; " STEP
           "} t = float(j) + 0.5; }\n" ST,
     Once({12.5f, 2.5f, 0, 1})},
    {"NestedOuterBreakAfterInner", "",
     START "  for (int j = 0; j < 5; j++) { for (int k = 0; k < 2; k++) { " STEP
           "} if (s > 20.0) break; t = float(j) + 0.5; }\n" ST,
     Once({26.5f, 0.5f, 0, 1})},
    // The inner loop steps for k = 1 and 3 of each outer pass.
    {"NestedInnerWhileContinue", "",
     START "  for (int j = 0; j < 2; j++) { int k = 0; while (k < 3) { k++; if (k == 2) continue; " STEP
           "} t = float(j) + 0.5; }\n" ST,
     Once({26.5f, 1.5f, 0, 1})},
    // t counts the inner passes that do not continue (k = 0 and 2).
    {"NestedInnerContinueLast", "",
     START "  for (int j = 0; j < 2; j++) { for (int k = 0; k < 3; k++) { " STEP
           "if (k == 1) continue; t = t + 1.0; } }\n" ST,
     Once({110.5f, 3, 0, 1})},
    {"NestedOuterContinueAfterInner", "",
     START "  for (int j = 0; j < 3; j++) { for (int k = 0; k < 2; k++) { " STEP
           "} if (j == 1) continue; t = float(j) + 0.5; }\n" ST,
     Once({110.5f, 2.5f, 0, 1})},
    {"NestedWhileInDo", "",
     START "  int j = 0;\n  do { int k = 0; while (k < j) { " STEP "k++; } j++; t = float(j); } while (j < 3);\n" ST,
     Once({12.5f, 3, 0, 1})},
    {"NestedInnerUniformBreak",
     "",
     START "  for (int j = 0; j < 3; j++) { int k = 0; while (true) { if (k >= u_n) break; " STEP
           "k++; } t = float(j * 10 + k); }\n" ST,
     {{2, 0, {110.5f, 22, 0, 1}}, {0, 0, {0.25f, 20, 0, 1}}}},
    // An inner loop that ends in a continue; what the outer body assigns
    // after it is what shows. With u_n 0 the outer loop never runs.
    {"NestedInnerContinueThenAssign", "",
     START "  for (int j = 0; j < 1; j++) { for (int k = 0; k < 4; k++) { if (k == 1) continue; } t = u_x; }\n" ST,
     Once({0.25f, 1.5f, 0, 1})},
    {"NestedInnerUniformContinueThenStep",
     "",
     START "  for (int j = 0; j < 2; j++) { for (int k = 0; k < 3; k++) { if (!u_b) continue; } " STEP "}\n" ST,
     {{0, 0, {5.5f, -1, 0, 1}}, {0, 1, {5.5f, -1, 0, 1}}}},
    // The inner loop steps for k = 0, 2 and 3 of each outer pass.
    {"NestedContinueInUniformOuter",
     "",
     START "  for (int j = 0; j < u_n; j++) { for (int k = 0; k < 4; k++) { if (k == 1) continue; " STEP
           "} t = float(j) + 0.5; }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {1, 0, {12.5f, 0.5f, 0, 1}}}},
    {"NestedContinueInZeroTripOuter", "",
     START "  for (int j = 0; j < 0; j++) { for (int k = 0; k < 4; k++) { if (k == 1) continue; " STEP
           "} t = float(j) + 0.5; }\n" ST,
     Once({0.25f, -1, 0, 1})},

    // ---- loops with a continue inside an if: the pixels the if turns off
    // stay off through the loop.
    {"ContinueLoopUnderIf",
     "",
     START "  if (u_b) { for (int i = 0; i < 4; i++) { if (i == 1) continue; " STEP "} }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {0, 1, {12.5f, -1, 0, 1}}}},
    {"ContinueLoopInElse",
     "",
     START "  if (u_b) t = 1.0; else for (int i = 0; i < 4; i++) { if (i == u_n) continue; " STEP "}\n" ST,
     {{0, 1, {0.25f, 1, 0, 1}}, {2, 0, {12.5f, -1, 0, 1}}, {7, 0, {26.5f, -1, 0, 1}}}},
    {"ContinueWhileInElse",
     "",
     START "  if (u_n > 2) t = 2.0; else { int i = 0; while (i < 3) { i++; if (i == 2) continue; " STEP "} }\n" ST,
     {{3, 0, {0.25f, 2, 0, 1}}, {0, 0, {5.5f, -1, 0, 1}}}},
    {"ContinueDoWhileUnderIf",
     "",
     START "  if (!u_b) { int i = 0; do { i++; if (i == 2) continue; " STEP "} while (i < 3); }\n" ST,
     {{0, 0, {5.5f, -1, 0, 1}}, {0, 1, {0.25f, -1, 0, 1}}}},
    {"ContinueAndBreakLoopUnderIf",
     "",
     START "  if (u_n > 0) { for (int i = 0; i < 5; i++) { if (i == 1) continue; if (i == u_n) break; " STEP
           "} }\n" ST,
     {{0, 0, {0.25f, -1, 0, 1}}, {3, 0, {5.5f, -1, 0, 1}}}},
    {"NestedReturn",
     "float g(float x) {\n"
     "  for (int i = 0; i < 3; i++) { for (int j = 0; j < 3; j++) { x = x * 2.0 + u_x; if (x > 50.0) return x; } "
     "x = x - 1.0; }\n"
     "  return -x;\n}\n",
     "  r = vec4(g(0.25), -1.0, 0.0, 1.0);\n", Once({50.5f, -1, 0, 1})},

    // ---- a break under a condition known true, then a conditional continue:
    // the first trip leaves the loop, so nothing after the break's if runs
    // and the loop never goes round again. The alpha channel comes from the
    // loop too (the fragment stage follows what feeds its alpha).
    {"ForBreakUnderTrueThenContinue", "",
     START "  for (int i = 0; i < 2; i++) { " STEP "t = float(i) + 0.5; if (true) { break; } if (s != -0.375) continue; }\n" STA,
     Once({2, 0.5f, 0, 0.5f})},
    {"WhileBreakUnderConstantThenContinue", "",
     START "  int i = 0;\n  while (i < 2) { " STEP "t = float(i) + 0.5; i++; if (2.0 > 1.0) break; if (s > 100.0) continue; t = 9.0; }\n" STA,
     Once({2, 0.5f, 0, 0.5f})},
    {"DoWhileBreakUnderTrueThenContinue", "",
     START "  int i = 0;\n  do { " STEP "t = float(i) + 0.5; i++; if (true) { break; } if (t > 100.0) continue; } while (i < 3);\n" STA,
     Once({2, 0.5f, 0, 0.5f})},
    {"UniformForBreakUnderTrueThenContinue",
     "",
     START "  for (int i = 0; i < u_n; i++) { " STEP "t = float(i) + 0.5; if (true) break; if (s != -0.375) { continue; } s = -s; }\n" STA,
     {{0, 0, {0.25f, -1, 0, -1}}, {3, 0, {2, 0.5f, 0, 0.5f}}}},
    // r is written whole in the trip that leaves.
    {"BreakUnderTrueAfterWholeWrite", "",
     "  r = vec4(0.0);\n  for (int i = 0; i < 2; i++) { r = a.yxxx + vec4(u_x, 0.5, -0.25, 2.0); if (true) { break; } "
     "if (r.x != -0.375) { continue; } }\n",
     Once({1.5f, 0.5f, -0.25f, 2})},
    // Each outer pass steps once: the inner loop leaves after its first step.
    {"NestedBreakUnderTrueThenContinue", "",
     START "  for (int j = 0; j < 2; j++) { for (int k = 0; k < 3; k++) { " STEP
           "if (true) break; if (s > 1000.0) continue; } t = float(j) + 0.5; }\n" STA,
     Once({5.5f, 1.5f, 0, 1.5f})},

    // ---- values carried around the loop, values of the last trip
    {"SwapCarried", "",
     "  float p = 1.0; float q = 2.0;\n"
     "  for (int i = 0; i < 3; i++) { float w = p; p = q; q = w + q; }\n"
     "  r = vec4(p, q, 0.0, 1.0);\n",
     Once({5, 8, 0, 1})},
    {"RotateVector", "",
     "  r = vec4(0.25, 0.5, -0.75, 1.0);\n  for (int i = 0; i < 3; i++) r = r.yzwx;\n",
     Once({1, 0.25f, 0.5f, -0.75f})},
    {"RotateVectorDoWhile", "",
     "  r = vec4(0.25, 0.5, -0.75, 1.0);\n  int i = 0;\n  do { r = r.yzwx; i++; } while (i < 2);\n",
     Once({-0.75f, 1, 0.25f, 0.5f})},
    {"AssignedInTheLastTrip", "",
     "  float s = 0.0; float t = -1.0;\n  for (int i = 0; i < 4; i++) { if (i == 3) t = u_x * 3.0; s += 1.0; }\n" ST,
     Once({4, 4.5f, 0, 1})},
    {"LastTripUniformWhile",
     "",
     "  float t = -1.0; int i = 0;\n  while (i < u_n) { t = float(i) * u_x; i++; }\n"
     "  r = vec4(t, float(i), 0.0, 1.0);\n",
     {{0, 0, {-1, 0, 0, 1}}, {1, 0, {0, 1, 0, 1}}, {4, 0, {4.5f, 4, 0, 1}}}},
};

#undef STEP
#undef START
#undef ST
#undef STA
#undef STI
#undef STS

class LoopForms : public ::testing::TestWithParam<LoopForm> {};

TEST_P(LoopForms, ColourIsWorkedOutValue) {
  const LoopForm& f = GetParam();
  std::vector<ColourRun> runs;
  for (const FormRun& r : f.runs) {
    runs.push_back({{{"u_n", {r.n}}, {"u_x", {1.5f}}, {"u_b", {r.b}}}, {{"a", {0.0f, 0.0f, 0.0f, 0.0f}}}, r.colour});
  }
  ExpectColoursInEveryStage(std::string(kUniforms) + f.functions, f.body, runs);
}

INSTANTIATE_TEST_SUITE_P(BothVersionsAndStages, LoopForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<LoopForm>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
