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
//
// Draw-time constants: each of the integer, boolean and float arrays holds
// at least as many entries as its count says (vertex side [0] with the VS
// count, pixel side [1] with the PS count). The compiler cannot check an
// array's length and reads exactly count entries; a non-zero count with a
// null array fails the compile.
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
  uint8_t reserved140[4];
  // 144: the driver's render state of the stage (may be null); its block
  // pointer (may be null) leads to the render-state block the target's state
  // queries read.
  const struct _SC_RENDERSTATE* renderState;
  uint8_t reserved152[8];
  // 160: paired-pixel-input record (PsLinkage) of a vertex-shader compile
  const void* pairedPixelInputs;
  const uint32_t* ilStream;       // 168: IL token stream
  uint32_t ilSize;                // 176: IL size in tokens
  uint32_t u32SCOptions[3];       // 180: option n = bit n % 32 of word n / 32
  uint8_t reserved192[16];
  uint32_t fConstantsAvailable[9];  // 208
  uint32_t iConstantsAvailable[9];  // 244
  uint32_t bConstantsAvailable[9];  // 280
  uint8_t reserved316[4];
  uint32_t word320;  // 320
  uint8_t reserved324[156];
  // 480: one bit per texture resource number (bit r % 32 of word r / 32);
  // fetches from a resource whose bit is set read 0.0.
  uint32_t unboundResources[8];
} _SC_SRCSHADER;

// The render-state block the driver hands per stage (1,404 bytes): per-stage
// bit words, three flag bytes, one 32-bit value per vertex stream and one
// 40-byte vertex-format record per fetch stage.
#define SC_RENDERSTATE_STAGE_WORDS 14u
#define SC_RENDERSTATE_STREAMS 16u
#define SC_RENDERSTATE_VERTEX_FORMATS 32u
#define SC_RENDERSTATE_VERTEX_FORMAT_BYTES 40u
typedef struct _SC_RENDERSTATE_BLOCK {
  uint32_t stageBits[SC_RENDERSTATE_STAGE_WORDS];  // 0: bit n of a word = stage n
  uint8_t flags[3];                                // 56, 57, 58
  uint8_t reserved59;
  uint32_t streamValues[SC_RENDERSTATE_STREAMS];   // 60: e.g. the frequency-divide interval
  uint8_t vertexFormats[SC_RENDERSTATE_VERTEX_FORMATS][SC_RENDERSTATE_VERTEX_FORMAT_BYTES];  // 124
} _SC_RENDERSTATE_BLOCK;

// The driver's per-stage render-state object named by the source record.
typedef struct _SC_RENDERSTATE {
  const _SC_RENDERSTATE_BLOCK* block;  // 0: may be null
} _SC_RENDERSTATE;

// Description of the linked pixel shader's inputs that may accompany a
// vertex-shader compile (the record pairedPixelInputs names; 980 bytes).
#define SC_PSLINKAGE_ENTRIES 48u
typedef struct PsLinkage {
  uint32_t mode;              // 0: 1 = the vertex outputs' slots are fixed by this record
  uint32_t addMissingInputs;  // 4: non-zero = exports are added for unwritten pixel inputs
  // 8: five words per pixel input; word 0 packs the IL usage (bits 0-7), the
  // usage index (8-15), the export slot (16-23, signed, -1 none) and the
  // default-value kind (24-25)
  uint32_t entries[SC_PSLINKAGE_ENTRIES][5];
  uint32_t numEntries;            // 968
  uint32_t binningPass;           // 972: non-zero = compiled for the binning pass
  uint32_t resourceIdOffsetFlag;  // 976: non-zero = texture resource ids are offset
} PsLinkage;

// Number of source types of an internal constant (the codes 0-40).
#define SC_NUM_INTRL_CONST_TYPES 41u

