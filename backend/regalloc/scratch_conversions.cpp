// Scratch buffers turned into register arrays where they fit in free
// temporaries, and pre-assigned values moved into a scratch buffer when they
// would crowd out the temporaries. Both act only on targets with the scratch
// capability.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/mem_index.h"
#include "backend/regalloc/physical_registers.h"
#include "backend/regalloc/scratch_buffers.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kOnlyX = 0x01010100u;
constexpr uint32_t kSwizzleXXXX = 0u;
// Flags bit of an address load whose op-table row asks for it.
constexpr uint32_t kInstAddressRowBit = 0x800;
constexpr uint32_t kOpRowAddressBit = 0x4;

IRInst* Next(IRInst* i) { return static_cast<IRInst*>(i->Next()); }
IRInst* Prev(IRInst* i) { return static_cast<IRInst*>(i->Prev()); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsStore(const IRInst* i) { return i->opInfo->opKind == 39 || i->opInfo->opKind == 40; }

bool FetchLikeKind(uint32_t k) {
  switch (k) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43: case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}

// A store into buffer b, or a load from it.
bool StoresTo(const IRInst* i, int b) {
  return IsStore(i) && i->operands[0].regType == O::kRegSMB && i->operands[0].regNum == b;
}
bool LoadsFrom(const IRInst* i, int b) {
  if (!IsScratchLoad(i)) return false;
  const IRInst* m = i->GetParm(1);
  return m != nullptr && m->operands[0].regType == O::kRegSMB && m->operands[0].regNum == b;
}

// Calls f(inst) for every instruction of the shader, blocks from the last to
// the first and instructions from the last to the first. f may put new
// instructions in front of the one it is given.
template <class F>
void ForEachBackward(CFG* cfg, F f) {
  for (DListNode* n = cfg->blocks.Last(); n != nullptr; n = n->Prev()) {
    Block* b = static_cast<Block*>(n);
    for (IRInst* i = Prev(b->exitInst); i != nullptr && i != b->entryInst;) {
      IRInst* before = Prev(i);
      f(i, b);
      i = before;
    }
  }
}

void Unuse(IRInst* def) {
  if (def != nullptr && def->useCount > 0) --def->useCount;
}

// Inputs first .. last lose their definitions, modifiers, registers and types.
void ClearInputs(IRInst* i, int first, int last) {
  for (int k = first; k <= last && k <= i->numInputs; ++k) {
    IRInst::Operand* op = i->GetOperand(k);
    if (op == nullptr) continue;
    op->Clear();
    op->regNum = -1;
    op->regType = kNoRegType;
  }
}

class ArrayConversion {
 public:
  ArrayConversion(CFG* cfg, int buffer, int base) : cfg_(cfg), c_(cfg->compiler), b_(buffer), base_(base) {}

  // Every literal index used with the buffer lies inside it: a register
  // array cannot take an index outside, where a write would land in another
  // value's register.
  bool LiteralIndicesFit(int dimension) {
    bool fit = true;
    ForEachBackward(cfg_, [&](IRInst* i, Block*) {
      if (!Alive(i) || (!StoresTo(i, b_) && !LoadsFrom(i, b_))) return;
      int32_t v = 0;
      if (ReadsLiteral(i, 2, &v) && (v < 0 || v >= dimension)) fit = false;
    });
    return fit;
  }

  void Run() {
    ForEachBackward(cfg_, [&](IRInst* i, Block* block) {
      if (!Alive(i)) return;
      if (StoresTo(i, b_)) {
        Store(i, block);
      } else if (LoadsFrom(i, b_)) {
        Load(i, block);
      }
    });
  }

 private:
  int32_t Offset(const IRInst* i) const {
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(i->destRelOffset)) + base_);
  }

  // The address load of index x and the projection reading it, in front of
  // at; the projection is the result.
  IRInst* Address(IRInst* x, SwizzleOrMaskInfo swizzle, IRInst* at, Block* block) {
    HwLimits* hw = c_->target;
    const O::Op movaOp = hw->GetOpcodeForMovaInt();
    IRInst* mova = new (c_->MakeAp(Compiler::kIRArena)) IRInst(movaOp, c_);
    mova->operands[0].regNum = 0;
    mova->operands[0].regType = O::kRegA;
    mova->operands[0].swizzle = SwizzleOrMaskInfo(kOnlyX);
    mova->SetOperand(1, x, c_);
    mova->GetOperand(1)->swizzle = SwizzleOrMaskInfo(ScalarSwizzle[swizzle[0] < 4 ? swizzle[0] : 0]);
    mova->numInputs = 1;
    if (mova->numOutputs == 0) mova->numOutputs = 1;
    mova->flags |= kInstGrouped | kInstYieldMark;
    // Only an op inside the table has a row to ask.
    if (static_cast<int>(movaOp) < hw->TableSize() && (hw->GetOpTable()[movaOp].flags & kOpRowAddressBit) != 0) {
      mova->flags |= kInstAddressRowBit;
    }
    IRInst* proj = new (c_->MakeAp(Compiler::kIRArena)) IRInst(O::IrProjection, c_);
    proj->operands[0].regNum = 0;
    proj->operands[0].regType = O::kRegTBI;
    proj->SetOperand(1, mova, c_);
    proj->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
    proj->numInputs = 1;
    if (proj->numOutputs == 0) proj->numOutputs = 1;
    proj->destRelOffset = static_cast<uint32_t>(Offset(at));
    mova->useCount = 1;
    block->InsertBefore(*at, *mova);
    block->InsertBefore(*at, *proj);
    return proj;
  }

  void Store(IRInst* s, Block* block) {
    IRInst* v = s->GetParm(1);
    const SwizzleOrMaskInfo swizzle = s->GetOperand(1)->swizzle;
    IRInst* x = s->GetParm(2);
    const SwizzleOrMaskInfo indexSwizzle = s->GetOperand(2)->swizzle;
    int32_t literal = 0;
    const bool known = ReadsLiteral(s, 2, &literal);
    for (int k = 3; k <= s->numInputs; ++k) Unuse(s->GetParm(k));
    ClearInputs(s, 1, 3);
    s->opInfo = c_->Lookup(O::IrMovFloat);
    s->operands[0].reg = nullptr;
    if (known) {
      Unuse(x);
      s->flags |= kInstFinalRegister;
      s->operands[0].regNum = static_cast<int32_t>(int64_t{literal} + Offset(s));
      s->operands[0].regType = O::kRegR;
      s->SetOperand(1, v, c_);
      s->GetOperand(1)->swizzle = swizzle;
      s->numInputs = 1;
      return;
    }
    IRInst* proj = Address(x, indexSwizzle, s, block);
    s->operands[0].regNum = 0;
    s->operands[0].regType = O::kRegORI;
    s->SetOperand(1, v, c_);
    s->GetOperand(1)->swizzle = swizzle;
    s->SetOperand(2, proj, c_);
    s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    proj->useCount = 1;
    s->numInputs = 2;
    s->destRelOffset = static_cast<uint32_t>(Offset(s));
    s->flags &= ~kInstYieldMark;
  }

  void Load(IRInst* l, Block* block) {
    IRInst* x = l->GetParm(2);
    const SwizzleOrMaskInfo indexSwizzle = l->GetOperand(2)->swizzle;
    Unuse(l->GetParm(1));
    ClearInputs(l, 1, 2);
    IRInst* proj = Address(x, indexSwizzle, l, block);
    l->opInfo = c_->Lookup(O::IrMovFloat);
    l->SetOperand(1, proj, c_);
    l->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    proj->useCount = 1;
    l->numInputs = 1;
    l->flags &= ~kInstYieldMark;
    IRInst* after = Next(l);
    if (after != nullptr && after != block->exitInst && FetchLikeKind(after->opInfo->opKind)) {
      after->flags |= kInstYieldMark;
    }
  }

  CFG* cfg_;
  Compiler* c_;
  int b_;
  int base_;
};

