// Fixed IR sequences around texture and resource operations.
#include "backend/il/il_sample_fixups.h"

#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"

using namespace ilop;

namespace {

using OpTables::Op;

// Stride of a resource record in 32-bit words; word 1 of each record is its texture kind, so
// resource 3 has its kind at word 3 * 6 + 1 = 19.
constexpr uint32_t kResourceRecordWords = 6;
constexpr uint32_t kTexKind1dArray = 8;
// Resource numbers from here up are chosen at run time (CF_INDEX 0).
constexpr int kFirstIndexedResource = 128;
// Fetch swizzle codes of a buffer load.
constexpr int kAny = 4;
constexpr int kZero = 5;

// A target buffer the sequence reads; -1 names none.
int Buffer(CFG* cfg, int b) {
  if (b < 0) Fail(cfg, kResultUnsupportedOperand);
  return b;
}

// The operand the last operation input of inst occupies.
int LastOperationInput(IRInst* inst) {
  // Inputs are numbered from 1, operand 0 being the destination, so the count is also the index of
  // the last input. A negative count from the opcode table falls back to the instruction's own
  // numInputs.
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

// Builds a sequence at the end of one block. New only creates the instruction and its destination;
// the sources are filled in next, and Put appends it, so the order of the Put calls is the order
// of execution.
class Seq {
 public:
  Seq(CFG* cfg, Block* block) : cfg_(cfg), block_(block) {}
  IRInst* New(Op op, VRegInfo* dst, SwizzleOrMaskInfo mask) {
    IRInst* i = NewInst(cfg_, op);
    WriteReg(i, dst, mask);
    return i;
  }
  IRInst* Put(IRInst* i) {
    cfg_->BUAndDAppendValidate(i, block_);
    return i;
  }
  // dst.ch <- op(sources), the register sources read through one channel.
  IRInst* Op2(Op op, VRegInfo* dst, int ch, VRegInfo* a, int ca, VRegInfo* b, int cb, uint32_t bFlags = 0) {
    // Only channel ch of dst is written, which lets the sequences below keep several values in one
    // temporary. bFlags goes on after ReadReg has set up operand 2; with kOperandNegate an add
    // becomes a - b.
    IRInst* i = New(op, dst, ScalarMask[ch]);
    ReadReg(i, 1, a, ScalarSwizzle[ca]);
    ReadReg(i, 2, b, ScalarSwizzle[cb]);
    i->GetOperand(2)->flags |= bFlags;
    return Put(i);
  }
  IRInst* MoveInt(VRegInfo* dst, int ch, int32_t v) {
    IRInst* i = New(Op::IrMovFloat, dst, ScalarMask[ch]);
    ReadInt(i, cfg_, 1, v);
    return Put(i);
  }
  CFG* cfg() const { return cfg_; }
  Block* block() const { return block_; }

 private:
  CFG* cfg_;
  Block* block_;
};

// A size query of resource r (mip level 0 given as level), all channels.
IRInst* SizeQuery(Seq& s, VRegInfo* dst, int resource, bool floatLevel) {
  // The query is returned without being appended; the caller must Put it.
  IRInst* q = s.New(Op::IrGetResource, dst, SwizzleOrMaskInfo(kAllWritten));
  SetFetchResource(q, resource);
  if (floatLevel) {
    ReadFloat(q, s.cfg(), 1, 0.0f);
  } else {
    ReadInt(q, s.cfg(), 1, 0);
  }
  ClearFetchResourceKind(q);
  return q;
}

}  // namespace

IRInst* CreateAndAppendVFetch(VRegInfo* dst, VRegInfo* addr, int buffer, SwizzleOrMaskInfo selects, Block* block,
                              CFG* cfg) {
  IRInst* load = NewInst(cfg, Op::IrLdBuffer);
  // All four channels are written whatever the selects say, so nothing else kept in dst survives.
  // Callers pass one register as dst and addr when the index is not needed after the load.
  WriteReg(load, dst, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(load, 1, addr, kXXXX);
  SetLoadBufferNumber(load, buffer);
  SetMemorySwizzle(load, selects);
  ClearFetchResourceKind(load);
  cfg->BUAndDAppendValidate(load, block);
  return load;
}

// Zeroes a fetched result whose array layer is out of range. The fetch must already have written
// result, since the last select reads it back, and the layer in coord is compared as an unsigned
// integer.
VRegInfo* CFG::ExpandToFixupSampleArray(VRegInfo* result, VRegInfo* coord, int resource, Block* block) {
  // The texture kind comes from the resource's record: a number without one
  // is beyond the resource limit.
  if (resourceTable == nullptr || resource < 0 || resource >= resourceRecords) Fail(this, kResultIndexBeyondLimit);
  const uint32_t kind = static_cast<const uint32_t*>(resourceTable)[static_cast<uint32_t>(resource) * kResourceRecordWords + 1];
  // The same channel holds the layer in coord and the layer count in the size query: y for a 1D
  // array, z otherwise.
  const int c = kind == kTexKind1dArray ? 1 : 2;
  Seq s(this, block);
  VRegInfo* t = NewTemp(this);
  IRInst* q;
  if (resource < kFirstIndexedResource) {
    q = SizeQuery(s, t, resource, false);
  } else {
    q = s.New(Op::IrGetResourceEXT, t, SwizzleOrMaskInfo(kAllWritten));
    ReadInt(q, this, 1, 0);
    ClearFetchResourceKind(q);
    const int n = LastOperationInput(q);
    // Index 0 would overwrite the destination. CF_INDEX 0 is only read here, so it must have been
    // loaded before this sequence.
    if (n < 1) Fail(this, kResultInternal);
    OperandOf(q, n, compiler);
    q->SetOperandWithVReg(n, vregTable->FindOrCreate(OpTables::kRegCF_INDEX, 0, 0));
    // What a run-time resource's field should hold is left open; it holds
    // the record's texture kind.
    SetFetchResource(q, static_cast<int32_t>(kind));
  }
  s.Put(q);
  // An array of no layers counts as one.
  IRInst* one = s.New(Op::IrCndEInt, t, ScalarMask[c]);
  ReadReg(one, 1, t, ScalarSwizzle[c]);
  ReadInt(one, this, 2, 1);
  ReadReg(one, 3, t, ScalarSwizzle[c]);
  s.Put(one);
  // t.x can be reused because the count sits in y or z. With 6 layers, layer 5 gives 0 and keeps
  // the result, while layer 6 gives nonzero and selects 0.0; a negative layer is a huge unsigned
  // value and is zeroed too.
  s.Op2(Op::IrSetGEUint, t, 0, coord, c, t, c);
  IRInst* pick = s.New(Op::IrCndEInt, result, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(pick, 1, t, kXXXX);
  ReadReg(pick, 2, result, kIdentity);
  ReadFloat(pick, this, 3, 0.0f);
  s.Put(pick);
  return result;
}

// Takes the unclamped level in lod.y, adjusts it there and leaves the clamped level in lod.x. With
// lod.y = 5, a = (0.5, 0, 10), b.y = 1 and 4 mip levels, lod.y becomes 4.5 and lod.x becomes
// min(4.5, 10, 3) = 3.
VRegInfo* CFG::ExpandToFixupGetLod(VRegInfo* lod, int sampler, int resource, Block* block) {
  HwLimits* hw = compiler->target;
  Seq s(this, block);
  VRegInfo* a = NewTemp(this);
  s.MoveInt(a, 0, sampler);
  CreateAndAppendVFetch(a, a, Buffer(this, hw->GetSamplerLodInfoBuffer(compiler)), SwizzleOrMaskInfo(0, 1, 2, kZero),
                        block, this);
  VRegInfo* b = NewTemp(this);
  s.MoveInt(b, 0, resource);
  int element = -1;
  // The element number handed back is not used here: b.x already indexes the buffer by resource
  // number.
  const int info = Buffer(this, hw->GetSampleInfoRTBuffer(element, compiler));
  CreateAndAppendVFetch(b, b, info, SwizzleOrMaskInfo(kAny, 1, kAny, kAny), block, this);
  s.Op2(Op::IrAddFloat, lod, 1, lod, 1, a, 0);
  s.Op2(Op::IrAddFloat, lod, 1, lod, 1, b, 1, kOperandNegate);
  // This overwrites all of b, so it must follow the add that reads b.y.
  s.Put(SizeQuery(s, b, resource, true));
  // The level count arrives in w as an integer; it is converted, then reduced by one, to give the
  // last level as a float for the final minimum.
  IRInst* mips = s.New(Op::IrInt2F, b, ScalarMask[3]);
  ReadReg(mips, 1, b, kWWWW);
  s.Put(mips);
  IRInst* last = s.New(Op::IrAddFloat, b, ScalarMask[3]);
  ReadReg(last, 1, b, kWWWW);
  ReadFloat(last, this, 2, 1.0f);
  last->GetOperand(2)->flags |= kOperandNegate;
  s.Put(last);
  // The lower limit comes first, so the upper limits win if they conflict. Only this step reads
  // lod.y; the two minimums refine lod.x.
  s.Op2(Op::IrMaxFloat, lod, 0, lod, 1, a, 1);
  s.Op2(Op::IrMinFloat, lod, 0, lod, 0, a, 2);
  s.Op2(Op::IrMinFloat, lod, 0, lod, 0, b, 3);
  return lod;
}

void ExpandForSamplePos(VRegInfo* dst, VRegInfo* sampleIndex, int useTargetIndex, int index, Block* block,
                        CFG* cfg, VRegInfo* indexReg) {
  Compiler* c = cfg->compiler;
  HwLimits* hw = c->target;
  int k = -1;
  // The call also sets k to the target's own element, so it has to come before the line that may
  // replace k with index.
  const int info = Buffer(cfg, hw->GetSampleInfoRTBuffer(k, c));
  const int palette = Buffer(cfg, hw->GetSamplePalletBuffer(c));
  if (useTargetIndex == 0) k = index;
  Seq s(cfg, block);
  VRegInfo* t = NewTemp(cfg);
  if (indexReg != nullptr) {
    IRInst* add = s.New(Op::IrAddInt, t, ScalarMask[0]);
    ReadReg(add, 1, indexReg, kXXXX);
    ReadInt(add, cfg, 2, k);
    s.Put(add);
  } else {
    s.MoveInt(t, 0, k);
  }
  // Afterwards t.x is the sample count and t.z the first palette entry.
  CreateAndAppendVFetch(t, t, info, SwizzleOrMaskInfo(0, kZero, 2, kZero), block, cfg);
  VRegInfo* u = NewTemp(cfg);
  IRInst* mv = s.New(Op::IrMovFloat, u, ScalarMask[0]);
  ReadReg(mv, 1, sampleIndex, kXXXX);
  s.Put(mv);
  // Unsigned, so a negative index also fails the test. With a count of 4 and a first entry of 6,
  // sample 2 reads entry 8, while sample 4 fails 4 > 4 and reads entry 0.
  s.Op2(Op::IrSetGTUint, t, 0, t, 0, sampleIndex, 0);
  s.Op2(Op::IrAddInt, u, 0, t, 2, u, 0);
  // Out of range: palette entry 0.
  IRInst* pick = s.New(Op::IrCndE, u, ScalarMask[0]);
  ReadReg(pick, 1, t, kXXXX);
  ReadInt(pick, cfg, 2, 0);
  ReadReg(pick, 3, u, kXXXX);
  s.Put(pick);
  // This is the only write to dst, after the last read of sampleIndex and indexReg, so dst may be
  // the same register as either.
  CreateAndAppendVFetch(dst, u, palette, SwizzleOrMaskInfo(0, 1, kZero, kZero), block, cfg);
}

void ExpandForIndexedFetches(IRInst* fetch, VRegInfo* resourceIndex, VRegInfo* samplerIndex, Block* block,
                             CFG* cfg) {
  VRegTable* table = cfg->vregTable;
  VRegInfo* ar = table->FindOrCreate(OpTables::kRegAR, 0, 0);
  Seq s(cfg, block);
  VRegInfo* cf[2] = {table->FindOrCreate(OpTables::kRegCF_INDEX, 0, 0), nullptr};
  VRegInfo* from[2] = {resourceIndex, samplerIndex};
  if (samplerIndex != nullptr) cf[1] = table->FindOrCreate(OpTables::kRegCF_INDEX, 1, 0);
  for (int k = 0; k < 2 && from[k] != nullptr; ++k) {
    // Both indices pass through the one AR 0, so each load must be followed by its own SetCFIndex
    // before the next pass overwrites it.
    IRInst* p = s.New(Op::IrProjection, ar, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(p, 1, from[k], kXXXX);
    MarkIndexLoad(p);
    s.Put(p);
    IRInst* set = s.New(Op::IrSetCFIndex, cf[k], SwizzleOrMaskInfo(kAllWritten));
    ReadReg(set, 1, ar, kXXXX);
    s.Put(set);
  }
  // The index operands are the fetch's last operation inputs.
  const int n = LastOperationInput(fetch);
  // With 4 inputs and a sampler index, the resource index is operand 3 and the sampler index
  // operand 4; without one, the resource index is operand 4.
  const int first = samplerIndex != nullptr ? n - 1 : n;
  if (first < 1) Fail(cfg, kResultInternal);
  OperandOf(fetch, n, cfg->compiler);
  fetch->SetOperandWithVReg(first, cf[0]);
  if (samplerIndex != nullptr) fetch->SetOperandWithVReg(n, cf[1]);
}
