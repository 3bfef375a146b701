// The two evaluators against each other: every program of this folder's
// value tests and the generated programs of every family (several input
// sets each, from a fixed seed) run once through the final IL (by the IL's
// meaning) and through both machine codes the back end makes of it (word by
// word): the code the link hands the driver and the code SCCompileShader
// makes from the same final IL. Each colour channel the IL writes,
// gl_Position's channels and whether the pixel was discarded must come out
// the same in the final IL and each code, exactly unless the program's
// reciprocal, square root, exponent, logarithm or sine may differ by a few
// ulps.
//
// The back end does not keep IEEE order on this target: it regroups sums
// and products, folds their constants and forms multiply-adds, so a long
// run of arithmetic rounds differently from the IL's statement order. A
// channel that differs by no more than 2^-10 of its size (at least 1) is
// counted apart as agreeing within that rounding; anything further off is a
// disagreement.
//
// A program that does not build, that the IL evaluator stops on or whose
// machine code uses something the machine-code evaluator does not model is
// counted and listed by its reason, never passed silently; a machine-code
// run that fails for any other reason (an export or predicate computed from
// a register nothing wrote, a runaway loop) is a disagreement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "agreement_programs.h"
#include "support/final_il_run.h"
#include "support/machine_code_run.h"
#include "support/program_generator.h"

