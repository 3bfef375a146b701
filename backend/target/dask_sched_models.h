// The Zentho target's issue and thread models. One issue cycle holds at most
// one vector-unit and one scalar-unit ALU operation, limits which kinds of
// constants their operands may read together, and exports to one export
// register at a time: DaskSchedModel combines a slot, a constant and an
// export sub-model, each itself a ResourceModel. DaskThreadModel marks the
// yields between the fetch and ALU phases of a thread.
//
// The models live in client memory from Zentho::CreateSchedAndThreadModels
// until HwChip::DestroyHwChip; the scheduling model owns its sub-models and
// frees them through the client's free callback when it is destroyed.
#pragma once

#include <cstdint>

#include "backend/sched/resource_model.h"
#include "backend/sched/thread_model.h"

class HwLimits;

// Next slot state by (slot state 0-3, co-issue type 0-3); -1 does not fit.
inline constexpr int32_t kDaskSlotTransitions[4][4] = {
    {0, 1, 2, 3},
    {0, -1, 3, -1},
    {0, 3, -1, -1},
    {0, -1, -1, -1},
};

// Next constant-read state by (state 0-11, constant type 0-4); -1 is an
// illegal combination.
inline constexpr int32_t kDaskConstantTransitions[12][5] = {
    {0, 1, 2, 3, 4},     {1, 5, -1, 7, 10},   {2, -1, 2, -1, -1},  {3, 6, -1, 8, -1},
    {4, 9, -1, -1, 11},  {5, 5, -1, -1, -1},  {6, 6, -1, -1, -1},  {7, -1, -1, 7, -1},
    {8, -1, -1, 8, -1},  {9, 9, -1, -1, -1},  {10, -1, -1, -1, 10}, {11, -1, -1, -1, 11},
};

// The two ALU slots: state 0 both free, 1 vector taken, 2 scalar taken, 3 both.
class DaskSlotModel : public ResourceModel {
 public:
  DaskSlotModel(Compiler* c, HwLimits* t) : ResourceModel(c), target(t) {}
  // 0 no slot, 1 vector, 2 scalar, 3 both slots.
  int GetCoissueType(const IRInst* inst) override;
  bool Check(const IRInst* inst) override;
  int Apply(const IRInst* inst) override;
  void AdvanceCycle() override { state = static_cast<uint32_t>(kDaskSlotTransitions[state & 3][0]); }
  bool FullState() override { return state == 3; }

  HwLimits* target;

 private:
  // The next state for inst, -1 when it does not fit; `stays` when the
  // instruction books nothing.
  int32_t Next(const IRInst* inst, bool& stays);
};

// The kinds of constants the operands of one cycle read (state 0-11).
class DaskConstantModel : public ResourceModel {
 public:
  explicit DaskConstantModel(Compiler* c) : ResourceModel(c) {}
  // The constant-read state of one instruction, -1 when it reads an illegal
  // combination by itself.
  static int InstConstantState(const IRInst* inst, Compiler* compiler);
  bool Check(const IRInst* inst) override;
  int Apply(const IRInst* inst) override;

 private:
  int32_t Next(const IRInst* inst);
};

// Exports: 0 nothing booked, 1 a non-export, 2 an export (its register and
// the channels written so far remembered).
class DaskExportModel : public ResourceModel {
 public:
  explicit DaskExportModel(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst* inst) override;
  int Apply(const IRInst* inst) override;

  uint32_t exportType = 0;
  int32_t exportNumber = 0;
  uint8_t exportMask[4] = {1, 1, 1, 1};  // 1 = channel not written
};

class DaskSchedModel : public ResourceModel {
 public:
  DaskSchedModel(Compiler* c, HwLimits* t) : ResourceModel(c), target(t) {}
  // Destroys the sub-models and gives their storage back to the client.
  ~DaskSchedModel() override;

  void Reset() override;
  int GetCoissueType(const IRInst* inst) override;
  bool Check(const IRInst* inst) override;
  int Apply(const IRInst* inst) override;
  void AdvanceCycle() override;
  bool FullState() override;
  bool ZeroState() override;
  // An address-set projection producer: 2 cycles.
  bool SpecialLatency(const IRInst* producer, const IRInst* consumer, int operand, int* latency) override;
  bool InstHasAlternativeForm(SchedNode* node) override;
  bool CanHaveLatencyGtrThanOne() override { return true; }

  // Flexible instructions: the other unit's form exists and may be used.
  bool InstMayBeFlexible(const IRInst* inst) override;
  void TransformInst(SchedNode* node) override;
  bool CheckAndTransformFlexible(SchedNode* node, int cycle, SchedNode*** out) override;
  int SplittingOrder(IRInst* inst) override;
  IRInst* SplitToFit(IRInst* inst, int& first, int& last) override;
  // Fetch and memory operations and non-scalar ops take the vector slot,
  // scalar-capable ALU ops the scalar slot, the occupant moving over; both
  // slots taken fails with code 1 rather than lose an instruction.
  void AssignSlot(SchedNode* node, ParallelGroup* group) override;
  // One of the two ALU slots is free (or the node needs none).
  bool HasFreeSlot(const SchedNode* node, const ParallelGroup* group) override;
  IRInst* CreateMovBase(IRInst* inst, bool floatForm, bool, bool, uint32_t regType) override;
  // Before scheduling: moves in front of every instruction whose operands the
  // hardware cannot read together (|constant|, constants of fetches, illegal
  // constant combinations); exports of undefined values write nothing.
  void Preprocess(CFG* cfg) override;
  // True when moves were inserted in front of inst.
  bool LegalizeInstruction(IRInst* inst) override;

  bool CanBeMovedToVUnit(const IRInst* inst);
  bool CanBeMovedToSUnit(const IRInst* inst, bool& isAdd);
  // Moves inst to its other unit; false when it has none.
  bool TransformInstInternal(IRInst* inst);
  // Which case lets the scalar unit read both operands of a two-input op: 0
  // none, 1 one register, 2 a register and a constant, 3 the previous scalar
  // result.
  int TwoInputForm(const IRInst* inst) const;
  // A legalisation move reading one channel becomes the scalar move of it.
  void MakeScalarMove(IRInst* move, int channel);

  DaskSlotModel* slotModel = nullptr;
  DaskConstantModel* constantModel = nullptr;
  DaskExportModel* exportModel = nullptr;
  const IRInst* scalarResult = nullptr;
  const IRInst* prevScalarResult = nullptr;
  HwLimits* target;
};

class DaskThreadModel : public ThreadModel {
 public:
  enum Mode : uint32_t { kFetchPhase = 0, kAluPhase = 1, kTexturePipeDisabled = 2, kShaderPipeDisabled = 3 };

  explicit DaskThreadModel(Compiler* c) : ThreadModel(c) {}
  void Reset() override;
  bool Check(const IRInst* inst) override;
  void Apply(SchedNode* node) override;
  void AdvanceCycle(const ParallelGroup* group) override;
  // Operation kind 38 and the fetch, gradient, weight and LOD operations.
  bool IsRealFetch(const IRInst* inst) const override;
  bool IsTexturePipeYieldDisabler(const IRInst* inst) const override;
  bool IsShaderPipeYieldDisabler(const IRInst* inst) const override;

  // Waiting disabler nodes, linked through SchedNode::waitLink.
  SchedNode* waitingFirst = nullptr;
  SchedNode* waitingLast = nullptr;
  uint32_t mode = kFetchPhase;

 private:
  void Wait(SchedNode* node);
};
