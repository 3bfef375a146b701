// Two-dimensional input operands, v[vertex][register]: a vertex fetch through
// the vertex's offset register, a cached input load in a merged compile, and
// the vertex chosen by a register through a merge of all per-vertex offsets.
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/target/vertex_fetch_fields.h"

using namespace ilop;
using ilfmt::RelMode;

namespace {

using OpTables::Op;

// Vertices of the input primitive: point, line, triangle, line with
// adjacency, triangle with adjacency; anything else has none.
constexpr int kVertexCounts[] = {1, 2, 3, 4, 6};
int VertexCount(uint32_t primitive) { return primitive < 5 ? kVertexCounts[primitive] : 0; }

constexpr int kMergedFetchLists = 4;
// Fields of a merged compile's cached input load (IrLoad): the
// resource-number word names the vertex, the next the input register, then
// the count of registers loaded.
constexpr int kLoadInputRegisterWord = 1;
constexpr int kLoadCountWord = 2;
constexpr uint32_t kLoadFlagBit15 = 1u << 15;

bool Direct(const DecodeIndex& d) { return d.rel == nullptr; }
bool RegisterRelative(const DecodeIndex& d) { return d.rel != nullptr && d.rel2 != nullptr; }

// Operand slot of inst reads the index register of a register-relative
// dimension, its own modifier applied.
void ReadIndexRegister(CFG* cfg, IRInst* inst, int slot, const uint32_t* r) {
  ReadNum(inst, slot, SourceNumber(cfg, *r), IRType(cfg, ilfmt::RegType(*r)), kIdentity, cfg->compiler);
  SwizzleOrMaskInfo identity = kIdentity;
  cfg->SetSrcModifiers(identity, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(r)), slot, inst);
}

// A vertex's offset register (SI) with the target's swizzle.
void ReadVertexOffset(CFG* cfg, IRInst* inst, int slot, int vertex) {
  HwLimits* hw = cfg->compiler->target;
  ReadNum(inst, slot, hw->GetPhysicalIndexRegisterNum(vertex, cfg->compiler), OpTables::kRegSI,
          hw->GetPhysicalIndexRegisterSwizzle(vertex, cfg->compiler), cfg->compiler);
}

IRInst* NewMerge(CFG* cfg, int32_t number, int inputs) {
  IRInst* m = NewInst(cfg, Op::IrMerge);
  WriteNum(m, number, OpTables::kRegBLK, SwizzleOrMaskInfo(kAllWritten));
  m->numInputs = inputs;
  return m;
}
void MergeInput(CFG* cfg, IRInst* m, int i, int32_t number, OpTables::RegType type) {
  ReadNum(m, i, number, type, kXXXX, cfg->compiler);
}

IRInst* VertexFetch(CFG* cfg, VRegInfo* t, int32_t resource) {
  IRInst* f = NewInst(cfg, Op::IrFetchVertex);
  WriteReg(f, t, SwizzleOrMaskInfo(kAllWritten));
  SetVertexFetchInput(f, resource);
  SetVertexFetchSelects(f, kIdentity);
  return f;
}

// t.x = t.x after the vertex-index step (offset register of the selected
// vertex), read by a fetch of input `resource`.
IRInst* FetchAtT(CFG* cfg, VRegInfo* t, int32_t resource) {
  IRInst* f = VertexFetch(cfg, t, resource);
  ReadReg(f, 1, t, kXXXX);
  return f;
}

}  // namespace

