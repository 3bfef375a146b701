/*
 * Flattens the constant arguments of a constructor into a caller-supplied array of cells.
 * parseConstTree builds a walker on the stack and traverses the tree with it. ParseAggregate
 * drives the descent through constructors and comma expressions, and ParseConstantUnion does the
 * writing. The two share the walker's state: index is the write cursor carried from one argument
 * to the next, while the size and matrix fields describe a constructor with a single constant
 * argument and hold only while that argument is visited.
 */
#include "frontend/parse_const.h"

#include "frontend/intermediate.h"
#include "platform/pvx.h"

TParseConstTraverser::TParseConstTraverser(constUnion* cells, bool singleConstant, TOperator constructor,
                                           TInfoSink& sink, TSymbolTable& table, const TType& t)
    : unionArray(cells),
      type(t),
      constructorType(constructor),
      singleConstantParam(singleConstant),
      infoSink(sink),
      symbolTable(table) {
  visitSymbol = ParseSymbol;
  visitConstantUnion = ParseConstantUnion;
  visitBinary = ParseBinary;
  visitUnary = ParseUnary;
  visitSelection = ParseSelection;
  visitAggregate = ParseAggregate;
  visitLoop = ParseLoop;
  visitBranch = ParseBranch;
  depth = 0;
  // Callbacks run before a node's children and not again afterwards, so no cell is appended twice.
  preVisit = 1;
  postVisit = 0;
  rightToLeft = 0;
}

namespace {

// The cast is unchecked, so the callbacks below may only be installed on a TParseConstTraverser.
TParseConstTraverser* Walker(TIntermTraverser* it) { return static_cast<TParseConstTraverser*>(it); }

// "'constructor' : assigning non-constant to ..." with the walker's type, in
// 200 bytes.
void NonConstantError(TParseConstTraverser* w, int line, bool quoted) {
  char buf[200];
  os_snprintf(buf, sizeof buf,
              quoted ? "'constructor' : assigning non-constant to '%s'" : "'constructor' : assigning non-constant to %s",
              w->type.getCompleteString().c_str());
  w->infoSink.info.message(EPrefixError, buf, line);
  w->error = true;
}

constUnion FloatCell(float f) {
  constUnion c;
  c.setFConst(f);
  return c;
}

}  // namespace

void ParseSymbol(TIntermSymbol* node, TIntermTraverser* it) {
  Walker(it)->infoSink.info.message(EPrefixInternalError, "Symbol Node found in constant constructor", node->getLine());
}

bool ParseBinary(bool, TIntermBinary* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  if (node->getQualifier() != EvqConst)
    NonConstantError(w, node->getLine(), false);
  else
    w->infoSink.info.message(EPrefixInternalError, "Binary Node found in constant constructor", node->getLine());
  return false;
}

bool ParseUnary(bool, TIntermUnary* node, TIntermTraverser* it) {
  NonConstantError(Walker(it), node->getLine(), true);
  return false;
}

bool ParseSelection(bool, TIntermSelection* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  w->infoSink.info.message(EPrefixInternalError, "Selection Node found in constant constructor", node->getLine());
  w->error = true;
  return false;
}

bool ParseLoop(bool, TIntermLoop* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  w->infoSink.info.message(EPrefixInternalError, "Loop Node found in constant constructor", node->getLine());
  w->error = true;
  return false;
}

bool ParseBranch(bool, TIntermBranch* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  w->infoSink.info.message(EPrefixInternalError, "Branch Node found in constant constructor", node->getLine());
  w->error = true;
  return false;
}

