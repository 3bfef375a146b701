// The parse context record, its diagnostics, the extension and precision
// queries, and the checks on expressions.
#include "frontend/parse_context.h"

#include <cstdarg>
#include <cstdio>

#include "platform/pvx.h"

// Keeps the state of one compile, writes its errors to the info log and judges whether expressions
// are legal. Both constructors finish in setUp, which gives the precision and label stacks their
// bottom entries. The checks look at the types, qualifiers and operators already on the nodes and
// report through error(), which sets the error flag and lets parsing continue. Their result is
// true for a fault; findFunction instead returns null.
TParseContext* GlobalParseContext = nullptr;

TParseContext::TParseContext(TSymbolTable& symt, TIntermediate& interm, EShLanguage lang, TInfoSink& sink,
                             const TCompilerOptions& opts)
    : intermediate(interm), symbolTable(symt), infoSink(sink), language(lang), options(opts) {
  // Has to run after the member initializers, because setUp reads language and options.
  setUp();
}

TParseContext::TParseContext(TInfoSink& sink)
    : intermediate(*new TIntermediate(sink)),
      symbolTable(*new TSymbolTable),
      infoSink(sink),
      language(EShLangVertex),
      options() {
  setUp();
}

void TParseContext::setUp() {
  // The mask limits the option to the values 0 to 3 before the cast. Every stage other than the
  // fragment stage starts at high precision.
  const TPrecision initial = language == EShLangFragment
                                 ? static_cast<TPrecision>(options.defaultFragmentPrecision & 3)
                                 : EbpHigh;
  // The getters call back() without testing for an empty stack, so this bottom entry must never be
  // popped.
  intPrecisionStack.push_back(initial);
  floatPrecisionStack.push_back(initial);
  // The bottom entries stand for code outside any switch, where no label is allowed.
  caseLabelScopes.push_back(false);
  defaultLabelScopes.push_back(false);
  allowDoubleUnderscore = options.allowDoubleUnderscore != 0;
  initializeExtensionBehavior();
}

// ---------------------------------------------------------------------------
// Diagnostics.

void TParseContext::error(int line, const char* reason, const char* token, const char* extraInfoFormat, ...) {
  char extra[400];
  va_list args;
  va_start(args, extraInfoFormat);
  // Longer text is cut to fit and still terminated, so long type names can shorten a message but
  // not overrun the buffer.
  std::vsnprintf(extra, sizeof extra, extraInfoFormat, args);
  va_end(args);

  char location[64];
  FormatLocation(location, sizeof location, line);

  TInfoSinkBase& info = infoSink.info;
  info.append("ERROR: ");
  info.append(location);
  info.append(": ");
  info.append("'");
  info.append(token);
  info.append("' : ");
  info.append(reason);
  info.append(" ");
  info.append(extra);
  info.append("\n");
  // Nothing is thrown and no jump is made: the caller learns of the error from its own return
  // value, the rest of the front end from the flag and count.
  errorFlag = true;
  ++errorCount;
}

// The reason and token are appended as plain text and the format is fixed, so a percent sign in
// either is printed as it is.
void TParseContext::report(int line, const char* reason, const char* token) { error(line, reason, token, "%s", ""); }

// The right side is the source and is printed first: assigning a float to an int passes left 'int'
// and right 'float' and reads "cannot convert from 'float' to 'int'".
void TParseContext::assignError(int line, const char* op, const TString& left, const TString& right) {
  error(line, "", op, "cannot convert from '%s' to '%s'", right.c_str(), left.c_str());
}

// The operator is passed twice, once as the quoted token and once inside the explanation.
void TParseContext::unaryOpError(int line, const char* op, const TString& operand) {
  error(line, " wrong operand type", op,
        "no operation '%s' exists that takes an operand of type %s (or there is no acceptable conversion)", op,
        operand.c_str());
}

void TParseContext::binaryOpError(int line, const char* op, const TString& left, const TString& right) {
  error(line, " wrong operand types ", op,
        "no operation '%s' exists that takes a left-hand operand of type '%s' and a right operand of type '%s' "
        "(or there is no acceptable conversion)",
        op, left.c_str(), right.c_str());
}

void TParseContext::fragdataError(int line, const char* op, const TString& text) {
  error(line, " bad assignment", op, "%s", text.c_str());
}

// Both fields are reset together, as they answer different questions: the bits in
// enabledExtensions decide whether a use is allowed, and extensionBehavior whether an allowed use
// gives a warning.
void TParseContext::initializeExtensionBehavior() {
  for (int i = 0; i < kExtensionCount; ++i) extensionBehavior[i] = g_glslExtensionSupport[i] != 0 ? 4 : 0;
  enabledExtensions = 0;
}

