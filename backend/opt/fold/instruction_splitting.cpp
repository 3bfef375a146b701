// Splits made before or during value numbering: a kill testing several
// channels into one kill per distinct comparison, a dot product into a
// multiply and multiply-adds accumulating in one channel, and the w channel
// of a vector instruction into an instruction of its own.
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

// SplitPreSSAInst splits an opcode only when its row in the target's table has the first bit set
// and the second clear.
constexpr uint32_t kRowVector = 0x2;
constexpr uint32_t kRowCrossChannel = 0x80;

// Every source swizzle byte but c reads any channel.
void KeepOnlyChannel(IRInst* i, int c) {
  // Starting at 1 leaves the destination's mask alone, so callers set that themselves.
  for (int k = 1; k <= i->numInputs; ++k) {
    IRInst::Operand* o = i->GetOperand(k);
    if (o == nullptr) continue;
    for (int ch = 0; ch < 4; ++ch) {
      if (ch != c) o->swizzle.Set(ch, kAnyChannel);
    }
  }
}

// An operand copied by value together with its defining instruction. The dot product is rebuilt in
// place, so its operands have to be captured before that and read from here afterwards.
struct Source {
  IRInst::Operand operand;
  IRInst* definition;
};

// Operand k of n reads src with the broadcast of the source channel its own
// swizzle selects for channel c.
void ReadBroadcast(IRInst* n, int k, const Source& src, int c, Compiler* comp) {
  const IRInst::Operand& o = src.operand;
  if (o.reg != nullptr) n->SetOperandWithVReg(k, o.reg);
  IRInst::Operand* d = n->GetOperand(k);
  d->regNum = o.regNum;
  d->regType = o.regType;
  // For channel 1 of a source swizzled zyxw this picks y, so all four channels of the new operand
  // read y. A swizzle entry outside 0 to 3, such as kAnyChannel, falls back to x.
  const int s = o.swizzle[c];
  d->swizzle = ScalarSwizzle[s >= 0 && s < 4 ? s : 0];
  d->CopyFlag(kOperandNegate, (o.flags & kOperandNegate) != 0);
  d->CopyFlag(kOperandAbs, (o.flags & kOperandAbs) != 0);
  if (src.definition != nullptr) n->SetParm(k, src.definition, false, comp);
}

void ReadTempW(IRInst* n, int k, VRegInfo* t) {
  n->SetOperandWithVReg(k, t);
  IRInst::Operand* d = n->GetOperand(k);
  d->regNum = t->GetEffectiveName();
  d->regType = static_cast<uint32_t>(t->type);
  d->swizzle = ScalarSwizzle[3];
}

void WriteTempW(IRInst* n, VRegInfo* t) {
  n->SetOperandWithVReg(0, t);
  n->operands[0].regNum = t->GetEffectiveName();
  n->operands[0].regType = static_cast<uint32_t>(t->type);
  n->operands[0].swizzle = ScalarMask[3];
}

// Def and use lists of n's registers (a register read twice counts once).
void Register(IRInst* n) {
  // Call this only after all operands are set, since it walks the registers as they stand,
  // including a partial write's extra input.
  if (VRegInfo* d = n->operands[0].reg) d->BumpDefs(n);
  for (int k = 1; k <= n->numInputs; ++k) {
    const IRInst::Operand* o = n->GetOperand(k);
    if (o != nullptr && o->reg != nullptr && o->reg->uses != nullptr) o->reg->BumpUses(k, n);
  }
}

}  // namespace

