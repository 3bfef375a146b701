/*
 * Prints a shader syntax tree as indented text into the debug stream of an info sink. outputTree
 * fills a traverser with one callback per node kind and starts the walk at the root; the callbacks
 * reach the sink through that traverser, write the location and indent, then the node's own text.
 * Callbacks that return true leave the children to the traverser, while those for selections,
 * loops and branches walk their children themselves and return false. Operator names come from
 * three arrays indexed by operator number and built at compile time.
 */
#include <array>

#include "frontend/intermediate.h"
#include "platform/pvx.h"

namespace {

// The number is used directly as an array index, so it must not be negative and must lie below the
// N given to IndexNames.
struct OpName {
  int op;
  const char* name;
};

// An operator-indexed table built at compile time from (operator, name) rows.
template <size_t N, size_t M>
constexpr std::array<const char*, N> IndexNames(const OpName (&rows)[M]) {
  // The braces set each slot to null first, so an operator without a row ends up with no name: 34
  // has no binary row, and BinaryOperatorName(34) returns null.
  std::array<const char*, N> table{};
  // The tables are constexpr, so a row whose number is N or more stops the build instead of
  // writing past the array. If two rows had the same number, the later one would win.
  for (const OpName& r : rows) table[static_cast<size_t>(r.op)] = r.name;
  return table;
}

// Rows may leave gaps, since IndexNames places them by number and not by position.
constexpr OpName kBinaryRows[] = {
    {23, "add"},
    {24, "subtract"},
    {25, "component-wise multiply"},
    {26, "divide"},
    {27, "right-shift"},
    {28, "left-shift"},
    {29, "bitwise and"},
    {30, "inclusive-or"},
    {31, "exclusive-or"},
    {32, "Compare Equal"},
    {33, "Compare Not Equal"},
    {36, "Compare Less Than"},
    {37, "Compare Greater Than"},
    {38, "Compare Less Than or Equal"},
    {39, "Compare Greater Than or Equal"},
    {41, "vector-scale"},
    {42, "vector-times-matrix"},
    {43, "matrix-times-vector"},
    {44, "matrix-scale"},
    {45, "logical-or"},
    {46, "logical-xor"},
    {47, "logical-and"},
    {48, "direct index"},
    {49, "indirect index"},
    {50, "direct index for structure"},
    {52, "vector swizzle"},
    {82, "mod"},
    {119, "matrix-multiply"},
    {163, "move second child to first child"},
    {164, "add second child into first child"},
    {165, "subtract second child into first child"},
    {166, "multiply second child into first child"},
    {167, "matrix mult second child into first child"},
    {168, "vector scale second child into first child"},
    {169, "matrix scale second child into first child"},
    {170, "matrix mult second child into first child"},
    {171, "divide second child into first child"},
    {172, "mod second child into first child"},
    {173, "and second child into first child"},
    {174, "or second child into first child"},
    {175, "exclusive or second child into first child"},
    {176, "left shift second child into first child"},
    {177, "right shift second child into first child"},
};

constexpr OpName kUnaryRows[] = {
    {5, "Negate value"},
    {6, "Negate conditional"},
    {7, "Negate conditional"},
    {8, "Bitwise not"},
    {9, "Post-Increment"},
    {10, "Post-Decrement"},
    {11, "Pre-Increment"},
    {12, "Pre-Decrement"},
    {13, "Convert int to bool"},
    {14, "Convert float to bool"},
    {15, "Convert bool to float"},
    {16, "Convert int to float"},
    {17, "Convert float to int"},
    {18, "Convert bool to int"},
    {19, "Convert uint to float"},
    {53, "radians"},
    {54, "degrees"},
    {55, "sine"},
    {56, "cosine"},
    {57, "tangent"},
    {58, "arc sine"},
    {59, "arc cosine"},
    {60, "arc tangent"},
    {61, "hyperbolic sine"},
    {62, "hyperbolic cosine"},
    {63, "hyperbolic tangent"},
    {64, "arc hyperbolic sine"},
    {65, "arc hyperbolic cosine"},
    {66, "arc hyperbolic tangent"},
    {68, "exp"},
    {69, "log"},
    {70, "exp2"},
    {71, "log2"},
    {72, "sqrt"},
    {73, "inverse sqrt"},
    {74, "Absolute value"},
    {75, "Sign"},
    {76, "Floor"},
    {80, "Ceiling"},
    {81, "Fraction"},
    {100, "length"},
    {104, "normalize"},
    {116, "dPdx"},
    {117, "dPdy"},
    {118, "fwidth"},
    {120, "any"},
    {121, "all"},
};

// Some numbers occur in more than one table: 60 is also a unary row, and 36 to 39 and 82 are also
// binary rows. The kind of node decides which table is asked, so a name added to one table is not
// found through the others.
constexpr OpName kAggregateRows[] = {
    {34, "Equal"},
    {35, "NotEqual"},
    {36, "Compare Less Than"},
    {37, "Compare Greater Than"},
    {38, "Compare Less Than or Equal"},
    {39, "Compare Greater Than or Equal"},
    {60, "arc tangent"},
    {67, "pow"},
    {82, "mod"},
    {83, "min"},
    {84, "max"},
    {85, "clamp"},
    {86, "mix"},
    {88, "step"},
    {89, "smoothstep"},
    {101, "distance"},
    {102, "dot-product"},
    {103, "cross-product"},
    {105, "face-forward"},
    {106, "reflect"},
    {107, "refract"},
    {113, "isnan"},
    {114, "isinf"},
    {115, "modf"},
    {122, "itof"},
    {123, "ftoi"},
    {124, "skipPixels"},
    {125, "readInput"},
    {126, "writePixel"},
    {127, "bitmapLSB"},
    {128, "bitmapMSB"},
    {129, "writeOutput"},
    {130, "readPixel"},
    {137, "Construct int"},
    {138, "Construct uint"},
    {139, "Construct bool"},
    {140, "Construct float"},
    {141, "Construct vec2"},
    {142, "Construct vec3"},
    {143, "Construct vec4"},
    {144, "Construct bvec2"},
    {145, "Construct bvec3"},
    {146, "Construct bvec4"},
    {147, "Construct ivec2"},
    {148, "Construct ivec3"},
    {149, "Construct ivec4"},
    {150, "Construct ivec2"},
    {151, "Construct ivec3"},
    {152, "Construct ivec4"},
    {153, "Construct mat2x2"},
    {154, "Construct mat2x3"},
    {155, "Construct mat2x4"},
    {156, "Construct mat3x2"},
    {157, "Construct mat3x3"},
    {158, "Construct mat3x4"},
    {159, "Construct mat4x2"},
    {160, "Construct mat4x3"},
    {161, "Construct mat4x4"},
    {162, "Construct structure"},
    {193, "texture2d"},
    {196, "texture2dproj"},
    {199, "texture2dlod"},
    {210, "texture2dprojlod"},
    {229, "texture2DShadow"},
    {230, "textureCubeShadow"},
    {231, "texture2DArrayShadow"},
    {232, "texture2DShadowProj"},
    {233, "texture2DShadowLod"},
    {234, "texture2DShadowProjLod"},
    {235, "texture2DShadowOffset"},
    {236, "texture3d"},
    {239, "texture3dproj"},
    {240, "texture3dlod"},
    {241, "texture3dprojlod"},
    {251, "texturecube"},
    {254, "texturecubelod"},
    {263, "texture2DShadowProjOffset"},
    {270, "texture2DShadowLodOffset"},
    {277, "texture2DShadowProjLodOffset"},
    {296, "texture2DShadowCubeGrad"},
    {300, "texture2DArrayShadowGrad"},
    {307, "texture2DShadowgradOffset"},
    {311, "texture2DShadowArrayGradOffset"},
    {322, "texture2DShadowProjGradOffset"},
};

// The aggregate table ends at 322: every operator of 323 or more has no name.
constexpr auto kBinaryNames = IndexNames<178>(kBinaryRows);
// The size must be at least the highest row number plus one: the last unary row is 121, hence 122.
// A row with a higher number needs a larger size here.
constexpr auto kUnaryNames = IndexNames<122>(kUnaryRows);
constexpr auto kAggregateNames = IndexNames<323>(kAggregateRows);

template <size_t N>
const char* Lookup(const std::array<const char*, N>& table, int op) {
  // The range is tested before the index is used. With the binary table, 177 gives the last row,
  // while 178 and -1 both give null.
  return op >= 0 && static_cast<size_t>(op) < N ? table[static_cast<size_t>(op)] : nullptr;
}

// The callbacks are plain functions that receive only the traverser, so the sink travels with it.
// It is held by reference and must outlive the walk.
struct TOutputTraverser : TIntermTraverser {
  explicit TOutputTraverser(TInfoSink& i) : infoSink(i) {}
  TInfoSink& infoSink;
};

// The cast is unchecked, so the callbacks below may be installed only on a TOutputTraverser.
TInfoSink& SinkOf(TIntermTraverser* it) { return static_cast<TOutputTraverser*>(it)->infoSink; }

// " (" + the node type's complete text + ")".
void AppendTypeSuffix(TInfoSinkBase& out, const TIntermTyped* node) {
  out.append(" (");
  out.append(node->getTypeRef().getCompleteString());
  out.append(")");
}

}  // namespace

