// The Zentho target: the only implementation of HwLimits, and the chip wrapper
// that holds it.
//
// One Zentho object serves as both the vertex and the pixel target; the IL
// reader selects the stage through the chip, which writes the per-stage values
// into that one object. The chip and its target live in client memory from
// Compiler::SetTarget until HwChip::DestroyHwChip; no destructor runs.
//
// MarkColorFogAsExport keeps the base behaviour (see hw_limits.h): nothing
// calls it.
//
// Per-shader state (declaration tables, export counts, stream constants, the
// pixel fog export) is cleared by ReInit at the start of every attempt.
#pragma once

#include <cstdint>

#include "backend/target/hw_limits.h"
#include "backend/ir/swizzle.h"
#include "backend/target/semantic_decl.h"

class VRegInfo;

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
  // Stream groups of the frequency divide (vertex inputs 0-31, the range of a
  // vertex fetch's constant field, four a group).
  static constexpr int kStreamGroups = 8;

  // Sets the target's values and stores itself as the compiler's target; with
  // withModels also builds the scheduling and thread models, the expansion
  // table and the op-table copy (through the interface).
  Zentho(bool withModels, Compiler* compiler);
  ~Zentho() override;

  int MaxNumSampler() override { return 32; }
  // Render-state answers from the current stage's render-state block.
  bool CompileWithStage(CompileWithQuery q, int stage, Compiler*) override;
  void CompileGetInternal(CompileGetQuery q, int stage, char* out, Compiler*) override;
  // Pins the literals the fixed-function emulation shares to constant
  // registers 0-2.
  void PreExpansionProcessing(Compiler*) override;
  void PostExpansionProcessing(IL_Shader_Type kind, Compiler*) override;
  void CreateSchedAndThreadModels(Compiler*) override;
  // Only x written.
  SwizzleOrMaskInfo GetFogExportMask() const override;
  // A run-time compare as the complementary set instruction (appended to
  // block) tested against zero by the returned, unplaced IrCmp1D.
  IRInst* ExpandDynamicCmp(ILRelOp op, int reg1, ILRegType type1, int reg2, ILRegType type2,
                           SwizzleOrMaskInfo swizzle, ILInstIterator& it, Block* block,
                           Compiler*) override;
  IRInst* ExpandDynamicIntegerCmp(ILRelOp op, int reg, ILRegType type, unsigned literal,
                                  SwizzleOrMaskInfo swizzle, ILInstIterator& it, Block* block,
                                  Compiler*) override;
  // The record's register count and export controls.
  void PerShaderExternalControls(int shaderIndex, Compiler*) override;
  void ShaderPairExternalControls(Compiler*) override;
  int TableSize() override;
  bool CanBecomeExport(IRInst*) override;
  // A vertex-input declaration as a vertex fetch (with the stream's frequency
  // divide) appended to block; inputs outside -1..15 fail with 13.
  void ExpandDCLV(CFG*, int inputIndex, IL_Dst* dst, SwizzleOrMaskInfo select, Block* block,
                  bool implicitIndex, IL_Src* indexSrc, ILImportUsage usage) override;
  // An unplaced fetch of the input at the vertex index.
  IRInst* CreateLoadVertex(int inputIndex, Compiler*) override;
  // Pixel shaders record an input declaration, other shaders an output one.
  void SetInterpUsage(int reg, int usage, int index, SwizzleOrMaskInfo swizzle, int centerFlag,
                      int flag3, int constantFlag, int flag1, unsigned mask, int hwReg,
                      SwizzleOrMaskInfo defaults, CFG* cfg) override;
  using HwLimits::SetInterpUsage;
  // The base reset and the per-shader state of this target.
  void ReInit(Compiler*) override;
  MachineAssembler* GetAssemblyTarget(Compiler*) override;
  bool RewriteInstWithUseVector(IRInst*, CFG*) override;
  bool RewriteInstWithoutUseVector(IRInst* user, int operand, IRInst* inst, CFG*) override;
  void OptimizeControlFlow(CFG*) override;
  // An IrCmp1D of a set-on-compare result.
  bool SimplifyCmp(IRInst* cmp, CFG*) override;
  bool NeedExportClamp(OpTables::RegType) override { return true; }
  bool SupportResultMask(IRInst*) override { return true; }
  bool SupportResultClamp() override { return true; }
  void OutputShader(_SC_HWSHADER* record, void* code, Compiler*) override;
  void SetState(void*, int, int) override {}
  void SetShaderType(void*, int) override {}
  bool CanEncodeFloatSrc(float*, SwizzleOrMaskInfo) override { return false; }
  bool PsColorFogAsExport() override { return true; }
  void RecordPsFogExport(IRInst* inst) override { psFogExport = inst; }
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
  // Float constants from the stage's internal-constant window, integer and
  // boolean constants from the availability masks ReInit copies from the
  // stage's source record (upward in vertex, downward in pixel shaders).
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail,
                          named_value* named, Compiler*) override;
  void AssignPixelShaderInterpolators(CFG*) override;
  void AssignVertexShaderOutputSlots(CFG*) override;
  void AssignVertexShaderInputRegisters(CFG*) override;
  bool TextureCoordsNeedDenormalizing(CFG*, IRInst*) override { return false; }
  const OpTableRow* GetDefaultOpTable(int& size) override;
  void InitExpansionTables() override;

  // Operations the Zentho target adds after the end of the interface.
  // The fixed-function emulation of the stage, inserted right after the IL
  // translation: each runs its steps below in order. A Maybe step is its
  // render-state condition followed by the matching insertion.
  virtual void ExpandVSRenderState(CFG*, Compiler*);
  virtual void ExpandPSRenderState(CFG*, Compiler*);
  // Vertex steps: fog factor, pixel fog interpolants, edge flags, point-size
  // clamp, linkage with the pixel shader's inputs, binning code.
  void MaybeExportVertexFogFactor(CFG*, Compiler*);
  void InsertInstructionsForExportVertexFogFactor(CFG*, Compiler*);
  void MaybeWritePixelFogInterps(CFG*, Compiler*);
  void InsertInstructionsForWritePixelFogInterps(CFG*, Compiler*);
  void MaybeExportEdgeFlags(CFG*, Compiler*);
  void MaybeClampPointSize(CFG*, Compiler*);
  // The point size clamped to the bounds that are given (null: no bound),
  // right before the misc export.
  void ClampPointSize(CFG*, const float* lo, const float* hi);
  // Linkage entries beyond the record's 48 are not read; a slot outside
  // -1..31 fails with 13.
  void AdjustVertexLinkage(CFG*, Compiler*);
  void MaybeAddBinningCode(CFG*, Compiler*);
  void MaybeExportZAndW(CFG*, Compiler*);
  // Pixel steps: window position, facing, point coordinate, primitive type,
  // the colour steps (point anti-aliasing, stipple, vertex and pixel fog),
  // point sprites.
  void MaybeUseWincoord(CFG*, Compiler*);
  void MaybeUseFrontBackFacing(CFG*, Compiler*);
  void MaybeUsePrimCoord(CFG*, Compiler*);
  void MaybeUsePrimType(CFG*, Compiler*);
  void MaybeExpandColor(CFG*, Compiler*);
  void MaybeExpandPointAA(CFG*, Compiler*);
  void InsertInstructionsForPointAA(CFG*, Compiler*);
  void MaybeExpandPolyStipple(CFG*, Compiler*);
  void InsertInstructionsForPolyStipple(CFG*, Compiler*);
  void MaybeExpandVertexFog(CFG*, Compiler*);
  void InsertInstructionsForVertexFog(CFG*, Compiler*);
  void MaybeExpandPixelFog(CFG*, Compiler*);
  void InsertInstructionsForPixelFog(CFG*, Compiler*);
  void MaybeExpandPointSprites(CFG*, Compiler*);
  void InsertInstructionsForPointSprites(CFG*, Compiler*);
  // Appends one input declaration; beyond the record's 48 pixel inputs the
  // compile fails with 13.
  virtual void SetInputDcl(int reg, int usage, int index, SwizzleOrMaskInfo swizzle, int centerFlag,
                           int flag3, int constantFlag, int flag1, unsigned mask, int hwReg,
                           SwizzleOrMaskInfo defaults);
  // Appends one vertex-input declaration (a fetch's slot, index and register);
  // beyond the record's 16 vertex inputs the compile fails with 13.
  virtual void SetVertexInputSlot(int slot, int index, int reg, SwizzleOrMaskInfo writeMask);
  virtual IRInst* GetPsFogExport() { return psFogExport; }
  // Appends one output declaration (beyond 48 the compile fails with 13);
  // 1 when centerFlag is 0.
  int SetOutputDcl(int reg, int usage, int index, int centerFlag, unsigned mask, int hwReg);
  // Some filled output declaration has the usage and usage index.
  bool IsInterpUsageInOutputSem(int usage, int index) const;
  // Pixel shaders with a texture fetch: every kill becomes a test into one
  // flag register, killed once after all other work.
  void MovePixKillToEnd(Compiler*);
  // 21 for a vertex shader whose linkage asks for offset resource ids, else 0.
  int GetTextureFetchResourceIdOffset(Compiler*);

  // ---- per-shader state, cleared by ReInit ----
  // Declaration tables (filled without gaps: the valid entries are the first
  // num*Decls), copied into the record by OutputShader.
  SemanticDecl inputDecls[kMaxInputDecls] = {};
  int32_t numInputDecls = 0;
  SemanticDecl outputDecls[kMaxOutputDecls] = {};
  int32_t numOutputDecls = 0;
  int32_t exportSlotCount = 0;  // vertex export slots in use
  // Per stream group: the named constant holding the group's frequency-divide
  // factors and the channel of the constant that holds each factor.
  VRegInfo* streamDivideConsts[kStreamGroups] = {};
  SwizzleOrMaskInfo streamDivideChannels[kStreamGroups] = {};
  // exportSlotCount as PerShaderExternalControls saved it per shader index.
  int32_t stageExportCounts[2] = {};
  uint8_t vsHasMiscExport = 0;
  uint8_t vsHasEdgeFlag = 0;
  uint8_t psParamGen = 0;  // set by the assembler for the window-position input
  uint8_t psScreenXY = 0;
  int32_t psParamGenPos = 0;
  IRInst* psFogExport = nullptr;
  // The downward integer and boolean scans of a pixel shader have started at
  // the top register.
  uint8_t intScanStarted = 0;
  uint8_t boolScanStarted = 0;
};

// The stage register-type maps AdjustForPixelShader and AdjustForVertexShader
// install (74 pairs each).
const RegTypeMapEntry* ZenthoPixelRegTypeMap();
const RegTypeMapEntry* ZenthoVertexRegTypeMap();

// The linkage of a vertex-shader compile fixes the output slots (its mode is 1).
bool IsLinkageValidForVS(Compiler*);
// The Zentho set-on-compare opcodes.
bool IsZentSetInst(const IRInst*);
// Merges a texture fetch with an equal fetch of the same coordinate value in
// its block: the first one writes the channels of both, the later one becomes
// a move of it.
void MergeRedundantTexFetches(IRInst* inst, CFG*);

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