namespace vxtest {
namespace {

enum class Outcome { kAgreed, kRounding, kDisagreed, kNotBuilt, kILStopped, kNotModelled };

struct Result {
  Outcome outcome = Outcome::kAgreed;
  std::string detail;  // the reason, or the channels that differ with both values
};

// "vertex stage: CF word 3: instruction word 7: vector opcode 18 is not
// modelled" -> "vertex stage: vector opcode 18 is not modelled": the reason
// without the place, so that programs stopped by the same thing group.
std::string Reason(const std::string& error) {
  std::string s = error.substr(0, error.find('\n'));
  for (const char* place : {"CF word ", "instruction word "}) {
    for (size_t at; (at = s.find(place)) != std::string::npos;) {
      size_t end = at + std::strlen(place);
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      if (end + 1 < s.size() && s[end] == ':' && s[end + 1] == ' ') end += 2;
      s.erase(at, end - at);
    }
  }
  return s;
}

// The machine-code evaluator stopped on something it does not model (as
// opposed to code that computes from nothing or never ends).
bool NotModelled(const std::string& error) {
  return error.find("not modelled") != std::string::npos || error.find("blocks are not evaluated") != std::string::npos;
}

bool Near(float actual, float expected, uint32_t ulps) {
  if (std::isnan(actual) || std::isnan(expected)) return std::isnan(actual) && std::isnan(expected);
  if (actual == expected) return true;
  if (ulps == 0 || std::signbit(actual) != std::signbit(expected)) return false;
  int32_t a, x;
  std::memcpy(&a, &actual, 4);
  std::memcpy(&x, &expected, 4);
  const int64_t d = int64_t{a} - int64_t{x};
  return (d < 0 ? -d : d) <= ulps;
}

// Within the rounding of regrouped arithmetic: 2^-10 of the value, and of 1
// near 0.
bool WithinRounding(float actual, float expected) {
  if (!std::isfinite(actual) || !std::isfinite(expected)) return false;
  const double scale = std::fabs(expected) > 1.0f ? std::fabs(expected) : 1.0;
  return std::fabs(static_cast<double>(actual) - expected) <= scale / 1024.0;
}

// The channels of `lanes` that differ, with both values; `rounding` is set
// when one differs by no more than the rounding of regrouped arithmetic,
// and `far` when one differs by more.
std::string Channels(const char* what, const Vec4& il, const Vec4& code, uint32_t lanes, uint32_t ulps, bool& rounding,
                     bool& far) {
  std::string s;
  char b[160];
  for (uint32_t k = 0; k < 4; ++k) {
    if ((lanes >> k & 1u) == 0 || Near(code[k], il[k], ulps)) continue;
    (WithinRounding(code[k], il[k]) ? rounding : far) = true;
    std::snprintf(b, sizeof b, "%s%s.%c: IL %.9g, machine code %.9g", s.empty() ? "" : "; ", what, "xyzw"[k],
                  static_cast<double>(il[k]), static_cast<double>(code[k]));
    s += b;
  }
  return s;
}

// VXTEST_DUMP=name prints that program, its inputs, and its final IL run
// with each machine-code run.
void Dump(const AgreementProgram& p, const FinalILRun& il, const MachineCodeRun& code) {
  const char* name = std::getenv("VXTEST_DUMP");
  if (name == nullptr || p.name != name) return;
  std::printf("== %s\nvertex:\n%s\nfragment:\n%s\n", p.name.c_str(), p.vertex.c_str(), p.fragment.c_str());
  for (const NamedValues* values : {&p.uniforms, &p.attributes})
    for (const auto& [n, v] : *values) {
      std::printf("%s =", n.c_str());
      for (float x : v) std::printf(" %.9g", static_cast<double>(x));
      std::printf("\n");
    }
  std::printf("-- final IL run\n%s\n-- machine-code run (%s)\n%s\n", il.Describe().c_str(), CodeOriginName(code.origin),
              code.Describe().c_str());
}

// How one machine-code run compares with the final IL run of the same
// program and inputs.
Result CompareCode(const AgreementProgram& p, const FinalILRun& il, const MachineCodeRun& code) {
  if (!code.ok) {
    if (NotModelled(code.error)) return {Outcome::kNotModelled, Reason(code.error)};
    return {Outcome::kDisagreed, "the machine code does not run: " + code.error};
  }
  std::string diff;
  bool rounding = false, far = false;
  if (il.discarded != code.discarded) {
    diff = std::string("the IL ") + (il.discarded ? "discards" : "keeps") + " the pixel, the machine code " +
           (code.discarded ? "discards" : "keeps") + " it";
    far = true;
  } else if (!il.discarded) {
    for (const auto& [n, written] : il.colourLanes) {
      const std::string name = "colour " + std::to_string(n);
      const uint32_t lanes = n == 0 ? written & ((1u << p.colourChannels) - 1u) : written;
      const std::string d = Channels(name.c_str(), il.Colour(n), code.Colour(n), lanes, p.ulps, rounding, far);
      if (!d.empty()) diff += (diff.empty() ? "" : "; ") + d;
    }
  }
  const std::string d = Channels("gl_Position", il.position, code.Position(), il.positionLanes, p.ulps, rounding, far);
  if (!d.empty()) diff += (diff.empty() ? "" : "; ") + d;
  if (far) return {Outcome::kDisagreed, diff};
  if (rounding) return {Outcome::kRounding, diff};
  return {};
}

// The final IL against each machine code, the link's and the IL-level one:
// one result per code origin, in the order of kCodeOrigins.
std::vector<Result> Compare(const AgreementProgram& p) {
  const FinalILRun il = RunFinalIL(p.vertex, p.fragment, FinalILInputs{p.uniforms, p.attributes, {}, p.raster});
  if (!il.ok) {
    const bool built = il.error.find("stage: ") != std::string::npos;
    if (built) return std::vector<Result>(std::size(kCodeOrigins), Result{Outcome::kILStopped, Reason(il.error)});
    // A refusal: the log line that says why.
    std::string why = il.error;
    for (const char* mark : {"failed: ", "ERROR: "}) {
      const size_t at = il.log.find(mark);
      if (at != std::string::npos) {
        why += ": " + il.log.substr(at, il.log.find('\n', at) - at);
        break;
      }
    }
    return std::vector<Result>(std::size(kCodeOrigins), Result{Outcome::kNotBuilt, why});
  }
  std::vector<Result> results;
  for (const CodeOrigin origin : kCodeOrigins) {
    MachineCodeInputs inputs{p.uniforms, p.attributes, {}, {}, p.raster};
    inputs.origin = origin;
    const MachineCodeRun code = RunMachineCode(p.vertex, p.fragment, inputs);
    Dump(p, il, code);
    results.push_back(CompareCode(p, il, code));
  }
  return results;
}

// A small generator of the input values, so that the sets do not depend on
// the standard library's distributions.
class Inputs {
 public:
  explicit Inputs(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Set 0 takes quarters in [-2, 2]; the others any 1/1024 in [-2, 2).
  float Value(int set) {
    return set == 0 ? static_cast<float>(static_cast<int>(Next() % 17u) - 8) * 0.25f
                    : static_cast<float>(static_cast<int>(Next() % 4096u) - 2048) / 1024.0f;
  }
  std::vector<float> Values(int set, int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(Value(set));
    return v;
  }

 private:
  uint32_t state_;
};

// The uniforms and attributes every generated family reads. Indices stay
// inside their arrays: u_k indexes arrays of four and matrices of two
// columns or more (u_k and u_k + 1 - 1), int(a_val.w) an array of three and
// such a matrix; u_t and u_s are compared with 1.0, so one set has them so.
void GeneratedInputs(Inputs& rng, int set, NamedValues& uniforms, NamedValues& attributes) {
  attributes["a_pos"] = rng.Values(set, 4);
  std::vector<float> value = rng.Values(set, 4);
  value[3] = std::fabs(value[3]) * 0.99f;  // int() of it is 0 or 1
  attributes["a_val"] = value;
  uniforms["u_k"] = {static_cast<float>(set % 2)};
  uniforms["u_f"] = rng.Values(set, 4);
  uniforms["u_m"] = rng.Values(set, 9);
  uniforms["u_c"] = rng.Values(set, 12);
  uniforms["u_t"] = {set == 0 ? 1.0f : rng.Value(set)};
  uniforms["u_s"] = {set == 1 ? 1.0f : rng.Value(set)};
  uniforms["u_x"] = {rng.Value(set)};
  uniforms["u_y"] = {rng.Value(set)};
}

// Values for the members of the uniform blocks a program declares, read
// from its declarations: "uniform NAME {", one member per line ("TYPE m[2];"
// with an optional layout), closed by "};" or "} instance;". A member goes by
// its name, or by "NAME.member" in a block with an instance name, as the
// linker data names it. Integer members take small integers, booleans 0 or
// 1, floats the set's values.
void BlockMemberInputs(Inputs& rng, int set, const std::string& source, NamedValues& uniforms) {
  size_t at = 0;
  while ((at = source.find("uniform ", at)) != std::string::npos) {
    const size_t brace = source.find('{', at);
    const size_t end = source.find('}', at);
    const size_t semi = source.find(';', at);
    at += 8;
    if (brace == std::string::npos || end == std::string::npos || semi < brace) continue;
    const std::string block = source.substr(at, source.find_first_of(" {", at) - at);
    const bool instance = source[end + 1] != ';';
    std::string body = source.substr(brace + 1, end - brace - 1);
    size_t line = 0;
    while (line < body.size()) {
      const size_t stop = body.find(';', line);
      if (stop == std::string::npos) break;
      std::string member = body.substr(line, stop - line);
      line = stop + 1;
      const size_t close = member.rfind(')');
      if (close != std::string::npos) member = member.substr(close + 1);
      const size_t first = member.find_first_not_of(" \n");
      const size_t space = member.find(' ', first);
      if (first == std::string::npos || space == std::string::npos) continue;
      const std::string type = member.substr(first, space - first);
      std::string name = member.substr(space + 1);
      int elements = 1;
      const size_t bracket = name.find('[');
      if (bracket != std::string::npos) {
        elements = std::atoi(name.c_str() + bracket + 1);
        name = name.substr(0, bracket);
      }
      int components = 1;
      if (type.rfind("mat", 0) == 0) {
        const int c = type[3] - '0';
        const int r = type.size() > 5 ? type[5] - '0' : c;
        components = c * r;
      } else if (type.find("vec") != std::string::npos) {
        components = type.back() - '0';
      }
      const bool boolean = type[0] == 'b';
      const bool integer = type[0] == 'i' || type[0] == 'u';
      std::vector<float> v;
      for (int k = 0; k < elements * components; ++k) {
        const float x = rng.Value(set);
        v.push_back(boolean ? (x < 0.0f ? 0.0f : 1.0f) : integer ? std::floor(std::fabs(x) * 4.0f) : x);
      }
      uniforms[instance ? block + "." + name : name] = v;
    }
  }
}

constexpr uint32_t kSeed = 20261228;
constexpr int kPerFamily = 24;
constexpr int kInputSets = 3;

// Disagreements known today, by program name, with the code of the issue
// that mends them; the mark comes off when it lands.
const std::map<std::string, const char*> kKnown = {
};

struct Tally {
  size_t runs = 0, agreed = 0, rounding = 0;
  size_t agreedBy[std::size(kCodeOrigins)] = {};  // agreeing runs of each code origin
  std::vector<std::string> disagreements, knownDisagreements, roundingExamples;
  std::map<std::string, std::vector<std::string>> notRun[3];  // not built, IL stopped, not modelled: reason -> runs

