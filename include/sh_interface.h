// The GLSL front end's interface: compiler, linker and uniform-map handles,
// the compile and link calls with their option records, the info log and the
// queries the driver layer asks of a linked program.
//
// Handles are opaque; they are made by the ShConstruct functions and released
// with ShDestruct. This is a C++ header (the built-in function precision
// record has a virtual destructor); the entry points have C linkage. The driver
// layer fills the option records field by field.
#ifndef VORNIX_INCLUDE_SH_INTERFACE_H
#define VORNIX_INCLUDE_SH_INTERFACE_H

#include <stdint.h>

#include "glsl_resources.h"

#define SH_EXPORT __attribute__((visibility("default")))

// The stage a shader is compiled for.
enum EShLanguage : int {
  EShLangVertex = 0,
  EShLangFragment = 1,
  EShLangPack = 2,
  EShLangUnpack = 3,
};

// The kind of program a linker handle links; ShConstructLinker accepts 0, 3
// and 4.
using EShExecutable = int;

typedef void* ShHandle;

struct _tf_varyings_t;
struct _tf_limits_t;
struct _cached_shader_logging_t;
struct ShUniformInfo;
struct ShAttributeInfo;
struct ShVaryingInfo;
struct ShSamplerInfo;
struct ShOutputInfo;
struct ShUniformBufferInfo;

// Which standard built-in functions are declared with high precision: bit b of
// a mask stands for the function that the built-in table gives bit b. Filled by
// the caller; the front end only reads it.
struct ShBuiltinFunctionPrecision {
  virtual ~ShBuiltinFunctionPrecision() {}
  uint32_t trigonometryMask = 0;
  uint32_t commonMask = 0;
  uint32_t geometricMask = 0;
  uint32_t exponentialMask = 0;
  uint32_t matrixMask = 0;
};

// The options of one compile. Words are counted in 32-bit units from the start;
// the driver layer fills them by position, so the order is fixed (checked where
// the record is read). Words described as passed on are copied into the
// compiler's options for the translator and not read by the front end itself.
struct ShCompilerOptions {
  uint32_t generateCode;             // word 0: non-zero translates the tree after a clean parse
  uint32_t allowDoubleUnderscore;    // word 1: names containing "__" are accepted
  uint32_t optionWord2;              // words 2, 3: passed on as bytes (1 when non-zero)
  uint32_t optionWord3;
  uint32_t dumpShader;               // word 4: append the compile record to the shader log file
  uint32_t forceHighPrecision;       // word 5: high default precisions in the fragment stage
  uint32_t expressionHighPrecision;  // word 6: passed on; read by the precision patcher
  uint32_t precisionWord2;           // word 7: passed on
  uint32_t samplerHighPrecision;     // word 8: passed on; high precision for the standard uniforms
  uint32_t varyingHighPrecision;     // word 9: passed on; high precision for the built-in varyings
  uint32_t builtinHighPrecision;     // word 10: passed on; high precision for the stage's built-ins
  uint32_t basePrecision;            // word 11: read by the precision patcher only
  // Words 12 and 13: the driver layer's two integer-precision words. Neither
  // read nor passed on by the front end.
  uint32_t intPrecisionWords[2];
  uint32_t optionWord14;             // words 14-16: passed on
  uint32_t optionWord15;
  uint32_t optionWord16;
  void* optionPointer;               // passed on
  const char* sourceStrings[16];     // the caller's copies of the source strings
  int32_t sourceStringCount;         // word 52: valid entries of sourceStrings (at most 16)
  uint32_t optionWord53;             // passed on
  uint32_t glslVersion;              // 300: GLSL ES 3.00; anything else GLSL ES 1.00
  uint32_t integerOperations;        // passed on
  ShBuiltinFunctionPrecision builtinFunctionPrecision;
};

