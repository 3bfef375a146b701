// Draw-time constants and constant definitions: the values the client gives
// for boolean, integer and float constant registers, recorded in the
// iterator's literal lists before the stream is read and written into the
// constant loads of the registers the shader reads after it; the shader's own
// definitions write the same loads and win over a differing draw-time value.
#include <cstring>

#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/konst.h"

using namespace ilop;

namespace {

// Vertex, geometry, hull and domain shaders take the vertex side of the
// client's record; pixel and compute shaders the pixel side.
bool VertexSide(const CFG* cfg) { return cfg->shaderKind != 1 && cfg->shaderKind != 3; }

// The client's handle, when it holds a record of this side.
const CompilerExternal* DrawTimeSource(const CFG* cfg) {
  const CompilerExternal* h = cfg->compiler->handle;
  if (h == nullptr || h->srcShaders[VertexSide(cfg) ? kSlotVertex : kSlotPixel] == nullptr) return nullptr;
  return h;
}

// A count of zero or less gives no records.
uint32_t Count(uint32_t n) { return static_cast<int32_t>(n) > 0 ? n : 0u; }

// Walks the draw-time constants of the stage. The counts and arrays come from
// the client's record as given; a constant the getter cannot answer (an
// array the client left null) fails with 1.
template <class Bool, class Int, class Float>
void ForEachDrawTimeConstant(CFG* cfg, Bool onBool, Int onInt, Float onFloat) {
  const CompilerExternal* h = DrawTimeSource(cfg);
  if (h == nullptr) return;
  const bool vertex = VertexSide(cfg);
  const uint32_t bools = Count(h->NumDrawTimeBoolConstants(vertex));
  for (uint32_t i = 0; i < bools; ++i) {
    uint32_t word = 0;
    if (!h->GetDrawTimeBoolConstant(vertex, 0, i, &word)) Fail(cfg, kResultInternal);
    onBool(i, word);
  }
  const uint32_t ints = Count(h->NumDrawTimeIntConstants(vertex));
  for (uint32_t i = 0; i < ints; ++i) {
    uint32_t values[4] = {};
    if (!h->GetDrawTimeIntConstant(vertex, 0, i, values)) Fail(cfg, kResultInternal);
    onInt(i, values);
  }
  const uint32_t floats = Count(h->NumDrawTimeFloatConstants(vertex));
  for (uint32_t i = 0; i < floats; ++i) {
    float values[4] = {};
    int reg = 0;
    int unused = 0;
    if (!h->GetDrawTimeFloatConstant(vertex, 0, i, values, &reg, &unused)) Fail(cfg, kResultInternal);
    onFloat(static_cast<uint32_t>(reg), values);
  }
}

}  // namespace

void CFG::ProcessDrawTimeConstantsBefore(ILInstIterator& it) {
  ForEachDrawTimeConstant(
      this, [&it](uint32_t i, uint32_t word) { it.SetBool(i, word != 0); },
      [&it](uint32_t i, const uint32_t* values) { it.SetIntConst(i, values); },
      [&it](uint32_t reg, const float* values) { it.SetFloatConst(reg, values); });
}

void CFG::ProcessDrawTimeConstantsAfter() {
  ForEachDrawTimeConstant(
      this,
      [this](uint32_t i, uint32_t word) {
        SetConstValDuringExpansion(IL_REGTYPE_CONST_BOOL, static_cast<int>(i), 1, &word, false);
      },
      [this](uint32_t i, const uint32_t* values) {
        unsigned v[4] = {values[0], values[1], values[2], values[3]};
        SetConstValDuringExpansion(IL_REGTYPE_CONST_INT, static_cast<int>(i), 4, v, false);
      },
      [this](uint32_t reg, const float* values) {
        unsigned v[4];
        std::memcpy(v, values, sizeof v);
        SetConstValDuringExpansion(IL_REGTYPE_CONST_FLOAT, static_cast<int>(reg), 4, v, false);
      });
}

void CFG::SetConstValDuringExpansion(ILRegType type, int number, int count, unsigned* values, bool create) {
  const OpTables::RegType irType = IRType(this, type);
  VRegInfo* reg;
  if (create) {
    reg = vregTable->FindOrCreate(irType, number, 0);
  } else {
    // Constants the shader does not read are left alone.
    reg = vregTable->Find(irType, number, 0);
    if (reg == nullptr) return;
  }
  if (reg->defs == nullptr || reg->defs->Count() == 0) return;
  IRInst* def = (*reg->defs)[0];
  if (def == nullptr) return;
  if (create) {
    vregTable->definedConstants->Append(def);
    ++vregTable->definedConstCount;
  } else if (vregTable->IsDefinedConstMismatchedElseAdd(def, count, values)) {
    // The shader's own definition wins.
    return;
  }

  const int n = count < 0 ? 0 : count > 4 ? 4 : count;
  uint32_t kind;
  switch (type) {
    case IL_REGTYPE_CONST_BOOL:
      kind = kKonstBool;
      break;
    case IL_REGTYPE_CONST_INT:
    case IL_REGTYPE_LITERAL:
      kind = kKonstInt;
      break;
    case IL_REGTYPE_CONST_FLOAT:
    case IL_REGTYPE_CONST_HALF:
      kind = kKonstFloat;
      break;
    default:
      return;
  }
  uint32_t defined = DefinedChannels(def);
  if (kind == kKonstBool) {
    // A boolean is broadcast to all four channels.
    if (n == 0) return;
    for (int c = 0; c < 4; ++c) {
      SetKonst(def, c, Konst{kKonstBool, values[0]});
      defined |= 1u << c;
    }
  } else {
    for (int c = 0; c < n; ++c) {
      SetKonst(def, c, Konst{kind, values[c]});
      defined |= 1u << c;
    }
  }
  SetDefinedChannels(def, defined);
}