// These three return null, not an empty text, for an operator without a name, so a caller has to
// test the result before appending it. The names are string literals and stay valid for the whole
// run.
const char* BinaryOperatorName(int op) { return Lookup(kBinaryNames, op); }
const char* UnaryOperatorName(int op) { return Lookup(kUnaryNames, op); }
const char* AggregateOperatorName(int op) { return Lookup(kAggregateNames, op); }

// Begins an output line with the source location and two spaces per level, so depth 3 gives six
// spaces. It writes no line break: the caller adds the text and ends the line. The node is
// dereferenced and must not be null.
void OutputTreeText(TInfoSink& infoSink, TIntermNode* node, int depth) {
  char loc[64];
  FormatLocation(loc, sizeof loc, node->getLine());
  infoSink.debug.append(loc);
  for (int i = 0; i < depth; ++i) infoSink.debug.append("  ");
}

// A symbol is a leaf, so unlike the callbacks for inner nodes this one has no result to say
// whether children should be visited.
void OutputSymbol(TIntermSymbol* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  OutputTreeText(sink, node, it->depth);
  // Bounded: a long name is cut, never overrun.
  char buf[100];
  os_snprintf(buf, sizeof buf, "'%s' (%s)\n", node->getSymbol().c_str(),
              node->getTypeRef().getCompleteString().c_str());
  sink.debug.append(buf);
}

