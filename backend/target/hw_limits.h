// The target-description interface: the one object through which every
// back-end pass asks the target machine what it can do (limits, capabilities,
// per-stage expansion hooks, register-allocation hooks, the per-op property
// table, the scheduling models and the machine assembler). No pass tests the
// chip; it calls an operation of this interface.
//
// The 227 virtual operations (the two destructor entries included) are declared
// in the interface's fixed order; 33 of them have no default and are pure here.
// The target object is placed in client memory and released by
// HwChip::DestroyHwChip without running a destructor.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"
#include "backend/target/packed_swizzle.h"
#include "il_opcodes.h"

class Compiler;
class CFG;
class Block;
class IRInst;
class LoopHeader;
class IfHeader;
class ILInstIterator;
class MachineAssembler;
class ResourceModel;
class ThreadModel;
class Interference;
class InternalVector;
struct named_value;
struct KnownNumber;
struct IL_Dst;
struct IL_Src;
struct IL2IR_INST;
struct _SC_HWSHADER;
template <typename T>
class stack;

// IR opcode numbers, IR register types and IR relations (opcode model).
namespace OpTables {
enum Op : int32_t;
enum RegType : int32_t;
enum RelOp : int32_t;
}  // namespace OpTables

// Sign knowledge of a value (value numbering).
enum NumberSign : int32_t;

// Usage field of the IL INPUT and OUTPUT declarations.
enum ILImportUsage : uint32_t;

// Numbered render-state questions of the fixed-function emulation.
enum CompileWithQuery : int32_t {};
enum CompileGetQuery : int32_t {};

// One row of the target's per-op property table.
struct OpTableRow {
  uint32_t flags;         // kOpRow* bits
  uint32_t equivalentOp;  // the same operation on the other unit, 0 = none
  uint32_t op;            // the IR opcode (the row index)
  int32_t hwOpcode;       // hardware opcode, -1 = none
  uint32_t flavour;
};
static_assert(sizeof(OpTableRow) == 20);

// Flag bits of an op-table row.
constexpr uint32_t kOpRowCommutes = 0x1;
constexpr uint32_t kOpRowVector = 0x2;
constexpr uint32_t kOpRowScalar = 0x4;
constexpr uint32_t kOpRowCoIssue = 0x8;
constexpr uint32_t kOpRowProjection = 0x40;
constexpr uint32_t kOpRowCrossChannel = 0x80;
constexpr uint32_t kOpRowScalarOutput = 0x100;
constexpr uint32_t kOpRowFixedOutputs = 0x200;  // outputs may not be permuted
constexpr uint32_t kOpRowAbsRedundant = 0x400;
constexpr uint32_t kOpRowMakesNegZero = 0x1000;
constexpr uint32_t kOpRowPropagatesNegZero = 0x2000;
constexpr uint32_t kOpRowIntSources = 0x4000;
constexpr uint32_t kOpRowIntDestination = 0x8000;

// One pair of a stage's IL-to-IR register-type map.
struct RegTypeMapEntry {
  int32_t ilType;
  int32_t irType;  // -1: the IL type is not accepted in this stage
};

// The source shader record of the current stage: the vertex slot for a vertex
// shader, the pixel slot otherwise (also when no shader is being compiled);
// null without a compile request.
struct _SC_SRCSHADER;
const _SC_SRCSHADER* CurrentSourceRecord(Compiler*);

// Pairs of a stage's register-type map.
constexpr int kRegTypeMapPairs = 74;

// The IR type of an IL register type in the stage whose map this is, -1 when
// the stage does not accept it (a type without a pair, or no map at all).
int MapRegType(const RegTypeMapEntry* map, uint32_t ilType);

constexpr int kNumCapabilityBytes = 23;
constexpr int kNumConstMaskWords = 9;  // availability masks of 288 bits (272 used)
constexpr int kExpansionTableRecords = 359;

// IR opcodes the defaults name.
constexpr int32_t kIrExportFloat = 47;
constexpr int32_t kIrMovaFloorGprInt = 193;