// Masks off channels that repeat an earlier comparison, then gives each remaining channel beyond
// the first its own copy of the kill. Returns whether anything changed, and refreshes this
// record's right-hand side when it did.
bool CurrentValue::SplitKill() {
  if (!compiler->target->SupportSingleChannelKill()) return false;
  const IRInst::Operand* a = inst->GetOperand(1);
  const IRInst::Operand* b = inst->GetOperand(2);
  if (a == nullptr) return false;
  SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  // Only channels still tested count as earlier comparisons: comparing with
  // an unwritten channel could drop a kill's only test.
  for (int c = 1; c < 4; ++c) {
    if (mask[c] == 1) continue;
    for (int k = 0; k < c; ++k) {
      if (mask[k] == 1) continue;
      // The registers and modifiers are shared by all channels, so equal swizzles mean equal
      // comparisons. With a reading xxyz and b reading xxxx, channel 1 repeats channel 0 and is
      // masked off, leaving channels 0, 2 and 3. Without a second operand, a alone decides.
      const bool sameA = a->swizzle[c] == a->swizzle[k];
      const bool sameB = b == nullptr || b->swizzle[c] == b->swizzle[k];
      if (sameA && sameB) {
        mask.Set(c, 1);
        break;
      }
    }
  }
  bool changed = false;
  if (mask != inst->operands[0].swizzle) {
    inst->operands[0].swizzle = mask;
    for (int c = 0; c < 4; ++c) {
      if (mask[c] != 1) continue;
      for (int k = 1; k <= inst->numInputs; ++k) {
        // A dropped channel must no longer count as a read of its sources.
        if (IRInst::Operand* o = inst->GetOperand(k)) o->swizzle.Set(c, kAnyChannel);
      }
    }
    changed = true;
  }
  int first = -1;
  int written = 0;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1) continue;
    if (first < 0) first = c;
    ++written;
  }
  // This also catches a kill that tests no channel, where first is still -1 and must not index
  // ScalarMask below.
  if (written < 2) {
    if (changed) UpdateRHS();
    return changed;
  }
  CFG* cfg = compiler->currentCfg;
  // The original is narrowed only after this loop, because every copy takes its swizzles from it.
  // Each copy goes directly behind the original, so channels 0, 1 and 2 end up in the block as 0,
  // 2, 1.
  for (int c = first + 1; c < 4; ++c) {
    if (mask[c] == 1) continue;
    IRInst* copy = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(inst->opInfo->opcode), compiler);
    // The copy keeps the use list it was constructed with, rather than sharing the kill's, and
    // starts without a value record.
    Vector<IRInst*>* ownUses = copy->useList;
    copy->Copy(inst, compiler);
    copy->useList = ownUses;
    copy->valueData = nullptr;
    copy->operands[0].swizzle = ScalarMask[c];
    KeepOnlyChannel(copy, c);
    copy->block = inst->block;
    copy->InsertAfter(inst);
    copy->flags |= kInstAlive;
    // The copies read the kill's registers: they join their use lists.
    if (cfg != nullptr) cfg->BuildUsesAndDefs(*copy);
  }
  inst->operands[0].swizzle = ScalarMask[first];
  KeepOnlyChannel(inst, first);
  UpdateRHS();
  return true;
}

