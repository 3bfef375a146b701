// The ES 3.00 packing built-ins: a vec2 to and from one uint of two 16-bit
// fields (x in bits 0-15, y in bits 16-31) as snorm, unorm or half floats.
// Every call defines its literals anew and makes fresh temporaries.
#include "translator/kyv_compiler.h"

namespace {

constexpr uint32_t kLaneX = 0x249u;  // xxxx
constexpr uint32_t kLaneY = 0x492u;  // yyyy
constexpr uint32_t kLaneZ = 0x6DBu;  // zzzz

Operand Lane(Symbol* s, uint32_t selectors) {
  Operand op;
  op.symbol = s;
  op.swizzle = selectors;
  return op;
}

// A destination writing the one component c (0 x, 1 y) of the temporary.
Operand Component(const Operand& t, int c) {
  Operand op = t;
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | (c == 0 ? 1u : 2u << 3);
  return op;
}

SymbolType Fixed(uint32_t dimension, TPrecision precision, TBasicType basic) {
  SymbolType t;
  t.dimension = dimension;
  t.precision = t.defaultPrecision = static_cast<uint16_t>(precision);
  t.basicType = basic;
  return t;
}

}  // namespace

// Shared by both packs of normalised values: clamp, scale, round, to integer,
// then (y << 16) + x. A negative snorm x is cut to its 16 bits first so that
// it leaves the y field alone.
static void PackNormalised(TKyvCompilerHalti& c, TIntermUnary* node, bool isSigned) {
  int shift[4] = {16, 0, 0, 0};
  Symbol* n = c.SymbolFromNumberConstantDefinition(shift, c.DefaultPrecision(), EbtInt);
  IL_Float bounds = isSigned ? IL_Float::Of(1.0f, -1.0f, 32767.0f, 0.0f) : IL_Float::Of(1.0f, 0.0f, 65535.0f, 0.0f);
  Symbol* k = c.SymbolFromFloatConstantDefinition(&bounds, c.DefaultPrecision());
  c.Push(Lane(k, kLaneX));
  c.Push(Lane(k, kLaneY));
  c.TraverseNode(node->getOperand());
  Operand p;
  p.symbol = c.GetNewTemp(SD_VEC2, EbpHigh);
  p.SetMask();
  c.Push(p);
  c.AddVectorOp(IL_OP_CLAMP, 4);
  c.Push(Lane(k, kLaneZ));
  c.Push(p);
  c.AddVectorOp(IL_OP_MUL, 3);
  c.Push(p);
  c.AddVectorOp(IL_OP_ROUND_NEAR, 2);
  c.Push(p);
  c.AddVectorOp(IL_OP_FTOI, 2);
  if (isSigned) {
    // The mask literal is defined here, after N and K.
    int masks[4] = {0xFFFF, 16, 0, 0};
    Symbol* n2 = c.SymbolFromNumberConstantDefinition(masks, c.DefaultPrecision(), EbtInt);
    const Operand whole = c.Pop();
    c.Push(Lane(n2, kLaneX));
    c.Push(whole);
    c.Push(Component(whole, 0));
    c.AddVectorOp(IL_OP_AND, 3);
    c.Pop();
    c.Push(whole);
  }
  Operand q;
  q.symbol = c.GetNewTemp(Fixed(SD_SCALAR, EbpHigh, EbtUInt));
  q.SetMask();
  c.Push(Lane(n, operand_bits::kIdentity));
  c.Push(Lane(p.symbol, kLaneY));
  c.Push(q);
  c.AddScalarOp(IL_OP_I_SHL, 3);
  c.Push(q);
  c.AddScalarOp(IL_OP_I_ADD, 3);
}