class HwLimits {
 public:
  explicit HwLimits(Compiler* compiler);
  virtual ~HwLimits();

  virtual int GetSampleInfoRTBuffer(int& id, Compiler*) {
    id = -1;
    return -1;
  }
  virtual int GetSamplePalletBuffer(Compiler*) { return -1; }
  virtual int GetSamplerLodInfoBuffer(Compiler*) { return -1; }
  virtual bool SupportConstRegs() { return true; }
  virtual void EnableConstRegToConstBuff() {}
  virtual bool UseConstRegToConstBuff() { return false; }
  virtual int GetConstRegBuffId(Compiler*) { return -1; }
  virtual int GetMaxCbForCk() { return 0; }
  virtual int GetJumpAddrConstBuffId(Compiler*) { return -1; }
  virtual int GetThisConstBuffId(Compiler*) { return -1; }
  virtual int GetLsHsConstBuffId(Compiler*) { return -1; }
  virtual int GetLsStrideConstIndex(Compiler*) { return 0; }
  virtual int GetLsStrideConstComp(Compiler*) { return 0; }
  virtual int GetHsNumPatchConstIndex(Compiler*) { return 0; }
  virtual int GetHsNumPatchConstComp(Compiler*) { return 1; }
  virtual int GetHsCPStrideConstIndex(Compiler*) { return -1; }
  virtual int GetHsCPStrideConstComp(Compiler*) { return -1; }
  virtual int GetPatchOutputSizeConstIndex(Compiler*) { return -1; }
  virtual int GetPatchOutputSizeConstComp(Compiler*) { return -1; }
  virtual int GetHsOutputBaseConstIndex(Compiler*) { return -1; }
  virtual int GetHsOutputBaseConstComp(Compiler*) { return -1; }
  virtual int GetPatchConstSizeConstIndex(Compiler*) { return -1; }
  virtual int GetPatchConstSizeConstComp(Compiler*) { return -1; }
  virtual int GetPatchConstBaseConstIndex(Compiler*) { return -1; }
  virtual int GetPatchConstBaseConstComp(Compiler*) { return -1; }
  virtual int MaxNumSampler() { return 32; }
  virtual bool CompileWithStage(CompileWithQuery, int, Compiler*) { return false; }
  virtual void CompileGetInternal(CompileGetQuery, int, char*, Compiler*) {}
  virtual void CheckILRegTypeSupported(ILRegType, Compiler*) {}
  virtual void PreExpansionProcessing(Compiler*) {}
  virtual void PostExpansionProcessing(IL_Shader_Type, Compiler*) {}
  virtual void ExpandForMergePointSprite(Compiler*) {}
  virtual void AssignPixelInputsProcessing(IRInst*, int, Compiler*) {}
  virtual void AssignBarycCoordPhysical(InternalVector*, Compiler*) {}
  virtual void CreateSchedAndThreadModels(Compiler*) = 0;
  // Only w written.
  virtual SwizzleOrMaskInfo GetFogExportMask() const;
  // Stores 14 (no dynamic compare); jumps back when a shader is being compiled,
  // else returns null.
  virtual IRInst* ExpandDynamicCmp(ILRelOp, int, ILRegType, int, ILRegType, SwizzleOrMaskInfo,
                                   ILInstIterator&, Block*, Compiler*);
  virtual IRInst* ExpandDynamicIntegerCmp(ILRelOp, int, ILRegType, unsigned, SwizzleOrMaskInfo,
                                          ILInstIterator&, Block*, Compiler*);
  virtual bool RelOpIsSupported(OpTables::RelOp) { return true; }
  virtual OpTables::RelOp ConvertRelOp(OpTables::RelOp op, NumberSign) { return op; }
  virtual bool CanWriteOnlyOneOutput(IRInst*) { return false; }
  virtual void PerShaderExternalControls(int, Compiler*) {}
  virtual void ShaderPairExternalControls(Compiler*) {}
  virtual int TableSize() = 0;
  virtual bool CanBecomeExport(IRInst*) = 0;
  virtual bool IsRestricted() { return false; }
  virtual bool LoopHasTooManyCF(LoopHeader*) { return false; }
  // Fails with 13 (unsupported operand form).
  virtual void ExpandDCLV(CFG*, int, IL_Dst*, SwizzleOrMaskInfo, Block*, bool, IL_Src*,
                          ILImportUsage);
  virtual IRInst* CreateLoadVertex(int input, Compiler*);
  virtual void SetInterpUsage(int, int, int, SwizzleOrMaskInfo, int, int, int, int, unsigned, int,
                              SwizzleOrMaskInfo, CFG*) {}
  virtual void SetOutputDclForGsStream(int, int, int, unsigned, CFG*) {}
  virtual int GetRasterStream() { return -1; }
  virtual void SetInterpUsage(int&, SwizzleOrMaskInfo&, int, int, unsigned) {}
  // Byte 2 of the descriptor.
  virtual int GetFetchStage(unsigned, const unsigned* descriptor) {
    return static_cast<int>((descriptor[0] >> 16) & 0xFFu);
  }
  virtual int GetFetchSamplerId(unsigned, const unsigned* descriptor) {
    return GetFetchStage(0, descriptor);
  }
  virtual void RecordCubeMappedTexture(int, Compiler*) {}
  virtual void ReInit(Compiler*);
  virtual void MarkMergable(CFG*, Compiler*) {}
  virtual MachineAssembler* GetAssemblyTarget(Compiler*) = 0;
  virtual ResourceModel* GetTargetSchedModel() { return schedModel; }
  virtual bool RewriteInstWithUseVector(IRInst*, CFG*) = 0;
  virtual bool RewriteInstWithoutUseVector(IRInst*, int, IRInst*, CFG*) = 0;
  virtual void OptimizeControlFlow(CFG*) = 0;
  virtual int GetWavefrontSize(Compiler*) const { return 0; }
  virtual void SimplifyLdsAndMem(CFG*) {}
  virtual int GetMaxNumSrToReserve(Compiler*) { return 0; }
  virtual bool SupportNativeUav() const { return false; }
  virtual void SetUavDataFmtDetails(Compiler*) {}
  virtual void SetMemLoadStoreWithAcks(CFG*) {}
  virtual void RemapRenderTargets(Compiler*) {}
  virtual void RecordRenderTargets(IRInst*) {}
  virtual int GetThreadInfoLocation(SwizzleOrMaskInfo&, OpTables::RegType, Compiler*) { return -1; }
  virtual bool Support3DThreadInfo() { return false; }
  virtual bool SupportOwnershipLDS() { return false; }
  virtual bool SupportNativeBarrier() { return false; }
  virtual int GetBufferIdForNumThreadGroups() { return 0; }
  virtual bool SimplifyCmp(IRInst*, CFG*) { return false; }
  virtual bool NeedExportClamp(OpTables::RegType) = 0;
  virtual bool SupportResultMask(IRInst*) = 0;
  virtual bool SupportResultClamp() = 0;
  // True when the op lies below TableSize and its row has a hardware opcode.
  virtual bool IsOpcodeSupported(OpTables::Op op, Compiler*);
  virtual bool SupportCmpInst() { return true; }
  virtual bool SupportArgModAbs() { return true; }
  virtual void OutputShader(_SC_HWSHADER* record, void* code, Compiler*) = 0;
  virtual void SetState(void*, int, int) = 0;
  virtual void SetShaderType(void*, int) = 0;
  virtual bool CanEncodeFloatSrc(float*, SwizzleOrMaskInfo) = 0;
  virtual bool EncodedConstantsAreFree() { return true; }
  virtual int GetPhysicalIndexRegisterNum(int, Compiler*) { return 0; }
  virtual void PostSSAMergeFixup(CFG*) {}
  // All channels 0.
  virtual SwizzleOrMaskInfo GetPhysicalIndexRegisterSwizzle(int, Compiler*);
  virtual int GetPrimIDLocation(SwizzleOrMaskInfo&, Compiler*) { return 0; }
  virtual int GetInstanceIDLocation(SwizzleOrMaskInfo&, Compiler*) { return 0; }
  virtual int GetDomainPointLocation(SwizzleOrMaskInfo&, Compiler*) { return 0; }
  virtual int GetOutputCPIDLocation(SwizzleOrMaskInfo&, Compiler*) { return 0; }
  virtual void CheckPositionExport(IRInst* positionExport, CFG*, Compiler*);
  virtual bool PsColorFogAsExport() { return false; }
  virtual void RecordPsFogExport(IRInst*) {}
  // Uncalled, and not overridden by Zentho: there it would set the
  // colour-fog-is-an-export bit of the CFG's export flags when a pixel fog
  // export was recorded.
  virtual void MarkColorFogAsExport(CFG*) {}
  virtual void ResetImmedConstBuff() {}
  virtual bool SupportIEEEFloatMath() { return false; }
  virtual bool NativeProjTexld() { return false; }
  virtual bool ExportViaCFInst() { return false; }
  virtual bool ExportsCanUseConstantSources() { return true; }
  virtual bool ExportZeroAndOneUsingMask() { return false; }
  virtual bool UsesLinkageTable() { return false; }
  virtual bool CanPackVSExportsCrossVector() { return false; }
  virtual bool CanPackVSColorExports() { return false; }
  virtual bool PixKillMustOccurBeforeExport() { return false; }
  virtual bool HasHardwareLIT() { return false; }
  virtual bool LitHasOneInput() { return false; }
  virtual bool LoseStatesOnYield() { return false; }
  virtual bool IndexedExportViaGPR() const { return true; }
  virtual bool HasHardwareSetOp() { return true; }
  virtual float AdjustArgForSinAndCos(float x) { return x; }
  virtual bool InterpolationInPs() const { return false; }
  virtual bool FogIsInterpolant() { return false; }
  virtual bool SupportSingleChannelKill() { return false; }
  virtual int NumVertexPhysicals() const { return 0; }
  virtual int NumPixelPhysicals() const { return 0; }
  // Four values (channels marked 4 in the swizzle do not matter); the encoding in code.
  virtual bool EncodeConstantValue(NumberRep* values, int& code, SwizzleOrMaskInfo, Compiler*) = 0;
  virtual bool MaybeChangeSourceToEncodableConstant(IRInst*, int, unsigned, Compiler*) {
    return false;
  }
  virtual bool CanCombineMulIeeeWithAdd(int, bool) { return false; }
  virtual bool CanMix(NumberRep) = 0;
  virtual bool HasHeterogenousLiterals() { return true; }
  virtual const char* DisplayConstantValue(int) = 0;
  virtual bool IsLegalResultShift(int shift, IRInst*) {
    return resultShiftMin <= shift && shift <= resultShiftMax;
  }
  virtual bool IsLegalResultClamp(IRInst*) { return true; }
  virtual bool SupportResultModifierOnIntOutput() { return false; }
  virtual bool IsLegalAluSwizzle(SwizzleOrMaskInfo&) = 0;
  virtual bool IsLegalSwizzle(IRInst*, int, SwizzleOrMaskInfo&, IRInst*) = 0;
  virtual bool IsLegalPsbSwizzle(SwizzleOrMaskInfo&) = 0;
  virtual bool CanChangeToPsb(IRInst*, int, IRInst*, CFG*, bool, bool, IRInst*&) = 0;
  virtual void FlattenIfsWithCmov(CFG*) {}
  virtual bool DoFlattenIf(IfHeader*, Compiler*) { return false; }
  virtual int NumInstructionsForUnrolling(Block*);
  virtual void ConvertCBLoadToCKRead(IRInst*, IRInst*, CFG*) {}
  // Only w written.
  virtual SwizzleOrMaskInfo GetWriteMaskForDepthExport();
  // Only w written.
  virtual SwizzleOrMaskInfo GetWriteMaskForOMASK();
  // All channels written.
  virtual SwizzleOrMaskInfo GetWriteMaskForStencilExport();
  virtual bool IsLegalInput(IRInst* inst, int i, IRInst* def, bool abs, bool negate, Compiler*) = 0;
  virtual bool NeedsDualExports(CFG*, Compiler*) { return false; }
  virtual bool VertexForES(Compiler*) { return false; }
  virtual bool VertexForLS(Compiler*) { return false; }
  virtual bool DomainForES(Compiler*) { return false; }
  virtual void PreloadMachineNumbers(Compiler*) = 0;
  virtual void PreloadMachineLiterals(Compiler*) = 0;
  virtual void PreloadGeneratedNumbers(KnownNumber*, Compiler*) = 0;

