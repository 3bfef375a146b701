// The sources of an instruction and the instructions that define them: binding
// sources to registers, linking them to definitions with the use lists and
// relative use counts, the partial-write input and resource operands, and the
// removal of instructions from the graph.
#include <climits>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

// Keeps both ends of a source link in step: the reader's operand record, and the use list and use
// count of the instruction that defines the value. Linking runs through SetParm and SetPWInput,
// which touch the definition's side only when asked to. Removal gives list entries and counts back
// first and then goes through Unlink, which takes the instruction out of its block and clears
// kInstAlive. Counts mean something only relative to cfg->useCountBase. A caller that has already
// lowered the counts must pick a removal that drops list entries alone, or one link is released
// twice.
constexpr uint32_t kAnySwizzle = 0x04040404u;
constexpr uint32_t kOpKindPresub1 = 25;
constexpr uint32_t kOpKindPresub2 = 26;
constexpr uint32_t kOpKindLdsRead = 56;
constexpr uint32_t kOpKindLdsRead2 = 57;

// These kinds take no resource operand, and KillIfNotUsed removes them together with their last
// reader.
bool IsMixOrPresub(const IRInst* i) {
  uint32_t k = i->opInfo->opKind;
  return k == kOpKindMix || k == kOpKindPresub1 || k == kOpKindPresub2;
}
bool IsPresub(const IRInst* i) {
  uint32_t k = i->opInfo->opKind;
  return k == kOpKindPresub1 || k == kOpKindPresub2;
}
bool IsLdsRead(const IRInst* i) {
  uint32_t k = i->opInfo->opKind;
  return k == kOpKindLdsRead || k == kOpKindLdsRead2;
}
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// One more use of def: max(count, base) + 1.
void CountUse(IRInst* def, const CFG* cfg) {
  // With a base of 10, a leftover count of 3 becomes 11, which reads as one use, and 11 becomes
  // 12. Raising the base therefore clears all counts without visiting an instruction.
  int64_t base = cfg->useCountBase;
  def->useCount = (def->useCount > base ? def->useCount : base) + 1;
}

// Lists user as a reader of def. An instruction built before the CFG kept use
// lists has none yet; it gets one in the scratch arena, where use lists live.
void ListUse(IRInst* def, IRInst* user, const CFG* cfg) {
  if (def->useList == nullptr) {
    def->useList = Vector<IRInst*>::Create(cfg->compiler->arenas[Compiler::kScratchArena]);
  }
  // Duplicates are wanted: an instruction that reads def through two sources is listed twice,
  // matching its two counts, and UnlistUse takes back one entry at a time.
  def->useList->Append(user);
}

// Removes the first entry of user from def's use list; true when there was one.
bool UnlistUse(IRInst* def, IRInst* user) { return def->useList != nullptr && def->useList->RemoveOneByValue(user); }

bool KeepsUseLists(const CFG* cfg) { return cfg != nullptr && (cfg->flags & kCfgUseLists) != 0; }

// The casts check nothing, so the link must belong to an instruction and not to a bare end of the
// list.
IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

}  // namespace

// ------------------------------------------------------------ operand storage

void IRInst::SetOperandWithVReg(int i, VRegInfo* r) {
  Operand* op = OperandRecord(i, Arena::ArenaOf(this));
  if (op == nullptr || r == nullptr) return;
  op->regType = static_cast<uint32_t>(r->type);
  op->regNum = r->GetEffectiveName();
  op->reg = r;
  // Operand 0 is the destination. Only an indexed destination records its offset on the
  // instruction; an indexed source does not.
  if (i == 0 && (r->IsAddrIndexedSet() || r->IsLoopIndexedSet())) {
    destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
  }
}

void IRInst::AddAnInput(VRegInfo* r, Compiler* compiler) {
  int k = numInputs + 1;
  // Input 6 is the first that needs an extra record, and it is requested before the register is
  // bound to it.
  if (k > 5) ExtraOperandRecord(k, compiler);
  SetOperandWithVReg(k, r);
  numInputs = k;
  int operationInputs = opInfo->OperationInputs(this);
  // An input beyond the operation's own that reads the destination register carries the old value
  // of a partial write. With two operation inputs, the destination register added as input 3 sets
  // the flag; added as input 2 it is an ordinary source. A negative operation count switches the
  // test off.
  if (numOutputs > 0 && operands[0].reg == r && operationInputs >= 0 && k > operationInputs) {
    flags |= kInstPartialWrite;
    GetOperand(k)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  }
}