bool OutputBinary(bool, TIntermBinary* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  OutputTreeText(sink, node, it->depth);
  const char* name = BinaryOperatorName(node->getOp());
  // An operator missing from the table still gets a line with its type, so the tree stays readable
  // around it.
  sink.debug.append(name != nullptr ? name : "<unknown op>");
  AppendTypeSuffix(sink.debug, node);
  sink.debug.append("\n");
  // True lets the traverser go on to the operands, whose lines then follow this one.
  return true;
}

bool OutputUnary(bool, TIntermUnary* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  OutputTreeText(sink, node, it->depth);
  const char* name = UnaryOperatorName(node->getOp());
  if (name != nullptr) {
    sink.debug.append(name);
  } else {
    sink.debug.append("ERROR: ");
    sink.debug.append("Bad unary op");
    sink.debug.append("\n");
  }
  AppendTypeSuffix(sink.debug, node);
  sink.debug.append("\n");
  return true;
}

bool OutputAggregate(bool, TIntermAggregate* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  TInfoSinkBase& out = sink.debug;
  OutputTreeText(sink, node, it->depth);
  // EOpNull marks a list that is still being collected: growAggregate extends just such nodes. One
  // that reaches the printer was never given an operator, so it is reported here, before the name
  // lookup, and its children are still printed.
  if (node->getOp() == EOpNull) {
    out.append("ERROR: ");
    out.append("node is still EOpNull!");
    out.append("\n");
    return true;
  }
  // These operators have their own wording, partly with the function's name, and return at once.
  // The others drop out of the switch and take their name from the aggregate table.
  switch (node->getOp()) {
    case EOpSequence: out.append("Sequence\n"); return true;
    case EOpComma: out.append("Comma\n"); return true;
    case EOpFunctionCall:
      out.append("Function Call: ");
      out.append(node->getName());
      AppendTypeSuffix(out, node);
      out.append("\n");
      return true;
    case EOpFunction:
      out.append("Function - ");
      // Only the basic type of the result is written for a definition, so its vector or matrix
      // size does not show on this line.
      out.append(getBasicString(node->getBasicType()));
      out.append(" ");
      out.append(node->getName());
      out.append("\n");
      return true;
    case EOpParameters:
      out.append("Function Parameters: ");
      out.append("\n");
      return true;
    default: break;
  }
  const char* name = AggregateOperatorName(node->getOp());
  if (name != nullptr) {
    out.append(name);
  } else {
    out.append("ERROR: ");
    out.append("Bad aggregation op");
    out.append("\n");
  }
  AppendTypeSuffix(out, node);
  out.append("\n");
  return true;
}

// Visits the condition and both blocks itself because a caption has to come before each of them.
// The false at the end keeps the traverser from printing the same children a second time.
bool OutputSelection(bool, TIntermSelection* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  TInfoSinkBase& out = sink.debug;
  OutputTreeText(sink, node, it->depth);
  out.append("Test condition and select");
  AppendTypeSuffix(out, node);
  out.append("\n");

  // The captions sit one level below the node's own line. The traverser is shared by the whole
  // walk, so this step must be undone before returning, or all later nodes would be indented too
  // far.
  ++it->depth;
  OutputTreeText(sink, node, it->depth);
  out.append("Condition\n");
  if (node->getCondition() != nullptr) node->getCondition()->traverse(it);

  OutputTreeText(sink, node, it->depth);
  if (node->getTrueBlock() != nullptr) {
    out.append("true case\n");
    node->getTrueBlock()->traverse(it);
  } else {
    out.append("true case is null\n");
  }
  // A missing true block gets a line saying so, but a missing false block leaves no trace. That is
  // the normal case for an if without else and for a switch, where addSelection passes null.
  if (node->getFalseBlock() != nullptr) {
    OutputTreeText(sink, node, it->depth);
    out.append("false case\n");
    node->getFalseBlock()->traverse(it);
  }
  --it->depth;
  return false;
}

