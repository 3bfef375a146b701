// Runs a GLSL vertex and fragment shader pair to the machine code the GL ES
// driver receives and evaluates that code for one point.
//
// The pair is compiled and linked through the client entry table with the
// default device settings; the stage compiles' hardware shader records are
// kept as the back end filled them (the records whose code is the linker
// data's main vertex and fragment code streams). The vertex stage's code runs
// with the attributes given by name (a vertex fetch delivers the attribute
// column whose IL input register is its fetch constant, as the driver binds
// vertex patches to attributes; the harness patches each fetch with the
// 32-bit float format of the attribute's rows, and a fetch of a fetch
// constant no attribute is bound to delivers no value) and its
// uniforms (constant registers from the linker data's uniform records) plus
// the literal, absolute and loop constants the record places, with the
// values the driver loads for them: for the link's code those of the linker
// data's table of used constants of the variant (the run fails when the
// table does not hold what the back end placed), for the IL-level code
// those of the record, as a client of that interface loads them. Its
// exports go to the fragment stage by the records' semantics: each pixel
// input semantic takes the export slot of the vertex output semantic with
// the same usage and usage index (one point, no interpolation); channels it
// does not take get the semantic's default value. The fragment stage runs with its uniforms
// and constants, and the run returns its colour exports.
//
// The rasteriser's inputs (final_il_run.h) reach the fragment stage as the
// hardware delivers them: when the pixel record asks for parameter
// generation, its register (parm_gen_pos) holds the window position in x and
// y, with the sign of x telling the facing (negative for a back-facing
// primitive), and the point coordinate in z and w, and the driver's reserved
// window constants (kReservedWindowConstants) are given unless the record
// or a uniform fills those registers.
//
// Values by name are given as for RunFinalIL (final_il_run.h); members of
// uniform blocks go by the names of the linker data's member records ("m"
// for a block without instance name, "B.m", "B[1].m") and are placed as the
// driver copies a block into the constants from its first register.
// Textures:
// every sample of texture unit u returns `textures[u]`, or its coordinates
// when u is one of `coordinateTextures`. Whatever the
// evaluator does not know ends the run with a reason; nothing is guessed.
//
// Tolerance of value tests: moves, adds, multiplies and compares are exact;
// reciprocals, square roots, exponents, logarithms and sines are compared
// within a few ulps (ExpectNearUlps).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/final_il_run.h"
#include "support/zentho_machine.h"

namespace vxtest {

// Which machine code a run evaluates: the code the link hands the driver
// (the stage compiles of the link, on the driver's back-end handle, with the
// driver's constant masks and paired pixel inputs), or the code
// SCCompileShader makes from the same final IL on a new handle of the
// IL-level interface, given the stream alone. The two compiles can place
// constants and transform loops differently, so value tests run both.
// kILLevelCallsKept is the IL-level compile with the option that keeps the
// stream's calls (SCOption_KEEP_CALLS): a function called from more than
// one place stays a subroutine the code calls instead of being inlined, as
// in the link's retry for a program too large to inline. It is not one of
// kCodeOrigins; a test of subroutine code asks for it by name.
enum class CodeOrigin { kLink, kILLevel, kILLevelCallsKept };
const char* CodeOriginName(CodeOrigin origin);

struct MachineCodeInputs {
  NamedValues uniforms;
  NamedValues attributes;
  std::map<uint32_t, Vec4> textures;
  // Texture units whose samples return their coordinates instead (x, y, z
  // as the lookup computed them, 1 in w).
  std::set<uint32_t> coordinateTextures;
  RasterInputs raster{};
  CodeOrigin origin = CodeOrigin::kLink;
  // The vertex index reaches the vertex stage in lane x of register 0,
  // where the hardware delivers it (the vertex fetches index by it).
  VertexInputs vertex{};
};

struct MachineCodeRun {
  // True when both stages compiled, linked and ran to their end.
  bool ok = false;
  CodeOrigin origin = CodeOrigin::kLink;  // the code that ran
  std::string error;
  std::string log;
  // Exports of the vertex stage by target (62 position; slots 0-47).
  std::map<uint32_t, MachineExport> vertexExports;
  // The fragment stage's colour exports by number (0-3), and whether a kill
  // fired.
  std::map<uint32_t, MachineExport> colours;
  bool discarded = false;
  // The subroutine calls each stage's code ran (vertex, fragment): 0 where
  // the compile inlined every call.
  uint32_t callsRun[2] = {};
  // Disassembly of both stages' code, for messages.
  std::string listing[2];
  // The record constants each stage was given (literal, absolute, internal
  // and loop constants), for messages.
  std::string constants[2];

