// The CF words of structured control flow: jumps of static ifs, loop start
// and loop end words, calls and returns, and the static if's else side and
// footer, which resolve the pending jumps.
//
// The three stacks these writers use (pending jumps, loop starts, loop-body
// starts) belong to the driving Assembler. Every pop checks that an earlier
// block pushed: a block structure that closes more than it opened ends the
// compile with code 1 instead of reading an empty stack.
#include "backend/ir/compiler.h"
#include "backend/target/assembler.h"
#include "backend/target/dask_machine_assembler.h"

using namespace zcode;

namespace {

template <class T>
T PopOrFail(Vector<T>* stack, Compiler* compiler) {
  if (stack == nullptr || stack->Count() == 0) compiler->Error(kResultInternal);
  const uint32_t n = stack->Count();
  const T v = (*stack)[n - 1];
  stack->Remove(n - 1);
  return v;
}

}  // namespace

uint32_t DaskMachineAssembler::EmitCJmp(bool cond, int boolRegister, bool force) {
  CfWord w;
  w.Set(cf::kOpcode, kCfJump);
  w.Set(cf::kJumpFwOnly, 1);
  if (force) {
    w.Set(cf::kJumpForce, 1);
  } else {
    w.Set(cf::kJumpCond, cond ? 1 : 0);
  }
  w.Set(cf::kJumpBool, static_cast<uint32_t>(boolRegister) & 0xFFu);
  return AppendCfWord(w);
}

void DaskMachineAssembler::EmitLoopStart(int loopId, bool repeat) {
  // The jump address is known only at the loop's end.
  const uint32_t at = AppendCfWord(MakeLoopCf(0, repeat, static_cast<uint32_t>(loopId) & 0x1Fu));
  assembler->loopStarts->Append(at);
  assembler->loopBodyStarts->Append(static_cast<int32_t>(at + 1));
}

void DaskMachineAssembler::EmitLoopEnd(int loopId) {
  const uint32_t start = PopOrFail(assembler->loopStarts, compiler);
  const int32_t body = PopOrFail(assembler->loopBodyStarts, compiler);
  const uint32_t depth = predicateStack->Count();
  const bool predBreak = depth >= 2;
  const bool cond = depth == 2 && TopPredicate() != 3;
  CfRoom();
  // The loop word jumps past this loop_end: its index is the current count.
  const uint32_t after = static_cast<uint32_t>(numCfWords) + 1;
  CfWord loop = CfWord::Load(CfWordAt(start));
  loop.Set(cf::kLoopJumpAddress, after);
  loop.Store(CfWordAt(start));
  AppendCfWord(MakeLoopEndCf(static_cast<uint32_t>(body), static_cast<uint32_t>(loopId) & 0x1Fu, predBreak, cond));
}

void DaskMachineAssembler::EmitCall(int cfByteOffset) {
  const int target = cfByteOffset > 0 ? cfByteOffset / static_cast<int>(kCfWordBytes) : 0;
  AppendCfWord(MakeCallCf(static_cast<uint32_t>(target)));
}

void DaskMachineAssembler::EmitRet() { AppendCfWord(MakeRetCf()); }

void DaskMachineAssembler::FulfillCurrentCfJmp(uint32_t target) {
  const uint32_t at = PopOrFail(assembler->pendingJumps, compiler);
  if (at >= static_cast<uint32_t>(numCfWords)) compiler->Error(kResultInternal);
  CfWord w = CfWord::Load(CfWordAt(at));
  w.Set(cf::kJumpAddr, target);
  w.Store(CfWordAt(at));
}

void DaskMachineAssembler::EmitElse() {
  // The conditional jump skips the then side and the unconditional jump that
  // ends it.
  FulfillCurrentCfJmp(static_cast<uint32_t>(numCfWords) + 1);
  assembler->pendingJumps->Append(EmitCJmp(true, 0, true));
}

void DaskMachineAssembler::AssembleIfFooterStatic() { FulfillCurrentCfJmp(static_cast<uint32_t>(numCfWords)); }