// The option overrides the scope's default here, while getDefFloatPrecision still returns the
// stack entry itself.
TPrecision TParseContext::getFloatPrecision() const {
  return options.forceHighPrecision != 0 ? EbpHigh : floatPrecisionStack.back();
}

TPrecision TParseContext::getIntPrecision() const {
  return options.forceHighPrecision != 0 ? EbpHigh : intPrecisionStack.back();
}

// ---------------------------------------------------------------------------
// Extensions.

bool TParseContext::extensionSupportCheck(int line, uint32_t extensionMask, const char* name) {
  // An empty mask means the symbol belongs to the core language and needs no extension.
  if (extensionMask == 0) return false;
  // The lowest matching index supplies the name and behaviour used in the messages below.
  int index = -1;
  for (int i = 0; i < kExtensionCount; ++i) {
    if ((extensionMask & ExtensionMask(i)) != 0) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    report(line, "internal error; unknown extension", name);
    return true;
  }
  // One enabled extension out of the mask is enough.
  if ((enabledExtensions & extensionMask) != 0) {
    // Behaviour 3 is "warn": the use is logged but stays acceptable, so the result is still false.
    if (extensionBehavior[index] == 3) {
      TString text(name);
      text += " used from extension ";
      text += kExtensionNames[index];
      infoSink.info.message(EPrefixWarning, text.c_str(), line);
    }
    return false;
  }
  TString reason("requires extension ");
  reason += kExtensionNames[index];
  reason += " to be enabled";
  report(line, reason.c_str(), name);
  return true;
}