  // The results of one program and input set, one per code origin; a run
  // of the IL-level code is named with its origin.
  void Add(const std::string& run, const std::string& program, const std::string& fault,
           const std::vector<Result>& results) {
    for (size_t o = 0; o < results.size() && o < std::size(kCodeOrigins); ++o)
      Add(o == 0 ? run : run + " [" + CodeOriginName(kCodeOrigins[o]) + "]", program, fault, results[o], o);
  }

  void Add(const std::string& run, const std::string& program, const std::string& fault, const Result& r,
           size_t origin) {
    ++runs;
    switch (r.outcome) {
      case Outcome::kAgreed:
        ++agreed;
        ++agreedBy[origin];
        break;
      case Outcome::kRounding:
        ++rounding;
        if (roundingExamples.size() < 3) roundingExamples.push_back(run + ": " + r.detail);
        break;
      case Outcome::kDisagreed: {
        auto known = kKnown.find(program);
        std::string code = !fault.empty() ? fault : known != kKnown.end() ? known->second : "";
        (!code.empty() ? knownDisagreements : disagreements)
            .push_back(run + (!code.empty() ? " (" + code + ")" : "") + ": " + r.detail);
        break;
      }
      case Outcome::kNotBuilt: notRun[0][r.detail].push_back(run); break;
      case Outcome::kILStopped: notRun[1][r.detail].push_back(run); break;
      case Outcome::kNotModelled: notRun[2][r.detail].push_back(run); break;
    }
  }

