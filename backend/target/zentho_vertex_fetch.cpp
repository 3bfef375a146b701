// Vertex inputs on the Zentho target: a declared vertex input becomes a vertex
// fetch at the vertex (or stream-instance) index, divided by the stream's
// frequency when the render state asks for it; the fetches of one index are
// grouped behind one leader; a vertex-input register gets its initial value
// from a fetch.
#include "backend/il/il_format.h"
#include "backend/il/il_operands.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/vertex_fetch_fields.h"
#include "backend/target/zentho.h"

namespace {

using OpTables::RegType;

// Render-state questions of the expansion.
constexpr auto kQueryFrequencyDivide = static_cast<CompileWithQuery>(30);
constexpr auto kQueryStreamInstancing = static_cast<CompileWithQuery>(42);
constexpr auto kQueryDivideInterval = static_cast<CompileGetQuery>(13);
// Named values carrying the frequency-divide factors: class 20, index
// 4 * group + channel.
constexpr uint32_t kStreamFactorClass = 20;
// Declared vertex inputs: -1 (none) and 0-31, the inputs a vertex fetch's
// five-bit constant field can name. The IL linker numbers attributes from 1,
// so the sixteen attributes the target advertises take inputs 1-16.
constexpr int kLastVertexInput = 31;
static_assert(Zentho::kStreamGroups * 4 > kLastVertexInput, "a stream group for every input");

constexpr uint32_t kAllWritten = 0u;
constexpr SwizzleOrMaskInfo kXXXX = SwizzleOrMaskInfo(0u);

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

IRInst* NewInst(OpTables::Op op, Compiler* c) { return new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c); }

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The register an IL operand token names in this stage.
VRegInfo* ILRegister(CFG* cfg, uint32_t token) {
  RegType t = cfg->IL2IR_RegType(static_cast<ILRegType>(ilfmt::RegType(token)));
  return cfg->vregTable->FindOrCreate(t, static_cast<int16_t>(ilfmt::RegNum(token)), 0);
}

// The fetch result select of a declared select code.
int ResultSelect(int code, int channel) {
  if (code == 2) return 5;
  if (code == 3) return 6;
  if (code >= 4 && code <= 7) return code - 4;
  return channel;
}

bool GroupsFetch(const IRInst* i) {
  if (!IsAlive(i) || i->opInfo->opKind != kOpKindVertexFetch || i->numInputs < 1) return false;
  const uint32_t t = OperandRegType(i, 1);
  return t == OpTables::kRegBARY_HOS || t == OpTables::kRegPRIM || t == OpTables::kRegQUAD ||
         t == OpTables::kRegSI;
}

// The leader of a group becomes a write of (MFN, 0); a projection after it
// gives the leader's register its value back.
IRInst* LeadGroup(CFG* cfg, IRInst* leader, VRegInfo* mfn) {
  Compiler* c = cfg->compiler;
  IRInst* proj = NewInst(OpTables::IrProjection, c);
  IRInst::Operand& from = leader->operands[0];
  VRegInfo* old = from.reg;
  proj->operands[0].reg = from.reg;
  proj->operands[0].regNum = from.regNum;
  proj->operands[0].regType = from.regType;
  proj->operands[0].swizzle = from.swizzle;
  if (old != nullptr) {
    for (uint32_t k = 0; k < old->defs->Count(); ++k) {
      if ((*old->defs)[k] == leader) (*old->defs)[k] = proj;
    }
  }
  leader->SetOperandWithVReg(0, mfn);
  leader->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  mfn->BumpDefs(leader);
  proj->SetOperandWithVReg(1, mfn);
  proj->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  mfn->BumpUses(1, proj);
  leader->block->InsertAfter(*leader, *proj);
  return proj;
}

}  // namespace

