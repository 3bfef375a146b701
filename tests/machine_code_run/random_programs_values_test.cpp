// Random programs over the whole language (support/random_program.h), each
// built through the client entry table and run by the final-IL evaluator
// and by the machine-code evaluator on both the link's code and the code
// SCCompileShader makes from the same final IL (and, when the program calls
// a helper function, the code made with calls kept); every run must compute the
// colour the generator's own interpreter computed (exactly, or within the
// tolerance it states), or be discarded when the interpreter discarded.
//
// A program the target refuses must name a cause the README lists. A
// program that disagrees and matches a known fault (a predicate over its
// tree, below) is counted as that fault; any other disagreement fails.
//
// Environment:
//   VXTEST_RANDOM_COUNT=N   run N programs in RandomPrograms.Count and print
//                           the counts by family and version
//   VXTEST_RANDOM_SEED=S    first seed (default 1)
//   VXTEST_RANDOM_FAMILY=F  one family only (expr, flow, data, func, int)
//   VXTEST_RANDOM_SHOW=1    print each program, its inputs and the results
//   VXTEST_RANDOM_GENERATION=G  make the programs of generation G of the
//                           later constructs (default the latest)
//   VXTEST_RANDOM_REDUCE=1  with a failing program, also print it with every
//                           statement dropped that it still fails without
//   VXTEST_RANDOM_FILE=F    RandomPrograms.File runs one pair from a file
//                           (Describe() format; "@unitN = r g b a" gives
//                           the colour of texture unit N)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"
#include "support/random_program.h"

namespace vxtest {
namespace {

// What the README lists as refused, by a line of the log.
struct ListedCause {
  const char* name;
  const char* logText;
};
constexpr ListedCause kListedCauses[] = {
    {"construct not supported on this target", "is not supported"},
    {"run-time index selects among at most 32", "selects among at most 32"},
    {"calls nested deeper than 32", "calls nested deeper than 32"},
    {"IL reader's work limit", "work limit"},
    {"loops nested too deeply", "loops nested too deeply"},
    {"no free constant register", "no free constant register"},
    {"instruction slots", "instruction slots"},
    {"float constants of a stage", "float constants"},
};

// Faults of the compiler the sweep still meets: a program that disagrees
// and matches one is counted under its name instead of failing.
struct KnownFault {
  const char* name;
  const char* description;
  std::function<bool(const RandomProgram&)> matches;
  // When set, the fault counts only when it accepts every disagreement.
  std::function<bool(const std::string&)> shows;
};
const std::vector<KnownFault>& KnownFaults() {
  static const std::vector<KnownFault> faults = {
      // Limits of the harnesses, not faults of the compiler: the link drops
      // the attribute and interpolant of a varying the fragment stage leaves
      // dead, while the final IL still fetches it and exports the varying,
      // and the code SCCompileShader makes from that IL does too (it has no
      // pair to learn from); both hold no value in the runs. Counted here
      // only when every disagreement is one of these:
      // - the final-IL evaluator loads the address register from such a
      //   value, and cannot tell which register a read through it names
      //   (seed 6385 of int, ES 1.00: u_2[int(clamp(float(int(v_1.y)), 0.0,
      //   1.0))] while every lane of r is written again later); or its
      //   colour or discard follows such a value where the link's compile
      //   proved it does not matter (seed 20208 of data, ES 3.00: r = 0.0 /
      //   (-(tanh(r))) with r from v_1, which the link's compile folds to
      //   0, a division by zero's result being left open); or it runs
      //   the rest of the program both ways at a branch on one whose ways do
      //   not meet again at its endif (a break, continue or return on the
      //   way), and such branches go past 64, or one way runs where no input
      //   leads (seed 70007194 of int, ES 1.00: a mat4 == that is always
      //   false reads a varying the link drops, and the way it is true runs
      //   the loop past its bound and indexes a uniform array past its end);
      // - the IL-level vertex code sets the predicate from an attribute the
      //   link dropped (seed 8651 of expr, ES 1.00: an if on a_1 whose only
      //   effect, on r, a one-trip do-while overwrites), which the harness
      //   binds by the link's linker data, or its pixel code decides on a
      //   varying computed from one (seed 10828 of data, ES 3.00; seed
      //   998767 of flow, ES 3.00: the test inside refract in
      //   cos(refract(v_1, ...)), whose r a constant else overwrites, read
      //   through a scalar multiply by a constant).
      {"evaluator limits on an input the link dropped",
       "a run cannot follow a value of an input the link dropped as dead",
       // (a discard under a constant condition makes the later reads dead too)
       [](const RandomProgram& p) { return p.Has("input-maybe-dead") || p.Has("discard-under-constant-condition"); },
       [](const std::string& d) {
         const auto has = [&](const char* text) { return d.find(text) != std::string::npos; };
         if (d.rfind("final IL: ", 0) == 0)
           return has("more than 64 branches on values nothing gave") || has("to which the linker data binds no attribute");
         if (d.rfind("the IL-level code: vertex stage: ", 0) == 0)
           return has("sets the predicate or kills from a value nothing gave (vertex fetch of fetch constant") &&
                  has("to which no attribute is bound");
         // the pixel stage decides on a varying the IL-level vertex code
         // computed from such an attribute
         return d.rfind("the IL-level code: fragment stage: ", 0) == 0 &&
                has("sets the predicate or kills from a value nothing gave (channel") &&
                has("computed from a value nothing gave (vertex fetch of fetch constant") &&
                has("to which no attribute is bound");
       }},
  };
  return faults;
}

enum class Kind { kAgreed, kKnownFault, kRefusedListed, kNotEvaluated, kFailed };

struct Outcome {
  Kind kind = Kind::kAgreed;
  std::string detail;  // the cause, fault or disagreement
};

bool Within(float got, float want, float tolerance) {
  if (std::isnan(got)) return false;
  if (tolerance == 0) return got == want;
  return std::fabs(static_cast<double>(got) - want) <= tolerance;
}

std::string Colour(const Vec4& c) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.9g, %.9g, %.9g, %.9g)", c[0], c[1], c[2], c[3]);
  return b;
}