// Compiler-internal constant reported to the client (52 bytes).
typedef struct _SC_INTERNAL_CONSTANT {
  uint32_t reg;        // 0: constant register number
  uint32_t component;  // 4: 0 x, 1 y, 2 z, 3 w
  uint32_t word8;      // 8: 0 for a float literal
  uint32_t reserved12;
  // 16: the source type (eSrcType, SC_NUM_INTRL_CONST_TYPES codes): 1 float
  // literal, 0 integer literal, 2 boolean literal, or a named kind
  uint32_t type;
  // 20, 24, 28: description of a named or render-state constant; desc[1] is
  // the render-state index (srcIndex)
  uint32_t desc[3];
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

// Layout checks that hold in C and in C++.
#ifdef __cplusplus
#define SC_LAYOUT_ASSERT(e) static_assert(e, #e)
#else
#define SC_LAYOUT_ASSERT(e) _Static_assert(e, #e)
#endif

// Size of the record's code area: 1,536 instruction slots of 12 bytes.
#define SC_CODE_AREA_BYTES 18432u

// Common head of the hardware shader record (19,712 bytes), the back end's
// result per stage. The client allocates the whole stage record zero-filled;
// the compiler fills it in place and clients read it by byte offset.
// Bit masks over numbered things use bit (n % 32) of word (n / 32).
typedef struct _SC_HWSHADER {
  uint32_t uSizeInBytes;         // 0: client field, neither read nor written here
  uint32_t uNumInstructions;     // 4: instruction words + CF words
  uint32_t uNumRegisters;        // 8: registers in use
  uint32_t reserved12[4];        // 12
  uint32_t uNumSemantics;        // 28: vertex: output semantics; pixel: input semantics
  uint32_t uMaxLoopDepth;        // 32
  uint32_t uNumAluInstructions;  // 36: instruction words - fetches
  uint32_t uNumTexFetches;       // 40: pixel record only
  uint32_t uNumVtxFetches;       // 44: vertex record only
  uint32_t reserved48;           // 48
  uint32_t uNumCfInstructions;   // 52: an even count
  uint32_t uNumDefBConstants;    // 56: copies of the DEF counts and of the stage
  uint32_t uNumDefFConstants;    // 60  part's absolute-constant count
  uint32_t uNumDefIConstants;    // 64
  uint32_t uNumAbsConstants;     // 68
  uint32_t reserved72[4];        // 72
  uint32_t maxIntrlFConstants;             // 88: capacities and counts of the
  uint32_t maxIntrlIConstants;             // 92  client's constant tables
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
  uint32_t reserved184[2];                 // 184
  uint32_t u32PvtDataSizeInBytes;          // 192: client field
  uint32_t fConstantUsage[9];              // 196: float constant registers read
  uint32_t bConstantUsage[9];              // 232: boolean constant registers read
  uint32_t iConstantUsage[9];              // 268: integer constant registers read
  // 304: float constants read through an index; the compile driver's
  // array-constant report writes it, no listing prints it.
  uint32_t arrayFConstantUsage[9];
  uint32_t fConstantOptimize[9];            // 340: specialisation opportunities
  uint32_t uShaderType;                     // 376: 0 vertex, 1 pixel, ...
  uint32_t eInstSet;                        // 380: SC_TARGET_ZENTHO
  uint32_t texResourceUsage[4];             // 384: resources t0-t127 fetched
  uint32_t fetch4ResourceUsage[4];          // 400: resources of four-texel fetches
  uint32_t texSamplerUsage;                 // 416: samplers s0-s31
  uint32_t constBufUsage;                   // 420: constant buffers cb0-cb31
  uint32_t samplerResourceMapping[32][4];   // 424: per sampler, resources fetched with it
  uint32_t NumConstOpportunities;           // 936
  uint32_t ResourcesAffectAlphaOutput[4];   // 940
  uint16_t numFetchesPerTexResource[128];   // 956
  uint32_t dstChannelUsesPerResource[4][4]; // 1212: per channel, resources written to it
  uint32_t CodeLenInByte;                   // 1276: size of the image in bytes
  uint8_t code[SC_CODE_AREA_BYTES];         // 1280: the machine-code image
} _SC_HWSHADER;

// One input or output semantic of a stage record (20 bytes).
typedef struct HwSemantic {
  uint8_t Usage;     // 0: IL import usage
  uint8_t UsageIdx;  // 1
  int8_t HwReg;      // 2: vertex input: register; pixel input: interpolator; output: slot
  union {            // 3
    int8_t LogicalReg;   // vertex input: the IL vertex-input number
    uint8_t InputFlags;  // pixel input: HW_SEMANTIC_* bits; output: 0
  };
  uint32_t Swizzle[4];  // 4: per channel x, y, z, w the value's channel 0-3, 8 none
} HwSemantic;

// Bits of the fourth byte of a pixel-input semantic.
#define HW_SEMANTIC_DEFAULT_VAL_MASK 0x03u  // 0 (0,0,0,0) 1 (0,0,0,1) 2 (1,1,1,0) 3 (1,1,1,1)
#define HW_SEMANTIC_FLAT_SHADE 0x04u
#define HW_SEMANTIC_CENTROID 0x08u

// A vertex fetch whose place in the code the client patches (28 bytes).
typedef struct HwVertexPatch {
  uint32_t fetchConst;   // 0: fetch-constant number of the vertex fetch
  uint32_t codeOffset;   // 4: byte offset of the fetch word from the start of the image
  uint32_t fetchOffset;  // 8: the fetch's offset field
  uint32_t selector[4];  // 12: per channel x, y, z, w
} HwVertexPatch;

#define SC_VS_IN_SEMANTICS 16u
#define SC_VS_OUT_SEMANTICS 48u
#define SC_PS_IN_SEMANTICS 48u
#define SC_VERTEX_PATCHES 16u
#define SC_ABS_CONSTANTS 128u

// Vertex-shader record (28,144 bytes).
typedef struct _SC_ZENTHOVSHWSHADER {
  _SC_HWSHADER common;                                // 0
  HwSemantic vsInSemantics[SC_VS_IN_SEMANTICS];       // 19712: the client fills entry k
  uint32_t numVsInSemantics;                          // 20032
  HwSemantic vsOutSemantics[SC_VS_OUT_SEMANTICS];     // 20036
  uint32_t numVsOutSemantics;                         // 20996
  HwVertexPatch vertexPatches[SC_VERTEX_PATCHES];     // 21000
  uint32_t numVertexPatches;                          // 21448
  uint32_t vs_export_count;                           // 21452
  uint32_t num_regs_minus_1;                          // 21456
  uint32_t first_is_fetch_or_alloc;                   // 21460
  uint32_t export_mode;                               // 21464
  uint32_t autogen_index;                             // 21468
  uint32_t numAbsConstants;                           // 21472
  _SC_INTERNAL_CONSTANT AbsConstants[SC_ABS_CONSTANTS];  // 21476
  uint32_t reserved28132;                             // 28132
  void* pExternalCode;                                // 28136: client field
} _SC_ZENTHOVSHWSHADER;

// Pixel-shader record (27,376 bytes).
typedef struct _SC_ZENTHOPSHWSHADER {
  _SC_HWSHADER common;                                // 0
  HwSemantic psInSemantics[SC_PS_IN_SEMANTICS];       // 19712
  uint32_t numPsInSemantics;                          // 20672
  uint32_t num_regs_minus_1;                          // 20676
  uint32_t first_is_fetch_or_alloc;                   // 20680
  uint32_t parm_gen;                                  // 20684
  uint32_t autogen_index;                             // 20688
  uint32_t export_mode;                               // 20692
  uint32_t parm_gen_pos;                              // 20696
  uint32_t screen_xy;                                 // 20700
  uint32_t alukillInst;                               // 20704
  uint32_t numAbsConstants;                           // 20708
  _SC_INTERNAL_CONSTANT AbsConstants[SC_ABS_CONSTANTS];  // 20712
  void* pExternalCode;                                // 27368: client field
} _SC_ZENTHOPSHWSHADER;

// The record layouts are fixed: clients read them by byte offset.
SC_LAYOUT_ASSERT(sizeof(_SC_HWSHADER) == 19712);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uSizeInBytes) == 0);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumInstructions) == 4);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumRegisters) == 8);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumSemantics) == 28);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uMaxLoopDepth) == 32);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumAluInstructions) == 36);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumTexFetches) == 40);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumVtxFetches) == 44);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumCfInstructions) == 52);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumDefBConstants) == 56);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumDefFConstants) == 60);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumDefIConstants) == 64);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uNumAbsConstants) == 68);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxIntrlFConstants) == 88);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxIntrlIConstants) == 92);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxIntrlBConstants) == 96);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numIntrlFConstants) == 100);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numIntrlIConstants) == 104);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numIntrlBConstants) == 108);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, IntrlFConstants) == 112);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, IntrlIConstants) == 120);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, IntrlBConstants) == 128);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxDefFConstants) == 136);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxDefIConstants) == 140);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, maxDefBConstants) == 144);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numDefFConstants) == 148);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numDefIConstants) == 152);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numDefBConstants) == 156);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, DefFConstants) == 160);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, DefIConstants) == 168);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, DefBConstants) == 176);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, u32PvtDataSizeInBytes) == 192);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, fConstantUsage) == 196);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, bConstantUsage) == 232);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, iConstantUsage) == 268);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, arrayFConstantUsage) == 304);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, fConstantOptimize) == 340);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, uShaderType) == 376);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, eInstSet) == 380);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, texResourceUsage) == 384);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, fetch4ResourceUsage) == 400);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, texSamplerUsage) == 416);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, constBufUsage) == 420);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, samplerResourceMapping) == 424);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, NumConstOpportunities) == 936);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, ResourcesAffectAlphaOutput) == 940);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, numFetchesPerTexResource) == 956);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, dstChannelUsesPerResource) == 1212);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, CodeLenInByte) == 1276);
SC_LAYOUT_ASSERT(offsetof(_SC_HWSHADER, code) == 1280);