bool TParseContext::extensionErrorCheck(int line, const char* extension) {
  // Only this one name is tested; any other extension passes without a report.
  if (os_strcmp(extension, "GL_TVX_flat_varying") == 0 && !flatVaryingPragma) {
    report(line, "parse error (GL_TVX_flat_varying not enabled)", "");
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Expression checks.

bool TParseContext::lValueErrorCheck(int line, const char* op, TIntermTyped* node) {
  // A null node is accepted without a message. For binary nodes the check walks down the left side
  // until it reaches the base expression, whose qualifier then decides.
  if (node == nullptr) return false;
  if (TIntermBinary* binary = node->getAsBinaryNode()) {
    switch (binary->getOp()) {
      case EOpIndexDirect:
      case EOpIndexIndirect:
      case EOpIndexDirectStruct:
        // An element or member can be assigned only if its base can, so u[2] with a uniform u is
        // rejected when the recursion reaches u.
        return lValueErrorCheck(line, op, binary->getLeft());
      case EOpVectorSwizzle: {
        // The base is checked first, so a swizzle of a read-only value gets the message about the
        // qualifier rather than one about duplicates.
        if (lValueErrorCheck(line, op, binary->getLeft())) return true;
        int seen[4] = {0, 0, 0, 0};
        TIntermTyped* right = binary->getRight();
        TIntermAggregate* offsets = right != nullptr ? right->getAsAggregate() : nullptr;
        if (offsets == nullptr) return false;
        for (TIntermNode* child : offsets->getSequence()) {
          TIntermConstantUnion* c = child != nullptr ? child->getAsConstantUnion() : nullptr;
          if (c == nullptr || c->getUnionArrayPointer() == nullptr) continue;
          const int offset = c->getUnionArrayPointer()[0].getIConst();
          // Keeps the index inside the four counters.
          if (offset < 0 || offset > 3) continue;
          // For v.xyx the offsets are 0, 1, 0, and the second 0 raises its counter to 2: one
          // component cannot take two values in a single assignment.
          if (++seen[offset] > 1) {
            report(line, " l-value of swizzle cannot have duplicate components", op);
            return true;
          }
        }
        return false;
      }
      default:
        // Other binary nodes, such as a + b, yield a value with no storage behind it.
        report(line, " l-value required", op);
        return true;
    }
  }

  const char* message = nullptr;
  switch (node->getQualifier()) {
    case EvqConst:
    case EvqConstReadOnly: message = "can't modify a const"; break;
    case EvqAttribute: message = "can't modify an attribute"; break;
    case EvqVaryingIn: message = "can't modify a varying"; break;
    case EvqUniform: message = "can't modify a uniform"; break;
    case EvqUniformBlock: message = "can't modify a default Uniform Block member"; break;
    case EvqInput: message = "can't modify an input"; break;
    case EvqVertexID: message = "can't modify gl_VertexID"; break;
    case EvqInstanceID: message = "can't modify gl_InstanceID"; break;
    case EvqFace: message = "can't modify gl_FrontFace"; break;
    case EvqFragCoord: message = "can't modify gl_FragCoord"; break;
    default:
      // The basic type matters only when the qualifier raised no objection, so a uniform sampler
      // is reported as a uniform.
      if (node->getBasicType() == EbtVoid)
        message = "can't modify void";
      else if (IsSampler(node->getBasicType()))
        message = "can't modify a sampler";
      break;
  }

  TIntermSymbol* symbol = node->getAsSymbolNode();
  if (message != nullptr) {
    if (symbol != nullptr)
      error(line, " l-value required", op, "\"%s\" (%s)", symbol->getSymbol().c_str(), message);
    else
      error(line, " l-value required", op, "(%s)", message);
    return true;
  }
  // With no objection left, only a named variable is a place to store to. Results of calls and
  // constructors end in the error below.
  if (symbol != nullptr) return false;
  report(line, " l-value required", op);
  return true;
}

// Tests the qualifier, not whether the value is folded, so a const-qualified symbol passes as well
// as a literal. The node must not be null.
bool TParseContext::constErrorCheck(TIntermTyped* node) {
  if (node->getQualifier() == EvqConst) return false;
  report(node->getLine(), "constant expression required", "");
  return true;
}

bool TParseContext::integerErrorCheck(TIntermTyped* node, const char* token) {
  const TBasicType b = node->getBasicType();
  // The size test refuses vectors: an ivec2 has the right basic type but nominal size 2.
  if ((b == EbtInt || b == EbtUInt) && node->getNominalSize() == 1) return false;
  report(node->getLine(), "integer expression required", token);
  return true;
}

bool TParseContext::boolErrorCheck(int line, const TIntermTyped* node) {
  const TType& t = node->getTypeRef();
  // Needs a single bool: a bvec2 or an array of bools is refused although its basic type matches.
  if (t.getBasicType() == EbtBool && !t.isArray() && !t.isMatrix() && !t.isVector()) return false;
  report(line, "boolean expression expected", "");
  return true;
}

namespace {

// Relies on the matrix constructors being contiguous in the enum, from 2x2 to 4x4.
bool IsMatrixConstructor(TOperator op) { return op >= EOpConstructMat2x2 && op <= EOpConstructMat4x4; }

}  // namespace

// The parameters of function carry the argument types of the call. The result type is written to
// *type first, then made const if all arguments are const and given a size if it is an unsized
// array, so *type is filled in even when an error is returned.
bool TParseContext::constructorErrorCheck(int line, TIntermNode* node, TFunction& function, TOperator op,
                                          TType* type) {
  *type = function.getReturnType();

  const int paramCount = function.getParamCount();
  int64_t size = 0;
  bool constType = true;
  bool full = false;
  bool overFull = false;
  bool matrixInMatrix = false;
  bool arrayArg = false;
  if (paramCount == 0) {
    type->changeQualifier(EvqConst);
  } else {
    // Taken before an unsized array gets its size, which does no harm because the value is
    // compared only for types that are not arrays.
    const int64_t typeSize = ConstantCellCount(*type);
    for (int i = 0; i < paramCount; ++i) {
      const TType& param = *function.getParam(i).type;
      size += ConstantCellCount(param);
      if (param.getQualifier() != EvqConst) constType = false;
      if (param.isArray()) arrayArg = true;
      if (param.isMatrix()) matrixInMatrix = true;
      if (op != EOpConstructStruct) {
        // Tested before full is updated, so only an argument that starts after the type is filled
        // counts as too many. vec3(vec2, vec2) reaches 4 cells with its last argument and passes;
        // vec3(vec2, float, float) is full at 3, and the third float-sized step is an error.
        if (full) overFull = true;
        if (!type->isArray() && size >= typeSize) full = true;
      }
    }
    if (constType) type->changeQualifier(EvqConst);
  }

  if (type->isArray()) {
    if (type->getArraySize() == 0) {
      // The argument count becomes the size, under the limit every declared
      // size has.
      if (paramCount > kLargestArraySize) {
        report(line, "array size too large", "constructor");
        return true;
      }
      // float[](a, b, c) becomes a float[3]. This must come before the data check below, which
      // counts the cells of the finished type.
      type->setArraySize(paramCount);
    } else if (type->getArraySize() != paramCount) {
      report(line, "array constructor needs one argument per array element", "constructor");
      return true;
    }
  }
  // Structures are exempt because a member may itself be an array; constructStruct then compares
  // the exact types.
  if (op != EOpConstructStruct && arrayArg) {
    report(line, "constructing from a non-dereferenced array", "constructor");
    return true;
  }
  if (overFull) {
    report(line, "too many arguments", "constructor");
    return true;
  }
  // An array of structures is left out, since its arguments were already counted against the array
  // size.
  if (op == EOpConstructStruct && !type->isArray()) {
    const TTypeList* members = type->getStruct();
    const int memberCount = members != nullptr ? static_cast<int>(members->size()) : 0;
    if (memberCount != paramCount) {
      report(line, "Number of constructor parameters does not match the number of structure fields", "constructor");
      return true;
    }
  }

  // Too few cells are fine when the language defines the rest: vec4(a) with a scalar has 1 of 4
  // and repeats it, and mat4(m) with a mat2 has 4 of 16 and takes the others from the identity
  // matrix. vec4(vec2) has 2 of 4 and is rejected, and a structure must always be complete.
  if (size < ConstantCellCount(*type)) {
    bool accepted;
    if (IsMatrixConstructor(op)) {
      if (paramCount == 1) {
        const TType& only = *function.getParam(0).type;
        accepted = only.isMatrix() || size == 1;
      } else {
        accepted = size == 1;
      }
    } else if (op == EOpConstructStruct) {
      accepted = false;
    } else {
      accepted = size == 1;
    }
    if (!accepted) {
      report(line, "not enough data provided for construction", "constructor");
      return true;
    }
  }

  // The size checks alone do not catch this: mat3(mat2, vec3, vec2) brings exactly 4 + 3 + 2 = 9
  // cells.
  if (IsMatrixConstructor(op) && !type->isArray() && paramCount > 1 && matrixInMatrix) {
    report(line,
           "if a matrix argument is given to a matrix constructor, it is an error to have any other arguments.",
           "constructor");
    return true;
  }

  TIntermTyped* typed = node != nullptr ? node->getAsTyped() : nullptr;
  if (typed == nullptr) {
    report(line, "constructor argument does not have a type", "constructor");
    return true;
  }
  const TBasicType argType = typed->getBasicType();
  if (op != EOpConstructStruct && IsSampler(argType)) {
    report(line, "cannot convert a sampler", "constructor");
    return true;
  }
  // Tested for structures too, unlike the sampler rule above, because void has no value to store.
  if (argType == EbtVoid) {
    report(line, "cannot convert a void", "constructor");
    return true;
  }
  return false;
}

// Looks up the mangled name, which encodes the parameter types along with the name, so the
// overload has to match the call's types. Null means that an error was reported.
TFunction* TParseContext::findFunction(int line, TFunction* call, bool* builtIn) {
  TSymbol* symbol = symbolTable.find(call->getMangledName(), builtIn);
  if (symbol == nullptr) {
    report(line, "no matching overloaded function found", call->getName().c_str());
    return nullptr;
  }
  if (extensionSupportCheck(line, symbol->getExtensionMask(), symbol->getName().c_str())) return nullptr;
  // The lookup can find a symbol of another kind, so this test has to precede the cast below.
  if (!symbol->isFunction()) {
    report(line, "function name expected", call->getName().c_str());
    return nullptr;
  }
  return static_cast<TFunction*>(symbol);
}

// An absent or empty body is acceptable; returning early also makes front() and back() valid
// below.
bool TParseContext::switchStmtListCheck(TIntermAggregate* body) {
  if (body == nullptr) return false;
  TIntermSequence& statements = body->getSequence();
  if (statements.empty()) return false;
  const int line = body->getLine();

  // Gives the node back only for case and default; a break is a branch node too but yields null.
  auto labelOf = [](TIntermNode* n) -> TIntermBranch* {
    TIntermBranch* b = n != nullptr ? n->getAsBranchNode() : nullptr;
    if (b == nullptr) return nullptr;
    return b->getFlowOp() == EOpCase || b->getFlowOp() == EOpDefault ? b : nullptr;
  };

  if (labelOf(statements.front()) == nullptr) {
    report(line, "No statements are allowed in a switch statement before the first case statement", "");
    return true;
  }
  // Catches a body such as case 1: with nothing after it. Several labels in a row are fine as long
  // as a statement follows the last.
  if (labelOf(statements.back()) != nullptr) {
    report(line, "It is an error to have no statement between a label and the end of the switch statement", "");
    return true;
  }
  TMap<int, bool> values;
  // Only the body's direct statements are visited, so labels of a nested switch are not compared
  // with these.
  for (TIntermNode* statement : statements) {
    TIntermBranch* label = labelOf(statement);
    if (label == nullptr || label->getFlowOp() != EOpCase) continue;
    int value = 0;
    TIntermTyped* expression = label->getExpression();
    TIntermConstantUnion* c = expression != nullptr ? expression->getAsConstantUnion() : nullptr;
    if (c != nullptr && c->getUnionArrayPointer() != nullptr) value = c->getUnionArrayPointer()[0].getIConst();
    // The insertion fails when the key is present: for the labels 1, 2, 1 the third one is
    // reported, and the check stops at this first duplicate.
    if (!values.insert({value, true}).second) {
      report(line, "Duplicated constant expression in a case label", "");
      return true;
    }
  }
  return false;
}
