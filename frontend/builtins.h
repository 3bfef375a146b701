// The built-in declarations of a compile and the process-wide configuration
// they read: the resource limits, the extension switches and the extension
// preamble that the embedding driver sets once through Initialize.
#pragma once

#include <cstdint>

#include "frontend/base_types.h"
#include "frontend/shader_language.h"
#include "glsl_resources.h"

class TSymbolTable;
struct TCompilerOptions;

// The limits in the order of ShImplementationConstants, each the value of the
// built-in constant of the same name.
constexpr int kResourceLimitCount = 12;
enum TResourceLimit : int {
  ELimitMaxVertexAttribs = 0,
  ELimitMaxVertexUniformVectors = 1,
  ELimitMaxVaryingVectors = 2,
  ELimitMaxVertexTextureImageUnits = 3,
  ELimitMaxCombinedTextureImageUnits = 4,
  ELimitMaxTextureImageUnits = 5,
  ELimitMaxFragmentUniformVectors = 6,
  ELimitMaxDrawBuffers = 7,
  ELimitMaxVertexOutputVectors = 8,
  ELimitMaxFragmentInputVectors = 9,
  ELimitMinProgramTexelOffset = 10,
  ELimitMaxProgramTexelOffset = 11,
};
// The limits every version of the language guarantees (the first eight also
// in ES 1.00); a smaller value given is raised to them.
inline constexpr int32_t kResourceLimitFloors[kResourceLimitCount] = {8, 128, 8, 0, 8, 8,
                                                                      16, 1, 16, 15, -8, 7};
inline constexpr const char* kResourceLimitNames[kResourceLimitCount] = {
    "gl_MaxVertexAttribs",           "gl_MaxVertexUniformVectors",
    "gl_MaxVaryingVectors",          "gl_MaxVertexTextureImageUnits",
    "gl_MaxCombinedTextureImageUnits", "gl_MaxTextureImageUnits",
    "gl_MaxFragmentUniformVectors",  "gl_MaxDrawBuffers",
    "gl_MaxVertexOutputVectors",     "gl_MaxFragmentInputVectors",
    "gl_MinProgramTexelOffset",      "gl_MaxProgramTexelOffset",
};

// The stored limits; the floors until the first Initialize.
extern int32_t g_resourceLimits[kResourceLimitCount];

// Stores the limits (each at least its floor; the floors without a record) and
// the extension switches (none supported without a record; the flags of
// GL_MEBA_frag_depth_vec4 and GL_MEBA_YUV_target, which have no switch, are
// kept), and rebuilds the preamble. Answers 1.
int Initialize(const ShImplementationConstants* limits, const ShExtensionSupport* support);
// The preamble every compile preprocesses first: "#define <name> 1\n" for each
// supported extension in index order, then "\n". Valid until the next
// Initialize or CleanupExtensionDefs; empty before the first Initialize.
const char* GetExtensionDefs();
// Empties the preamble and gives its storage back.
void CleanupExtensionDefs();

// Declarations into the innermost level of the table. A name the pool cannot
// hold is not declared.
//
// gl_PointCoord as a varying input.
void InitFragmentVarying(TSymbolTable& table, TPrecision precision);
// Raises the first eight stored limits to their floors (written back) and
// declares them as int constants; in ES 3.00 also the other four as stored.
void InitStandardUniforms(TSymbolTable& table, TPrecision precision);
// The structure gl_DepthRangeParameters (near, far, diff) and the uniform
// gl_DepthRange.
void InitDepthRangeUniform(TSymbolTable& table);
// The built-in variables of an ES 1.00 or ES 3.00 vertex or fragment stage;
// nothing for other stages. precision is the precision of those whose
// precision is not fixed.
void IdentifyBuiltIns(EShLanguage stage, TSymbolTable& table, TPrecision precision);
void IdentifyBuiltInsHalti(EShLanguage stage, TSymbolTable& table, TPrecision precision);

// Everything a compile declares into level 0 before parsing, in this order:
// the stage's texture functions, gl_PointCoord (fragment stage), the built-in
// constants, the built-in variables; the table's ES 3.00 flag chooses the
// version. Precisions from the options: varyingPrecision for gl_PointCoord,
// uniformPrecision for the constants, builtinPrecision for the variables.
void DeclareBuiltIns(TSymbolTable& table, EShLanguage stage, const TCompilerOptions& options);

// The texture and derivative functions of a stage, declared first:
// DeclareStageFunctions declares them into the innermost level (nothing for
// other stages), the Init functions below for one stage and version.
void DeclareStageFunctions(TSymbolTable& table, EShLanguage stage);
// Makes the functions DeclareStageFunctions would declare into a table as a
// compile starts it (only level 0, empty, id counter 0) the kept ones of the
// stage, version and extension switches, built on first use; the id counter
// then stands where the declarations would have left it. False (the table
// unchanged) for other stages or tables, or when no kept set can be had.
bool ShareKeptStageFunctions(TSymbolTable& table, EShLanguage stage);
// Drops every kept set and its storage (a later compile builds them anew).
void ReleaseKeptStageFunctions();
// The number of kept sets, for statistics and tests.
int KeptStageFunctionSets();
void InitVertexFunctions(TSymbolTable& table);
void InitFragmentFunctions(TSymbolTable& table);
void InitVertexFunctionsHalti(TSymbolTable& table);
void InitFragmentFunctionsHalti(TSymbolTable& table);
