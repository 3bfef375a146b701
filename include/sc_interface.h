// IL-level compiler interface: the client callbacks, the records exchanged with
// clients of the back end (the driver layer is one such client) and the
// exported SC functions and fixed-function state queries.
//
// The records cross the interface by layout: their byte offsets are fixed and
// checked below. Bytes that this library does not name are reserved.
#ifndef VORNIX_INCLUDE_SC_INTERFACE_H
#define VORNIX_INCLUDE_SC_INTERFACE_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define SC_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
class Compiler;
class CompilerExternal;
extern "C" {
#else
typedef struct Compiler Compiler;
typedef struct CompilerExternal CompilerExternal;
#endif

// Client callbacks. Every callback takes the client context first. The back end
// itself only calls allocate (which must return zero-filled storage) and free;
// the others are required or kept but never called.
typedef void* (*SC_ALLOCATE_FUNC)(void* context, uint32_t size);
typedef int (*SC_FREE_FUNC)(void* context, void* pointer);
typedef int (*SC_QUERY_REGISTRY_FUNC)(void* context, const char* key, uint32_t* value);
typedef void (*SC_PRINT_FUNC)(void* context, const char* text, const char* format, va_list args);
typedef void* (*SC_OPEN_FILE_FUNC)(void* context, const char* name, uint32_t mode);
typedef bool (*SC_CLOSE_FILE_FUNC)(void* context, void* file);
typedef uint32_t (*SC_WRITE_FILE_FUNC)(void* context, void* file, const void* buffer, uint32_t size,
                                       uint32_t count);
typedef uint32_t (*SC_READ_FILE_FUNC)(void* context, void* file, void* buffer, uint32_t size);
typedef void* (*SC_ALLOCATE_SHADER_MEMORY_FUNC)(void* context, uint32_t size, void* pointer);

// The only target kind (instruction set) with a target in this library.
#define SC_TARGET_ZENTHO 4u
// Code-size limit of the target in instruction slots.
#define SC_MAX_CODE_SIZE 1536u
// Number of SC options and of the option words that carry them.
#define SC_NUM_OPTIONS 85u
#define SC_NUM_OPTION_WORDS 3u

// Client interface record, filled by the client (168 bytes).
typedef struct _SC_SC2CLIENT_INTERFACE {
  uint32_t clientWord0;                  // 0: copied into the handle, not otherwise used
  uint32_t clientWord1;                  // 4: copied into the handle, not otherwise used
  uint32_t targetKind;                   // 8: only SC_TARGET_ZENTHO gets a target
  uint32_t vsCodeSizeLimit;              // 12: instructions; 0 or above 1536 means 1536
  uint32_t psCodeSizeLimit;              // 16: instructions; 0 or above 1536 means 1536
  uint8_t reserved20[28];                // 20-47: not read
  void* context;                         // 48: first argument of every callback
  SC_ALLOCATE_FUNC allocate;             // 56: zero-filled storage; required
  SC_FREE_FUNC free;                     // 64: required
  SC_QUERY_REGISTRY_FUNC queryRegistry;  // 72: required, never called
  SC_PRINT_FUNC print;                   // 80: optional
  SC_OPEN_FILE_FUNC openFile;            // 88: required, never called
  SC_CLOSE_FILE_FUNC closeFile;          // 96: required, never called
  SC_WRITE_FILE_FUNC writeFile;          // 104: required, never called
  SC_READ_FILE_FUNC readFile;            // 112: required, never called
  SC_ALLOCATE_SHADER_MEMORY_FUNC allocateShaderMemory;  // 120: optional, kept
  uint8_t reserved128[40];
} _SC_SC2CLIENT_INTERFACE;

// Capability record handed to SCCreate (only its presence is tested).
typedef struct _SC_CLIENT2SC_CAPS {
  uint32_t words[2];
} _SC_CLIENT2SC_CAPS;

// Integer constant of a stage (16 bytes).
typedef struct _SC_INT_CONSTANT {
  uint32_t count;
  uint32_t loopStart;
  uint32_t loopStep;
  uint32_t fourth;
} _SC_INT_CONSTANT;

// Float constant of a stage (20 bytes).
typedef struct _SC_FLOAT_CONSTANT {
  uint16_t firstTag;
  uint16_t secondTag;
  float value[4];
} _SC_FLOAT_CONSTANT;

// Source shader record, filled by the client.
typedef struct _SC_SRCSHADER {
  const _SC_INT_CONSTANT* intConstants[3];  // 0: vertex, pixel, geometry
  uint8_t reserved24[8];
  uint32_t u32NumIntVSConst;  // 32
  uint32_t u32NumIntPSConst;  // 36
  uint32_t u32NumIntGSConst;  // 40
  uint8_t reserved44[4];
  const uint32_t* boolConstants[3];  // 48: non-zero = true
  uint8_t reserved72[8];
  uint32_t u32NumBoolVSConst;  // 80
  uint32_t u32NumBoolPSConst;  // 84
  uint32_t u32NumBoolGSConst;  // 88
  uint8_t reserved92[4];
  const _SC_FLOAT_CONSTANT* floatConstants[3];  // 96
  uint8_t reserved120[8];
  uint32_t u32NumFloatVSConst;  // 128
  uint32_t u32NumFloatPSConst;  // 132
  uint32_t u32NumFloatGSConst;  // 136
  uint8_t reserved140[20];
  const void* pairedPixelInputs;  // 160: paired-pixel-input record
  const uint32_t* ilStream;       // 168: IL token stream
  uint32_t ilSize;                // 176: IL size in tokens
  uint32_t u32SCOptions[3];       // 180: option n = bit n % 32 of word n / 32
  uint8_t reserved192[16];
  uint32_t fConstantsAvailable[9];  // 208
  uint32_t iConstantsAvailable[9];  // 244
  uint32_t bConstantsAvailable[9];  // 280
  uint8_t reserved316[4];
  uint32_t word320;  // 320
  uint8_t reserved324[188];
} _SC_SRCSHADER;

// Compiler-internal constant reported to the client (52 bytes).
typedef struct _SC_INTERNAL_CONSTANT {
  uint32_t reg;        // 0: constant register number
  uint32_t component;  // 4: 0 x, 1 y, 2 z, 3 w
  uint32_t word8;      // 8: 0 for a float literal
  uint32_t reserved12;
  uint32_t type;     // 16: 1 float literal, 0 integer literal, 2 boolean literal, or a named kind
  uint32_t desc[3];  // 20, 24, 28: description of a named or render-state constant
  uint32_t value;    // 32: float bits, integer, or boolean 0/1
  uint32_t reserved36;
  uint32_t namedDesc[3];  // 40, 44, 48: description of a named constant
} _SC_INTERNAL_CONSTANT;

// Compiler-detected literal constant placed in a constant register (24 bytes).
typedef struct _SC_DEF_CONSTANT {
  uint32_t reg;       // 0
  uint32_t zero;      // 4
  uint32_t value[4];  // 8: one per component
} _SC_DEF_CONSTANT;

// Common head of the hardware shader record (19,712 bytes); only the fields the
// IL-level interface and the compile driver touch are named here.
typedef struct _SC_HWSHADER {
  uint8_t reserved0[88];
  uint32_t maxIntrlFConstants;             // 88
  uint32_t maxIntrlIConstants;             // 92
  uint32_t maxIntrlBConstants;             // 96
  uint32_t numIntrlFConstants;             // 100
  uint32_t numIntrlIConstants;             // 104
  uint32_t numIntrlBConstants;             // 108
  _SC_INTERNAL_CONSTANT* IntrlFConstants;  // 112
  _SC_INTERNAL_CONSTANT* IntrlIConstants;  // 120
  _SC_INTERNAL_CONSTANT* IntrlBConstants;  // 128
  uint32_t maxDefFConstants;               // 136
  uint32_t maxDefIConstants;               // 140
  uint32_t maxDefBConstants;               // 144
  uint32_t numDefFConstants;               // 148
  uint32_t numDefIConstants;               // 152
  uint32_t numDefBConstants;               // 156
  _SC_DEF_CONSTANT* DefFConstants;         // 160
  _SC_DEF_CONSTANT* DefIConstants;         // 168
  _SC_DEF_CONSTANT* DefBConstants;         // 176
  uint8_t reserved184[12];
  uint32_t fConstantUsage[9];       // 196
  uint32_t bConstantUsage[9];       // 232
  uint32_t iConstantUsage[9];       // 268
  uint32_t arrayFConstantUsage[9];  // 304
  uint32_t fConstantOptimize[9];    // 340
  uint32_t uShaderType;             // 376: 0 vertex, 1 pixel, ...
  uint32_t eInstSet;                // 380
  uint8_t reserved384[552];
  uint32_t NumConstOpportunities;  // 936
  uint8_t reserved940[336];
  uint32_t CodeLenInByte;  // 1276
  uint8_t code[18432];     // 1280: the machine-code image
} _SC_HWSHADER;

// Interface table filled by SCQueryInterface.
typedef struct _SC_INTERFACE_TABLE {
  uint32_t version;  // 0x80002
  uint32_t reserved4;
  void* create;            // 8: SCCreate
  void* destroy;           // 16: SCDestroy
  void* compileShader;     // 24: SCCompileShader
  void* compileVSPair;     // 32: SCCompileVSPair
  void* dumpILShader;      // 40: SCDumpILShader
  void* dumpHwShader;      // 48: SCDumpHwShader
  void* setSCOption;       // 56: SCSetSCOption
  void* dumpHwShaderData;  // 64: SCDumpHwShaderData
} _SC_INTERFACE_TABLE;

// ---- The IL-level compiler interface ----

SC_EXPORT CompilerExternal* SCCreate(const _SC_SC2CLIENT_INTERFACE* client,
                                     const _SC_CLIENT2SC_CAPS* caps);
SC_EXPORT uint32_t SCDestroy(CompilerExternal* handle);
SC_EXPORT uint32_t SCCompileShader(CompilerExternal* handle, const _SC_SRCSHADER* src,
                                   _SC_HWSHADER* hw);
SC_EXPORT uint32_t SCCompileVSPair(CompilerExternal* handle, const _SC_SRCSHADER* src,
                                   uint32_t mode, _SC_HWSHADER* hw0, _SC_HWSHADER* hw1);
SC_EXPORT uint32_t SCCompileShaderPair(CompilerExternal* handle);
SC_EXPORT uint32_t SCMergeShaderPair(CompilerExternal* handle, const _SC_SRCSHADER* src0,
                                     const _SC_SRCSHADER* src1, _SC_HWSHADER* hw);
SC_EXPORT void SCDumpILShader(void* context, const uint32_t* tokens, uint32_t count,
                              SC_PRINT_FUNC print);
SC_EXPORT void SCDumpSrcShaderData(void* context, const _SC_SRCSHADER* src, SC_PRINT_FUNC print);
SC_EXPORT void SCDumpHwShader(void* context, const _SC_HWSHADER* hw, const void* code,
                              const void* fourth, SC_PRINT_FUNC print);
SC_EXPORT void SCDumpHwShaderData(void* context, const _SC_HWSHADER* hw, SC_PRINT_FUNC print);
SC_EXPORT void SCDumpHwFetchShader(void* context, const _SC_HWSHADER* hw, SC_PRINT_FUNC print);
SC_EXPORT void SCDumpHwShaderRaw(void* context, const _SC_HWSHADER* hw, SC_PRINT_FUNC print);
SC_EXPORT bool SCGetSCOption(const uint32_t* words, uint32_t n);
SC_EXPORT void SCSetSCOption(uint32_t* words, uint32_t n, bool on);
SC_EXPORT void SCQueryInterface(_SC_INTERFACE_TABLE* table);
SC_EXPORT uint32_t SCGetInstructionSet(uint32_t chip);
SC_EXPORT uint32_t SCGetWavefrontSize(uint32_t chip);
SC_EXPORT uint32_t SCGetNumShaderEngine(uint32_t chip, uint32_t revision);

// ---- Fixed-function state queries ----
// Forwarding questions: the Compiler's target answers (0 without a target).

SC_EXPORT bool CompileWithPointSpriteReplaceModeNone(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPointSpriteReplaceModeZero(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPointSpriteReplaceModeS(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPointSpriteReplaceModeR(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPointSprites(Compiler* compiler);
SC_EXPORT bool CompileWithVertexFog(Compiler* compiler);
SC_EXPORT bool CompileWithBorderColor(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPixelFog(Compiler* compiler);
SC_EXPORT bool CompileWithPointAA(Compiler* compiler);
SC_EXPORT bool CompileWithFogIndexOFog(Compiler* compiler);
SC_EXPORT bool CompileWithFogIndexZ(Compiler* compiler);
SC_EXPORT bool CompileWithFogIndexW(Compiler* compiler);
SC_EXPORT bool CompileWithTableFogLinear(Compiler* compiler);
SC_EXPORT bool CompileWithTableFogExp(Compiler* compiler);
SC_EXPORT bool CompileWithTableFogExp2(Compiler* compiler);
SC_EXPORT bool CompileWithTexProjectedY(int index, Compiler* compiler);
SC_EXPORT bool CompileWithTexProjectedZ(int index, Compiler* compiler);
SC_EXPORT bool CompileWithTexProjectedW(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPolyStipple(Compiler* compiler);
SC_EXPORT bool CompileWithEdgeFlag(Compiler* compiler);
SC_EXPORT bool CompileWithVertexStreamFrequencyDivide(int index, Compiler* compiler);
SC_EXPORT bool CompileWithTransformedVertices(Compiler* compiler);
SC_EXPORT bool CompileWithTableFogALU(Compiler* compiler);
SC_EXPORT bool CompileWithPointSizeClamp(int index, Compiler* compiler);
SC_EXPORT bool CompileWithWincoord(Compiler* compiler);
SC_EXPORT bool CompileWithStreamInstancingMode(int index, Compiler* compiler);
SC_EXPORT float CompileGetVertexStreamFrequencyDivideInterval(int index, Compiler* compiler);
SC_EXPORT void CompileGetVertexFormatData(int index, void* buffer, Compiler* compiler);

// Fixed answers (the arguments are not read except the named out-parameters).
SC_EXPORT bool CompileWithLodBiasEnable(int index, Compiler* compiler);
SC_EXPORT bool CompileWithMSAAFilterFunctionPoint(int index, Compiler* compiler);
SC_EXPORT bool CompileWithLodClampEnable(int index, Compiler* compiler);
SC_EXPORT bool CompileWithTextureDimensionCube(int index, Compiler* compiler);
SC_EXPORT bool CompileWithYUVConversion(int index, Compiler* compiler);
SC_EXPORT bool CompileWithPointModeShadowBuffering(int index, Compiler* compiler);
SC_EXPORT bool CompileWithBilinearModeShadowBuffering(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowGEqualCompareFunc(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowLEqualCompareFunc(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowUsageLuminance(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowUsageIntensity(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowUsageAlpha(int index, Compiler* compiler);
SC_EXPORT bool CompileWithColorClampNone(Compiler* compiler);
SC_EXPORT bool CompileWithColorClamp01(Compiler* compiler);
SC_EXPORT bool CompileWithColorClampNeg11(Compiler* compiler);
SC_EXPORT bool CompileWithHOSMode(Compiler* compiler);
SC_EXPORT bool CompileWithCXVUTextureFormat(int index, Compiler* compiler);
SC_EXPORT bool CompileWithShadowBuffering(int index, Compiler* compiler);
SC_EXPORT int CompileGetTextureFormatData(int index, void* out, Compiler* compiler);
SC_EXPORT int CompileGetVertexFetchMask(int index, uint32_t* out, Compiler* compiler);
SC_EXPORT int CompileGetPointSizeMax(float* out, Compiler* compiler);
SC_EXPORT int CompileGetPointSizeMin(float* out, Compiler* compiler);
SC_EXPORT int CompileGetWincoordOffsetsForPolyStippleY(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogColorR(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogColorG(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogColorB(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogBias(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogScale(float* out, Compiler* compiler);
SC_EXPORT int CompileGetZScale(float* out, Compiler* compiler);
SC_EXPORT int CompileGetZOffset(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogStart(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogEnd(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogDensity(float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant0(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant2(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant3(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant0Pix(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant2Pix(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant3Pix(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetEdgeStream(int* out, Compiler* compiler);
SC_EXPORT int CompileGetVertexNumFetches(int index, int* out, Compiler* compiler);
SC_EXPORT int CompileGetWincoordOffsetsForPolyStippleX(float* out, Compiler* compiler);
SC_EXPORT int CompileGetWincoordOffsetsForWincoordX(float* out, Compiler* compiler);
SC_EXPORT int CompileGetWincoordOffsetsForWincoordY(float* out, Compiler* compiler);
SC_EXPORT int CompileGetFogColorA(float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant1(int index, float* out, Compiler* compiler);
SC_EXPORT int CompileGetMemExportConstant1Pix(int index, float* out, Compiler* compiler);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(_SC_SC2CLIENT_INTERFACE) == 168);
static_assert(offsetof(_SC_SC2CLIENT_INTERFACE, context) == 48);
static_assert(offsetof(_SC_SC2CLIENT_INTERFACE, allocate) == 56);
static_assert(offsetof(_SC_SC2CLIENT_INTERFACE, allocateShaderMemory) == 120);
static_assert(sizeof(_SC_INT_CONSTANT) == 16);
static_assert(sizeof(_SC_FLOAT_CONSTANT) == 20);
static_assert(offsetof(_SC_SRCSHADER, u32NumIntVSConst) == 32);
static_assert(offsetof(_SC_SRCSHADER, boolConstants) == 48);
static_assert(offsetof(_SC_SRCSHADER, u32NumBoolVSConst) == 80);
static_assert(offsetof(_SC_SRCSHADER, floatConstants) == 96);
static_assert(offsetof(_SC_SRCSHADER, u32NumFloatVSConst) == 128);
static_assert(offsetof(_SC_SRCSHADER, pairedPixelInputs) == 160);
static_assert(offsetof(_SC_SRCSHADER, ilStream) == 168);
static_assert(offsetof(_SC_SRCSHADER, ilSize) == 176);
static_assert(offsetof(_SC_SRCSHADER, u32SCOptions) == 180);
static_assert(offsetof(_SC_SRCSHADER, fConstantsAvailable) == 208);
static_assert(offsetof(_SC_SRCSHADER, iConstantsAvailable) == 244);
static_assert(offsetof(_SC_SRCSHADER, bConstantsAvailable) == 280);
static_assert(offsetof(_SC_SRCSHADER, word320) == 320);
static_assert(sizeof(_SC_INTERNAL_CONSTANT) == 52);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, type) == 16);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, value) == 32);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, namedDesc) == 40);
static_assert(sizeof(_SC_DEF_CONSTANT) == 24);
static_assert(offsetof(_SC_HWSHADER, maxIntrlFConstants) == 88);
static_assert(offsetof(_SC_HWSHADER, numIntrlFConstants) == 100);
static_assert(offsetof(_SC_HWSHADER, IntrlFConstants) == 112);
static_assert(offsetof(_SC_HWSHADER, maxDefFConstants) == 136);
static_assert(offsetof(_SC_HWSHADER, numDefFConstants) == 148);
static_assert(offsetof(_SC_HWSHADER, DefFConstants) == 160);
static_assert(offsetof(_SC_HWSHADER, DefBConstants) == 176);
static_assert(offsetof(_SC_HWSHADER, fConstantUsage) == 196);
static_assert(offsetof(_SC_HWSHADER, bConstantUsage) == 232);
static_assert(offsetof(_SC_HWSHADER, iConstantUsage) == 268);
static_assert(offsetof(_SC_HWSHADER, arrayFConstantUsage) == 304);
static_assert(offsetof(_SC_HWSHADER, fConstantOptimize) == 340);
static_assert(offsetof(_SC_HWSHADER, uShaderType) == 376);
static_assert(offsetof(_SC_HWSHADER, eInstSet) == 380);
static_assert(offsetof(_SC_HWSHADER, NumConstOpportunities) == 936);
static_assert(offsetof(_SC_HWSHADER, CodeLenInByte) == 1276);
static_assert(offsetof(_SC_HWSHADER, code) == 1280);
static_assert(sizeof(_SC_HWSHADER) == 19712);
static_assert(offsetof(_SC_INTERFACE_TABLE, create) == 8);
static_assert(offsetof(_SC_INTERFACE_TABLE, dumpHwShaderData) == 64);
#endif

#endif  // VORNIX_INCLUDE_SC_INTERFACE_H
