// The factory through which the grammar and the semantic checks build the
// intermediate tree (implicit conversions, result types, folding of constant
// operands), and the tree's text dump.
#pragma once

#include "frontend/info_sink.h"
#include "frontend/interm_node.h"
#include "frontend/pool_alloc.h"
#include "frontend/shader_language.h"
#include "frontend/symbol_table.h"

// The components of a swizzle.
struct TVectorFields {
  int offsets[4];
  int num;
};

// The two branches of an if-statement.
struct TIntermNodePair {
  TIntermNode* node1;
  TIntermNode* node2;
};

class TIntermediate {
 public:
  VX_POOL_NEW_DELETE

  explicit TIntermediate(TInfoSink& i) : infoSink(i) {}

  TIntermSymbol* addSymbol(int id, const TString& name, const TType& type, int line);
  TIntermConstantUnion* addConstantUnion(constUnion* values, const TType& type, int line);
  TIntermTyped* addBinaryMath(TOperator op, TIntermTyped* left, TIntermTyped* right, int line,
                              TSymbolTable& symbolTable);
  TIntermTyped* addUnaryMath(TOperator op, TIntermNode* child, int line, TSymbolTable& symbolTable);
  TIntermTyped* addAssign(TOperator op, TIntermTyped* left, TIntermTyped* right, int line);
  TIntermTyped* addIndex(TOperator op, TIntermTyped* base, TIntermTyped* index, int line);
  TIntermTyped* addConversion(TOperator op, const TType& type, TIntermTyped* node);
  TIntermTyped* promoteConstantUnion(TBasicType promoteTo, TIntermConstantUnion* node);

  // An aggregate with the operator, or the folded constant that replaces it.
  TIntermTyped* setAggregateOperator(TIntermNode* node, TOperator op, int line);
  TIntermTyped* auxAggregateOperator(TIntermAggregate* node, TOperator op, int line);
  TIntermAggregate* growAggregate(TIntermNode* left, TIntermNode* right, int line);
  TIntermAggregate* makeAggregate(TIntermNode* node, int line);

  TIntermNode* addSelection(TIntermTyped* cond, TIntermNodePair code, int line);
  TIntermTyped* addSelection(TIntermTyped* cond, TIntermTyped* trueBlock, TIntermTyped* falseBlock, int line);
  TIntermNode* addSelection(TIntermTyped* expression, TIntermAggregate* body, int line);
  TIntermTyped* addComma(TIntermTyped* left, TIntermTyped* right, int line);
  TIntermAggregate* addSwizzle(TVectorFields& fields, int line);
  TIntermNode* addLoop(TIntermNode* body, TIntermTyped* test, TIntermTyped* terminal, bool testFirst, int line);
  TIntermBranch* addBranch(TOperator op, int line);
  TIntermBranch* addBranch(TOperator op, TIntermTyped* expression, int line);

  // Gives an operator-less root aggregate the operator EOpSequence; always true.
  bool postProcess(TIntermNode* root, EShLanguage language);
  // Releases the tree: what destroying each of its nodes would free.
  void remove(TIntermNode* root);

  // Evaluates a built-in call whose arguments are all constants (not written to
  // the sink); null when the call is not folded.
  TIntermTyped* foldAggregate(TOperator op, TIntermSequence& sequence, TInfoSink& infoSink);

  // Copies the cells of a constructor's constant arguments into unionArray;
  // true when the walk failed.
  bool parseConstTree(int line, TIntermNode* root, constUnion* unionArray, TOperator constructorType,
                      TSymbolTable& symbolTable, TType type, bool singleConstantParam = false);

  // Indented listing of the tree into the debug text; nothing for a null root.
  void outputTree(TIntermNode* root);

  TInfoSink& getInfoSink() { return infoSink; }

 private:
  TInfoSink& infoSink;
};

// Equality of two structure values member by member; an array of structures is
// compared element by element.
bool CompareStruct(const TType& type, const constUnion* left, const constUnion* right);
bool CompareStructure(const TType& type, const constUnion* left, const constUnion* right);

// Line prefix of the dump: the location, then two blanks per depth level.
void OutputTreeText(TInfoSink& infoSink, TIntermNode* node, int depth);
void OutputSymbol(TIntermSymbol* node, TIntermTraverser* it);
void OutputConstantUnion(TIntermConstantUnion* node, TIntermTraverser* it);
bool OutputBinary(bool, TIntermBinary* node, TIntermTraverser* it);
bool OutputUnary(bool, TIntermUnary* node, TIntermTraverser* it);
bool OutputAggregate(bool, TIntermAggregate* node, TIntermTraverser* it);
bool OutputSelection(bool, TIntermSelection* node, TIntermTraverser* it);
bool OutputLoop(bool, TIntermLoop* node, TIntermTraverser* it);
bool OutputBranch(bool, TIntermBranch* node, TIntermTraverser* it);

// Printable operator names of the dump; null where an operator has none.
const char* BinaryOperatorName(int op);
const char* UnaryOperatorName(int op);
const char* AggregateOperatorName(int op);
