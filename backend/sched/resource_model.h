// The resource model the scheduler consults: whether an instruction still
// fits the current issue cycle (Check), booking it (Apply), and the target's
// transformations and tuning answers. The base class holds the state word,
// the owning Compiler and the usage counters of the block being scheduled;
// every operation but Check and Apply has a default.
//
// Models are built by the target in client memory and released by the target
// through the client's free callback; they are never placed in an arena.
#pragma once

#include <cstdint>

#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;
struct ParallelGroup;
struct SchedHole;
struct SchedNode;

// One constant-cache line as the scheduler and the resource model see it:
// the buffer (-1 for a free line), its first constant and length, the kind
// (1 for kc, 2 for kc_al) and the IrSetCFIndex it was loaded through.
struct CKInfo {
  int32_t buffer = -1;
  int32_t lineStart = 0;
  int32_t lineSize = 0;
  int32_t kind = 0;
  IRInst* cfIndex = nullptr;
};

class ResourceModel {
 public:
  explicit ResourceModel(Compiler* owner) : compiler(owner) {}
  virtual ~ResourceModel() = default;
  ResourceModel(const ResourceModel&) = delete;
  ResourceModel& operator=(const ResourceModel&) = delete;

  virtual void SetDirection(bool) {}
  virtual void Reset() { state = 0; }
  virtual bool Check(const IRInst* inst) = 0;
  virtual int Apply(const IRInst* inst) = 0;
  virtual void AdvanceCycle() { Reset(); }
  virtual bool RecordHole(SchedHole*) { return false; }
  virtual bool CanAddInstWordsToAluClause(int) { return false; }
  virtual void AddInstWordsToAluClause(int) {}
  virtual bool AtAluClauseBoundary() { return false; }
  virtual void StartNewAluClauseNextCycle() {}
  virtual bool FullState() { return false; }
  virtual bool ZeroState() { return state == 0; }
  // The destination is a position-like output (EP, ES, CLD, CUD, EF).
  virtual bool InstIsPositionExport(const IRInst* inst);
  virtual bool CheckAndTransformFlexible(SchedNode*, int, SchedNode***) { return false; }
  virtual SchedNode* CheckMaySplitFlexible(SchedNode*, SchedNode***, int) { return nullptr; }
  virtual bool CheckWithFixedSlot(SchedNode*, int) { return false; }
  virtual bool CheckLDSReadMerging(SchedNode*, SchedNode*) { return false; }
  virtual bool InstMayBeFlexible(const IRInst*) { return false; }
  virtual bool InstHasAlternativeForm(SchedNode*) { return false; }
  virtual void TransformInst(SchedNode*) {}
  virtual int SplittingOrder(IRInst*) { return 0; }
  virtual IRInst* SplitToFit(IRInst*, int&, int&) { return nullptr; }
  virtual void PreBalanceWrittenChannel(SchedNode*) {}
  virtual void PreBalanceFuncUnit(SchedNode*) {}
  virtual int GetCoissueType(const IRInst*) { return 3; }
  virtual bool CoissueTypeMayChange() { return false; }
  virtual bool SpecialLatency(const IRInst*, const IRInst*, int, int*) { return false; }
  // a: the most fetches at one fetch depth, b: the critical path, c: the
  // resource height. Off when the retry state asks for few instructions; on
  // when it asks for few registers or a > 15; else b > 15 and 4b < c.
  virtual bool LikelyHighRegisterPressure(int a, int b, int c, int, int, int*);
  virtual bool LikelyExportBound(int, int, int) { return false; }
  virtual int MinRegFetchBundle() { return 8; }
  virtual int GetRegisterThreshold() { return 1024; }
  virtual bool NeedMoreFlexibleInsts() { return vectorCount - scalarCount > flexibleCount; }
  virtual void AddUpResourceUsage(const SchedNode* node);
  virtual void ReduceResourceUsage(const SchedNode* node);
  virtual bool AddUpResourcePerInst(const IRInst* inst);
  virtual int ComputeResourceHeight();
  virtual int GetBalancePriority(const SchedNode* node);
  virtual int GetResourcePriority(const SchedNode* node);
  virtual void FixBadInputSwizzle(IRInst*, int, SwizzleOrMaskInfo*, int* count, Compiler*) { *count = 0; }
  virtual bool LegalizeInstruction(IRInst*) { return false; }
  virtual void Preprocess(CFG*) {}
  // Type 0 joins the front of the group's slotless list; others take the
  // first free slot; a full group is left as it is.
  virtual void AssignSlot(SchedNode* node, ParallelGroup* group);
  // AssignSlot would place the node without displacing an occupant.
  virtual bool HasFreeSlot(const SchedNode* node, const ParallelGroup* group);
  virtual int MinimumRAWLatency() { return 1; }
  virtual bool CanHaveLatencyGtrThanOne() { return false; }
  // inst when given, else a new address load (IrMovaRoundFloat for the float
  // form, IrMovaFlr otherwise) in the IR arena, the form in per-kind word 1.
  // The other arguments (the projection's second flag byte, whether it
  // loads TBI, its register type) are for targets that need them.
  virtual IRInst* CreateMovBase(IRInst* inst, bool floatForm, bool, bool, uint32_t regType);
  virtual bool WantMinimumMOVA() { return false; }
  virtual int MinRegCutoffLimit() { return 10000; }
  virtual bool IsCBAliasGuaranteed() { return false; }
  virtual bool IsConstBufferAliased(int, int) { return false; }
  // Whether the constant a kc / kc_al projection reads fits one of the n
  // lines: covered, a 16-wide line widened to 32 when the target has 32
  // constants per line, or a free line claimed for the 16 constants around
  // it (line 0 kept for indices below 8 with option flag 150). False when
  // no line is free.
  virtual bool UpdateConstCacheState(IRInst* inst, int n, CKInfo* entries);

  void ResetResourceUsage();

  uint32_t state = 0;
  Compiler* compiler;
  // Usage counters of the block: vector unit, scalar unit, either unit, and
  // the written channels x, y, z, w.
  int32_t vectorCount = 0;
  int32_t scalarCount = 0;
  int32_t flexibleCount = 0;
  int32_t channelCount[4] = {};

 private:
  // Adds sign times one instruction's usage (sign +1 or -1).
  void CountUsage(const IRInst* inst, int coissueType, bool flexible, int sign);
};