// Turns a dot product into a chain through the w channel of a new temporary T. A three-term one
// becomes T.w = a.z*b.z, T.w = a.y*b.y + T.w, dest = a.x*b.x + T.w. The later rows are built
// first, then the original instruction is rebuilt in place as the first row. Other opcodes only
// get their right-hand side refreshed.
void CurrentValue::SplitDotProductIntoMuladds() {
  const uint32_t op = inst->opInfo->opcode;
  int terms;
  bool ieee = false;
  bool withAdd = false;
  switch (op) {
    case O::IrDot3: terms = 3; break;
    case O::IrDot3IEEE: terms = 3; ieee = true; break;
    case O::IrDot4: terms = 4; break;
    case O::IrDot4IEEE: terms = 4; ieee = true; break;
    case O::IrDot2Add: terms = 2; withAdd = true; break;
    case O::IrDot2AddIEEE: terms = 2; withAdd = true; ieee = true; break;
    default: terms = 0; break;
  }
  if (terms != 0 && inst->GetOperand(1) != nullptr && inst->GetOperand(2) != nullptr &&
      (!withAdd || inst->GetOperand(3) != nullptr)) {
    const O::Op mul = ieee ? O::IrMulIEEE : O::IrMulFloat;
    const O::Op mad = ieee ? O::IrMulAddIEEE : O::IrMulAddFloat;
    const Source a = {*inst->GetOperand(1), inst->GetParm(1)};
    const Source b = {*inst->GetOperand(2), inst->GetParm(2)};
    const Source cSrc = withAdd ? Source{*inst->GetOperand(3), inst->GetParm(3)} : Source{};
    VRegInfo* dest = inst->operands[0].reg;
    const IRInst::Operand destOp = inst->operands[0];
    const bool pw = (inst->flags & kInstPartialWrite) != 0;
    const bool clamp = inst->clamp;
    const int shift = inst->resultShift;
    CFG* cfg = compiler->currentCfg;
    VRegInfo* t = NewInternalTemp(cfg);

    // The chain after the first instruction, in block order: channels
    // terms-2 down to 0 as multiply-adds of T.w (the first row is the dot
    // product itself, rebuilt below).
    IRInst* prev = inst;
    IRInst* second = nullptr;
    // Four terms start at channel 3 and leave 2, 1, 0 to the loop. With an added operand the first
    // row is already a multiply-add on channel 1, so only channel 0 remains.
    const int firstChannel = withAdd ? 1 : terms - 1;
    for (int ch = withAdd ? 0 : terms - 2; ch >= 0; --ch) {
      IRInst* n = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(mad, compiler);
      ReadBroadcast(n, 1, a, ch, compiler);
      ReadBroadcast(n, 2, b, ch, compiler);
      ReadTempW(n, 3, t);
      // The last row takes over the original destination and mask. Clamp and result shift belong
      // here alone, since applying them to a partial sum would change the total.
      if (ch == 0) {
        if (dest != nullptr) n->SetOperandWithVReg(0, dest);
        n->operands[0].regNum = destOp.regNum;
        n->operands[0].regType = destOp.regType;
        n->operands[0].swizzle = destOp.swizzle;
        n->clamp = clamp;
        n->resultShift = shift;
        if (pw && dest != nullptr) {
          // A partial write still needs the destination's earlier value for the channels it leaves
          // alone, so the register becomes an extra input.
          n->AddAnInput(dest, compiler);
          n->flags |= kInstPartialWrite;
        }
      } else {
        WriteTempW(n, t);
      }
      n->block = inst->block;
      n->InsertAfter(prev);
      n->flags |= kInstAlive;
      Register(n);
      if (second == nullptr) second = n;
      prev = n;
    }

    // The dot product becomes the chain's first row, writing T.w.
    Block* block = inst->block;
    // The position is saved before unlinking so that the rebuilt instruction returns ahead of the
    // rows that read T.w.
    DListLink* before = inst->prev;
    // The last row now defines the destination; this instruction will write only T.w.
    if (dest != nullptr) dest->RemoveDef(inst);
    inst->RemoveFromBlock();
    // Constructing over the object resets its fields, so its identity, uses and two flags are
    // carried across. Its address stays the same, which keeps this record's inst pointer valid.
    const uint32_t id = inst->id;
    const int64_t uses = inst->useCount;
    Vector<IRInst*>* useList = inst->useList;
    const uint32_t keep = inst->flags & (kInstStepOver | kInstRoot);
    ::new (static_cast<void*>(inst)) IRInst(withAdd ? mad : mul, compiler);
    inst->id = id;
    inst->useCount = uses;
    if (useList != nullptr) inst->useList = useList;
    inst->flags |= keep;
    WriteTempW(inst, t);
    ReadBroadcast(inst, 1, a, firstChannel, compiler);
    ReadBroadcast(inst, 2, b, firstChannel, compiler);
    // The addend is the channel selected by entry 2 of the third operand's swizzle.
    if (withAdd) ReadBroadcast(inst, 3, cSrc, 2, compiler);
    inst->block = block;
    if (before != nullptr) {
      inst->InsertAfter(before);
      inst->flags |= kInstAlive;
    }
    Register(inst);
    ReserveOperandArrays(static_cast<uint32_t>(inst->numInputs) + 2);
    for (int k = 1; k <= inst->numInputs; ++k) SetDefinition(this, k, inst->GetParm(k));
    // Clears the entry behind the last input. A partially writing three-term dot product had its
    // earlier value in entry 3, while the multiply replacing it has only two inputs.
    SetDefinition(this, inst->numInputs + 1, nullptr);
    (void)second;
  }
  UpdateRHS();
}

void CurrentValue::SplitRgbFromAlpha() {
  const SwizzleOrMaskInfo m = inst->operands[0].swizzle;
  // A split needs w and at least one of x, y and z written; a mask entry of 1 means not written.
  if (m[3] == 1 || (m[0] == 1 && m[1] == 1 && m[2] == 1)) return;
  SplitScalarFromVector(3);
}

void CurrentValue::SplitPreSSAInst() {
  if (inst->numOutputs > 0 && inst->operands[0].regType == static_cast<uint32_t>(O::kRegMEM)) return;
  HwLimits* target = compiler->target;
  const uint32_t op = inst->opInfo->opcode;
  // The opcode is checked against the table size before it indexes the table.
  if (target == nullptr || static_cast<int>(op) >= target->TableSize()) return;
  const uint32_t flags = target->GetOpTable()[op].flags;
  if ((flags & kRowVector) == 0 || (flags & kRowCrossChannel) != 0) return;
  SplitRgbFromAlpha();
}