bool HasScratch(const Compiler* c) { return (c->target->featureBits & kFeatureScratchCapability) != 0; }

}  // namespace

bool CFG::ConvertScratchToArray() {
  Compiler* c = compiler;
  if (c->retry.scratchToArray == 0 || !HasScratch(c) || scratchBufferSizes == nullptr) return false;
  HwLimits* hw = c->target;
  int64_t base = GetNumPhysicals();
  const int64_t limit = hw->GetTempLimit(c);
  bool converted = false;
  for (uint32_t b = 0; b < scratchBufferSizes->Count(); ++b) {
    const int32_t d = (*scratchBufferSizes)[b];
    if (d < 1 || (scratchBuffersKept != nullptr && b < scratchBuffersKept->bitCount && scratchBuffersKept->Test(b))) {
      break;
    }
    ArrayConversion conversion(this, static_cast<int>(b), static_cast<int>(base));
    // The registers must exist in both sets as well as below the limit.
    const bool fits = base + d <= limit && availablePhysicals != nullptr && allocatablePhysicals != nullptr &&
                      static_cast<uint64_t>(base + d) <= availablePhysicals->bitCount &&
                      static_cast<uint64_t>(base + d) <= allocatablePhysicals->bitCount;
    if (!fits || !conversion.LiteralIndicesFit(d)) continue;
    for (int64_t r = base; r < base + d; ++r) {
      ReservePhysicalRegister(static_cast<int>(r));
      MakeRegisterNonAllocatable(static_cast<int>(r));
    }
    conversion.Run();
    base += d;
    converted = true;
  }
  return converted;
}