SC_LAYOUT_ASSERT(sizeof(HwSemantic) == 20);
SC_LAYOUT_ASSERT(offsetof(HwSemantic, HwReg) == 2);
SC_LAYOUT_ASSERT(offsetof(HwSemantic, LogicalReg) == 3);
SC_LAYOUT_ASSERT(offsetof(HwSemantic, InputFlags) == 3);
SC_LAYOUT_ASSERT(offsetof(HwSemantic, Swizzle) == 4);
SC_LAYOUT_ASSERT(sizeof(HwVertexPatch) == 28);
SC_LAYOUT_ASSERT(offsetof(HwVertexPatch, codeOffset) == 4);
SC_LAYOUT_ASSERT(offsetof(HwVertexPatch, fetchOffset) == 8);
SC_LAYOUT_ASSERT(offsetof(HwVertexPatch, selector) == 12);

SC_LAYOUT_ASSERT(sizeof(_SC_ZENTHOVSHWSHADER) == 28144);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, vsInSemantics) == 19712);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, numVsInSemantics) == 20032);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, vsOutSemantics) == 20036);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, numVsOutSemantics) == 20996);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, vertexPatches) == 21000);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, numVertexPatches) == 21448);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, vs_export_count) == 21452);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, num_regs_minus_1) == 21456);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, first_is_fetch_or_alloc) == 21460);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, export_mode) == 21464);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, autogen_index) == 21468);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, numAbsConstants) == 21472);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, AbsConstants) == 21476);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOVSHWSHADER, pExternalCode) == 28136);