// Links each source that names def's register, so a register read twice gets two links. Use lists
// and counts stay as they are and are left to the caller.
void IRInst::AddReachingLink(IRInst* def, Compiler* compiler) {
  VRegInfo* r = def->operands[0].reg;
  if (r == nullptr) return;
  for (int k = 1; k <= numInputs; ++k) {
    const Operand* op = GetOperand(k);
    if (op != nullptr && op->reg == r) SetParm(k, def, false, compiler);
  }
}

// ------------------------------------------------------------------ linking

void IRInst::SetParm(int i, IRInst* def, bool updateUses, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  if (updateUses) {
    // The old definition must be fetched before SetOperand overwrites it. Its count falls only if
    // a list entry was really removed, so a link made without use tracking is not subtracted.
    IRInst* old = GetParm(i);
    if (old != nullptr && UnlistUse(old, this)) --old->useCount;
  }
  SetOperand(i, def, compiler);
  if (def != nullptr && updateUses) {
    ListUse(def, this, cfg);
    CountUse(def, cfg);
  }
}

bool IRInst::SetParmL(int i, IRInst* def, bool abs, bool negate, SwizzleOrMaskInfo swizzle, Compiler* compiler) {
  // Legality is asked before anything changes, so a false result leaves the instruction as it was.
  // On success the uses are not updated.
  if (!compiler->target->IsLegalInput(this, i, def, abs, negate, compiler)) return false;
  SetParm(i, def, false, compiler);
  Operand* op = GetOperand(i);
  op->CopyFlag(kOperandNegate, negate);
  op->CopyFlag(kOperandAbs, abs);
  op->swizzle = swizzle;
  return true;
}

void IRInst::SetLoadParm(IRInst* def, bool updateUses, Compiler* compiler) {
  // LDS reads hold the index in source 1 and this operand in source 2; other loads have them the
  // other way round. GetLoadParm and GetLoadIndexParm rely on the same mapping.
  SetParm(IsLdsRead(this) ? 2 : 1, def, updateUses, compiler);
}

void IRInst::SetStoreParm(IRInst* def, bool updateUses, Compiler* compiler) { SetParm(3, def, updateUses, compiler); }

void IRInst::SetPWInput(IRInst* def, bool updateUses, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  // The partial-write input is the last source; without a source there is none
  // whatever the flag says.
  bool has = (flags & kInstPartialWrite) != 0 && numInputs >= 1;
  if (updateUses && has) {
    IRInst* old = GetParm(numInputs);
    if (old != nullptr && UnlistUse(old, this)) --old->useCount;
  }
  if (!has) {
    // The new input goes behind the existing ones: with two sources it becomes source 3. Its
    // swizzle is a placeholder until the caller sets one, as SetPWData does; replacing an existing
    // input keeps the swizzle it had.
    ++numInputs;
    flags |= kInstPartialWrite;
    SetOperand(numInputs, def, compiler);
    GetOperand(numInputs)->swizzle = SwizzleOrMaskInfo(kAnySwizzle);
  } else {
    SetOperand(numInputs, def, compiler);
  }
  if (def != nullptr && updateUses) {
    ListUse(def, this, cfg);
    CountUse(def, cfg);
  }
}

void IRInst::GetPWData(Operand& out) const {
  // Takes the last source without testing kInstPartialWrite, so the caller must know that it is
  // the partial-write input. With no sources, out is left unchanged.
  const Operand* last = numInputs >= 1 ? GetOperand(numInputs) : nullptr;
  if (last == nullptr) return;
  out.parm = last->parm;
  out.swizzle = last->swizzle;
}

void IRInst::SetPWData(Operand& data, bool updateUses, Compiler* compiler) {
  // This has to come first: it may raise numInputs, and the swizzle belongs to the record that is
  // last afterwards.
  SetPWInput(data.parm, updateUses, compiler);
  GetOperand(numInputs)->swizzle = data.swizzle;
}

