// The handle of the IL-level compiler interface: owns a Compiler, keeps the
// records of the compile in progress and answers the target's questions about
// the client's constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sc_interface.h"

class Compiler;
class IRInst;

// Internal result codes 0-21 mapped to the interface's codes; higher codes map to 5.
extern const uint32_t sc_result_codes[22];

// Sets bit n of one of a hardware record's nine-word constant maps (constants
// 0-287); numbers outside the map are ignored.
void SetMapBit(uint32_t* map, int n);

// Record slots of the handle.
enum CompilerExternalSlot : int {
  kSlotPixel = 0,
  kSlotVertex = 1,
  kSlotGeometry = 2,  // the third source slot holds the second record of a merge
  kSlotOther = 3,
};

class CompilerExternal {
 public:
  // Allocates and constructs the Compiler; selects the target for kind 4 and
  // writes the client's code-size limits into it; any other kind leaves the
  // Compiler without target and with result 12.
  explicit CompilerExternal(const _SC_SC2CLIENT_INTERFACE* client);
  CompilerExternal(const CompilerExternal&) = delete;
  CompilerExternal& operator=(const CompilerExternal&) = delete;

  // The compile entries without the null-handle check; results mapped.
  uint32_t CompileShader(const _SC_SRCSHADER* src, _SC_HWSHADER* hw);
  uint32_t CompileVSPair(const _SC_SRCSHADER* src, uint32_t mode, _SC_HWSHADER* hw0,
                         _SC_HWSHADER* hw1);
  uint32_t MergeShaderPair(const _SC_SRCSHADER* src0, const _SC_SRCSHADER* src1, _SC_HWSHADER* hw);
  static uint32_t ConvertErrorCode(int code);

  bool CompilerConstructionSucceeded() const;
  // Releases the Compiler's space and gives the Compiler back (the pointer is
  // cleared); the handle itself stays.
  void ReleaseSpace(bool withTarget);
  void SetShaderName(const char*) {}
  void SetCaps(const _SC_CLIENT2SC_CAPS* caps);
  bool VFaceRegSupport(bool) { return true; }
  bool VFaceUseWorkaround(bool) { return false; }
  bool WinCoordRegSupport(bool) { return true; }

  // Constant reports of the target while it writes the record: 1 when the value
  // was recorded, 0 when the table is full or missing.
  int ExtFloatConstComponentToDriver(int reg, float value, int component, _SC_HWSHADER* hw,
                                     bool literal);
  int ExtIntConstComponentToDriver(int reg, int value, int component, _SC_HWSHADER* hw,
                                   bool literal);
  int ExtBoolConstComponentToDriver(int reg, bool value, int component, _SC_HWSHADER* hw,
                                    bool literal);
  int ExtRenderstateConstComponentToDriver(int reg, uint32_t type, int index, int component,
                                           _SC_HWSHADER* hw);
  // The named value a constant load carries (its first nine words w0-w8) for the
  // load's destination register; the IRInst form reads them from the load.
  int ExtNamedIntToDriver(IRInst* load, int component, _SC_HWSHADER* hw);
  int ExtNamedIntToDriverWords(int reg, const int32_t named[9], int component, _SC_HWSHADER* hw);
  void ExtReportPOWofConst(bool vertex, int n);

  // Draw-time constants of the vertex (true) or pixel (false) source record.
  uint32_t NumDrawTimeFloatConstants(bool vertex) const;
  uint32_t NumDrawTimeIntConstants(bool vertex) const;
  uint32_t NumDrawTimeBoolConstants(bool vertex) const;
  // False (nothing written) when i is not below the stage's count.
  bool GetDrawTimeFloatConstant(bool vertex, int unused, uint32_t i, float out[4], int* second,
                                int* first) const;
  bool GetDrawTimeIntConstant(bool vertex, int unused, uint32_t i, uint32_t out[4]) const;
  bool GetDrawTimeBoolConstant(bool vertex, int unused, uint32_t i, uint32_t* out) const;

  // ---- fields (the first three are read by the driver layer) ----
  SC_FREE_FUNC freeCallback = nullptr;
  void* clientContext = nullptr;
  Compiler* compiler = nullptr;
  uint32_t clientWord0 = 0;
  uint32_t clientWord1 = 0;
  uint32_t targetKind = 0;
  // Non-zero exactly while a merged shader pair is compiled.
  uint32_t mergeList = 0;
  SC_ALLOCATE_SHADER_MEMORY_FUNC allocateShaderMemory = nullptr;
  const _SC_SRCSHADER* srcShaders[4] = {};
  _SC_HWSHADER* hwShaders[4] = {};
  uint32_t caps[3] = {};

 private:
  const _SC_SRCSHADER* SourceOf(bool vertex) const {
    return srcShaders[vertex ? kSlotVertex : kSlotPixel];
  }
};

// The driver layer reads the first three members by position.
static_assert(offsetof(CompilerExternal, freeCallback) == 0);
static_assert(offsetof(CompilerExternal, clientContext) == 8);
static_assert(offsetof(CompilerExternal, compiler) == 16);