// The first log line naming why the pair was refused.
std::string RefusalLine(const std::string& log) {
  size_t at = log.find("ERROR");
  if (at == std::string::npos) at = log.find("rror");
  if (at == std::string::npos) at = log.find("unsupported");
  if (at == std::string::npos) return log.substr(0, log.find('\n'));
  const size_t start = log.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return log.substr(from, log.find('\n', at) - from);
}

Outcome Classify(const RandomProgram& p, std::string* show) {
  std::vector<std::string> disagreements;
  auto check = [&](const char* what, bool ok, const std::string& error, const std::string& log, bool discarded,
                   const Vec4& colour) -> bool {
    if (!ok) {
      if (error.find("does not compile") != std::string::npos || error.find("does not link") != std::string::npos ||
          error.find("SCCompileShader") != std::string::npos) {
        for (const ListedCause& c : kListedCauses)
          if (log.find(c.logText) != std::string::npos || error.find(c.logText) != std::string::npos) {
            disagreements.push_back(std::string("refused: ") + c.name);
            return false;
          }
        disagreements.push_back(std::string(what) + ": refused for a cause the README does not list: " + error +
                                ": " + RefusalLine(log));
        return false;
      }
      // A discarded pixel's code runs on past the discard (the kill takes
      // effect at the end), and may decide from values the program never
      // wrote, which the interpreter, stopping at the discard, never met:
      // the machine code cannot be followed there, and nothing it computes
      // is seen.
      if (p.discarded && error.find("from a value nothing gave") != std::string::npos) {
        disagreements.push_back(std::string("not evaluated: a decision after the discard"));
        return false;
      }
      if (error.find("not modelled") != std::string::npos || error.find("not evaluated") != std::string::npos ||
          error.find("does not know") != std::string::npos || error.find("cannot") != std::string::npos) {
        disagreements.push_back(std::string("not evaluated: ") + error.substr(0, error.find('\n')));
        return false;
      }
      disagreements.push_back(std::string(what) + ": " + error.substr(0, error.find('\n')));
      return true;
    }
    if (p.discarded != discarded) {
      disagreements.push_back(std::string(what) + (p.discarded ? ": not discarded" : ": discarded"));
      return true;
    }
    if (p.discarded) return true;
    for (int k = 0; k < 4; ++k)
      if (!Within(colour[k], p.colour[k], p.tolerance[k])) {
        disagreements.push_back(std::string(what) + ": colour " + Colour(colour) + ", want " + Colour(p.colour));
        return true;
      }
    return true;
  };
  FinalILInputs inputs{p.uniforms, p.attributes, p.textures};
  const FinalILRun il = RunFinalIL(p.vertex, p.fragment, inputs);
  const bool built = check("final IL", il.ok, il.error, il.log, il.discarded, il.Colour(0));
  if (show) *show += "final IL: " + (il.ok ? (il.discarded ? std::string("discarded") : Colour(il.Colour(0))) : il.error) + "\n";
  if (built || disagreements.empty() || disagreements.back().rfind("not evaluated", 0) == 0) {
    MachineCodeInputs machine{p.uniforms, p.attributes, p.textures, {}};
    // A program calling a helper function runs a third time, compiled with
    // calls kept, where the helper is a subroutine (as the link keeps a
    // helper called more than once).
    std::vector<CodeOrigin> origins(std::begin(kCodeOrigins), std::end(kCodeOrigins));
    if (p.Has("ucall")) origins.push_back(CodeOrigin::kILLevelCallsKept);
    for (const CodeOrigin origin : origins) {
      machine.origin = origin;
      const MachineCodeRun run = RunMachineCode(p.vertex, p.fragment, machine);
      check(CodeOriginName(origin), run.ok, run.error, run.log, run.discarded, run.Colour(0));
      if (show)
        *show += std::string(CodeOriginName(origin)) + ": " +
                 (run.ok ? (run.discarded ? std::string("discarded") : Colour(run.Colour(0))) : run.error) + "\n";
    }
  }
  if (disagreements.empty()) return {Kind::kAgreed, ""};
  for (const std::string& d : disagreements)
    if (d.rfind("refused: ", 0) != 0 && d.rfind("not evaluated", 0) != 0) {
      for (const KnownFault& f : KnownFaults()) {
        bool shown = true;
        for (const std::string& x : disagreements)
          if (f.shows && x.rfind("refused: ", 0) != 0 && x.rfind("not evaluated", 0) != 0) shown = shown && f.shows(x);
        if (f.matches(p) && shown) return {Kind::kKnownFault, f.name};
      }
      std::string all;
      for (const std::string& x : disagreements) all += x + "\n";
      return {Kind::kFailed, all};
    }
  if (disagreements[0].rfind("refused: ", 0) == 0) return {Kind::kRefusedListed, disagreements[0].substr(9)};
  return {Kind::kNotEvaluated, disagreements[0]};
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Drops statements one by one while the program still fails, and describes
// what is left (VXTEST_RANDOM_REDUCE=1).
std::string Reduce(const RandomProgram& p) {
  std::set<int> skip;
  RandomProgram best = p;
  std::string detail;
  // A reduction counts only when it fails in the same way: the same run
  // disagreeing, or refused alike (a refusal of another cause is another
  // fault).
  const std::string first = Classify(p, nullptr).detail;
  // The run and, for a refusal, what refused it ("the pair does not link",
  // "the fragment shader does not compile"): dropping a declaration can
  // leave a program the front end refuses, which is no reduction of a
  // refused link.
  const auto how = [](const std::string& d) {
    const size_t run = d.find(':');
    const std::string refused = ": refused for a cause the README does not list: ";
    if (run == std::string::npos || d.compare(run, refused.size(), refused) != 0) return d.substr(0, run);
    return d.substr(0, d.find(':', run + refused.size()));
  };
  for (int s = p.statements - 1; s >= 0; --s) {
    std::set<int> trial = skip;
    trial.insert(s);
    RandomProgram q;
    if (!MakeReducedProgram(p, trial, q)) continue;
    const Outcome o = Classify(q, nullptr);
    if (o.kind != Kind::kFailed || how(o.detail) != how(first) ||
        (o.detail.find("refused") != std::string::npos) != (first.find("refused") != std::string::npos))
      continue;
    skip = trial;
    best = q;
    detail = o.detail;
  }
  return detail + best.Describe();
}

int EnvFamily() {
  const char* v = std::getenv("VXTEST_RANDOM_FAMILY");
  if (!v || !*v) return -1;
  for (int f = 0; f < kRandomFamilyCount; ++f)
    if (std::strcmp(v, kRandomFamilies[f]) == 0) return f;
  return -1;
}

// Program k of a run: families and versions in turn.
struct Pick {
  uint64_t seed;
  int family;
  bool es300;
};
Pick PickOf(uint64_t base, uint64_t k, int onlyFamily) {
  const int family = onlyFamily >= 0 ? onlyFamily : static_cast<int>(k % kRandomFamilyCount);
  const bool es300 = (k / kRandomFamilyCount) % 2 == 1;
  return {base + k, family, es300};
}

struct Counts {
  int total = 0, built = 0, agreed = 0, known = 0, refused = 0, notEvaluated = 0, failed = 0, ungenerated = 0;
  std::map<std::string, int> byFault, byCause;
};

// Runs programs [from, to) and records their outcomes; a failing program
// fails the test with its description.
void Sweep(uint64_t from, uint64_t to, Counts* counts, std::map<std::string, Counts>* byGroup) {
  const uint64_t base = EnvNumber("VXTEST_RANDOM_SEED", 1);
  const int family = EnvFamily();
  const bool showAll = EnvNumber("VXTEST_RANDOM_SHOW", 0) != 0;
  // (the generation of later constructs; the latest unless asked)
  const int generation = static_cast<int>(EnvNumber("VXTEST_RANDOM_GENERATION", kLatestGeneration));
  for (uint64_t k = from; k < to; ++k) {
    const Pick pick = PickOf(base, k, family);
    RandomProgram p;
    const std::string group = std::string(kRandomFamilies[pick.family]) + (pick.es300 ? " 300" : " 100");
    Counts& g = (*byGroup)[group];
    ++g.total;
    ++counts->total;
    if (!MakeRandomProgram(pick.seed, pick.family, pick.es300, p, generation)) {
      ++g.ungenerated;
      ++counts->ungenerated;
      continue;
    }
    std::string show;
    const Outcome o = Classify(p, showAll ? &show : nullptr);
    if (showAll) std::printf("%s%s=> %s\n\n", p.Describe().c_str(), show.c_str(), o.detail.c_str());
    if (EnvNumber("VXTEST_RANDOM_LIST", 0) != 0 && o.kind != Kind::kAgreed)
      std::printf("seed %llu %s %s: %s\n", static_cast<unsigned long long>(pick.seed), kRandomFamilies[pick.family],
                  pick.es300 ? "300" : "100", o.kind == Kind::kFailed ? "FAILED" : o.detail.c_str());
    for (Counts* c : {counts, &g}) {
      switch (o.kind) {
        case Kind::kAgreed: ++c->built, ++c->agreed; break;
        case Kind::kKnownFault: ++c->built, ++c->known, ++c->byFault[o.detail]; break;
        case Kind::kRefusedListed: ++c->refused, ++c->byCause[o.detail]; break;
        case Kind::kNotEvaluated: ++c->built, ++c->notEvaluated, ++c->byCause[o.detail]; break;
        case Kind::kFailed: ++c->built, ++c->failed; break;
      }
    }
    if (o.kind == Kind::kFailed) {
      std::string reduced;
      if (EnvNumber("VXTEST_RANDOM_REDUCE", 0) != 0) reduced = "reduced:\n" + Reduce(p);
      ADD_FAILURE() << o.detail << p.Describe() << reduced;
    }
  }
}

void PrintCounts(const Counts& total, const std::map<std::string, Counts>& groups) {
  std::printf("%-10s %6s %6s %7s %6s %7s %7s %6s %6s\n", "group", "total", "built", "agreed", "known", "refused",
              "not-ev", "failed", "ungen");
  auto row = [](const std::string& name, const Counts& c) {
    std::printf("%-10s %6d %6d %7d %6d %7d %7d %6d %6d\n", name.c_str(), c.total, c.built, c.agreed, c.known,
                c.refused, c.notEvaluated, c.failed, c.ungenerated);
  };
  for (const auto& [name, c] : groups) row(name, c);
  row("all", total);
  for (const auto& [name, n] : total.byFault) std::printf("  known fault %-50s %d\n", name.c_str(), n);
  for (const auto& [name, n] : total.byCause) std::printf("  refused/not evaluated: %-60s %d\n", name.c_str(), n);
  int built300 = 0, total300 = 0;
  for (const auto& [name, c] : groups)
    if (name.find("300") != std::string::npos) {
      built300 += c.built;
      total300 += c.total - c.ungenerated;
    }
  if (total300) std::printf("ES 3.00 programs that build: %d of %d (%.1f%%)\n", built300, total300, 100.0 * built300 / total300);
}

// The CI sweep: 8 shards of 250 programs.
constexpr int kShards = 8;
constexpr int kPerShard = 250;

class RandomProgramShard : public ::testing::TestWithParam<int> {};

TEST_P(RandomProgramShard, EveryRunComputesTheInterpretersColour) {
  Counts counts;
  std::map<std::string, Counts> groups;
  const uint64_t from = static_cast<uint64_t>(GetParam()) * kPerShard;
  Sweep(from, from + kPerShard, &counts, &groups);
  // the sweep must exercise the compiler, not only its refusals
  EXPECT_GT(counts.built, kPerShard / 2);
  if (HasFailure()) PrintCounts(counts, groups);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomProgramShard, ::testing::Range(0, kShards));

// Programs that failed on the way, kept: each must still come out of the
// generator with its fault's shape and compute the interpreter's colour, or
// show that known fault (never an unknown disagreement). Once the compiler
// is mended they agree: a seed without a fault is one whose fault is
// mended, and it must agree.
// Seeds kept before the later constructs came (support/random_program.h)
// keep the program the first stream alone makes; `extended` gives the
// generation of later constructs a seed was found with (true: the second
// stream's first, kLaterConstructs).
struct SeedCase {
  uint64_t seed;
  const char* family;
  bool es300;
  const char* fault;
  int extended = kFirstStreamOnly;
  // When set, the pair must be refused for this listed cause.
  const char* refusedFor = nullptr;
};
constexpr SeedCase kFailingSeeds[] = {
    {1332, "flow", false, nullptr},
    {90, "int", true, nullptr},
    {1224, "func", false, nullptr},
    {1134, "func", false, nullptr},
    {1610, "int", true, nullptr},
    {1078, "data", true, nullptr},
    {1782, "flow", false, nullptr},
    {1876, "expr", true, nullptr},
    {1123, "data", false, nullptr},
    {1249, "func", true, nullptr},
    {1824, "func", false, nullptr},
    {1107, "flow", true, nullptr},
    {7329, "func", true, nullptr},
    {3092, "flow", false, nullptr},
    {4679, "func", true, nullptr},
    {9404, "func", false, nullptr},
    {6385, "int", false, "evaluator limits on an input the link dropped"},
    {8651, "expr", false, "evaluator limits on an input the link dropped"},
    // the renaming filled an input of a loop header's phi that a fold had
    // cut away (every path of the body breaks): the pair did not link
    {4582, "flow", false, nullptr},
    // a loop's end that nothing reached kept its back edge, whose phi input
    // no walk filled: the pair did not link
    {3307, "flow", true, nullptr},
    // a move for a constant channel of a loop header's phi went into a way
    // in not yet walked and was numbered away there: the pair did not link
    {2829, "flow", true, nullptr},
    // the pair did not link: a break under a condition known true left the
    // loop's back edge behind the code nothing reached any more
    {8777, "flow", true, nullptr},
    {9617, "flow", true, nullptr},
    {9300, "int", true, nullptr},
    {9680, "int", true, nullptr},
    {3766, "expr", true, nullptr},
    {2101, "expr", false, nullptr},
    // found with a seed CI does not run (770001 onwards)
    // a product of an element read at a run-time index, folded into an add
    // after an if whose other side loads the address register again
    {773583, "data", false, nullptr},
    {3344, "func", false, nullptr},
    {8893, "data", false, nullptr},
    {9331, "expr", false, nullptr},
    // a determinant of a product whose partial sums round: must agree
    // within the stated bound
    {4927, "flow", true, nullptr},
    // the determinant of a mat4 product of rank two: its 24 cofactor products
    // round near 10^4 and cancel to about -1.2e-4 on the target (want 0
    // within that rounding)
    {999449, "func", true, nullptr},
    // found with the later constructs (globals, returns, structures with
    // arrays, gl_FragCoord and gl_FrontFacing, lookups, uniform blocks)
    // a return from main under an if, then a decision: the decision read
    // values whose writes the return had skipped
    {122, "flow", false, nullptr, true},
    {123, "data", false, nullptr, true},
    {134, "func", false, nullptr, true},
    // dot and refract of a uniform-block vec2 swizzled to four components
    // read two of them
    {1277, "flow", true, nullptr, true},
    // a scheduler channel split relinked a reader of a later partial write
    // to the split part
    {2390, "int", true, nullptr, true},
    // an early discard on an integer quotient, then a structure array's
    // field at a run-time index (ES 1.00), and refract with a normal from a
    // uniform-block matrix column at a run-time index swizzled wider
    // (ES 3.00)
    {321, "int", false, nullptr, true},
    {2746, "int", true, nullptr, true},
    // atan(y, x) of a zero y on the negative x axis: the sign of the zero
    // (from trunc here) picks pi or -pi, and the target need not keep it;
    // the generator leaves such decisions out
    {280, "flow", true, nullptr},
    // the final-IL evaluator ran the rest of the program both ways at each
    // per-component if block of an atan(y, x) (expr) or of a loop's body
    // (flow) on a varying the link dropped as dead, and gave up after 64
    // branches; it now joins such blocks at their endif
    {531, "expr", false, nullptr},
    {1571, "flow", false, nullptr},
    // the IL-level code exports the colour from a dropped varying before a
    // constant loop and again in it: the colour the pixel writes has a value
    {1241, "expr", false, nullptr},
    // the machine-code evaluator took a select's result for one without a
    // value when the operand it did not pick was a register nothing wrote
    // (a function's later return value on a loop's first pass)
    {3283, "data", false, nullptr, true},
    // both machine codes give the expected colour; the final-IL evaluator
    // cannot follow a branch on the attribute the link dropped (a_2, in v3)
    {3177, "flow", true, "evaluator limits on an input the link dropped", true},
    // found with a seed CI does not run (20001 onwards)
    {20208, "data", true, "evaluator limits on an input the link dropped"},
    {10828, "data", true, "evaluator limits on an input the link dropped", true},
    // a helper kept as a subroutine, whose loop saved the predicate in the
    // channel a caller's loop around the call held: the caller's loop ended
    // with the pixels' nesting count lost (a discard skipped, colours lost)
    {5229, "func", true, nullptr, true},
    {12109, "func", true, nullptr, true},
    {998203, "data", false, nullptr, true},
    {37034, "func", false, nullptr, true},
    // a helper kept as a subroutine (the link's size limit) whose body's
    // temporaries took the register of a varying the caller read after the
    // last call: r.y += v_0.x added what the body left there
    {991539, "func", true, nullptr, true},
    {4003319, "func", true, nullptr, true},
    // a whole structure written into an array of structures at a run-time
    // index: every register of it went to the element's first register
    // (x18[u_k] = P(...) left x18[1].n holding the bool member)
    {6016439, "func", true, nullptr, true},
    // a mat2's inverse widened to a mat4: the inverse's columns wrote z and
    // w from channels nothing wrote, and the back end took their difference
    // for the widening's 0.0
    {7000318, "data", true, nullptr, kMatrixArgumentConstructors},
    // mat4(-(mat4x2(r[0]))): the negated source also negated the identity's
    // 1.0 in the rows it lacks
    {12007809, "func", true, nullptr, kMatrixArgumentConstructors},
    // the generator's own evaluation worked out x[i] = f(x) with i read
    // after the call's out argument had changed it; the translator names
    // the assigned place first (o_1[int(clamp(float(x14[2]), 0.0, 1.0))] =
    // f0(x14, ...) with out x14)
    {11004504, "func", false, nullptr, kMatrixArgumentConstructors},
    // two writes of one register channel in one instruction word (an
    // unrolled inner loop's trips writing r.z)
    {13692, "flow", false, nullptr, true},
    // a float array member of a uniform block at a run-time index read all
    // four components of its register as a constructor argument, and the
    // arguments after it were dropped (a global array's element, here)
    {3007829, "func", true, nullptr, true},
    // a read at a run-time index carried by a rewrite into a later block, past
    // an if or a select that loads the address register for another array
    {4003763, "data", false, nullptr, true},
    {2008250, "int", true, nullptr, true},
    // a structure written whole into a local array at a run-time index,
    // x24[u_k] = P(...): every member went to the element's first register
    {6002368, "data", true, nullptr, true},
    // a swizzled write of x, z and w, then an add over x under an if: the
    // two were issued in one instruction word, both writing x
    {5008149, "func", true, nullptr, true},
    // an inner while whose test and a test in its body share one
    // difference: converting it to a counted loop dropped the counter the
    // body's test still read (a predicate from a register nothing wrote)
    {994210, "int", true, nullptr, true},
    // a matrix built from a negated matrix, mat2(-(u_0[0])), lost the sign
    {16997, "flow", true, nullptr, true},
    // two writes of one register channel issued in one instruction word
    {30101, "expr", false, nullptr, true},
    {36592, "flow", false, nullptr, true},
    // a read at a run-time index carried into a later block (vertex stage)
    {34714, "func", false, nullptr, true},
    // a matrix column's zero channel nothing read any more, issued beside
    // the live column channel that took the same register channel (z of a
    // mat3 of a varying's y): the determinant read the zero
    {5007677, "flow", true, nullptr, true},
    // the IL-level vertex code fetches an attribute the link dropped
    {30688, "data", true, "evaluator limits on an input the link dropped", true},
    {39588, "data", true, "evaluator limits on an input the link dropped", true},
    {998037, "flow", true, "evaluator limits on an input the link dropped", true},
    // the IL-level pixel code decides on a varying from the attribute the
    // link dropped (a_1, in v_1), and gives the expected colour whatever
    // the varying holds; the evaluator counted it as an open fault while its
    // scalar multiply by a constant lost where the lack of value came from
    {998767, "flow", true, "evaluator limits on an input the link dropped", true},
    // the link's code alone lost r.x of a call's out argument r.zx in a
    // one-trip while under an else (seen on a sweep; it agrees here)
    {44814, "func", false, nullptr, true},
    // reported refused with result 3 (register allocation failed): both
    // bodies lie in the vertex stage and keep many values live at once
    {736, "expr", true, nullptr, true},
    {2242, "flow", false, nullptr, true},
    // the generator took sign(r.y) for 0 where r.y is -2.75 * asin(0) *
    // asin(0): the target's asin(0) is 6.76e-5, so r.y is -1.26e-8 there
    // and its sign -1; moving one factor at a time left the product of the
    // two errors out of r.y's bound (that program is now rejected, and the
    // seed gives the one without the later constructs)
    {6010748, "data", true, nullptr, true},
    // the absolute value of known channels equal only up to sign (roundEven
    // of +-0.97 through |fraction|) was judged on the first channel's sign,
    // and every channel negated: x and z rounded to 0
    {8009407, "flow", true, nullptr, true},
    {8009858, "data", true, nullptr, true},
    // refused (internal error): the colour's write moved up past a partial
    // write whose own channels it did not need, r.xyw = -reflect(...) in a
    // loop around an inner loop writing r, which dissolved the loop's phi
    // that partial write still read
    {11008236, "expr", true, nullptr, kMatrixArgumentConstructors},
    // asinh of a large negative value, asinh(v_2.yxy * dot(r.wzz, v_2.xyx)):
    // x + sqrt(x*x + 1) cancelled to 0 and the logarithm gave -inf (the
    // const constructs leave this program out; it keeps those before them)
    {20016798, "func", true, nullptr, kConstantDeclarations},
    // a scalar r.y - 0.625 relocated into the partial-write register in an
    // unrolled loop around a do-while: the copy back kept the subtract's
    // negate of its first source and negated every channel it copied
    // (r = vec4(v_0.yxx, r.y) after r.y -= 0.625)
    {20028996, "flow", true, nullptr, kConstantDeclarations},
    // found with the lookups and operators (several samplers, ++ and -- in
    // expressions, the sequence operator, modf, .length(), the geometric
    // built-ins of a float)
    // reflect(x, v[k]) with the component picked at run time: the
    // four-component instructions read the choice in every lane
    // (o_1[1] = reflect(-(o_0[1]), a_2[u_k]) in the vertex stage)
    {30001025, "expr", true, nullptr, kLookupsAndOperators},
    // the same with length, normalize, dot and distance of such a component
    {30001511, "flow", false, nullptr, kLookupsAndOperators},
    {30004929, "int", true, nullptr, kLookupsAndOperators},
    {30005942, "data", false, nullptr, kLookupsAndOperators},
    {30006598, "func", true, nullptr, kLookupsAndOperators},
    // modf(x, i.xwyz): the whole part went to i's components by name, not
    // in the swizzle's order, and the fraction read them back in its order
    {30003088, "func", true, nullptr, kLookupsAndOperators},
    {30006977, "data", true, nullptr, kLookupsAndOperators},
    // refused (internal error): the move that gives a merged address
    // register a known channel kept the address register's own kind, which
    // belongs to no register group (a vertex stage with a cube textureGrad
    // under an if, then a switch reading u_3[clamp(g_20.n, 0, 2)], then a
    // loop)
    {307, "flow", true, nullptr, kLookupsAndOperators},
    // printed through the preprocessor: an #if whose condition used && or
    // || as a number (MQ0 != (7 && 2)) kept the wrong group, and its dropped
    // text (#error) was compiled
    {40000000, "expr", false, nullptr, kMacros},
    // a macro defined again with the same tokens, once with a comment after
    // them, was refused (the blank before the comment was taken for part of
    // the body)
    {40000001, "flow", false, nullptr, kMacros},
    // a function-like macro whose definition ended in a tab and a comment
    // (#define KEEPF(x) ... + (x))\t// x), called in an argument of another
    // macro's call, was left uncalled (its trailing blank was kept)
    {40000007, "data", true, nullptr, kMacros},
    // a body calling another function-like macro with a blank before the
    // parenthesis (#define KEEPF(x) KEEPF_IMPL (x)) left the inner name
    // uncalled
    {40000104, "flow", false, nullptr, kMacros},
    // a read of a constant nothing gave: a scalar move of 0.0 made as x - x
    // of the constant its word's vector half reads took six of the
    // constant's eight number bits, so beside c66 it read c2 (vertex stage)
    // and beside c73 it read c9 (fragment stage), registers of uniforms the
    // programs never read
    {61001825, "expr", true, nullptr, kMacros},
    {61007889, "int", true, nullptr, kMacros},
    // wrong colour in the link's code: a loop of u_n trips, then a float
    // counter's loop, unrolled, r.y -= t * 0.5 beside r.zw += u_a[int(t * 8.0)
    // - 2]; a scalar subtract moved through the partial-write register was
    // copied back negated (the copy kept the negate of its constant)
    {50036779, "int", true, nullptr, kLoopShapes},
    // wrong colour in the link's code: a one-trip loop r = g_9; g_9.xwyz -=
    // g_9.y, unrolled, left r with g_9's update (the copy that keeps a
    // header phi's value for the phi that reads it was made only for loops
    // of two trips or more)
    {50053014, "int", false, nullptr, kLoopShapes},
    // wrong varying in both machine codes: a dead atan of o_1[1] (o_2[0]
    // written again later) left the moves building its operand; the dead move
    // was given the register channel a reciprocal kept through the same word
    // from its partial-write input, and overwrote it before its read
    {70005912, "data", false, nullptr, kLoopShapes},
    // not a fault: the final-IL run took the way of a branch on a varying
    // the link drops that no input takes, and ran a loop past its bound
    {70007194, "int", false, "evaluator limits on an input the link dropped", kLoopShapes},
    // wrong lane w in the link's code: r's starting value, dead once the
    // unrolled float-counter loop folded its lanes, was written in the word
    // of the scalar add that carries r's other lanes from its partial-write
    // input, over the lane the following do-while starts from (the same
    // fault as 70005912)
    {70009998, "func", true, nullptr, kLoopShapes},
    // a predicate set from a register nothing wrote in the link's code,
    // which kept a helper called more than once as a subroutine: a
    // loop-invariant computation of a subroutine's loop (the reciprocal
    // of (-2) / u_k in ES 1.00, the max of clamp(u_0.x, -1, 3) in a switch
    // in ES 3.00, and in a vertex stage's helper with out parameters and a
    // switch) was hoisted past the subroutine's entry into the main
    // program, after the first calls
    {3164, "func", false, nullptr, kLoopShapes},
    {4466, "expr", true, nullptr, kLoopShapes},
    {80004578, "func", true, nullptr, kLoopShapes},
    // refused by the fragment patch (SCL_NO_FREE_CONSTANT) for the driver's
    // window-coordinate registers: the 0.0 a row vector times a mat2 adds
    // read the vector's constant by its number from before the link packed
    // the stage's literals into registers 16 to 73: 223, the top of the
    // fragment constants. Built now, the stage takes 554 instruction
    // slots, more than its 512.
    {70008426, "flow", true, nullptr, kLoopShapes, "instruction slots"},
    // a lane of r = inversesqrt(...) exported from a register nothing wrote
    // (vertex stage): a read of u_0[u_k].m through the address register, in
    // the word computing the lane, was taken for a write of that lane's
    // register, so the move merging r's lanes went in front of the word
    {80000696, "flow", true, nullptr, kLoopShapes},
    // refused with register allocation failed: the scheduler's local
    // registers for the run-time writes into a structure array took the
    // registers the values live across that block needed (65 colours
    // where no point held more than 56 values); with the scheduler's local
    // allocation given up the registers fit, and the stage takes 673
    // instruction slots, more than its 512
    {81006977, "data", true, nullptr, kLoopShapes, "instruction slots"},
    // wrong varying in the final IL and both machine codes: o_2 *=
    // o_2[k].y scaled the second column by the component the first
    // column's write had already scaled
    {88002464, "int", false, nullptr, kLoopShapes},
    // wrong colour in the code made with calls kept: an inout argument
    // saved and copied back around an inlined call came back overwritten
    {84004398, "func", true, nullptr, kLoopShapes},
    // wrong colour in the code made with calls kept: with one caller left
    // (the other in a branch folded away), the subroutine entry's phi of
    // the parameter took one value number for all its channels, and p.y
    // was read as p.x
    {85000487, "data", true, nullptr, kMatrixArgumentConstructors},
};

TEST(RandomPrograms, FailingSeedsKept) {
  for (const SeedCase& c : kFailingSeeds) {
    SCOPED_TRACE(std::string("seed ") + std::to_string(c.seed) + " " + c.family + (c.es300 ? " 300" : " 100"));
    int family = -1;
    for (int f = 0; f < kRandomFamilyCount; ++f)
      if (std::strcmp(kRandomFamilies[f], c.family) == 0) family = f;
    RandomProgram p;
    ASSERT_TRUE(MakeRandomProgram(c.seed, family, c.es300, p, c.extended));
    const Outcome o = Classify(p, nullptr);
    if (c.refusedFor != nullptr) {
      EXPECT_EQ(o.kind, Kind::kRefusedListed) << o.detail << "\n" << p.Describe();
      EXPECT_EQ(o.detail, c.refusedFor) << p.Describe();
      continue;
    }
    if (c.fault == nullptr) {
      EXPECT_EQ(o.kind, Kind::kAgreed) << o.detail << "\n" << p.Describe();
      continue;
    }
    const KnownFault* fault = nullptr;
    for (const KnownFault& f : KnownFaults())
      if (std::strcmp(f.name, c.fault) == 0) fault = &f;
    ASSERT_NE(fault, nullptr);
    EXPECT_TRUE(fault->matches(p)) << "the generator no longer writes the fault's shape\n" << p.Describe();
    // (a program with several faults' shapes is counted under the first)
    EXPECT_TRUE(o.kind == Kind::kAgreed || o.kind == Kind::kKnownFault)
        << o.detail << "\n" << p.Describe();
  }
}

TEST(RandomPrograms, Count) {
  const uint64_t n = EnvNumber("VXTEST_RANDOM_COUNT", 0);
  if (n == 0) GTEST_SKIP() << "set VXTEST_RANDOM_COUNT to count programs";
  Counts counts;
  std::map<std::string, Counts> groups;
  Sweep(0, n, &counts, &groups);
  PrintCounts(counts, groups);
}

// Runs one pair from a file (VXTEST_RANDOM_FILE) through every evaluator and
// prints the colours, for reducing a failing program by hand: the file holds
// "--- vertex", "--- fragment" and "--- inputs" sections as Describe()
// prints them.
TEST(RandomPrograms, File) {
  const char* path = std::getenv("VXTEST_RANDOM_FILE");
  if (!path || !*path) GTEST_SKIP() << "set VXTEST_RANDOM_FILE to run a pair from a file";
  FILE* f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  std::string vertex, fragment, *into = nullptr;
  NamedValues values;
  bool inputs = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    const std::string l = line;
    if (l.rfind("--- vertex", 0) == 0) { into = &vertex; inputs = false; continue; }
    if (l.rfind("--- fragment", 0) == 0) { into = &fragment; inputs = false; continue; }
    if (l.rfind("--- inputs", 0) == 0) { into = nullptr; inputs = true; continue; }
    if (l.rfind("---", 0) == 0) { into = nullptr; inputs = false; continue; }
    if (into) *into += l;
    if (inputs) {
      char name[256];
      int used = 0;
      if (std::sscanf(line, " %255s =%n", name, &used) != 1) continue;
      std::vector<float>& v = values[name];
      for (const char* c = line + used; *c;) {
        char* end;
        const float x = std::strtof(c, &end);
        if (end == c) break;
        v.push_back(x);
        c = end;
      }
    }
  }
  std::fclose(f);
  NamedValues uniforms, attributes;
  std::map<uint32_t, Vec4> textures;
  for (auto at = values.begin(); at != values.end();) {
    if (at->first.rfind("@unit", 0) == 0 && at->second.size() == 4) {
      textures[static_cast<uint32_t>(std::stoul(at->first.substr(5)))] = {at->second[0], at->second[1], at->second[2], at->second[3]};
      at = values.erase(at);
    } else {
      ++at;
    }
  }
  for (const auto& [name, v] : values)
    (vertex.find(" " + name + ";") != std::string::npos && (vertex.find("attribute") != std::string::npos || vertex.find("in ") != std::string::npos) &&
             (vertex.find("attribute vec4 " + name) != std::string::npos || vertex.find("in vec4 " + name) != std::string::npos ||
              vertex.find("attribute float " + name) != std::string::npos || vertex.find("in float " + name) != std::string::npos ||
              vertex.find("attribute vec2 " + name) != std::string::npos || vertex.find("in vec2 " + name) != std::string::npos ||
              vertex.find("attribute vec3 " + name) != std::string::npos || vertex.find("in vec3 " + name) != std::string::npos)
         ? attributes
         : uniforms)[name] = v;
  const FinalILRun il = RunFinalIL(vertex, fragment, FinalILInputs{uniforms, attributes, textures});
  std::printf("final IL: %s\n", il.ok ? (il.discarded ? "discarded" : Colour(il.Colour(0)).c_str()) : il.error.c_str());
  if (!il.ok) std::printf("%s\n", il.log.c_str());
  std::vector<CodeOrigin> origins(std::begin(kCodeOrigins), std::end(kCodeOrigins));
  // Also the code made with calls kept (the same as the IL-level code for a
  // pair that calls no helper).
  origins.push_back(CodeOrigin::kILLevelCallsKept);
  for (const CodeOrigin origin : origins) {
    MachineCodeInputs machine{uniforms, attributes, textures, {}};
    machine.origin = origin;
    const MachineCodeRun run = RunMachineCode(vertex, fragment, machine);
    std::printf("%s: %s\n", CodeOriginName(origin),
                run.ok ? (run.discarded ? "discarded" : Colour(run.Colour(0)).c_str()) : run.error.c_str());
  }
}

}  // namespace
}  // namespace vxtest