// Returns the source index given to the resource, or 0 when the instruction takes none. The
// partial-write input must remain last: sources a, b, pw become a, b, resource, pw and the result
// is 3. Without a partial-write input the resource is simply appended.
int IRInst::AddResource(IRInst* def, Compiler* compiler) {
  if (opInfo->opcode == OpTables::IrPhi || IsMixOrPresub(this)) return 0;
  int n = numInputs;
  numInputs = n + 1;
  if ((flags & kInstPartialWrite) == 0 || n < 1) {
    SetParm(n + 1, def, false, compiler);
    GetOperand(n + 1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    return n + 1;
  }
  // The partial-write input moves up one place: only its definition and
  // swizzle, the register fields of both records stay.
  const Operand* pw = GetOperand(n);
  IRInst* pwDef = pw->parm;
  SwizzleOrMaskInfo pwSwizzle = pw->swizzle;
  // The moved link keeps its list entry and count, since neither depends on the source index. The
  // resource's own use is not counted here.
  SetOperand(n + 1, pwDef, compiler);
  GetOperand(n + 1)->swizzle = pwSwizzle;
  SetParm(n, def, false, compiler);
  GetOperand(n)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  return n;
}

void IRInst::AddResource(VRegInfo* r) {
  if (opInfo->opcode == OpTables::IrPhi || IsMixOrPresub(this)) return;
  int n = numInputs;
  numInputs = n + 1;
  if ((flags & kInstPartialWrite) == 0 || n < 1) {
    SetOperandWithVReg(n + 1, r);
    return;
  }
  // Here the whole record moves up, register fields included, because this form binds operands by
  // register rather than by definition.
  Operand* moved = OperandRecord(n + 1, Arena::ArenaOf(this));
  moved->Copy(GetOperand(n));
  Operand* op = GetOperand(n);
  op->reg = r;
  op->regNum = r->GetEffectiveName();
  op->regType = static_cast<uint32_t>(r->type);
}

void IRInst::SetUse(int i, IRInst* def, CFG* cfg) {
  // Before SSA form a source is tied to a register, so the register is bound and its uses and
  // definitions are recorded again. In SSA form the source points at the defining instruction
  // itself.
  if ((cfg->flags & kCfgSsaForm) == 0) {
    SetOperandWithVReg(i, def->operands[0].reg);
    cfg->BuildUsesAndDefs(*this);
    return;
  }
  // With use lists kept the link already counts the use; a second raise would
  // count one link twice.
  bool lists = KeepsUseLists(cfg);
  SetParm(i, def, lists, cfg->compiler);
  if (!lists) CountUse(def, cfg);
}

void IRInst::ReleaseUse(int i, CFG* cfg) {
  if ((cfg->flags & kCfgSsaForm) != 0) {
    // Only the count drops; the operand still points at the definition and a use-list entry stays.
    if (IRInst* def = GetParm(i)) --def->useCount;
    return;
  }
  const Operand* op = GetOperand(i);
  if (op != nullptr && op->reg != nullptr) op->reg->RemoveUse(this);
}

// ------------------------------------------------------------------ reading

IRInst* IRInst::GetStoreParm() const { return GetParm(3); }
// An LDS write has its index in source 1 and its value in source 2; other stores have the value
// first.
IRInst* IRInst::GetStoreIndexParm() const { return GetParm(opInfo->opcode == OpTables::IrLDSWrite ? 1 : 2); }
IRInst* IRInst::GetStoreValueParm() const { return GetParm(opInfo->opcode == OpTables::IrLDSWrite ? 2 : 1); }
IRInst* IRInst::GetLoadParm() const { return GetParm(IsLdsRead(this) ? 2 : 1); }
IRInst* IRInst::GetLoadIndexParm() const { return GetParm(IsLdsRead(this) ? 1 : 2); }

bool IRInst::DefEqualsSrcOperand(IRInst* user, int i) const {
  // Both number and type must agree, as the same number in two register types names two registers.
  const Operand* op = user->GetOperand(i);
  return op != nullptr && operands[0].regNum == op->regNum && operands[0].regType == op->regType;
}

// --------------------------------------------------------- use bookkeeping

void IRInst::IncrementInputRefsAndUses(CFG* cfg) {
  if (!KeepsUseLists(cfg)) return;
  for (int k = 1; k <= numInputs; ++k) {
    if (IRInst* d = GetParm(k)) {
      ListUse(d, this, cfg);
      CountUse(d, cfg);
    }
  }
}

void IRInst::DecrementInputUses(CFG* cfg) {
  if (!KeepsUseLists(cfg)) return;
  for (int k = 1; k <= numInputs; ++k) {
    // One entry goes per source, so an instruction that reads d twice removes both of its entries.
    if (IRInst* d = GetParm(k)) UnlistUse(d, this);
  }
}

void IRInst::DecrementInputRefs(CFG* cfg) {
  if (!KeepsUseLists(cfg)) return;
  for (int k = 1; k <= numInputs; ++k) {
    if (IRInst* d = GetParm(k)) --d->useCount;
  }
}

void IRInst::DecrementInputRefsAndUses(CFG* cfg) {
  DecrementInputUses(cfg);
  DecrementInputRefs(cfg);
}

// A count below the base is a leftover from before the base was raised and also means no use.
bool IRInst::HasNoUse(const CFG* cfg) const { return useCount <= cfg->useCountBase; }
bool IRInst::HasSingleUseIgnoreInvariance(const CFG* cfg) const { return useCount - cfg->useCountBase == 1; }
bool IRInst::HasSingleUseAndNotInvariant(const CFG* cfg) const {
  return (flags & kInstInvariant) == 0 && HasSingleUseIgnoreInvariance(cfg);
}
bool IRInst::HasTwoUses(const CFG* cfg) const { return useCount - cfg->useCountBase == 2; }

int IRInst::NumUses(const CFG* cfg) const {
  int64_t n = useCount - cfg->useCountBase;
  if (n < 0) return 0;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// ------------------------------------------------------------------ removal

void IRInst::Unlink() {
  // Only an instruction that stands in a list between its links is taken out;
  // a second removal would otherwise relink neighbours that have moved on.
  bool linked = prev != nullptr && next != nullptr && prev->next == this && next->prev == this;
  if (linked) {
    uint32_t kind = opInfo->opKind;
    bool topLoad = kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45;
    // lastLoad is where the literal pool starts its backward search for a literal with room, so it
    // must step back while prev is still valid.
    if (topLoad && block != nullptr && block->IsEntry()) {
      EntryBlock* e = static_cast<EntryBlock*>(block);
      if (e->lastLoad == this) e->lastLoad = AsInst(prev);
    }
    // The previous instruction becomes the last of its issue group.
    if ((flags & kInstGrouped) == 0 && prev->prev != nullptr) {
      // A clear flag on this instruction means it ended its group. In a group A, B, C with the
      // flag on A and B, removing C clears B's flag, so the group does not run on into whatever
      // follows.
      IRInst* p = AsInst(prev);
      if (p->flags & kInstGrouped) p->flags &= ~kInstGrouped;
    }
    DListNode::Remove();
  }
  // Cleared even when the instruction stood in no list, because KillIfNotUsed and the literal
  // pool's compare test this flag.
  flags &= ~kInstAlive;
}

void IRInst::KillWith(bool dropCounts, Compiler* compiler) {
  if (opInfo->opKind == kOpKindLoadConst && operands[0].regType != OpTables::kRegSMI) {
    KillLoadConst(false, compiler);
    return;
  }
  CFG* cfg = compiler->currentCfg;
  if (opInfo->opcode == OpTables::IrMemInit && operands[0].regType == OpTables::kRegSMB && cfg != nullptr) {
    cfg->ReleaseScratchBuffer(operands[0].regNum);
  }
  // Without use lists no count is lowered here, even when dropCounts is true.
  if (KeepsUseLists(cfg)) {
    if (dropCounts) {
      DecrementInputRefsAndUses(cfg);
    } else {
      DecrementInputUses(cfg);
    }
  }
  Unlink();
}

void IRInst::Kill(bool, Compiler* compiler) { KillWith(true, compiler); }

void IRInst::KillInDeadCode(Compiler* compiler) { KillWith(false, compiler); }

void IRInst::KillLoadConst(bool, Compiler* compiler) {
  uint32_t type = operands[0].regType;
  // Loads of these two types survive a kill: they stay in the block and alive.
  if (type == OpTables::kRegC || type == OpTables::kRegENC) return;
  if (type == OpTables::kRegK && IsLiteralLoad(this)) {
    CFG* cfg = compiler->currentCfg;
    // The run selects the table: x and y defined give 2, hence literals[1]. Only that filing is
    // removed. Filings under smaller subsets remain, and CompareKonstant refuses them once Unlink
    // has cleared kInstAlive.
    int k = LeadingDefinedRun(this);
    if (k != 0 && cfg != nullptr && cfg->vregTable != nullptr && cfg->vregTable->literals[k - 1] != nullptr) {
      cfg->vregTable->literals[k - 1]->Remove(this);
    }
  }
  Unlink();
}

// Unlike Unlink, this leaves lastLoad, group flags and all use bookkeeping alone.
void IRInst::RemoveFromBlock() {
  if (prev != nullptr && next != nullptr && prev->next == this && next->prev == this) DListNode::Remove();
  flags &= ~kInstAlive;
}

// Pass countsReleased as true when the sources' counts have already been lowered. Returns true
// only if the instruction was removed; a root stays even without uses.
bool IRInst::KillIfNotUsed(Compiler* compiler, bool countsReleased) {
  CFG* cfg = compiler->currentCfg;
  if (!HasNoUse(cfg) || (flags & kInstRoot) != 0) return false;
  if (!countsReleased) {
    // All sources are released before any is examined, so a mix read twice here has lost both
    // counts when the next loop tests it.
    for (int k = 1; k <= numInputs; ++k) {
      if (IRInst* d = GetParm(k)) --d->useCount;
    }
  }
  // Every count this removal takes away has been taken above or in this loop,
  // once per link: the removals themselves leave counts alone and drop only
  // use-list entries. A mix or presubtract read twice is taken once (the
  // second time it is no longer alive).
  for (int k = 1; k <= numInputs; ++k) {
    IRInst* d = GetParm(k);
    if (d == nullptr || !IsAlive(d) || !IsMixOrPresub(d) || !d->HasNoUse(cfg)) continue;
    int m = OperationInputCount(d);
    for (int j = 1; j <= m; ++j) {
      IRInst* e = d->GetParm(j);
      if (e == nullptr) continue;
      --e->useCount;
      // The cascade ends at this level: the inner presubtract's sources lose a count but are not
      // removed themselves, even if none is left.
      if (IsPresub(e) && IsAlive(e) && e->HasNoUse(cfg)) {
        int me = OperationInputCount(e);
        for (int q = 1; q <= me; ++q) {
          if (IRInst* f = e->GetParm(q)) --f->useCount;
        }
        e->KillWith(false, compiler);
      }
    }
    d->KillWith(false, compiler);
  }
  KillWith(false, compiler);
  return true;
}

bool IRInst::DecrementAndKillIfNotUsed(Compiler* compiler) {
  // With a base of 10, a count of 11 drops to 10 and removal is tried; 12 drops to 11, and the
  // call returns false with the lower count kept.
  --useCount;
  return KillIfNotUsed(compiler, false);
}

// ---------------------------------------------------------------- dominance

bool IRInst::Dominates(IRInst* other) const {
  if (other == nullptr || block == nullptr || other->block == nullptr) return false;
  if (block == other->block) {
    // Walks back from other to the head of the list, whose prev is null. Starting at other itself
    // makes an instruction dominate itself.
    for (DListLink* p = other; p != nullptr && p->prev != nullptr; p = p->prev) {
      if (p == this) return true;
    }
    return false;
  }
  return block->Dominates(other->block);
}

// Prefers a or b when one dominates the other; otherwise the answer is a point near the end of the
// closest common block. Null when either has no block or no common block exists.
IRInst* IRInst::CommonDominator(IRInst* a, IRInst* b) {
  if (a->block == nullptr || b->block == nullptr) return nullptr;
  if (a->Dominates(b)) return a;
  if (b->Dominates(a)) return b;
  Block* z = Block::CommonDominator(a->block, b->block);
  if (z == nullptr) return nullptr;
  // The block's last instruction, stepping over a control instruction that
  // stands just before it.
  IRInst* last = AsInst(z->exitInst->prev);
  // Nothing stands between entry and exit, so the entry instruction is the answer.
  if (last == z->entryInst) return last;
  IRInst* before = AsInst(last->prev);
  // For entry, A, S, L, exit with S marked to be stepped over, the result is A, ahead of both S
  // and L. Without the mark it is L.
  if (before != z->entryInst && (before->flags & kInstStepOver) != 0) return AsInst(before->prev);
  return last;
}