void Zentho::ExpandDCLV(CFG* cfg, int k, IL_Dst* dst, SwizzleOrMaskInfo select, Block* block,
                        bool implicitIndex, IL_Src* indexSrc, ILImportUsage) {
  if (cfg == nullptr) compiler->Error(kResultUnsupportedOperand);
  Compiler* c = cfg->compiler;
  // The input number comes from the shader: it indexes the stream tables, the
  // stream groups and the named factor registers.
  if (k < -1 || k > kLastVertexInput || dst == nullptr) c->FailWithoutRetry(kResultUnsupportedOperand);
  VRegTable* table = cfg->vregTable;
  const bool plainIndex = implicitIndex || indexSrc == nullptr;

  VRegInfo* index;
  if (CompileWithStage(kQueryStreamInstancing, k, c)) {
    index = table->FindOrCreate(OpTables::kRegSINST, 0, 0);
  } else if (plainIndex) {
    index = table->FindOrCreate(OpTables::kRegSI, 0, 0);
  } else {
    index = ILRegister(cfg, indexSrc->token);
  }

  if (k != -1 && CompileWithStage(kQueryFrequencyDivide, k, c)) {
    // The interval as the block holds it; nothing written reads as 1.0.
    uint32_t bits = 0x3F800000u;
    CompileGetInternal(kQueryDivideInterval, k, reinterpret_cast<char*>(&bits), c);
    const float f = FloatOf(bits);
    if (f != 1.0f) {
      VRegInfo* t = NewInternalTemp(cfg);
      IRInst* mul = NewInst(OpTables::IrMulFloat, c);
      mul->SetOperandWithVReg(0, t);
      mul->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
      mul->SetOperandWithVReg(1, index);
      mul->operands[1].swizzle = kXXXX;
      if (f == 0.0f) {
        const int g = k / 4;
        const int q = k - 4 * g;
        if (streamDivideConsts[g] == nullptr) {
          named_value v[4];
          for (int j = 0; j < 4; ++j) {
            v[j].bits = kStreamFactorClass + (static_cast<uint32_t>(j) << 16) + (static_cast<uint32_t>(g) << 18);
          }
          mul->SetConstArg(cfg, 2, v[0], v[1], v[2], v[3]);
          streamDivideConsts[g] = mul->operands[2].reg;
          streamDivideChannels[g] = mul->operands[2].swizzle;
        } else {
          mul->SetOperandWithVReg(2, streamDivideConsts[g]);
        }
        const int channel = streamDivideChannels[g][q];
        mul->operands[2].swizzle = SwizzleOrMaskInfo(channel, channel, channel, channel);
      } else {
        const float m = 1.0f / f;
        mul->SetConstArg(cfg, 2, m, m, m, m);
      }
      cfg->BUAndDAppendValidate(mul, block);
      IRInst* rounded = NewInst(OpTables::IrFloorFloat, c);
      rounded->SetOperandWithVReg(0, t);
      rounded->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
      rounded->SetOperandWithVReg(1, t);
      rounded->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
      cfg->BUAndDAppendValidate(rounded, block);
      index = t;
    }
  }

  IRInst* fetch = NewInst(OpTables::IrFetchVertex, c);
  fetch->SetOperandWithVReg(0, ILRegister(cfg, dst->token));
  SetVertexFetchInput(fetch, k);
  fetch->SetOperandWithVReg(1, index);
  if (plainIndex) {
    fetch->operands[1].swizzle = kXXXX;
  } else {
    SwizzleOrMaskInfo s(kIdentitySwizzle);
    cfg->SetSrcModifiers(s, indexSrc, 1, fetch);
  }
  SwizzleOrMaskInfo mask;
  SwizzleOrMaskInfo selects(kIdentitySwizzle);
  for (int ch = 0; ch < 4; ++ch) {
    const int code = select[ch];
    mask.Set(ch, code == 1 ? 1 : 0);
    if (code != 1) selects.Set(ch, ResultSelect(code, ch));
  }
  fetch->operands[0].swizzle = mask;
  SetVertexFetchSelects(fetch, selects);
  cfg->BUAndDAppendValidate(fetch, block);
}

IRInst* Zentho::CreateLoadVertex(int k, Compiler* c) {
  // The fetch reads the vertex index (SI, 0) that its setup names.
  IRInst* fetch = NewInst(OpTables::IrFetchVertex, c);
  SetVertexFetchInput(fetch, k);
  fetch->operands[1].regNum = 0;
  fetch->operands[1].regType = OpTables::kRegSI;
  fetch->operands[1].swizzle = kXXXX;
  return fetch;
}

void CFG::GroupDeclaredVFetches() {
  Compiler* c = compiler;
  const uint32_t bundle = static_cast<uint32_t>(c->target->MaxFetchBundle() > 0 ? c->target->MaxFetchBundle() : 1);
  VRegInfo* mfn = nullptr;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  for (DListLink* bp = blocks.head.next; bp != nullptr && bp->next != nullptr; bp = bp->next) {
    Block* b = static_cast<Block*>(static_cast<DListNode*>(bp));
    // The open groups of the block: leader and last placed member of each.
    Vector<IRInst*>* leaders = Vector<IRInst*>::Create(scratch);
    Vector<IRInst*>* tails = Vector<IRInst*>::Create(scratch);
    Vector<uint32_t>* sizes = Vector<uint32_t>::Create(scratch);
    DListLink* p = b->entryInst->next;
    while (p != b->exitInst && p != nullptr) {
      IRInst* fetch = AsInst(p);
      p = p->next;
      if (!GroupsFetch(fetch)) continue;
      const uint32_t type = OperandRegType(fetch, 1);
      const SwizzleOrMaskInfo swizzle = fetch->operands[1].swizzle;
      uint32_t g = 0;
      while (g < leaders->Count() &&
             (OperandRegType((*leaders)[g], 1) != type || (*leaders)[g]->operands[1].swizzle != swizzle)) {
        ++g;
      }
      if (g < leaders->Count() && (*sizes)[g] < bundle) {
        // A member: after the group's last member, ordered after the leader
        // through the group marker it reads.
        IRInst* tail = (*tails)[g];
        fetch->DListNode::Remove();
        b->InsertAfter(*tail, *fetch);
        fetch->AddAnInput(mfn, c);
        mfn->BumpUses(fetch->numInputs, fetch);
        (*tails)[g] = fetch;
        (*sizes)[g] = (*sizes)[g] + 1;
        SetVertexFetchGroup((*leaders)[g], VertexFetchGroupLink((*leaders)[g]), (*sizes)[g]);
        continue;
      }
      if (mfn == nullptr) mfn = vregTable->FindOrCreate(OpTables::kRegMFN, 0, 0);
      IRInst* proj = LeadGroup(this, fetch, mfn);
      SetVertexFetchGroup(fetch, proj, 1);
      if (g < leaders->Count()) {
        // The full group of this key is closed; the new one replaces it.
        (*leaders)[g] = fetch;
        (*tails)[g] = proj;
        (*sizes)[g] = 1;
      } else {
        leaders->Append(fetch);
        tails->Append(proj);
        sizes->Append(1);
      }
    }
  }
}
