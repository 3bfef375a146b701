// The precision patcher: one bottom-up walk over the checked tree that gives
// every typed node without a precision the largest precision of its operands,
// at least the default.
#include <algorithm>

#include "sh_interface.h"
#include "translator/translator.h"

namespace {

// Returns 0 for a null node or one without a type, so such operands drop out of a std::max and
// callers can test p == 0 for "nothing known".
int PrecisionOf(TIntermNode* node) {
  TIntermTyped* t = node != nullptr ? node->getAsTyped() : nullptr;
  return t != nullptr ? static_cast<int>(t->getPrecision()) : 0;
}

}  // namespace

TKyvASTPatcher::TKyvASTPatcher(EShLanguage language, TInfoSink& sink, const ShCompilerOptions* o)
    : TKyvCompilerTraverseInterface(language, sink), options(o) {}

// The tree is changed in place and the result is true whatever the walk met.
bool TKyvASTPatcher::compile(TIntermNode* root) {
  TraverseNode(root);
  return true;
}

int TKyvASTPatcher::DefaultPrecision() const {
  return options != nullptr && options->expressionHighPrecision != 0 ? EbpHigh : EbpMedium;
}
// Without options the base is 0, which the unary, aggregate, selection and loop visits replace by
// DefaultPrecision() when no operand has a precision either.
int TKyvASTPatcher::BasePrecision() const { return options != nullptr ? static_cast<int>(options->basePrecision) : 0; }

// Nested structures are entered even when the member itself already has a precision, since their
// own members may still lack one. Members are written through the pointers in the list, so types
// sharing that list see the change.
void TKyvASTPatcher::setStructPrecision(TType* type, int p) {
  TTypeList* members = type != nullptr ? type->getStruct() : nullptr;
  if (members == nullptr) return;
  for (TTypeLine& line : *members) {
    TType* m = line.type;
    if (m == nullptr) continue;
    if (m->getBasicType() == EbtStruct) setStructPrecision(m, p);
    if (m->getPrecision() == EbpUndefined) m->setPrecision(static_cast<TPrecision>(p));
  }
}

// Only an undefined precision is filled in, so the first Patch of a node wins and later ones leave
// it alone. Null and untyped nodes are accepted, which lets callers pass optional children
// unchecked.
void TKyvASTPatcher::Patch(TIntermNode* node, int p) {
  TIntermTyped* typed = node != nullptr ? node->getAsTyped() : nullptr;
  if (typed == nullptr) return;
  TType* type = typed->getTypePointer();
  if (type->getBasicType() == EbtStruct) setStructPrecision(type, p);
  if (type->getPrecision() == EbpUndefined) type->setPrecision(static_cast<TPrecision>(p));
}

void TKyvASTPatcher::TraverseBinaryNode(TIntermBinary* node) {
  // Children first, the left spine without recursion; then each node of the
  // chain from the bottom up.
  const int d = DefaultPrecision();
  WalkLeftSpine(
      node, [&](TIntermNode* leftmost) { TraverseNode(leftmost); },
      [&](TIntermBinary* b) {
        TraverseNode(b->getRight());
        // The default takes part in the maximum here, so p is never below it. For a + b + c with a
        // medium, b undefined, c high and a medium default, b and a + b become medium first; the
        // outer sum then becomes high, while a + b stays medium.
        const int p = std::max({d, PrecisionOf(b->getLeft()), PrecisionOf(b->getRight())});
        Patch(b->getLeft(), p);
        Patch(b->getRight(), p);
        Patch(b, p);
      });
}

void TKyvASTPatcher::TraverseUnaryNode(TIntermUnary* node) {
  TraverseNode(node->getOperand());
  int p = std::max(BasePrecision(), PrecisionOf(node->getOperand()));
  // Unlike in a binary node, the default is used only when nothing is known: with no base
  // precision, a low operand gives a low result.
  if (p == 0) p = DefaultPrecision();
  Patch(node->getOperand(), p);
  Patch(node, p);
}

void TKyvASTPatcher::TraverseAggregateNode(TIntermAggregate* node) {
  int p = BasePrecision();
  for (TIntermNode* child : node->getSequence()) {
    TraverseNode(child);
    p = std::max(p, PrecisionOf(child));
  }
  if (p == 0) p = DefaultPrecision();
  // User calls and definitions keep what their declarations give them.
  if (node->getOp() == EOpFunctionCall || node->getOp() == EOpFunction) return;
  // Reached for operators other than user calls and definitions; for those two the children have
  // been visited, but get nothing from this node.
  for (TIntermNode* child : node->getSequence()) Patch(child, p);
  Patch(node, p);
}

void TKyvASTPatcher::TraverseSelectionNode(TIntermSelection* node) {
  TraverseNode(node->getCondition());
  if (node->getTrueBlock() != nullptr) TraverseNode(node->getTrueBlock());
  if (node->getFalseBlock() != nullptr) TraverseNode(node->getFalseBlock());
  int p = std::max({BasePrecision(), PrecisionOf(node->getCondition()), PrecisionOf(node->getTrueBlock()),
                    PrecisionOf(node->getFalseBlock())});
  if (p == 0) p = DefaultPrecision();
  Patch(node->getCondition(), p);
  Patch(node->getTrueBlock(), p);
  Patch(node->getFalseBlock(), p);
  Patch(node, p);
}

void TKyvASTPatcher::TraverseLoopNode(TIntermLoop* node) {
  TIntermNode* parts[3] = {node->isTestFirst() ? node->getTest() : nullptr, node->getBody(), node->getTerminal()};
  // The test of a do-while loop is visited last, after body and terminal, as it runs. In either
  // kind of loop one of the two test slots is null and is skipped.
  TIntermNode* lastTest = node->isTestFirst() ? nullptr : node->getTest();
  int p = BasePrecision();
  for (TIntermNode* part : parts) {
    if (part == nullptr) continue;
    TraverseNode(part);
    p = std::max(p, PrecisionOf(part));
  }
  if (lastTest != nullptr) {
    TraverseNode(lastTest);
    p = std::max(p, PrecisionOf(lastTest));
  }
  if (p == 0) p = DefaultPrecision();
  for (TIntermNode* part : parts) Patch(part, p);
  Patch(lastTest, p);
}

void TKyvASTPatcher::TraverseBranchNode(TIntermBranch* node) {
  TIntermTyped* e = node->getExpression();
  if (e == nullptr) return;
  TraverseNode(e);
  // Has an effect only if the visit of the expression left it undefined; the precision declared
  // for the function is not consulted.
  Patch(e, DefaultPrecision());
}