bool ParseAggregate(bool, TIntermAggregate* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  const TOperator op = node->getOp();
  if (op != EOpComma && !node->isConstructor()) {
    NonConstantError(w, node->getLine(), true);
    return false;
  }
  TIntermSequence& sequence = node->getSequence();
  // An empty argument list fails through the error flag alone, with no message.
  if (sequence.empty()) {
    w->error = true;
    return false;
  }
  const bool single = sequence.size() == 1 && sequence[0] != nullptr && sequence[0]->getAsConstantUnion() != nullptr;
  if (single) {
    const TType& t = node->getTypeRef();
    w->singleConstantParam = true;
    w->constructorType = op;
    // The size comes from this node's type, not from the walker's, so a nested constructor fills
    // only its own share. In vec4(vec2(1.0), 2.0, 3.0) the inner node writes two cells and leaves
    // index at 2 for the rest.
    w->size = static_cast<int>(ConstantCellCount(t));
    w->isMatrix = t.isMatrix();
    if (w->isMatrix) {
      w->matrixSize = t.getNominalSize();
      w->matrixColumnSize = t.getColumnSize();
    }
  }
  for (TIntermNode* child : sequence) {
    // Each comma operand starts again at cell 0 and overwrites the one before, so two vec2
    // operands (1, 2) and (3, 4) leave 3, 4.
    if (op == EOpComma) w->index = 0;
    if (child != nullptr) child->traverse(it);
  }
  if (single) {
    // Back to append mode, or the next sibling argument would be spread as if it were a sole
    // argument.
    w->constructorType = EOpNull;
    w->singleConstantParam = false;
    w->size = 0;
    w->isMatrix = false;
    w->matrixSize = 0;
    w->matrixColumnSize = 0;
  }
  // The children were already walked above; false keeps the traverser from descending into them
  // again.
  return false;
}

void ParseConstantUnion(TIntermConstantUnion* node, TIntermTraverser* it) {
  TParseConstTraverser* w = Walker(it);
  const int64_t total = ConstantCellCount(w->type);
  const int64_t n = ConstantCellCount(node->getTypeRef());
  const constUnion* cells = node->getUnionArrayPointer();
  // A full target is no error: further arguments are ignored.
  if (w->index >= total || cells == nullptr || n <= 0) return;
  constUnion* out = w->unionArray;

  if (!w->singleConstantParam) {
    // In argument order; the surplus of the last argument is dropped.
    for (int64_t i = 0; i < n && w->index < total; ++i) out[w->index++] = cells[i];
    return;
  }

  if (!w->isMatrix) {
    // A scalar fills the whole value; a larger argument gives its leading cells.
    for (int k = 0; k < w->size && w->index < total; ++k) {
      // With a scalar 2.0 and size 3 the cells become 2, 2, 2; a vec4 argument with size 2 gives
      // its first two cells.
      if (n > 1 && k >= n) break;
      out[w->index++] = n == 1 ? cells[0] : cells[k];
    }
    return;
  }

  // A matrix from one argument: every cell from the first, the index unchanged.
  const int columns = w->matrixSize;
  const int rows = w->matrixColumnSize;
  const TType& source = node->getTypeRef();
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      // Cells are stored column by column, so column 1, row 0 of a 3x3 matrix is cell 3.
      const int64_t cell = static_cast<int64_t>(c) * rows + r;
      if (cell >= total) continue;
      if (n == 1) {
        // A scalar goes on the diagonal only: 5.0 in a 2x2 matrix gives 5, 0, 0, 5.
        out[cell] = r == c ? cells[0] : FloatCell(0.0f);
      } else if (!source.isMatrix()) {
        out[cell] = cell < n ? cells[cell] : FloatCell(0.0f);
      } else {
        // The overlapping part of the source matrix, the identity elsewhere.
        const int sourceColumns = source.getNominalSize();
        const int sourceRows = source.getColumnSize();
        // The source is indexed with its own row count. For a 2x2 source in a 3x3 target, column
        // 1, row 0 reads source cell 2 into cell 3, and cell 8 becomes 1.
        if (c < sourceColumns && r < sourceRows)
          out[cell] = cells[static_cast<int64_t>(c) * sourceRows + r];
        else
          out[cell] = FloatCell(r == c ? 1.0f : 0.0f);
      }
    }
  }
}

bool TIntermediate::parseConstTree(int, TIntermNode* root, constUnion* unionArray, TOperator constructorType,
                                   TSymbolTable& symbolTable, TType type, bool singleConstantParam) {
  // A null root counts as success and leaves unionArray untouched.
  if (root == nullptr) return false;
  TParseConstTraverser it(unionArray, singleConstantParam, constructorType, infoSink, symbolTable, type);
  root->traverse(&it);
  // An error doesn't stop the siblings from being visited, so after a failure the array may be
  // partly filled.
  return it.error;
}