  // Register allocation, constants and tables.
  virtual void GlobalRegisterAllocation(CFG*, Compiler*);
  virtual void SetGroupLimits(int* limits, Compiler*) = 0;
  virtual void SetEncodingOffsets(int* offsets, Compiler*) { offsets[0] = 0; }
  virtual int GetNumOutputVertexElements() { return 0; }
  virtual int GetTempLimit(Compiler*) const { return 0; }
  virtual int GetInitialTempLimit(Compiler*) const { return 0; }
  virtual int GetSharedTempLimit(Compiler*) const { return 0; }
  virtual int GetClauseTempLimit(Compiler*) const { return 0; }
  virtual int GetAltTempLimit(Compiler*) const { return 0; }
  virtual int GetPrevValueLimit(Compiler*) const { return 0; }
  virtual int TotalInitialTempLimit(Compiler* c) const;
  virtual int TotalTempLimit(Compiler* c) const;
  virtual int GetPsParamLimit(Compiler*) { return 0; }
  virtual bool AvoidZeroLengthEdge(int i, IRInst* inst);
  virtual void BuildLiveSets(Interference*, CFG*, bool, Compiler*);
  virtual void BuildIGraph(Interference* graph, CFG*, bool map, Compiler*);
  virtual void Coalesce(Interference* graph, CFG*, bool conservative, stack<IRInst*>&,
                        stack<IRInst*>&, Block** order, Compiler*);
  virtual bool InsertSpillCode(CFG*, Interference*) { return false; }
  virtual bool InsertSpillCode(CFG*, InternalVector*, unsigned*, InternalVector*) { return false; }
  virtual void BuildLiveInSet(CFG*, Compiler*, unsigned) {}
  virtual void CheckForPreviousValues(IRInst*, Compiler*) {}
  virtual bool CorrectClausesPostScheduling(CFG*, Interference*, InternalVector*, InternalVector*) {
    return false;
  }
  virtual bool YieldNeededOnAdditionalInstruction(IRInst*) { return false; }
  virtual void CollapseAndBurstRingExport(InternalVector*, Compiler*) {}
  virtual void CollapseAndBurstMRTExport(InternalVector*, Compiler*) {}
  virtual void CollapseAndBurstMemExport(InternalVector*, Compiler*) {}
  virtual IRInst* GetConstant(CFG*, NumberRep* values, SwizzleOrMaskInfo& swizzle) = 0;
  virtual int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail,
                                  named_value* named, Compiler*);
  virtual void AssignPixelShaderInterpolators(CFG*) = 0;
  virtual void AssignVertexShaderOutputSlots(CFG*) = 0;
  virtual void AssignVertexShaderInputRegisters(CFG*) = 0;
  virtual bool TextureCoordsNeedDenormalizing(CFG*, IRInst*) = 0;
  virtual const OpTableRow* GetOpTable() const { return opTable; }
  // The default table and its size in bytes.
  virtual const OpTableRow* GetDefaultOpTable(int& size) = 0;
  virtual void ProcessPrimIDMode(CFG*) {}
  virtual void PackDepthStencilExport(CFG*) {}
  // A code buffer of bytes (rounded up to 8) from the IR arena.
  virtual void* CodeBuffer(int bytes, int index, Compiler*);
  virtual OpTables::Op OpcodeForIRExport(Compiler*) {
    return static_cast<OpTables::Op>(kIrExportFloat);
  }
  virtual void SetMergeFlags(CFG*, Compiler*) {}
  virtual int GetMergeShaderTexResourceStart(CFG*, IL_Shader_Type) { return 0; }
  virtual int GetMergeShaderTexSamplerStart(CFG*, IL_Shader_Type) { return 0; }
  virtual int GetMergeShaderConstBufStart(CFG*, IL_Shader_Type) { return 0; }
  virtual int MaxFetchBundle() { return 8; }
  // The deepest chain of dependent fetches a block may hold.
  virtual int FetchLevelLimit() { return 1024; }
  // Scheduler feature word: 0x200 zero-latency issue of chained multiply and
  // add; the field 0x3000000 at 1 keeps TBI projections' registers local.
  virtual uint32_t SchedFeatureWord() { return 0; }
  virtual int GetConstCacheCount() { return 0; }
  virtual int GetNumConstsPerCache() { return 0; }
  virtual bool IsRedundantCopy(IRInst*, CFG*);
  virtual bool NeedToRoundTextureArraySize() { return false; }
  virtual bool NeedToFlipXYForGetLod() { return false; }
  virtual bool ScratchLoadViaVertexFetch() { return false; }
  virtual int GetTotalLdsSize() { return 0; }
  virtual OpTables::Op GetOpcodeForMovaInt() {
    return static_cast<OpTables::Op>(kIrMovaFloorGprInt);
  }
  virtual void FixPixelInputArray(Compiler*) {}
  virtual void ProcessPSInputs(Compiler*) {}
  virtual void AddEvalInstToList(IRInst*) {}
  virtual int GetEvalInstCount() { return 0; }
  virtual void ConvertLoopConstToCKRead(IRInst*, int, Compiler*) {}
  virtual int GetMaxGsStreamSupported() { return 0; }
  virtual void SetNumOutputStreamVertexElements(Compiler*) {}
  virtual int GetNumOutputStreamVertexElements(int, Compiler*) { return 0; }
  virtual bool GSStreamIOEnabled(Compiler*) { return false; }
  virtual void SetStreamEnable(int) {}
  virtual bool GetStreamEnable(int) { return false; }
  virtual void* GetCbInitForConstReg(Compiler*) { return nullptr; }
  virtual void SetGsInputIndexed(bool) {}
  virtual bool GetGsInputIndexed() { return false; }
  virtual void SetForceEarlyDepth(bool) {}
  virtual void InitUnusedConsts(Compiler*) {}
  virtual int FindNextUnusedConsts(unsigned) { return -1; }
  virtual void SetConstantInUse(OpTables::RegType, int, int, Compiler*) {}
  virtual int GetNumShaderFConsts(Compiler*) { return 272; }
  virtual int GetNumDeviceConsts(Compiler*) { return 288; }
  virtual bool IsTolvi() { return false; }
  virtual bool IsPelm() { return false; }
  virtual void InitExpansionTables() = 0;
  // The target's own copy of the default op table (kept until DestroyHwChip).
  virtual void InitOpTable(Compiler*);
  virtual void SpecialReportWincoord(IRInst*, Compiler*) {}
  virtual void SpecialReportFace(IRInst*, Compiler*) {}

  // Target-capability mask: bit n set = option flag n may take effect here.
  void SetOptFlag(int n) { capabilityMask[n >> 3] |= static_cast<uint8_t>(1u << (n & 7)); }
  void ResetOptFlag(int n) { capabilityMask[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7))); }
  bool OptFlagIsOn(int n) const { return (capabilityMask[n >> 3] >> (n & 7)) & 1u; }
  // Default mask: flags 0-58 possible.
  void InitTargetOptFlags();
  // Resource usage of the current hardware shader record (Compiler::GetHw).
  // Numbers beyond a record's sets are ignored. Apart from the alpha-output
  // set, nothing is recorded while a merged pair compiles (the request's
  // vertex and geometry source slots hold different records).
  static void RecordTextureResource(int r, Compiler*);
  static void RecordResourceUsedByFetch4(int r, Compiler*);
  static void RecordTextureSampler(int s, Compiler*);
  static void RecordConstBuffer(int b, Compiler*);
  static void RecordSamplerResourceMapping(int s, int r, Compiler*);
  static void IncrementNumFetchPerResource(int r, Compiler*);
  static void RecordUsedChannelForFetchedResource(int r, int channel, Compiler*);
  static void RecordResourceAffectAlphaOut(int r, Compiler*);
  static bool IsTextureResourceUsed(int r, Compiler*);
  static bool IsResourceUsedByFetch4(int r, Compiler*);
  static bool IsTextureSamplerUsed(int s, Compiler*);
  static bool IsConstBufferUsed(int b, Compiler*);

  // Constant-availability masks (272 bits used of 288). The first index from
  // start, in steps of step, whose bit is set; -1 when start is above 271 or
  // the walk leaves 0..271 (a step of 0 tests start alone).
  static int SearchBitMask(const uint32_t* mask, int start, int step);
  // Clears bit n (below 273) of the float (type 2), boolean (3) or integer (4)
  // mask; integers keep theirs while option flag 4 takes effect.
  void ResetAvailDefConstMask(int type, int n, Compiler*);
  // Assigns interpolators to the pixel inputs and records each one through
  // SetInterpUsage (shader imports and exports).
  void AssignPixelShaderInterpolatorsHelper(CFG*);

  // Expands a vertex-input declaration into an IrLoad of the declared register
  // appended to block; an IL type the stage does not map fails with 13.
  void ExpandDCLV_ViaLoadV(CFG* cfg, int element, IL_Dst* dst, SwizzleOrMaskInfo mask, Block* block,
                           bool flag, IL_Src* src);

  // ---- state read by the defaults and by the passes ----
  const RegTypeMapEntry* regTypeMap =
      nullptr;               // map of the current stage (74 pairs), null until selected
  uint32_t featureBits = 0;  // the target's feature word
  const IL2IR_INST* expansionTable = nullptr;  // the IL-to-IR translation table (359 records)
  OpTableRow* opTable = nullptr;               // the target's copy of the op table
  int32_t registerGroupCount = 0;
  int32_t addressRegComponents = 0;  // address-register components the scheduler may use
  int32_t colorAllocThreshold = 0;
  int32_t numBoolConstRegs = 0;
  int32_t numIntConstRegs = 0;
  int32_t numFloatConstRegs = 0;  // float constant registers of the current stage
  int32_t konstWindowLow = 0;     // internal-constant window of the current stage
  int32_t konstWindowHigh = 0;
  int32_t konstCursor = 0;
  int32_t codeSizeLimit = 0;  // in instruction slots
  int32_t unrollBudget = 0;
  int32_t maxLoopNesting = 0;
  int32_t inputSlotTableSize = 0;
  // Resources and unordered-access resources (negative: none); they size the
  // CFG's resource and unordered-access tables.
  int32_t resourceCount = 0;
  int32_t uavResourceCount = -1;
  int32_t schedulingLimit = 0;
  // Direct register numbers reached through a known index lie below this.
  int32_t indexedRegisterBound = 256;
  int32_t resultShiftMin = 0;
  int32_t resultShiftMax = 0;
  int32_t inputSetupCount = 0;  // further count read by the IL input setup
  ResourceModel* schedModel = nullptr;
  ThreadModel* threadModel = nullptr;
  uint32_t availFloatConsts[kNumConstMaskWords] = {};
  uint32_t availIntConsts[kNumConstMaskWords] = {};
  uint32_t availBoolConsts[kNumConstMaskWords] = {};
  int32_t intConstCursor = 0;
  int32_t floatConstCursor = 0;
  int32_t boolConstCursor = 0;
  uint8_t capabilityMask[kNumCapabilityBytes] = {};
  Compiler* compiler = nullptr;  // the owning Compiler
};
