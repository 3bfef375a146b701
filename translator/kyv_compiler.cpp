#include "translator/kyv_compiler.h"

#include <cstdio>

#include "platform/pvx.h"
#include "translator/kyv_analyzer.h"

namespace {

constexpr const char kLogTag[] = "Vornix-SC";

}  // namespace

void TKyvCompilerTraverseInterface::TraverseNode(TIntermNode* node) {
  if (node == nullptr) return;
  switch (node->getKind()) {
    case EIntermLoop: TraverseLoopNode(static_cast<TIntermLoop*>(node)); break;
    case EIntermBranch: TraverseBranchNode(static_cast<TIntermBranch*>(node)); break;
    case EIntermSymbol: TraverseSymbolNode(static_cast<TIntermSymbol*>(node)); break;
    case EIntermConstant: TraverseConstantNode(static_cast<TIntermConstantUnion*>(node)); break;
    case EIntermBinary: TraverseBinaryNode(static_cast<TIntermBinary*>(node)); break;
    case EIntermUnary: TraverseUnaryNode(static_cast<TIntermUnary*>(node)); break;
    case EIntermAggregate: TraverseAggregateNode(static_cast<TIntermAggregate*>(node)); break;
    case EIntermSelection: TraverseSelectionNode(static_cast<TIntermSelection*>(node)); break;
    default: break;
  }
}

TKyvCompiler::TKyvCompiler(EShLanguage language, TInfoSink& sink)
    : TKyvCompilerTraverseInterface(language, sink) {
  globalFunction.returnType = kGlobalScopeMarker;
  currentFunction = &globalFunction;
}

TKyvCompiler::~TKyvCompiler() {
  // The functions' lists and the maps only refer to Symbols; each Symbol is
  // freed once, through the owned-Symbol list.
  for (Symbol* s : ownedSymbols) delete s;
  ownedSymbols.clear();
  for (KyvFunction* f : functions) delete f;
  functions.clear();
  globalVariables.clear();
  parameterBlocks.clear();
}

bool TKyvCompiler::CompileTree(TIntermNode* root) {
  TraverseNode(root);
  setValid(success != 0);
  return success != 0;
}

void TKyvCompiler::internalError(const char* message) {
  success = 0;
  TInfoSinkBase& info = infoSink.info;
  info.append("Internal compiler error: ");
  info.append(message);
  info.append("\n");
  os_alog(1, kLogTag, nullptr, __LINE__, "internalError", "Internal compiler error: %s\n", message);
}

void TKyvCompiler::externalError(const char* message, int line) {
  success = 0;
  char number[40];
  os_snprintf(number, sizeof number, "%d", line);
  TInfoSinkBase& info = infoSink.info;
  info.append("Line ");
  info.append(number);
  info.append(": ");
  info.append(message);
  info.append("\n");
}

Operand TKyvCompiler::Pop() {
  if (operandStack.empty()) {
    // A handler that pushed nothing after an error: report it once and hand
    // out an Operand without a Symbol instead of reading past the stack.
    if (stackUnderflowReported == 0) {
      stackUnderflowReported = 1;
      internalError("operand stack is empty");
    }
    return Operand();
  }
  Operand top = operandStack.back();
  operandStack.pop_back();
  return top;
}

void TKyvCompiler::TrimStack(size_t depth) {
  if (operandStack.size() > depth) operandStack.resize(depth);
}

void TKyvCompiler::TraverseFunction(TIntermAggregate* node) {
  TKyvAnalyzer analyzer;
  const bool earlyReturn = analyzer.FunctionHasEarlyReturn(node);

  KyvFunction* f = new KyvFunction;
  currentFunction = f;
  const TType& returnType = node->getTypeRef();
  f->name = node->getName().c_str();
  f->returnType = static_cast<uint32_t>(returnType.getBasicType());
  f->returnPrecision = static_cast<uint32_t>(returnType.getPrecision());
  f->earlyReturnInUse = earlyReturn ? 1 : 0;
  functions.push_back(f);

  f->code.push_back(IL_OP_FUNC);
  f->code.push_back(0);  // the function's id, written by the IL linker

  if (f->earlyReturnInUse != 0) {
    Symbol* flag = GetNewTemp(SD_SCALAR, DefaultPrecision());
    f->earlyReturnFlag.symbol = flag;
    f->earlyReturnFlag.SetMask();
    Operand zero;
    zero.symbol = flag;
    zero.swizzle = 0xB6D;  // every selector reads 0.0
    Push(zero);
    Push(f->earlyReturnFlag);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
    f->returnedMark = 0;
  }

  TIntermSequence& sequence = node->getSequence();
  for (TIntermNode* child : sequence) {
    const size_t depth = StackDepth();
    TraverseNode(child);
    TrimStack(depth);
  }

  // The return value takes the argument registers from 0; the copies of the
  // out and inout parameters follow it.
  f->argumentCounter = 0;
  if (returnType.getBasicType() != EbtVoid) {
    const SymbolType type = GetTypeFromTType(&returnType);
    f->argumentCounter += type.arraySize * type.RegistersPerElement();
  }
  if (!sequence.empty()) {
    parameterPass = 1;
    TraverseNode(sequence[0]);
    parameterPass = 0;
  }
  f->argumentRegisterCount += f->argumentCounter;
  f->code.push_back(IL_OP_RET);
  currentFunction = &globalFunction;
}

