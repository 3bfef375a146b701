// Runs a GLSL vertex and fragment shader pair the way the GL ES driver does
// (compile and link through the client entry table, default device settings)
// and evaluates the final IL of both stages for one point: the IL the link
// hands back, which is the IL the back end received (after the driver's
// stage patches and precision patch).
//
// The vertex stage runs with the attributes and uniforms given by name (the
// linker data's attribute and uniform records give their IL registers; an
// input the stream declares for no listed attribute holds no value); its
// interpolator outputs oInterpN, declared or only written, are handed
// unchanged to the fragment stage's inputs vInterpN (the IL link gives a
// varying the same interpolator number in both stages; one point, no
// interpolation; a lane the vertex stage did not write, and an interpolator
// the fragment stage declares and the vertex stage never writes, hold no
// value); the fragment stage runs with its uniforms, and the run returns its
// colour outputs, gl_Position and the interpolators. A value that holds
// none reads as NaN, and a lane of gl_Position or of a colour computed from
// one ends the run with its origin (ILEvaluator::SetUndefined). Whatever
// the evaluator does not know ends the run with a reason; nothing is
// guessed. Textures: every texld, texldb and texldd of
// sampler stage u returns `textures[u]` (one colour per stage, as the
// machine-code harness models texture units; the samplers' stages are their
// IL ids, which the sampler records give).
//
// The fragment stage's window coordinate (WINCOORD) is (windowX, windowY,
// 0, 1), its face register (FACE) 1 for a front-facing primitive and -1
// otherwise, its point coordinate (PRIMCOORD) (pointS, pointT, 0, 1), and,
// when the stream declares the window or point coordinate, the reserved
// constants those reads go through are given their values.
//
// Values by name: a float, vector or matrix gives its components (a matrix
// column after column); an array gives its elements one after another
// under its name, or one element under "name[i]"; a structure member goes by
// its full name ("s.a", "s.b[1]"). Booleans are 0 or 1; integers are given as
// their values (the IL of this target holds them in float lanes). A
// uniform's missing components are 0, an attribute's are those of
// (0, 0, 0, 1). A uniform that no value is given for is left unset: the
// evaluator fails when a stage reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _linker_data2_t;

namespace vxtest {

using NamedValues = std::map<std::string, std::vector<float>>;
using Vec4 = std::array<float, 4>;

// What the rasteriser gives the one pixel: its window position (x, y, in
// pixels, the pixel's centre as gl_FragCoord shows it), whether its
// primitive faces the viewer, and the point coordinate (s, t).
struct RasterInputs {
  float windowX = 0.5f, windowY = 0.5f;
  bool frontFacing = true;
  float pointS = 0.0f, pointT = 0.0f;
};

// The pixel constants the driver reserves at the top of the fragment
// constant file (N = its constant count) for the code that reads the window
// and point coordinates, as the driver fills them for an unrotated window
// whose depth range is [0, 1]: N-1 = (depth scale 0.5, depth offset 0.5,
// x offset 0, y offset 0), N-2 = (x scale 1, y scale 1, 0, 0), N-3 = the
// point coordinate's 2x2 transform (1, 0, 0, 1) and N-4 its offset
// (0, 0, 0, 0). Row k is constant N-4+k.
extern const float kReservedWindowConstants[4][4];

// What the one vertex gets besides its attributes: its index in the draw,
// which the hardware delivers in the vertex index register (vIndex0), and
// the draw's first vertex, which the driver fills in lane x of the vertex
// constant kFirstVertexBelow registers below the top of the constant file
// (its other lanes 0); gl_VertexID is their sum. (The binning pass's
// position export takes the five registers above it.)
struct VertexInputs {
  float index = 0.0f;
  float firstVertex = 0.0f;
};
inline constexpr uint32_t kFirstVertexBelow = 6;

struct FinalILInputs {
  NamedValues uniforms;
  NamedValues attributes;
  std::map<uint32_t, Vec4> textures;
  RasterInputs raster{};
  VertexInputs vertex{};
};

struct FinalILRun {
  // True when both stages compiled, linked and were evaluated to their end.
  bool ok = false;
  // Why not: a failed compile or link (with its log) or the evaluator's
  // reason, with the stage.
  std::string error;
  // The compile logs of both stages and the link log.
  std::string log;
  // The registers the linker data gives each uniform and attribute.
  std::string placements;
  // Final IL of the vertex (0) and fragment (1) stage.
  std::vector<uint32_t> il[2];
  // gl_Position (oPos0) as the vertex stage wrote it, and its lanes written.
  Vec4 position{};
  uint32_t positionLanes = 0;
  // The vertex stage's interpolator outputs by number (oInterpN, which the
  // fragment stage reads as vInterpN), with the lanes it wrote (bit k for
  // lane k).
  std::map<uint32_t, Vec4> interpolators;
  std::map<uint32_t, uint32_t> interpolatorLanes;
  // The fragment stage's colour outputs by number (oCN), and whether a kill
  // (discard) met a negative component.
  std::map<uint32_t, Vec4> colours;
  std::map<uint32_t, uint32_t> colourLanes;
  bool discarded = false;

  // Colour output n; a test that reads one the fragment stage did not write
  // fails (the value is then all NaN).
  Vec4 Colour(uint32_t n = 0) const;
  // Both stages' IL as text, and the error, for failure messages.
  std::string Describe() const;
};

// Columns and rows of a GL type the harnesses can give a value (false for
// samplers and unknown types), and the values of one uniform record by its
// name (or as element i of the array "name" when the name is "name[i]"),
// shared with the machine-code harness.
bool GLTypeShape(uint32_t type, uint32_t& columns, uint32_t& rows);
const float* LookupNamedValues(const NamedValues& values, const char* name, size_t elementSize, size_t& count);

// The constants of the uniform blocks a stage reads, as the driver fills
// them by copying each block element's buffer in from the element's first
// register (the linker data's `block_words` 0 and 1; `block_words[2]`
// components per element): one channel per register lane of every element,
// a member's value where one is given by name, 0 between members (padding),
// and no value for a member no value is given for. A member's register and
// component count from the first element of its block (element i of a
// block array starts i elements on); an array member's element j lies j
// array strides on, a matrix column a register on (a row, when row-major).
// Names are the member records' ("m" for a block without instance name,
// "B.m", "B[1].m"); an array member's elements go by "name[j]" or all under
// the name. False with a reason for a value that does not fit its member.
struct BlockChannel {
  uint32_t reg = 0, lane = 0;
  bool given = false;  // false: a member without a value
  float value = 0.0f;
};
bool BlockConstantChannels(const ::_linker_data2_t& data, uint32_t stage, const NamedValues& values,
                           std::vector<BlockChannel>& channels, std::string& error);

FinalILRun RunFinalIL(const std::string& vertexSource, const std::string& fragmentSource,
                      const FinalILInputs& inputs);
inline FinalILRun RunFinalIL(const std::string& vertexSource, const std::string& fragmentSource,
                             const NamedValues& uniforms, const NamedValues& attributes) {
  return RunFinalIL(vertexSource, fragmentSource, FinalILInputs{uniforms, attributes, {}});
}

}  // namespace vxtest
