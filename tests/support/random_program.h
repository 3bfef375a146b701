// Random valid GLSL ES programs over the whole expression and statement
// language, with the values they must compute.
//
// A program is built as a typed tree (expressions, statements, helper
// functions with in, out and inout parameters), printed as a vertex and
// fragment shader pair, and run by this file's own interpreter over the same
// tree on the inputs the generator chose: the colour it computes is the
// expected value, never anything the compiler says. Every value carries a
// bound on its error against the exact result (0 for the adds, multiplies and
// compares of the small dyadic inputs, a few ulps for each approximated
// built-in, carried through the operations that follow), and a program is
// regenerated when any decision (a comparison, a conversion to int, floor,
// step, sign, fract, mod, ...) sees operands closer to its decision point
// than their bound, or when a value leaves the safe range (|x| > 2^20,
// division by nearly 0, the log of a value <= 0, ...). The compiled program
// must then compute the colour exactly, or within the stated tolerance when
// the bound is not 0.
//
// The body of main runs in one stage (vertex or fragment, chosen by the
// seed); the other stage hands values on: in the vertex stage the body's
// results leave through several varyings of mixed types that the fragment
// stage adds into the colour; in the fragment stage the body reads varyings
// the vertex stage copies from attributes. Some varyings are declared in
// both stages and never written.
//
// Precision qualifiers are written on declarations of every kind; the
// target computes every precision in single precision, so the expected
// values are the same at lowp, mediump and highp (inputs are short dyadic
// numbers that every precision holds exactly).
//
// Left out by design (values the languages leave open or the README lists
// as refused): unsigned results below 0 or integers beyond 2^12, % of
// negative operands, the bit operations on integers and ~ on uint, the bit
// reinterpretation, pack and isnan/isinf built-ins, out arguments that alias,
// constant indices out of range, round() of halves, loops that would run
// long (a nest of more than 25 trips with the loop shapes: such a program
// is drawn again). No shape is left out for crashing the compiler: none was
// met.
//
// Families bias the mix of constructs:
//   expr  - operators and built-ins of every kind, constructors and swizzles
//   flow  - if/else, ?:, for, while and do-while loops (constant and uniform
//           trip counts, break and continue), switch, discard
//   data  - arrays, structures and matrices of every shape, at constant and
//           run-time indices, swizzle writes
//   func  - helper functions with in, out and inout parameters
//   int   - the integer forms (int, uint in ES 3.00, their operators and
//           built-ins)
//
// Later constructs come from a second random stream on top of the program
// the first stream makes, so that a seed's program stays what it was and
// only gains statements: global variables with constant initialisers, read
// and written in main and in the helpers; returns under an if in main and
// in the helpers; a structure with array and structure members (ES 3.00),
// arrays of structures, their constructors, element and member writes and
// comparisons; gl_FragCoord.xy and gl_FrontFacing in the fragment stage
// (the harnesses' pixel at (0.5, 0.5), front-facing); lookups of one
// sampler2D uniform in the fragment stage (every lookup returns the unit's
// colour); members of a std140 uniform block (ES 3.00); the loop shapes
// real shaders write, from a stream of their own: for loops over int or
// float counters that start anywhere, step up or down by ++, --, += or -=
// and end on <, <=, >, >= or != (in ES 1.00 in the restricted form, against
// constants; in ES 3.00 also against uniforms, their sums and products and
// an enclosing loop's counter), the counter read as the index of uniform
// and local arrays, matrices and vectors, in arithmetic and conversions;
// while and do-while loops whose condition reads a value the body computes,
// combined with a guard count by && or ||; break, continue and returns
// under conditions on the counter; nests two deep; loops of no trip. A loop
// nest runs at most 25 trips. A program whose later constructs lead to no
// acceptable values is taken without them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/final_il_run.h"

namespace vxtest {

inline constexpr const char* kRandomFamilies[] = {"expr", "flow", "data", "func", "int"};
inline constexpr int kRandomFamilyCount = 5;

// The generations of later constructs (MakeRandomProgram below).
inline constexpr int kFirstStreamOnly = 0;
inline constexpr int kLaterConstructs = 1;
inline constexpr int kMatrixArgumentConstructors = 2;
inline constexpr int kLoopShapes = 6;
inline constexpr int kLatestGeneration = kLoopShapes;

struct RandomProgram {
  uint64_t seed = 0;
  int family = 0;
  bool es300 = false;
  bool vertexBody = false;  // the body runs in the vertex stage
  std::string vertex, fragment;
  NamedValues uniforms, attributes;
  // The colour every lookup of texture unit u returns (a program samples one
  // texture at most, at unit 0).
  std::map<uint32_t, Vec4> textures;
  // The generation of later constructs the program carries (see below).
  int extended = kFirstStreamOnly;
  // Which draw of the loop shapes' own stream the program took (the first
  // ones that gave acceptable values).
  int loopDraw = 0;
  // The colour the fragment stage must write (when not discarded), and per
  // channel the largest difference allowed (0: exact).
  Vec4 colour{};
  Vec4 tolerance{};
  bool discarded = false;
  // Shapes of the tree, for the known-fault predicates: for every node its
  // kind and name ("call:determinant", "op:!", "ctor:vec4"), the same joined
  // to its parent's ("call:determinant<ctor:vec4"), and statement shapes
  // ("stmt:for", "stmt:if-not-compare", "loop:uniform-bound").
  std::set<std::string> shapes;
  // Generation attempts rejected before this program (values too close to a
  // decision or out of range).
  int rejected = 0;
  // Statements of main's body (nested ones counted), for reductions.
  int statements = 0;

  bool Has(const std::string& shape) const { return shapes.count(shape) != 0; }
  // Describes the program, its inputs and the expected colour.
  std::string Describe() const;
};

// The program of a seed, family and version (deterministic), with the later
// constructs of generation `extend` and those before it: none (the program as
// the first stream alone makes it, as it was before they came), the second
// stream's constructs, or those with vector and scalar constructors of a
// matrix too (each generation leaves the programs of the ones before it as
// they were). False when no acceptable program came out of many attempts
// (rare).
bool MakeRandomProgram(uint64_t seed, int family, bool es300, RandomProgram& out, int extend = kLatestGeneration);

// The same program without the statements of main's body numbered in
// `skip` (in printed order, nested ones counted), with the values it then
// computes; false when it no longer is a valid program with defined values.
bool MakeReducedProgram(const RandomProgram& from, const std::set<int>& skip, RandomProgram& out);

}  // namespace vxtest