bool OutputLoop(bool, TIntermLoop* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  TInfoSinkBase& out = sink.debug;
  OutputTreeText(sink, node, it->depth);
  out.append("Loop with condition ");
  // The line reads "Loop with condition tested first" for a while or for loop, and "Loop with
  // condition not tested first" when the body runs before the test.
  if (!node->isTestFirst()) out.append("not ");
  out.append("tested first\n");

  ++it->depth;
  OutputTreeText(sink, node, it->depth);
  if (node->getTest() != nullptr) {
    out.append("Loop Condition\n");
    node->getTest()->traverse(it);
  } else {
    out.append("No loop condition\n");
  }
  OutputTreeText(sink, node, it->depth);
  if (node->getBody() != nullptr) {
    out.append("Loop Body\n");
    node->getBody()->traverse(it);
  } else {
    out.append("No loop body\n");
  }
  // A loop without a terminal expression gets no line for it, unlike a missing test or body, which
  // are both mentioned.
  if (node->getTerminal() != nullptr) {
    OutputTreeText(sink, node, it->depth);
    out.append("Loop Terminal Expression\n");
    node->getTerminal()->traverse(it);
  }
  --it->depth;
  return false;
}

bool OutputBranch(bool, TIntermBranch* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  TInfoSinkBase& out = sink.debug;
  OutputTreeText(sink, node, it->depth);
  switch (node->getFlowOp()) {
    case EOpKill: out.append("Branch: Kill"); break;
    case EOpReturn: out.append("Branch: Return"); break;
    case EOpBreak: out.append("Branch: Break"); break;
    case EOpContinue: out.append("Branch: Continue"); break;
    default: out.append("Branch: Unknown Branch"); break;
  }
  if (node->getExpression() != nullptr) {
    out.append(" with expression\n");
    // Only the expression is one level deeper. The depth goes back at once, and the false below
    // stops the traverser from visiting the expression again.
    ++it->depth;
    node->getExpression()->traverse(it);
    --it->depth;
  } else {
    out.append("\n");
  }
  return false;
}

void OutputConstantUnion(TIntermConstantUnion* node, TIntermTraverser* it) {
  TInfoSink& sink = SinkOf(it);
  const int64_t count = ConstantCellCount(node->getTypeRef());
  const constUnion* values = node->getUnionArrayPointer();
  // A constant without a value array prints nothing at all, not even a location.
  if (values == nullptr) return;
  // Each cell gets its own line with the same location and indent, so a constant of three cells
  // takes three lines.
  for (int64_t i = 0; i < count; ++i) {
    OutputTreeText(sink, node, it->depth);
    char buf[300];
    // The type is read from each cell and not from the node, so a constant whose cells have
    // different types prints each in its own form.
    switch (values[i].getType()) {
      case EbtFloat:
        // The largest float takes 39 digits, a point and six decimals under %f, so the 300 bytes
        // hold any value with its suffix.
        os_snprintf(buf, sizeof buf, "%f (%s)", static_cast<double>(values[i].getFConst()), "const float");
        sink.debug.append(buf);
        break;
      case EbtInt:
      case EbtUInt:
        os_snprintf(buf, sizeof buf, "%d (%s)", values[i].getIConst(), "const int");
        sink.debug.append(buf);
        break;
      case EbtBool:
        sink.debug.append(values[i].getBConst() ? "true" : "false");
        sink.debug.append(" (");
        sink.debug.append("const bool");
        sink.debug.append(")");
        break;
      default:
        sink.info.message(EPrefixInternalError, "Unknown constant", node->getLine());
        continue;
    }
    sink.debug.append("\n");
  }
}

void TIntermediate::outputTree(TIntermNode* root) {
  if (root == nullptr) return;
  // Lives on the stack: the walk below is finished before it goes out of scope.
  TOutputTraverser it(infoSink);
  it.visitSymbol = OutputSymbol;
  it.visitConstantUnion = OutputConstantUnion;
  it.visitBinary = OutputBinary;
  it.visitUnary = OutputUnary;
  it.visitAggregate = OutputAggregate;
  it.visitSelection = OutputSelection;
  it.visitLoop = OutputLoop;
  it.visitBranch = OutputBranch;
  // Only the visit before the children is switched on, so a parent's line comes above theirs. The
  // callbacks ignore their bool argument and would print a node twice if the later visit were on
  // too.
  it.preVisit = 1;
  it.postVisit = 0;
  it.rightToLeft = 0;
  it.depth = 0;
  root->traverse(&it);
}