  size_t NotRun(int kind) const {
    size_t n = 0;
    for (const auto& [reason, runs] : notRun[kind]) n += runs.size();
    return n;
  }

  std::string Report(const char* what) const {
    std::string s = std::string(what) + ": " + std::to_string(runs) + " runs, " + std::to_string(agreed) + " agree (" +
                    std::to_string(agreedBy[0]) + " of the link's code, " + std::to_string(agreedBy[1]) +
                    " of the IL-level code), " +
                    std::to_string(rounding) + " agree within the rounding of regrouped arithmetic, " +
                    std::to_string(disagreements.size() + knownDisagreements.size()) + " disagree (" +
                    std::to_string(knownDisagreements.size()) + " known), " + std::to_string(NotRun(0)) +
                    " do not build, " + std::to_string(NotRun(1)) + " stop the IL evaluator, " +
                    std::to_string(NotRun(2)) + " use what the machine-code evaluator does not model\n";
    static const char* const kKinds[3] = {"not built", "IL evaluator stopped", "not modelled"};
    for (int kind = 0; kind < 3; ++kind)
      for (const auto& [reason, runs] : notRun[kind]) {
        s += std::string("  ") + kKinds[kind] + " (" + std::to_string(runs.size()) + "): " + reason + "\n    ";
        for (size_t i = 0; i < runs.size() && i < 6; ++i) s += (i != 0 ? ", " : "") + runs[i];
        s += runs.size() > 6 ? ", ...\n" : "\n";
      }
    for (const std::string& d : roundingExamples) s += "  rounding, for example: " + d + "\n";
    for (const std::string& d : knownDisagreements) s += "  known disagreement: " + d + "\n";
    for (const std::string& d : disagreements) s += "  disagreement: " + d + "\n";
    return s;
  }
};

void Check(const Tally& t, const char* what, size_t leastAgreed) {
  const std::string report = t.Report(what);
  std::printf("%s", report.c_str());
  ::testing::Test::RecordProperty("runs", static_cast<int>(t.runs));
  ::testing::Test::RecordProperty("agreed", static_cast<int>(t.agreed));
  EXPECT_TRUE(t.disagreements.empty()) << report;
  // Fewer agreeing runs of either code than when the test was written means
  // a program that ran now stops somewhere.
  for (size_t o = 0; o < std::size(kCodeOrigins); ++o)
    EXPECT_GE(t.agreedBy[o], leastAgreed) << CodeOriginName(kCodeOrigins[o]) << "\n" << report;
}

TEST(EvaluatorAgreement, ValueTestProgramsAgree) {
  Tally t;
  for (const auto& list : {ProgramValueCases(), AggregateParameterCases(), RasteriserInputCases(), ProgramFamilyCases()})
    for (const AgreementProgram& p : list) t.Add(p.name, p.name, p.knownFault, Compare(p));
  Check(t, "value-test programs", 411);
}

TEST(EvaluatorAgreement, GeneratedProgramsAgreeOnRandomInputs) {
  Tally t;
  Inputs rng(kSeed);
  for (const GeneratedProgram& g : GeneratePrograms(kSeed, kPerFamily)) {
    for (int set = 0; set < kInputSets; ++set) {
      AgreementProgram p{g.name + "/" + std::to_string(set), g.vertex, g.fragment, {}, {}, 0, {}, 4, {}};
      GeneratedInputs(rng, set, p.uniforms, p.attributes);
      BlockMemberInputs(rng, set, g.vertex, p.uniforms);
      BlockMemberInputs(rng, set, g.fragment, p.uniforms);
      t.Add(p.name, g.name, "", Compare(p));
    }
  }
  Check(t, "generated programs", 594);
}

// Random expressions over vec4 values: uniforms, an attribute (or in the
// fragment stage the varying it arrives in) and constants, combined by
// arithmetic, swizzles, the common and geometric built-ins and selects, in
// either stage of either version. Operands of square roots, logarithms and
// divisions are kept away from zero and below overflow.
std::string Expression(Inputs& rng, int depth, const std::string& leaf) {
  static const char* const kLeaves[] = {"u0", "u1", "u2", "LEAF", "LEAF.wzyx", "vec4(0.5, -1.25, 2.0, 0.75)"};
  if (depth == 0 || rng.Next() % 5 == 0) {
    std::string x = kLeaves[rng.Next() % 6];
    for (size_t at; (at = x.find("LEAF")) != std::string::npos;) x.replace(at, 4, leaf);
    return x;
  }
  const std::string a = Expression(rng, depth - 1, leaf), b = Expression(rng, depth - 1, leaf);
  static const char* const kSwizzles[] = {"xxyy", "wzyx", "yzwx", "zzzz", "xyxy", "wwxz"};
  switch (rng.Next() % 16) {
    case 0: return "(" + a + " + " + b + ")";
    case 1: return "(" + a + " - " + b + ")";
    case 2: return "(" + a + " * " + b + ")";
    case 3: return "(" + a + ")." + kSwizzles[rng.Next() % 6];
    case 4: return "min(" + a + ", " + b + ")";
    case 5: return "max(" + a + ", " + b + ")";
    case 6: return "abs(" + a + ")";
    case 7: return "clamp(" + a + ", -1.5, 1.5)";
    case 8: return "mix(" + a + ", " + b + ", 0.25)";
    case 9: return "vec4(dot(" + a + ", " + b + "))";
    case 10: return "(" + a + ".x > " + b + ".y ? " + a + " : " + b + ")";
    case 11: return "floor(" + a + ")";
    case 12: return "sqrt(abs(" + a + ") + 0.25)";
    case 13: return "(" + a + " / (abs(" + b + ") + 0.5))";
    case 14: return "vec4(length(" + a + ".xyz), distance(" + a + ".xy, " + b + ".zw), " + a + ".zw)";
    default: return "step(" + a + ", " + b + ")";
  }
}

TEST(EvaluatorAgreement, RandomExpressionsAgree) {
  Tally t;
  Inputs rng(kSeed + 1);
  for (int n = 0; n < 200; ++n) {
    const bool es300 = n % 2 != 0, vertexStage = n % 4 >= 2;
    const std::string head = es300 ? "#version 300 es\n" : "";
    const std::string uniforms = "uniform vec4 u0; uniform vec4 u1; uniform vec4 u2;\n";
    const std::string e = "clamp(" + Expression(rng, 5, vertexStage ? "a" : "v") + ", -1000.0, 1000.0)";
    std::string vertex = head + (es300 ? "in vec4 pos; in vec4 a; out vec4 v;\n" : "attribute vec4 pos; attribute vec4 a; varying vec4 v;\n") +
                         (vertexStage ? uniforms : "") + "void main() { v = " + (vertexStage ? e : "a") +
                         "; gl_Position = pos; }\n";
    std::string fragment = head + "precision highp float;\n" + (es300 ? "in vec4 v; out vec4 c;\n" : "varying vec4 v;\n") +
                           (vertexStage ? "" : uniforms) + "void main() { " + (es300 ? "c" : "gl_FragColor") + " = " +
                           (vertexStage ? "v" : e) + "; }\n";
    for (int set = 0; set < 2; ++set) {
      AgreementProgram p{"expression_" + std::to_string(n) + "/" + std::to_string(set), vertex, fragment, {}, {}, 0, {}, 4, {}};
      p.uniforms = {{"u0", rng.Values(set, 4)}, {"u1", rng.Values(set, 4)}, {"u2", rng.Values(set, 4)}};
      p.attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}}, {"a", rng.Values(set, 4)}};
      // Square roots, divisions and lengths round once each: a few ulps.
      p.ulps = 8;
      t.Add(p.name, "expression_" + std::to_string(n), "", Compare(p));
    }
  }
  Check(t, "random expressions", 400);
}

}  // namespace
}  // namespace vxtest