SC_LAYOUT_ASSERT(sizeof(_SC_ZENTHOPSHWSHADER) == 27376);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, psInSemantics) == 19712);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, numPsInSemantics) == 20672);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, num_regs_minus_1) == 20676);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, first_is_fetch_or_alloc) == 20680);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, parm_gen) == 20684);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, autogen_index) == 20688);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, export_mode) == 20692);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, parm_gen_pos) == 20696);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, screen_xy) == 20700);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, alukillInst) == 20704);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, numAbsConstants) == 20708);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, AbsConstants) == 20712);
SC_LAYOUT_ASSERT(offsetof(_SC_ZENTHOPSHWSHADER, pExternalCode) == 27368);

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
static_assert(offsetof(_SC_SRCSHADER, renderState) == 144);
static_assert(offsetof(_SC_SRCSHADER, pairedPixelInputs) == 160);
static_assert(sizeof(_SC_RENDERSTATE_BLOCK) == 1404);
static_assert(offsetof(_SC_RENDERSTATE_BLOCK, flags) == 56);
static_assert(offsetof(_SC_RENDERSTATE_BLOCK, streamValues) == 60);
static_assert(offsetof(_SC_RENDERSTATE_BLOCK, vertexFormats) == 124);
static_assert(sizeof(PsLinkage) == 980);
static_assert(offsetof(PsLinkage, numEntries) == 968);
static_assert(offsetof(PsLinkage, resourceIdOffsetFlag) == 976);
static_assert(offsetof(_SC_SRCSHADER, ilStream) == 168);
static_assert(offsetof(_SC_SRCSHADER, ilSize) == 176);
static_assert(offsetof(_SC_SRCSHADER, u32SCOptions) == 180);
static_assert(offsetof(_SC_SRCSHADER, fConstantsAvailable) == 208);
static_assert(offsetof(_SC_SRCSHADER, iConstantsAvailable) == 244);
static_assert(offsetof(_SC_SRCSHADER, bConstantsAvailable) == 280);
static_assert(offsetof(_SC_SRCSHADER, word320) == 320);
static_assert(offsetof(_SC_SRCSHADER, unboundResources) == 480);
static_assert(sizeof(_SC_SRCSHADER) == 512);
static_assert(sizeof(_SC_INTERNAL_CONSTANT) == 52);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, type) == 16);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, value) == 32);
static_assert(offsetof(_SC_INTERNAL_CONSTANT, namedDesc) == 40);
static_assert(sizeof(_SC_DEF_CONSTANT) == 24);
static_assert(offsetof(_SC_INTERFACE_TABLE, create) == 8);
static_assert(offsetof(_SC_INTERFACE_TABLE, dumpHwShaderData) == 64);
#endif

#endif  // VORNIX_INCLUDE_SC_INTERFACE_H
