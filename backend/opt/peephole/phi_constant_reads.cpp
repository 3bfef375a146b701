// A phi that reads a constant-cache projection gets a temporary of its own:
// a copy of the projection is linked right before it, and the projection
// becomes a move of that copy, so that the phi reads a general register.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/required_channels.h"
#include "backend/opt/peephole/phi_constant_reads.h"

namespace {

// What a rebuild in place keeps of the instruction it rebuilds.
constexpr uint32_t kKeptFlags = kInstStepOver | kInstRoot | kInstFinalRegister | kInstInvariant;

}  // namespace

bool CopyConstantReadForPhi(IRInst* u, int, IRInst* i, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const int64_t base = static_cast<int64_t>(cfg->useCountBase);
  const int64_t uses = i->useCount > base ? i->useCount - base : 0;
  Block* block = i->block;
  if (block == nullptr || i->prev == nullptr) return false;

  IRInst* q = i->Clone(c, false);
  q->useCount = base + 1;
  block->InsertBefore(*i, *q);
  q->block = block;
  q->flags |= kInstAlive;

  DListLink* prev = i->prev;
  const uint32_t id = i->id;
  const uint32_t kept = i->flags & kKeptFlags;
  Vector<IRInst*>* useList = i->useList;
  i->RemoveFromBlock();
  ::new (static_cast<void*>(i)) IRInst(OpTables::IrMovFloat, c);
  i->id = id;
  i->useCount = base + uses;
  i->useList = useList;
  i->operands[0].reg = nullptr;
  i->operands[0].regType = OpTables::kRegR;
  i->operands[0].regNum = static_cast<int32_t>(id);
  i->operands[0].swizzle = q->operands[0].swizzle;
  i->SetParm(1, q, false, c);
  i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  i->flags |= kept;
  if (u != nullptr && (u->flags & kInstInvariant) != 0) i->flags |= kInstInvariant;
  i->block = block;
  i->InsertAfter(prev);
  i->flags |= kInstAlive;
  OptSwizzlesOfParallelOpToAny(i);
  return true;
}
