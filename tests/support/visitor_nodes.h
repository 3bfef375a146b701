// Hand-made tree nodes for the visitor tests, over the emit fixture's pool:
// typed symbols, unary nodes and constructor aggregates, so that a case does
// not depend on how the front end folds or rewrites the source.
#pragma once

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "frontend/interm_node.h"
#include "frontend/pool_alloc.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace vxtest {

class TranslatorNodeTest : public TranslatorEmitTest {
 protected:
  static TType Ty(TBasicType basic, int size = 1, TPrecision p = EbpHigh, TQualifier q = EvqTemporary) {
    return TType(basic, q, size, false, false, p);
  }
  static TType Mat(int columns, int rows, TPrecision p = EbpHigh, TQualifier q = EvqTemporary) {
    return TType(EbtFloat, q, columns, true, false, p, rows);
  }
  // A variable; the same id names the same variable.
  TIntermSymbol* Var(int id, const char* name, const TType& t) { return new TIntermSymbol(id, TString(name), t); }
  TIntermSymbol* Uniform(int id, const char* name, TType t) {
    t.changeQualifier(EvqUniform);
    return Var(id, name, t);
  }
  static TIntermUnary* Un(TOperator op, TIntermTyped* operand, const TType& type) {
    TIntermUnary* u = new TIntermUnary(op, type);
    u->setOperand(operand);
    return u;
  }
  static TIntermAggregate* Ctor(TOperator op, const TType& type, std::initializer_list<TIntermTyped*> args) {
    TIntermAggregate* a = new TIntermAggregate(op);
    a->setType(type);
    for (TIntermTyped* arg : args) a->getSequence().push_back(arg);
    return a;
  }
  static TIntermConstantUnion* Const(std::initializer_list<float> values, TPrecision p = EbpHigh) {
    return Const(values.begin(), values.size(), p);
  }
  static TIntermConstantUnion* Const(const std::vector<float>& values, TPrecision p = EbpHigh) {
    return Const(values.data(), values.size(), p);
  }
  static TIntermConstantUnion* Const(const float* values, size_t count, TPrecision p) {
    const int n = static_cast<int>(count);
    constUnion* v = static_cast<constUnion*>(GetGlobalPoolAllocator().allocate(sizeof(constUnion) * count));
    for (size_t i = 0; i < count; ++i) {
      new (&v[i]) constUnion();
      v[i].setFConst(values[i]);
    }
    return new TIntermConstantUnion(v, TType(EbtFloat, EvqConst, n, false, false, p));
  }
  // Translates the node with empty code; answers the one Operand it left.
  Operand Run(TIntermNode* node) {
    fn().code.clear();
    const size_t depth = tr().StackDepth();
    tr().TraverseNode(node);
    EXPECT_EQ(tr().StackDepth(), depth + 1);
    return tr().Pop();
  }
  void IntegerOperations(bool on) {
    TCompilerOptions o = tr().getCompilerOptions();
    o.integerOperations = on ? 1 : 0;
    tr().setCompilerOptions(o);
  }
  // The statements of the current function's code, and their opcodes.
  std::vector<ILStatementView> Decode() {
    std::vector<ILStatementView> s;
    std::string error;
    EXPECT_TRUE(DecodeILStatements(fn().code, s, error)) << error;
    return s;
  }
  std::vector<uint32_t> Opcodes() {
    std::vector<uint32_t> ops;
    for (const ILStatementView& s : Decode()) ops.push_back(s.opcode);
    return ops;
  }
  // The lowest uniform register the code reads, with its register type
  // (literals are numbered from 0, uniforms from 0x8000).
  ILOperandView UniformRegister() {
    ILOperandView best;
    best.number = ~0u;
    for (const ILStatementView& s : Decode()) {
      for (const ILOperandView& src : s.srcs) {
        if (src.number >= 0x8000u && src.number < best.number) best = src;
      }
    }
    return best;
  }
  // The register a variable reads in the current function (uniforms are
  // numbered per function); the code it writes is dropped.
  uint32_t Reg(TIntermSymbol* variable) {
    const Operand op = Run(variable);
    fn().code.clear();
    return op.symbol->GetILID();
  }
};

}  // namespace vxtest
