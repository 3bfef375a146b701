// Calls of user-defined functions. Values pass through argument registers
// numbered from 0 in caller and callee alike: the parameters in order, then
// the return value from register 0 and the copies of the out and inout
// parameters after it. Structure and matrix arguments travel in indexable
// temporaries that both sides address by the same ITemp ids, the first one
// recorded per callee in the parameter-block map.
#include <deque>

#include "translator/kyv_compiler.h"

namespace {

bool IsMatrixShape(uint32_t d) { return d >= SD_MAT2 && d <= SD_MAT4X4; }

bool IsStructOrMatrixSymbol(const Symbol* s) {
  return s->GetIsMatrix() || s->GetBasicType() == EbtStruct;
}

bool PassesBack(TQualifier q) { return q == EvqOut || q == EvqInOut; }

}  // namespace

void TKyvCompiler::TraverseFunctionCall(TIntermAggregate* node) {
  KyvFunction& f = *currentFunction;
  TIntermSequence& args = node->getSequence();
  const size_t n = args.size();
  // Copies: an argument's translation may not change the lists under us.
  const std::vector<TQualifier> quals(node->getQualifierList().begin(), node->getQualifierList().end());
  const std::vector<TPrecision> precs(node->getPrecisionList().begin(), node->getPrecisionList().end());
  auto qualOf = [&](size_t i) { return i < quals.size() ? quals[i] : EvqIn; };
  auto precOf = [&](size_t i) { return i < precs.size() ? precs[i] : EbpUndefined; };
  const std::string name = node->getName().c_str();

  // Nothing of the call runs once the caller has returned.
  const bool guarded = f.earlyReturnInUse != 0 && f.returnedMark != 0 && f.guardedSinceReturn == 0;
  if (guarded) {
    Push(f.earlyReturnFlag);
    const Symbol* flag = f.earlyReturnFlag.symbol;
    AddIfConditionOp(IL_RELOP_LE, static_cast<TPrecision>(flag != nullptr ? flag->GetType().precision : 0), 5);
  }

  // Every argument leaves exactly one Operand; one that left none is given a
  // placeholder so the moves below stay with their own arguments.
  for (size_t i = 0; i < n; ++i) {
    const size_t depth = StackDepth();
    if (args[i] != nullptr) {
      args[i]->setConstantPrecision(precOf(i));
      TraverseNode(args[i]);
    }
    if (StackDepth() == depth) Push(Operand());
    TrimStack(depth + 1);
  }
  f.argumentCounter = 0;
  StackReverse(n);

  std::deque<Symbol*> outQueue;
  // The places that out and inout arguments are written back to, as their
  // one translation before the call computed them: an index in an argument
  // (v[f()]) is evaluated once, and the copy back reuses it.
  std::vector<Operand> writeBackTargets(n);
  std::vector<bool> hasWriteBackTarget(n, false);
  uint32_t offset = 0;
  uint32_t k = 0;
  bool createdBlock = false;
  for (size_t i = 0; i < n; ++i) {
    Symbol* s = operandStack.empty() ? nullptr : operandStack.back().symbol;
    if (s == nullptr) {
      Pop();
      continue;
    }
    if (PassesBack(qualOf(i))) {
      writeBackTargets[i] = operandStack.back();
      hasWriteBackTarget[i] = true;
    }
    if (s->GetIsArray() && s->GetType().arraySize > 0) {
      for (uint32_t e = 0; e < s->GetType().arraySize; ++e) s->AddArrayElementUsed(static_cast<int>(e));
    }
    if (IsSamplerDimension(s->GetType().dimension)) {
      // One argument register whatever the sampler's plane count; the
      // callee's parameters count the same way.
      f.callArguments.push_back(s);
      offset += 1;
      Pop();
      continue;
    }
    Symbol* t = nullptr;
    if (IsStructOrMatrixSymbol(s)) {
      const auto recorded = parameterBlocks.find(name);
      t = GetNewTemp(SymbolType(s->GetType()));
      const uint32_t size = s->GetType().arraySize * s->GetType().RegistersPerElement();
      if (k == 0 && recorded == parameterBlocks.end()) {
        t->SetITempAssociation(static_cast<int>(itempCounter), t->GetILID(), t->GetILID(), size);
        itempCounter += 1;
        parameterBlocks[name] = t;
        createdBlock = true;
      } else {
        const Symbol* block = recorded != parameterBlocks.end() ? recorded->second : t;
        t->SetITempAssociation(block->GetITempILID() + static_cast<int>(k), t->GetILID(), t->GetILID(), size);
        // The first call reserves the ids after the block's own.
        if (createdBlock) itempCounter += 1;
      }
      if (PassesBack(qualOf(i))) outQueue.push_back(t);
      f.temps.push_back(t);
      k += 1;
    } else {
      t = GetArgTemp(SymbolType(s->GetType()), static_cast<int>(offset));
      offset += s->GetType().arraySize * s->GetType().RegistersPerElement();
    }
    if (i < precs.size()) t->GetType().precision = static_cast<uint16_t>(precs[i]);
    if (IntegerOperations() && s->GetBasicType() == EbtBool) {
      Operand normalised;
      AddIntToBoolConversionLogic(SymbolType(s->GetType()), normalised);
    }
    if (qualOf(i) != EvqOut) {
      Operand destination;
      destination.symbol = t;
      Push(destination);
      AddVectorOp(IL_OP_MOV, 2);
    }
    Pop();
  }

  // The linker resolves the entry to the callee and the word to its id.
  f.code.push_back(IL_OP_CALL);
  f.code.push_back(static_cast<uint32_t>(f.callSites.size()));
  f.callSites.push_back(KyvFunction::CallSite{name, 0});

  f.argumentCounter = 0;
  if (node->getTypeRef().getBasicType() != EbtVoid) {
    const SymbolType type = GetTypeFromTType(&node->getTypeRef());
    Operand value;
    value.symbol = GetArgTemp(type, -1);
    Push(value);
    Operand r;
    r.symbol = GetNewTemp(type);
    r.SetMask();
    Push(r);
    AddVectorOp(IL_OP_MOV, 2);
  }

  for (size_t i = 0; i < n; ++i) {
    if (!PassesBack(qualOf(i)) || args[i] == nullptr || !hasWriteBackTarget[i]) continue;
    const Operand target = writeBackTargets[i];
    TIntermTyped* typed = args[i]->getAsTyped();
    if (typed == nullptr) continue;
    const SymbolType type = GetTypeFromTType(&typed->getTypeRef());
    Symbol* a = nullptr;
    if (type.dimension == SD_STRUCT || IsMatrixShape(type.dimension)) {
      if (outQueue.empty()) continue;
      a = outQueue.front();
      outQueue.pop_front();
    } else {
      a = GetArgTemp(type, -1);
      if (i < precs.size()) a->GetType().precision = static_cast<uint16_t>(precs[i]);
    }
    Operand source;
    source.symbol = a;
    // A scalar comes back in x; a target whose component is chosen at run
    // time writes that x into the chosen channel.
    if (type.dimension == SD_SCALAR && target.componentIndexSymbol != nullptr) source.SetMask();
    Push(source);
    Push(target);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
  }

  if (guarded) f.code.push_back(IL_OP_ENDIF);
}