// The two fields, each through a medium-precision temporary (where itof reads
// a signed and utof an unsigned 16-bit value), scaled back; snorm clamps the
// result to [-1, 1] (the field -32768 reads as -1.0).
static void UnpackNormalised(TKyvCompilerHalti& c, TIntermUnary* node, bool isSigned) {
  int masks[4] = {0xFFFF, 16, 0, 0};
  Symbol* n2 = c.SymbolFromNumberConstantDefinition(masks, c.DefaultPrecision(), EbtInt);
  IL_Float scale = isSigned ? IL_Float::Of(1.0f, -1.0f, 32767.0f, 0.0f) : IL_Float::Of(1.0f, -1.0f, 65535.0f, 0.0f);
  Symbol* k = c.SymbolFromFloatConstantDefinition(&scale, c.DefaultPrecision());
  c.Push(Lane(n2, kLaneX));
  c.TraverseNode(node->getOperand());
  const Operand x = c.StackDepth() != 0 ? c.operandStack.back() : Operand();
  Operand lo;
  lo.symbol = c.GetNewTemp(Fixed(SD_SCALAR, EbpMedium, EbtUInt));
  lo.SetMask();
  c.Push(lo);
  c.AddVectorOp(IL_OP_AND, 3);
  c.Pop();
  c.Push(Lane(n2, kLaneY));
  c.Push(x);
  Operand hi;
  hi.symbol = c.GetNewTemp(Fixed(SD_SCALAR, EbpMedium, EbtUInt));
  hi.SetMask();
  c.Push(hi);
  c.AddVectorOp(IL_OP_U_SHR, 3);
  c.Pop();
  Operand f;
  f.symbol = c.GetNewTemp(Fixed(SD_VEC2, EbpHigh, EbtFloat));
  f.SetMask();
  const ILOpCode toFloat = isSigned ? IL_OP_ITOF : IL_OP_UTOF;
  c.Push(lo);
  c.Push(Component(f, 0));
  c.AddVectorOp(toFloat, 2);
  c.Pop();
  c.Push(hi);
  c.Push(Component(f, 1));
  c.AddVectorOp(toFloat, 2);
  c.Pop();
  f.swizzle = (f.swizzle & ~operand_bits::kSelectors) | operand_bits::kIdentity;
  c.Push(f);
  c.Push(Lane(k, kLaneZ));
  c.StackSwap();
  c.Push(f);
  c.AddVectorOp(IL_OP_DIV, 3);
  if (isSigned) {
    c.Pop();
    c.Push(Lane(k, kLaneX));
    c.Push(Lane(k, kLaneY));
    c.Push(f);
    c.Push(f);
    c.AddVectorOp(IL_OP_CLAMP, 4);
  }
}

void TKyvCompilerHalti::AddPackSnorm2x16(TIntermUnary* node) { PackNormalised(*this, node, true); }
void TKyvCompilerHalti::AddPackUnorm2x16(TIntermUnary* node) { PackNormalised(*this, node, false); }
void TKyvCompilerHalti::AddUnpackSnorm2x16(TIntermUnary* node) { UnpackNormalised(*this, node, true); }
void TKyvCompilerHalti::AddUnpackUnorm2x16(TIntermUnary* node) { UnpackNormalised(*this, node, false); }

void TKyvCompilerHalti::AddPackHalf2x16(TIntermUnary* node) {
  int shift[4] = {16, 0, 0, 0};
  Symbol* n = SymbolFromNumberConstantDefinition(shift, DefaultPrecision(), EbtInt);
  TraverseNode(node->getOperand());
  Operand p;
  p.symbol = GetNewTemp(SD_VEC2, EbpMedium);
  p.SetMask();
  Push(p);
  AddVectorOp(IL_OP_F_2_F16, 2);
  // The half encodings are read on as 16-bit unsigned fields.
  p.symbol->SetBasicType(EbtUInt);
  Operand u;
  u.symbol = GetNewTemp(Fixed(SD_UVEC2, EbpHigh, EbtUInt));
  u.SetMask();
  Push(u);
  AddConversion();
  Operand q;
  q.symbol = GetNewTemp(Fixed(SD_SCALAR, EbpHigh, EbtUInt));
  q.SetMask();
  Push(Lane(n, operand_bits::kIdentity));
  Push(Lane(u.symbol, kLaneY));
  Push(q);
  AddScalarOp(IL_OP_I_SHL, 3);
  Push(q);
  AddScalarOp(IL_OP_I_ADD, 3);
}

void TKyvCompilerHalti::AddUnpackHalf2x16(TIntermUnary* node) {
  int masks[4] = {0xFFFF, 16, 0, 0};
  Symbol* n2 = SymbolFromNumberConstantDefinition(masks, DefaultPrecision(), EbtInt);
  Push(Lane(n2, kLaneX));
  TraverseNode(node->getOperand());
  const Operand x = StackDepth() != 0 ? operandStack.back() : Operand();
  Operand w;
  w.symbol = GetNewTemp(Fixed(SD_IVEC2, EbpHigh, EbtInt));
  w.SetMask();
  Push(Component(w, 0));
  AddVectorOp(IL_OP_AND, 3);
  Pop();
  Push(Lane(n2, kLaneY));
  Push(x);
  Push(Component(w, 1));
  AddVectorOp(IL_OP_U_SHR, 3);
  Pop();
  // The two fields to medium precision (an i32 to i16 conversion), then
  // read as half floats.
  Push(w);
  Operand m;
  m.symbol = GetNewTemp(Fixed(SD_IVEC2, EbpMedium, EbtInt));
  m.SetMask();
  Push(m);
  AddVectorOp(IL_OP_MOV, 2);
  Operand f;
  f.symbol = GetNewTemp(Fixed(SD_VEC2, EbpHigh, EbtFloat));
  f.SetMask();
  Push(f);
  AddVectorOp(IL_OP_F16_2_F, 2);
}