// The options of one link: what the IL linker reads, plus the words the driver
// layer fills. The front end reads only dumpProgram and copies the record
// whole for the linker.
struct ShLinkerOptions {
  uint32_t linkWord0;
  uint32_t linkWord1;
  uint32_t precisionWords[6];        // words 2-7
  uint32_t dumpProgram;              // word 8: append the program record to the shader log file
  uint32_t intPrecisionWords[2];     // words 9-10
  int32_t maxVertexAttribs;          // words 11-15
  int32_t maxVaryingVectors;
  int32_t maxDrawBuffers;
  int32_t maxVertexUniformVectors;
  int32_t maxFragmentUniformVectors;
  const _tf_varyings_t* tfVaryings;  // transform-feedback request, or null
  const _tf_limits_t* tfLimits;
  uint32_t laterGenWord;
  int32_t profileSelector;           // chip-model code 0 to 4
  int32_t registerTables[3][11];
};

extern "C" {

SH_EXPORT int ShInitialize();
SH_EXPORT int ShFinalize();
SH_EXPORT int ShSetResourceLimits(const ShImplementationConstants* limits,
                                  const ShExtensionSupport* extensionSupport);

SH_EXPORT ShHandle ShConstructCompiler(EShLanguage language, int version);
SH_EXPORT ShHandle ShConstructLinker(EShExecutable kind, int debugOptions, int version);
SH_EXPORT ShHandle ShConstructUniformMap();
SH_EXPORT void ShDestruct(ShHandle handle);

// 1 when the shader compiled (and, if asked, translated), 0 otherwise.
SH_EXPORT int ShCompile(ShHandle handle, const char* const* strings, int count,
                        ShCompilerOptions* options);
// 1 when every compiler handle was linkable and the link succeeded.
SH_EXPORT int ShLink(ShHandle linkHandle, const ShHandle compileHandles[], int count,
                     ShLinkerOptions* options);
// The handle's info text with its debug text appended (again on every call);
// owned by the handle. Null for a null handle or one of no known kind.
SH_EXPORT const char* ShGetInfoLog(ShHandle handle);

SH_EXPORT void ShSetEncryptionMethod(ShHandle handle);
SH_EXPORT void ShDumpCachedShaderStats(const _cached_shader_logging_t* record, bool hit);

// Queries of a linker handle. The sentinel (0, -1 or 1 as listed) answers a
// handle that is not a linker.
SH_EXPORT const void* ShGetExecutable(ShHandle handle, EShLanguage stage);              // null
SH_EXPORT int ShGetExecutableSize(ShHandle handle, EShLanguage stage);                  // 0
SH_EXPORT int ShGetUniformLocation(ShHandle handle, EShLanguage stage, const char* name);  // -1
SH_EXPORT int ShGetUniformType(ShHandle handle, EShLanguage stage, const char* name);      // -1
SH_EXPORT int ShGetAttributeLocation(ShHandle handle, EShLanguage stage, const char* name);  // -1
SH_EXPORT int ShGetAttributeType(ShHandle handle, EShLanguage stage, const char* name);      // -1
SH_EXPORT int ShGetUniformStoreSize(ShHandle handle, EShLanguage stage);                // -1
SH_EXPORT int ShGetSamplers(ShHandle handle, int& count, ShSamplerInfo** list);         // -1
SH_EXPORT int ShGetOutputs(ShHandle handle, int& count, ShOutputInfo** list);           // -1
SH_EXPORT int ShGetUniforms(ShHandle handle, int& count, ShUniformInfo** list);         // 1
SH_EXPORT int ShGetUniformBuffers(ShHandle handle, int& count, ShUniformBufferInfo** list);  // 1
SH_EXPORT int ShGetVarying(ShHandle handle, int& count, ShVaryingInfo** list);          // 1
SH_EXPORT int ShGetAttributes(ShHandle handle, int& count, ShAttributeInfo** list);     // 1
SH_EXPORT int ShGetVaryingElementCount(ShHandle handle, int& count);                    // 1

}  // extern "C"

#endif  // VORNIX_INCLUDE_SH_INTERFACE_H