namespace {

bool IsStructOrMatrix(const TType& t) { return t.getBasicType() == EbtStruct || t.isMatrix(); }

// Argument registers a parameter takes: a sampler one whatever its plane
// count, as a call passes it.
uint32_t RegistersOf(const Symbol* s) {
  if (s == nullptr) return 0;
  return IsSamplerDimension(s->GetType().dimension) ? 1 : s->GetRegisterUsed();
}

}  // namespace

void TKyvCompiler::TraverseParameters(TIntermAggregate* node) {
  KyvFunction& f = *currentFunction;
  TIntermSequence& parameters = node->getSequence();
  if (parameterPass != 0) {
    // After the body: copy the out and inout parameters into the argument
    // registers that follow the return value. Structures and matrices are in
    // their indexable temporaries already.
    for (TIntermNode* child : parameters) {
      TIntermSymbol* p = child != nullptr ? child->getAsSymbolNode() : nullptr;
      if (p == nullptr) continue;
      const TQualifier q = p->getQualifier();
      if (q != EvqOut && q != EvqInOut) continue;
      auto found = f.localSymbols.find(static_cast<unsigned>(p->getId()));
      if (found == f.localSymbols.end() || found->second == nullptr) continue;
      Symbol* s = found->second;
      const uint32_t d = s->GetType().dimension;
      if (s->GetBasicType() == EbtStruct || (d >= SD_MAT2 && d <= SD_MAT4X4)) continue;
      Symbol* t = GetArgTemp(s->GetType(), -1);
      Operand source;
      source.symbol = s;
      Operand destination;
      destination.symbol = t;
      Push(source);
      Push(destination);
      AddVectorOp(IL_OP_MOV, 2);
      Pop();
    }
    return;
  }

  const size_t depth = StackDepth();
  const auto recorded = parameterBlocks.find(f.name);
  const bool haveBlock = recorded != parameterBlocks.end();
  uint32_t offset = 0;
  int k = 0;
  for (TIntermNode* child : parameters) {
    TIntermSymbol* p = child != nullptr ? child->getAsSymbolNode() : nullptr;
    if (p == nullptr) continue;
    const TType& type = p->getTypeRef();
    if (!IsStructOrMatrix(type)) {
      f.argumentCounter = offset;
      TraverseSymbolNode(p);
      if (StackDepth() > depth) offset += RegistersOf(operandStack.back().symbol);
    } else if (!haveBlock) {
      p->setTranslatorFlag(false);
      TraverseSymbolNode(p);
      p->setTranslatorFlag(true);
      if (k == 0 && StackDepth() > depth && operandStack.back().symbol != nullptr) {
        parameterBlocks[f.name] = operandStack.back().symbol;
      }
      ++k;
    } else {
      // A call of this function was translated first and recorded its block.
      Symbol* s = Own(new Symbol(recorded->second));
      s->SetName(p->getSymbol().c_str());
      s->SetITempILID(s->GetITempILID() + k);
      SymbolType t = GetTypeFromTType(&type);
      t.flat = type.isFlat() ? 1 : 0;
      s->SetType(t);
      f.localSymbols[static_cast<unsigned>(p->getId())] = s;
      Operand op;
      op.symbol = s;
      Push(op);
      ++k;
    }
    if (StackDepth() > depth) {
      f.argumentRegisterCount += RegistersOf(operandStack.back().symbol);
      Pop();
    }
  }
}

// The ES 1.00 translator has no pack and unpack built-ins. The front end
// declares them in ES 1.00 compiles too, so a call can arrive here: it fails
// the compile and still leaves its one Operand.
static void NoPackingInEs100(TKyvCompiler& c, TIntermUnary* node) {
  c.internalError("unexpected operator");
  c.PushResultTemp(node);
}
void TKyvCompiler::AddPackSnorm2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
void TKyvCompiler::AddUnpackSnorm2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
void TKyvCompiler::AddPackUnorm2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
void TKyvCompiler::AddUnpackUnorm2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
void TKyvCompiler::AddPackHalf2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
void TKyvCompiler::AddUnpackHalf2x16(TIntermUnary* node) { NoPackingInEs100(*this, node); }
