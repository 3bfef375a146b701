// A fixture for running grammar actions on hand-built value cells: a parse
// context of a chosen grammar and language over its own sink, tree builder and
// symbol table (built-ins, globals and one function scope), inside one pool
// mark per test, with makers for cells, nodes and declarations, and runners
// that reduce a rule as the parser does (the result starts as a copy of the
// first right-hand cell).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "frontend/grammar/grammar_actions.h"
#include "frontend/grammar/value_cell.h"
#include "frontend/parse_context.h"
#include "support/type_makers.h"

namespace actiontest {

// The packed location word of string 0.
constexpr int L(int line) { return line; }

using fetypes::ArrayOf;
using fetypes::Mat;
using fetypes::Scalar;
using fetypes::Vec;

// A public type as a type specifier leaves it: every field cleared, then the
// given basic type, size, column size and line.
inline TPublicType Public(TBasicType b, int size = 1, int line = 0, bool matrix = false, int columnSize = 1) {
  TPublicType p;
  std::memset(&p, 0, sizeof p);
  p.type = b;
  p.size = static_cast<unsigned>(size);
  p.matrix = matrix ? 1 : 0;
  p.columnSize = static_cast<unsigned>(columnSize);
  p.location = -1;
  p.line = static_cast<unsigned>(line);
  return p;
}

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGlobalPoolAllocator().push();
    intermediate = new TIntermediate(sink);
    table = new TSymbolTable;
    table->push();  // built-ins
    table->push();  // globals
    table->push();  // a function body
    Configure(EGrammarEs100, EShLangFragment);
  }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }

  // A new parse context of the grammar and language over the same table, with
  // the compile options (those of a compile without an options record unless
  // given).
  void Configure(TGrammar g, EShLanguage language, const TCompilerOptions& options = TCompilerOptions()) {
    grammar = g;
    table->setIsEs300(g == EGrammarEs300 ? 1 : 0);
    context = new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext)))
        TParseContext(*table, *intermediate, language, sink, options);
  }
  // Leaves the function body: the globals are the innermost level.
  void AtGlobalScope() {
    while (table->getLevelCount() > 2) table->pop();
  }

  std::string Log() const { return sink.info.str(); }
  void ClearLog() {
    sink.info.erase();
    context->errorFlag = false;
    context->errorCount = 0;
  }

  // --- Cells -----------------------------------------------------------------

  static YYSTYPE Cell(int line) {
    YYSTYPE c;
    std::memset(&c, 0, sizeof c);
    c.line = line;
    return c;
  }
  static YYSTYPE NodeCell(TIntermNode* node, int line = 0) {
    YYSTYPE c = Cell(line != 0 ? line : (node != nullptr ? node->getLine() : 0));
    c.interm.node = node;
    return c;
  }
  // An IDENTIFIER or FIELD_SELECTION token as the scanner leaves it: the name
  // and what the symbol table holds for it.
  YYSTYPE NameCell(const char* name, int line) {
    YYSTYPE c = Cell(line);
    c.lex.value.string = NewPoolTString(name);
    c.lex.symbol = table->find(*c.lex.value.string);
    return c;
  }

  // --- Nodes and declarations --------------------------------------------------

  TIntermSymbol* Sym(const char* name, const TType& t, int line = 0) {
    return intermediate->addSymbol(++nextId, TString(name), t, line);
  }
  TIntermConstantUnion* Floats(std::initializer_list<float> v, TType t, int line = 0) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (float f : v) cells[i++].setFConst(f);
    t.changeQualifier(EvqConst);
    return intermediate->addConstantUnion(cells, t, line);
  }
  TIntermConstantUnion* Float(float f, int line = 0) { return Floats({f}, Scalar(EbtFloat), line); }
  TIntermConstantUnion* Int(int value, int line = 0) {
    constUnion* cell = new constUnion[1];
    cell->setIConst(value);
    return intermediate->addConstantUnion(cell, Scalar(EbtInt, EvqConst), line);
  }
  TIntermConstantUnion* Bool(bool value, int line = 0) {
    constUnion* cell = new constUnion[1];
    cell->setBConst(value);
    return intermediate->addConstantUnion(cell, Scalar(EbtBool, EvqConst), line);
  }
  // A variable of the innermost level and a use of it, as a reference builds.
  TVariable* Declare(const char* name, const TType& t) {
    TVariable* v = new TVariable(NewPoolTString(name), t);
    EXPECT_TRUE(table->insert(*v));
    return v;
  }
  TIntermTyped* Use(const char* name, int line = 0) {
    YYSTYPE id = NameCell(name, line);
    return Reduce(ActVariableIdentifier, {id}).interm.typed;
  }
  // A function of the given level (0 built-ins, 1 globals) with parameter
  // types (their qualifiers are the parameter qualifiers).
  TFunction* DeclareFunction(int level, const char* name, const TType& ret, std::initializer_list<TType> params,
                             TOperator op = EOpNull) {
    TFunction* f = new TFunction(NewPoolTString(name), ret, op);
    for (const TType& p : params) {
      TParameter param{nullptr, new TType(p)};
      f->addParameter(param);
    }
    EXPECT_TRUE(table->getLevel(level)->insert(*f));
    return f;
  }

  // --- Rules -------------------------------------------------------------------

  using Action = void (*)(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*);
  using OpAction = void (*)(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*, TOperator);

  YYSTYPE Reduce(Action action, std::vector<YYSTYPE> rhs) {
    YYSTYPE result = rhs[0];
    action(grammar, *context, result, rhs.data());
    return result;
  }
  YYSTYPE Reduce(OpAction action, TOperator op, std::vector<YYSTYPE> rhs) {
    YYSTYPE result = rhs[0];
    action(grammar, *context, result, rhs.data(), op);
    return result;
  }

  TIntermTyped* Index(TIntermTyped* base, TIntermTyped* index, int line = L(5)) {
    return Reduce(ActIndex, {NodeCell(base), Cell(line), NodeCell(index), Cell(line)}).interm.typed;
  }
  TIntermTyped* Select(TIntermTyped* base, const char* field, int dotLine = L(6), int fieldLine = L(7)) {
    YYSTYPE f = Cell(fieldLine);
    f.lex.value.string = NewPoolTString(field);
    return Reduce(ActFieldSelection, {NodeCell(base), Cell(dotLine), f}).interm.typed;
  }
  TIntermTyped* Binary(TOperator op, TIntermTyped* left, TIntermTyped* right, int line = L(8)) {
    return Reduce(ActBinary, op, {NodeCell(left), Cell(line), NodeCell(right)}).interm.typed;
  }
  TIntermTyped* Unary(TOperator op, TIntermTyped* operand, int line = L(8)) {
    YYSTYPE o = Reduce(ActUnaryOperator, op, {Cell(line)});
    return Reduce(ActUnary, {o, NodeCell(operand)}).interm.typed;
  }
  TIntermTyped* Assign(TOperator op, TIntermTyped* left, TIntermTyped* right, int line = L(9)) {
    YYSTYPE o = Reduce(ActAssignmentOperator, op, {Cell(line)});
    return Reduce(ActAssign, {NodeCell(left), o, NodeCell(right)}).interm.typed;
  }
  TIntermTyped* Comma(TIntermTyped* left, TIntermTyped* right, int line = L(10)) {
    return Reduce(ActComma, {NodeCell(left), Cell(line), NodeCell(right)}).interm.typed;
  }
  TIntermTyped* Conditional(TIntermTyped* c, TIntermTyped* t, TIntermTyped* f, int line = L(11)) {
    return Reduce(ActConditional, {NodeCell(c), Cell(line), NodeCell(t), Cell(line), NodeCell(f)}).interm.typed;
  }

  // The argument rules and ")" after a function_identifier cell; the cell of
  // function_call_generic.
  YYSTYPE Arguments(YYSTYPE identifier, std::vector<TIntermTyped*> args, int closeLine) {
    YYSTYPE header = identifier;  // function_call_header : function_identifier "("
    YYSTYPE list;
    if (args.empty()) {
      list = Reduce(ActCallHeaderNoArguments, {header});
    } else {
      list = Reduce(ActFirstArgument, {header, NodeCell(args[0])});
      for (size_t i = 1; i < args.size(); ++i)
        list = Reduce(ActNextArgument, {list, Cell(closeLine), NodeCell(args[i])});
    }
    return Reduce(ActCallGeneric, {list, Cell(closeLine)});
  }
  // function_call : the generic cell; null when the action ends the parse.
  TIntermTyped* Call(YYSTYPE generic) {
    YYSTYPE result = generic;
    ended = ActFunctionCall(grammar, *context, result, &generic);
    return ended ? nullptr : result.interm.typed;
  }
  YYSTYPE Named(const char* name, int line) { return Reduce(ActNamedIdentifier, {NameCell(name, line)}); }
  TIntermTyped* CallNamed(const char* name, std::vector<TIntermTyped*> args, int line = L(12)) {
    return Call(Arguments(Named(name, line), args, line));
  }
  YYSTYPE ConstructorRecord(const TPublicType& type) {
    YYSTYPE t = Cell(static_cast<int>(type.line));
    t.interm.type = type;
    return Reduce(ActConstructorIdentifier, {t});
  }
  TIntermTyped* Construct(const TPublicType& type, std::vector<TIntermTyped*> args, int line = L(13)) {
    return Call(Arguments(ConstructorRecord(type), args, line));
  }
  TIntermTyped* Method(TIntermTyped* base, const char* name, std::vector<TIntermTyped*> args, int line = L(14)) {
    YYSTYPE generic = Arguments(Named(name, line), args, line);
    return Call(Reduce(ActMethodCall, {NodeCell(base), Cell(line), generic}));
  }

  TInfoSink sink;
  TIntermediate* intermediate = nullptr;
  TSymbolTable* table = nullptr;
  TParseContext* context = nullptr;
  TGrammar grammar = EGrammarEs100;
  bool ended = false;
  int nextId = 1000;
};

// Readers of results.
inline TOperator OpOf(TIntermTyped* node) {
  if (TIntermBinary* b = node->getAsBinaryNode()) return b->getOp();
  if (TIntermUnary* u = node->getAsUnaryNode()) return u->getOp();
  if (TIntermAggregate* a = node->getAsAggregate()) return a->getOp();
  return EOpNull;
}
inline float FloatAt(TIntermTyped* node, int i = 0) {
  return node->getAsConstantUnion()->getUnionArrayPointer()[i].getFConst();
}
inline int IntAt(TIntermTyped* node, int i = 0) {
  return node->getAsConstantUnion()->getUnionArrayPointer()[i].getIConst();
}

}  // namespace actiontest
