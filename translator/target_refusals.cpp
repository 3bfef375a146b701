// Constructs the Zentho target cannot compute, refused by name when the
// stage compiles. Its back end keeps every integer in a float lane and has
// no 32-bit integer lanes, so it has no integer bit operators, no bit
// reinterpretation of a float, no pack or unpack of 16-bit fields and no
// test of a float's bit pattern. A program that writes one of them is
// refused with the construct the author wrote ("'<<' is not supported on
// this target: ..."), on its line, rather than at link time with the IL
// operation it would have become. Constant expressions are folded by the
// front end before they get here, so `1u << 3` still builds.
#include <string>

#include "translator/kyv_compiler.h"

namespace {

constexpr const char* kBitOperations = "its integers are kept in float lanes, which have no bit operations";
constexpr const char* kPackedFields = "it has no 32-bit integer lanes to hold two 16-bit fields";
constexpr const char* kFloatBits = "it has no 32-bit integer lanes to hold the bits of a float";

struct Refusal {
  TOperator op;
  const char* name;
  const char* gap;
};

// `~` is refused on uint only: on int it is exactly -x - 1 in a float lane.
constexpr Refusal kRefusals[] = {
    {EOpLeftShift, "<<", kBitOperations},
    {EOpRightShift, ">>", kBitOperations},
    {EOpAnd, "&", kBitOperations},
    {EOpInclusiveOr, "|", kBitOperations},
    {EOpExclusiveOr, "^", kBitOperations},
    {EOpLeftShiftAssign, "<<=", kBitOperations},
    {EOpRightShiftAssign, ">>=", kBitOperations},
    {EOpAndAssign, "&=", kBitOperations},
    {EOpInclusiveOrAssign, "|=", kBitOperations},
    {EOpExclusiveOrAssign, "^=", kBitOperations},
    {EOpBitwiseNot, "~", kBitOperations},
    {EOpPackSnorm2x16, "packSnorm2x16", kPackedFields},
    {EOpUnpackSnorm2x16, "unpackSnorm2x16", kPackedFields},
    {EOpPackUnorm2x16, "packUnorm2x16", kPackedFields},
    {EOpUnpackUnorm2x16, "unpackUnorm2x16", kPackedFields},
    {EOpPackHalf2x16, "packHalf2x16", kPackedFields},
    {EOpUnpackHalf2x16, "unpackHalf2x16", kPackedFields},
    {EOpFloatBitsToInt, "floatBitsToInt", kFloatBits},
    {EOpFloatBitsToUint, "floatBitsToUint", kFloatBits},
    {EOpIntBitsToFloat, "intBitsToFloat", kFloatBits},
    {EOpUintBitsToFloat, "uintBitsToFloat", kFloatBits},
    {EOpIsNan, "isnan", kFloatBits},
    {EOpIsInf, "isinf", kFloatBits},
};

const char* const kUnsignedNames[] = {"uint", "uvec2", "uvec3", "uvec4"};

}  // namespace

void TKyvCompiler::RefuseConstruct(const char* name, const char* forType, const char* gap, int line) {
  std::string message = "'";
  message += name;
  message += "' is not supported ";
  if (forType != nullptr) {
    message += "for ";
    message += forType;
    message += " ";
  }
  message += "on this target: ";
  message += gap;
  message += ".";
  externalError(message.c_str(), line);
}

bool TKyvCompiler::RefusedOnTarget(TIntermOperator* node) {
  if (!ForZenthoTarget()) return false;
  const Refusal* refusal = nullptr;
  for (const Refusal& r : kRefusals) {
    if (r.op == node->getOp()) refusal = &r;
  }
  if (refusal == nullptr) return false;
  const char* forType = nullptr;
  if (refusal->op == EOpBitwiseNot) {
    const int size = node->getNominalSize();
    if (node->getBasicType() != EbtUInt || size < 1 || size > 4) return false;
    forType = kUnsignedNames[size - 1];
  }
  RefuseConstruct(refusal->name, forType, refusal->gap, node->getLine());
  // The operands are still translated, so that a refusal inside them is
  // reported too; the node leaves its one result Operand.
  const size_t depth = StackDepth();
  if (TIntermUnary* u = node->getAsUnaryNode()) {
    TraverseNode(u->getOperand());
  } else if (TIntermBinary* b = node->getAsBinaryNode()) {
    TraverseNode(b->getLeft());
    TraverseNode(b->getRight());
  }
  TrimStack(depth);
  PushResultTemp(node);
  return true;
}
