// The Zentho target: the only implementation of HwLimits, and the chip wrapper
// that holds it.
//
// One Zentho object serves as both the vertex and the pixel target; the IL
// reader selects the stage through the chip, which writes the per-stage values
// into that one object. The chip and its target live in client memory from
// Compiler::SetTarget until HwChip::DestroyHwChip; no destructor runs.
//
// Overrides whose answers belong to parts of the target that are not built yet
// keep the base behaviour (or, for pure operations, do nothing and answer
// null/false); they are listed together in target_pending.cpp.
#pragma once

#include <cstdint>

#include "backend/target/hw_limits.h"
#include "backend/target/semantic_decl.h"

// Abstract chip wrapper: one target pointer per stage.
class HwChip {
 public:
  HwChip() = default;
  virtual ~HwChip();
  virtual void AdjustForPixelShader() = 0;
  virtual void AdjustForVertexShader() = 0;
  virtual void AdjustForGeomShader() = 0;
  virtual void AdjustForComputeShader() {}

  // Releases the stage targets (the vertex target, then the pixel target when
  // it is another object): scheduling model, op-table copy, thread model and
  // the target's storage go to the client's free callback; both pointers are
  // cleared. The chip's own storage is its owner's to free.
  void DestroyHwChip(Compiler* compiler);

  HwLimits* vertexTarget = nullptr;
  HwLimits* pixelTarget = nullptr;
  HwLimits* geometryTarget = nullptr;  // never set on this chip
  HwLimits* computeTarget = nullptr;   // never set on this chip
};

class Zentho : public HwLimits {
 public:
  static constexpr uint32_t kFeatureBits = 0x101843;
  static constexpr int kTempLimit = 64;

  // Sets the target's values and stores itself as the compiler's target; with
  // withModels also builds the scheduling and thread models, the expansion
  // table and the op-table copy (through the interface).
  Zentho(bool withModels, Compiler* compiler);
  ~Zentho() override;

  int MaxNumSampler() override { return 32; }
  void CreateSchedAndThreadModels(Compiler*) override;
  // Only x written.
  SwizzleOrMaskInfo GetFogExportMask() const override;
  int TableSize() override;
  bool CanBecomeExport(IRInst*) override;
  MachineAssembler* GetAssemblyTarget(Compiler*) override;
  bool RewriteInstWithUseVector(IRInst*, CFG*) override;
  bool RewriteInstWithoutUseVector(IRInst*, int, IRInst*, CFG*) override;
  void OptimizeControlFlow(CFG*) override;
  bool NeedExportClamp(OpTables::RegType) override { return true; }
  bool SupportResultMask(IRInst*) override { return true; }
  bool SupportResultClamp() override { return true; }
  void OutputShader(_SC_HWSHADER* record, void* code, Compiler*) override;
  void SetState(void*, int, int) override {}
  void SetShaderType(void*, int) override {}
  bool CanEncodeFloatSrc(float*, SwizzleOrMaskInfo) override { return false; }
  bool PsColorFogAsExport() override { return true; }
  bool ExportZeroAndOneUsingMask() override { return true; }
  bool PixKillMustOccurBeforeExport() override { return true; }
  bool LitHasOneInput() override { return true; }
  bool LoseStatesOnYield() override { return true; }
  bool FogIsInterpolant() override { return true; }
  int NumVertexPhysicals() const override { return 1; }
  // No constant is encodable in an instruction.
  bool EncodeConstantValue(NumberRep*, int&, SwizzleOrMaskInfo, Compiler*) override {
    return false;
  }
  bool CanMix(NumberRep) override { return false; }
  bool HasHeterogenousLiterals() override { return false; }
  const char* DisplayConstantValue(int) override { return nullptr; }
  bool IsLegalAluSwizzle(SwizzleOrMaskInfo&) override { return true; }
  bool IsLegalSwizzle(IRInst*, int, SwizzleOrMaskInfo& swizzle, IRInst*) override {
    return IsLegalAluSwizzle(swizzle);
  }
  bool IsLegalPsbSwizzle(SwizzleOrMaskInfo&) override { return true; }
  bool CanChangeToPsb(IRInst*, int, IRInst*, CFG*, bool, bool, IRInst*&) override { return false; }
  // Only x written.
  SwizzleOrMaskInfo GetWriteMaskForDepthExport() override;
  bool IsLegalInput(IRInst* inst, int i, IRInst* def, bool abs, bool negate, Compiler*) override;
  void PreloadMachineNumbers(Compiler*) override {}
  void PreloadMachineLiterals(Compiler*) override {}
  void PreloadGeneratedNumbers(KnownNumber*, Compiler*) override {}
  // Writes GetTempLimit(no compiler) into the first group limit.
  void SetGroupLimits(int* limits, Compiler*) override { limits[0] = GetTempLimit(nullptr); }
  int GetTempLimit(Compiler*) const override { return kTempLimit; }
  int GetInitialTempLimit(Compiler*) const override { return GetTempLimit(nullptr); }
  IRInst* GetConstant(CFG*, NumberRep* values, SwizzleOrMaskInfo& swizzle) override;
  void AssignPixelShaderInterpolators(CFG*) override;
  void AssignVertexShaderOutputSlots(CFG*) override;
  void AssignVertexShaderInputRegisters(CFG*) override;
  bool TextureCoordsNeedDenormalizing(CFG*, IRInst*) override { return false; }
  const OpTableRow* GetDefaultOpTable(int& size) override;
  void InitExpansionTables() override;

  // Operations the Zentho target adds after the end of the interface.
  virtual void ExpandVSRenderState(CFG*, Compiler*);
  virtual void ExpandPSRenderState(CFG*, Compiler*);
  virtual void SetInputDcl(int, int, int, SwizzleOrMaskInfo, int, int, int, int, unsigned);
  virtual void SetVertexInputSlot(int, int, int, SwizzleOrMaskInfo);
  virtual IRInst* GetPsFogExport();

  // Per-shader declaration tables (filled without gaps: the valid entries are
  // the first num*Decls), copied into the record by OutputShader.
  SemanticDecl inputDecls[kMaxInputDecls] = {};
  int32_t numInputDecls = 0;
  SemanticDecl outputDecls[kMaxOutputDecls] = {};
  int32_t numOutputDecls = 0;
};

// Option flags that may take effect on Zentho (bit n = flag n).
inline constexpr uint8_t kZenthoCapabilityMask[kNumCapabilityBytes] = {
    0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0x17, 0x00, 0x10, 0x00, 0x10,
    0x00, 0x00, 0xC0, 0x88, 0x00, 0x00, 0x00, 0x00, 0x80, 0x04, 0x00};

// The chip of the Zentho generation: its vertex and pixel pointers both name
// the compiler's one Zentho object.
class ZenthoChip : public HwChip {
 public:
  // Allocates room for one Zentho from the client (null: result 2 and a jump
  // back) and builds it with its models and tables.
  explicit ZenthoChip(Compiler* compiler);
  ~ZenthoChip() override;
  void AdjustForPixelShader() override;
  void AdjustForVertexShader() override;
  void AdjustForGeomShader() override {}
};
