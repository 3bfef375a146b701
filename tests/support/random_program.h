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
// constant indices out of range, round() of halves, texelFetch, textureSize
// and shadow and array samplers; integer samplers (what their lookups return
// hangs on the texture's format, which the harnesses do not model); loops
// that would run long (a nest of more than 25 trips with the loop shapes:
// such a program is drawn again). No shape is left out for crashing the
// compiler: none was met.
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
// colour); members of a std140 uniform block (ES 3.00); const declarations
// (globals, locals of main and of the helpers) of every plain type, of the
// structures and, in ES 3.00, of arrays and of the structure with array
// members, whose initialisers are constant expressions over literals and the
// consts declared before (operators, ?:, constructors of every shape,
// swizzles, elements and members at constant indices, built-ins), read in
// expressions beside run-time values; a const int as a loop bound, as an
// array size (a[N], a[N + 1]) and in constant indices (a[N - 1]); const in
// parameters of helpers that never write them (consts are declared at the
// top level of main and of the helpers only, and sizes written as constant
// expressions are those of local arrays). The lookups and
// operators generation adds, from a stream of its own and all through the
// program: up to three samplers in the body's stage (sampler2D, samplerCube,
// sampler3D in ES 3.00), each unit with its own colour, looked up anywhere a
// float value goes in every form the version and stage have (texture2D,
// texture2DProj, textureCube, with a bias in the fragment stage and their
// Lod forms in the vertex stage; texture, textureProj, textureLod,
// textureGrad and their Offset forms, with a bias in the fragment stage);
// ++ and -- before and after an l-value (a variable, a component, an
// element, a member) as statements, and inside expressions on fresh locals
// nothing else in the statement reads; the sequence operator, whose right
// side may read what its left side stepped; for loops that count down or
// step a second variable (i++, j--); modf and its out argument, .length()
// of arrays and array members (ES 3.00); clamp of unsigned values, min and
// max of a uvec and a uint, equal and notEqual of bvecs, and the geometric
// built-ins of a float. A program whose later constructs lead to no
// acceptable values is taken without the lookups and operators, then without
// the const constructs, or, when those before them are at fault too,
// without any.
//
// The loop shapes generation (kLoopShapes) adds the loops real shaders
// write, from a stream of its own: for loops over int or float counters
// that start anywhere, step up or down by ++, --, += or -= and end on <, <=,
// >, >= or != (in ES 1.00 in the restricted form, against constants; in
// ES 3.00 also against uniforms, their sums and products and an enclosing
// loop's counter), the counter read as the index of uniform and local
// arrays, matrices and vectors, in arithmetic and conversions; while and
// do-while loops whose condition reads a value the body computes, combined
// with a guard count by && or ||; break, continue and returns under
// conditions on the counter; nests two deep; loops of no trip. A loop nest
// runs at most 25 trips.
//
// From generation kMacros on, the stage that runs the body is printed
// through the preprocessor, with choices from a stream of their own (the
// tree and its values stay those of the generation before): object-like
// macros for literals (also in hexadecimal, octal and exponent spellings, or
// the head's macros and GL_ES of the same value) and for whole
// subexpressions, some defined by other macros, some #undef'ed and defined
// again (also with the same tokens, before a comment or a tab), aliases of
// type names, precision qualifiers, built-ins (texture2D for texture in
// ES 3.00 and the other way round) and helper functions; function-like
// macros for operators, ?:, built-in calls, swizzles, members and
// assignments, with arguments that hold commas in parentheses, further macro
// calls, comments and line breaks, a macro naming another one that the use
// then calls, bodies calling another macro with blanks before the
// parenthesis, a parameter used twice (x * 0 + x, with arguments without
// calls of the helpers) and one never used (its argument is text that would
// not compile); empty macros, and function-like macros named after variables
// (the names stay variables); statements and helper functions inside #if,
// #ifdef, #ifndef, #elif and #else groups whose dropped groups hold such text
// (#error, broken #if lines, unknown pragmas among it), with conditions over
// integers, comparisons, &&, ||, !, defined, a function-like macro, GL_ES,
// GL_FRAGMENT_PRECISION_HIGH (fragment stage), __VERSION__, __LINE__ and the
// head's macros; the fragment stage's precision under a test of GL_ES; a
// head with #version 100, #extension all, #pragma optimize/debug and unknown
// pragmas, #line and a dropped group; null directives, pragmas and #line
// between statements. __LINE__ is never a value (only __LINE__ > 0 in
// conditions): its number depends on where the printed text puts a token.
// Line continuations go only into #define lines of ES 3.00 programs (ES 1.00
// has none). Token pasting (##) and stringizing (#) are left out: ES 1.00
// has neither, and this preprocessor implements neither in either version.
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
inline constexpr int kConstantDeclarations = 3;
inline constexpr int kLookupsAndOperators = 4;
inline constexpr int kMacros = 5;
inline constexpr int kLoopShapes = 6;
inline constexpr int kLatestGeneration = kLoopShapes;

struct RandomProgram {
  uint64_t seed = 0;
  int family = 0;
  bool es300 = false;
  bool vertexBody = false;  // the body runs in the vertex stage
  std::string vertex, fragment;
  NamedValues uniforms, attributes;
  // The colour every lookup of texture unit u returns (the samplers take
  // their units in the order of their names).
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
// stream's constructs, those with vector and scalar constructors of a
// matrix too, those with const declarations too, those with the lookups and
// operators as well, or those printed through the preprocessor (each
// generation leaves the programs of the ones before it as they were). False
// when no acceptable program came out of many attempts
// (rare).
bool MakeRandomProgram(uint64_t seed, int family, bool es300, RandomProgram& out, int extend = kLatestGeneration);

// The same program without the statements of main's body numbered in
// `skip` (in printed order, nested ones counted), with the values it then
// computes; false when it no longer is a valid program with defined values.
bool MakeReducedProgram(const RandomProgram& from, const std::set<int>& skip, RandomProgram& out);

}  // namespace vxtest