void CFG::ExpandVertexIndex(DList* list, IL_Src* indexToken, const uint32_t*, int offset, int destination,
                            ILRegType destinationType, uint32_t primitive) {
  if (gsVertexMerge == nullptr) {
    const int n = VertexCount(primitive);
    Block* e = entryBlock;
    if (e == nullptr || e->NumSuccessors() == 0) Fail(this, kResultInternal);
    Block* b = e->GetSuccessor(0);
    IRInst* m1 = NewMerge(this, 0, n < 3 ? n : 3);
    IRInst* m2 = nullptr;
    const int m2Inputs = n == 4 ? 2 : 4;
    for (int i = 0; i < n; ++i) {
      const int p = i + 2;
      if (availablePhysicals == nullptr || allocatablePhysicals == nullptr ||
          static_cast<uint64_t>(p) >= availablePhysicals->bitCount ||
          static_cast<uint64_t>(p) >= allocatablePhysicals->bitCount || !IsRegisterAvailable(p) ||
          !IsRegisterAllocatable(p)) {
        Fail(this, kResultPreAssignedExhausted);
      }
      ReservePhysicalRegister(p);
      MakeRegisterNonAllocatable(p);
      IRInst* mv = NewInst(this, Op::IrMovFloat);
      WriteNum(mv, p, OpTables::kRegP, ScalarMask[0]);
      ReadVertexOffset(this, mv, 1, i);
      BUAndDAppendValidate(mv, b);
      if (i < 3) {
        MergeInput(this, m1, i + 1, p, OpTables::kRegP);
      } else {
        if (m2 == nullptr) m2 = NewMerge(this, 1, m2Inputs);
        MergeInput(this, m2, i - 2, p, OpTables::kRegP);
      }
      // P (i + 2) is defined from the shader's start.
      IRInst* load = NewInst(this, Op::IrLoadTemp);
      WriteNum(load, p, OpTables::kRegP, SwizzleOrMaskInfo(kAllWritten));
      BUAndDAppendValidate(load, e);
    }
    BUAndDAppendValidate(m1, b);
    gsVertexMerge = m1;
    if (m2 != nullptr) {
      MergeInput(this, m2, m2Inputs, 0, OpTables::kRegBLK);
      BUAndDAppendValidate(m2, b);
      gsVertexMerge = m2;
    }
  }

  if (indexToken == nullptr) Fail(this, kResultInternal);
  const uint32_t* r = &indexToken->token;
  CheckIndexOperand(this, *r);
  VRegInfo* set = NextIndexSet(this);
  static_cast<AddrIndexedSet*>(set)->relAddrOffset = offset + 2;
  IRInst* proj = NewInst(this, Op::IrProjection);
  WriteReg(proj, set, SwizzleOrMaskInfo(kAllWritten));
  ReadIndexRegister(this, proj, 1, r);
  MarkIndexLoad(proj);
  AppendTo(list, proj);

  IRInst* mv = NewInst(this, Op::IrMovFloat);
  WriteNum(mv, destination, IRType(this, destinationType), ScalarMask[0]);
  ReadReg(mv, 1, set, kIdentity);
  VRegInfo* merged = gsVertexMerge->operands[0].reg;
  if (merged == nullptr) Fail(this, kResultInternal);
  mv->AddAnInput(merged, compiler);
  AppendTo(list, mv);
}