  Vec4 Position() const;
  // Colour n; all NaN when the fragment stage did not export it; a channel
  // it did not write is NaN.
  Vec4 Colour(uint32_t n = 0) const;
  std::string Describe() const;
};

MachineCodeRun RunMachineCode(const std::string& vertexSource, const std::string& fragmentSource,
                              const MachineCodeInputs& inputs);
inline MachineCodeRun RunMachineCode(const std::string& vertexSource, const std::string& fragmentSource,
                                     const NamedValues& uniforms, const NamedValues& attributes) {
  return RunMachineCode(vertexSource, fragmentSource, MachineCodeInputs{uniforms, attributes, {}, {}});
}
inline MachineCodeRun RunMachineCode(const std::string& vertexSource, const std::string& fragmentSource,
                                     const NamedValues& uniforms, const NamedValues& attributes,
                                     CodeOrigin origin) {
  MachineCodeInputs inputs{uniforms, attributes, {}, {}};
  inputs.origin = origin;
  return RunMachineCode(vertexSource, fragmentSource, inputs);
}

// Both code origins, the link's code first.
inline constexpr CodeOrigin kCodeOrigins[] = {CodeOrigin::kLink, CodeOrigin::kILLevel};

// Runs the pair once for each code origin (`inputs.origin` is replaced) and
// hands each run to `check`, under a trace that names the origin: a value
// test checks both machine codes with one body of checks.
void ForEachCodeOrigin(const std::string& vertexSource, const std::string& fragmentSource,
                       const MachineCodeInputs& inputs, const std::function<void(const MachineCodeRun&)>& check);
inline void ForEachCodeOrigin(const std::string& vertexSource, const std::string& fragmentSource,
                              const NamedValues& uniforms, const NamedValues& attributes,
                              const std::function<void(const MachineCodeRun&)>& check) {
  ForEachCodeOrigin(vertexSource, fragmentSource, MachineCodeInputs{uniforms, attributes, {}, {}}, check);
}

// For a value test marked with a known fault: how the fault still shows in
// either machine code (the run's error, or colour `output` when its first
// `channels` channels are not exactly `expected`), named by the code's
// origin; empty once both codes compute the value.
std::string KnownFaultShows(const std::string& vertexSource, const std::string& fragmentSource,
                            const MachineCodeInputs& inputs, const Vec4& expected, uint32_t output = 0,
                            uint32_t channels = 4);

// The tables of used constants the link hands the driver, against the
// records the back end filled: the pair is linked through the entry table
// and, for every vertex variant and the fragment variant, each entry of the
// variant's table that gives plain values (float constants, absolute
// constants, loop constants) is checked in all four channels against the
// constants the back end placed in that variant's record (a channel nothing
// was placed in must be 0), and every constant placed must have an entry.
// The link's code runs (CodeOrigin::kLink) take their constants' values
// from these tables and fail on the same faults.
struct ConstantTableCheck {
  bool linked = false;
  std::string error;  // why the pair did not link, or no record had a variant's code
  uint32_t placed = 0;   // constant channels the records placed
  uint32_t entries = 0;  // plain-value entries of the tables
  std::vector<std::string> faults;
};
ConstantTableCheck CheckDriverConstantTables(const std::string& vertexSource, const std::string& fragmentSource);

// Checks that `actual` is within `ulps` units in the last place of
// `expected` in each channel (0 for exact); a failure names the channel.
void ExpectNearUlps(const Vec4& actual, const Vec4& expected, uint32_t ulps, const std::string& what);

}  // namespace vxtest