void CFG::ExpandGsVertexSource(DList* list, IL_Src* src, int& number, ILRegType& type, SGV_INFO* sgv) {
  HwLimits* hw = compiler->target;
  VRegInfo* t = NewTemp(this);
  DecodeIndex d[2];
  ParseIndexedToken(src, d);
  const DecodeIndex& vertex = d[0];
  const DecodeIndex& reg = d[1];
  if (vertex.token == nullptr || reg.token == nullptr) Fail(this, kResultInternal);
  const bool merged = IsMergedCompile(this);
  number = t->GetEffectiveName();
  type = static_cast<ILRegType>(IL_REGTYPE_TEMP);

  if (Direct(vertex) && Direct(reg)) {
    const int32_t v = static_cast<int32_t>(vertex.index);
    const int32_t g = static_cast<int32_t>(reg.index);
    if (merged) {
      // Lists 1-3 hold vertices 0-2; there is none for a higher vertex.
      const int32_t table = hw->IsRestricted() ? 0 : v + 1;
      if (table < 0 || table >= kMergedFetchLists || g < 0) Fail(this, kResultInternal);
      Vector<IRInst*>*& fetches = mergedFetchLists[table];
      if (fetches == nullptr) fetches = Vector<IRInst*>::Create(compiler->MakeAp(Compiler::kIRArena));
      if (static_cast<uint32_t>(g) >= fetches->Count() || (*fetches)[static_cast<uint32_t>(g)] == nullptr) {
        IRInst* load = NewInst(this, Op::IrLoad);
        WriteReg(load, NewTemp(this), SwizzleOrMaskInfo(kAllWritten));
        SetLoadBufferNumber(load, v);
        load->kindData[kLoadInputRegisterWord] = static_cast<uint32_t>(g);
        load->kindData[kLoadCountWord] = 1;
        load->flags &= ~kLoadFlagBit15;
        BUAndDAppendValidate(load, entryBlock);
        while (fetches->Count() <= static_cast<uint32_t>(g)) fetches->Append(nullptr);
        (*fetches)[static_cast<uint32_t>(g)] = load;
      }
      number = (*fetches)[static_cast<uint32_t>(g)]->operands[0].regNum;
      return;
    }
    IRInst* f = VertexFetch(this, t, g);
    ReadVertexOffset(this, f, 1, v);
    AppendTo(list, f);
    if (sgv != nullptr && sgv->reg == g) {
      // The instance id stands in the channels the declaration names.
      SwizzleOrMaskInfo where = kXXXX;
      const int p = hw->GetInstanceIDLocation(where, compiler);
      IRInst* mv = NewInst(this, Op::IrMovFloat);
      WriteReg(mv, t, SwizzleOrMaskInfo(sgv->mask));
      ReadNum(mv, 1, p, OpTables::kRegSI, where, compiler);
      AppendTo(list, mv);
    }
    return;
  }

  if (Direct(vertex) && RegisterRelative(reg)) {
    const uint32_t* r = IndexOperand(this, reg);
    const int32_t k = static_cast<int32_t>(reg.index);
    hw->SetGsInputIndexed(true);
    if (merged) {
      Vector<IRInst*>* shared = mergedFetchLists[0];
      if (shared == nullptr || shared->Count() == 0 || (*shared)[0] == nullptr) Fail(this, kResultInternal);
      IRInst* entry = (*shared)[0];
      VRegInfo* u = NewTemp(this);
      IRInst* load = NewInst(this, Op::IrScratchLoad);
      WriteReg(load, u, SwizzleOrMaskInfo(kAllWritten));
      OperandOf(load, 1, compiler)->Copy(entry->GetOperand(1));
      if (k != 0) {
        IRInst* add = NewInst(this, Op::IrAddInt);
        WriteReg(add, t, SwizzleOrMaskInfo(kAllWritten));
        ReadIndexRegister(this, add, 1, r);
        ReadInt(add, this, 2, k);
        AppendTo(list, add);
        ReadReg(load, 2, t, kXXXX);
      } else {
        ReadIndexRegister(this, load, 2, r);
      }
      AppendTo(list, load);
      number = u->GetEffectiveName();
      return;
    }
    IRInst* shl = NewInst(this, Op::IrLshlInt);
    WriteReg(shl, t, ScalarMask[0]);
    ReadIndexRegister(this, shl, 1, r);
    ReadInt(shl, this, 2, 2);
    AppendTo(list, shl);
    if (k != 0) {
      IRInst* add = NewInst(this, Op::IrAddInt);
      WriteReg(add, t, ScalarMask[0]);
      ReadReg(add, 1, t, kXXXX);
      // Computed in 64 bits: the immediate comes from the stream.
      ReadInt(add, this, 2, static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(k) * 4)));
      AppendTo(list, add);
    }
    IRInst* base = NewInst(this, Op::IrAddInt);
    WriteReg(base, t, ScalarMask[0]);
    ReadReg(base, 1, t, kXXXX);
    ReadVertexOffset(this, base, 2, static_cast<int>(vertex.index));
    AppendTo(list, base);
    AppendTo(list, FetchAtT(this, t, 0));
    return;
  }

  if (RegisterRelative(vertex) && Direct(reg)) {
    const uint32_t* r = IndexOperand(this, vertex);
    ExpandVertexIndex(list, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(r)), nullptr,
                      static_cast<int>(vertex.index), number, static_cast<ILRegType>(IL_REGTYPE_TEMP),
                      gsInputPrimitive);
    AppendTo(list, FetchAtT(this, t, static_cast<int32_t>(reg.index)));
    return;
  }

  // Both dimensions chosen by registers. (An address-register dimension has
  // no register token to read: it is refused like a missing one.)
  if (!RegisterRelative(vertex) || !RegisterRelative(reg)) Fail(this, kResultInternal);
  const uint32_t* rv = IndexOperand(this, vertex);
  const uint32_t* rg = IndexOperand(this, reg);
  // The vertex dimension's immediate offset is not applied in this form.
  ExpandVertexIndex(list, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(rv)), nullptr, 0, number,
                    static_cast<ILRegType>(IL_REGTYPE_TEMP), gsInputPrimitive);
  VRegInfo* w = NewTemp(this);
  const int32_t k = static_cast<int32_t>(reg.index);
  IRInst* shl = NewInst(this, Op::IrLshlInt);
  WriteReg(shl, w, ScalarMask[0]);
  if (k != 0) {
    IRInst* add = NewInst(this, Op::IrAddInt);
    WriteReg(add, w, ScalarMask[0]);
    ReadInt(add, this, 1, k);
    ReadIndexRegister(this, add, 2, rg);
    AppendTo(list, add);
    ReadReg(shl, 1, w, kXXXX);
  } else {
    ReadIndexRegister(this, shl, 1, rg);
  }
  ReadInt(shl, this, 2, 2);
  AppendTo(list, shl);
  IRInst* add = NewInst(this, Op::IrAddInt);
  WriteReg(add, t, ScalarMask[0]);
  ReadReg(add, 1, t, kXXXX);
  ReadReg(add, 2, w, kXXXX);
  AppendTo(list, add);
  AppendTo(list, FetchAtT(this, t, 0));
}
