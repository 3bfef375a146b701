// Nodes of the intermediate tree and the generic tree walker.
//
// Nodes live in the front-end pool and are dropped with it; their destructors
// free nothing except the pragma-table copy of an aggregate, which lives on the
// general heap.
#pragma once

#include <cstdint>

#include "frontend/base_types.h"
#include "frontend/const_union.h"
#include "frontend/info_sink.h"
#include "frontend/operator.h"
#include "frontend/pool_alloc.h"
#include "frontend/types.h"

// Node kinds, read by the translator's dispatch instead of a cast.
enum TIntermNodeKind : int {
  EIntermLoop = 1,
  EIntermBranch = 2,
  EIntermSymbol = 3,
  EIntermConstant = 4,
  EIntermBinary = 5,
  EIntermUnary = 6,
  EIntermAggregate = 7,
  EIntermSelection = 8,
};

using TPragmaTable = TMap<TString, TString>;

class TIntermTraverser;
class TIntermTyped;
class TIntermLoop;
class TIntermBranch;
class TIntermSymbol;
class TIntermConstantUnion;
class TIntermBinary;
class TIntermUnary;
class TIntermAggregate;
class TIntermSelection;

class TIntermNode {
 public:
  VX_POOL_NEW_DELETE

  explicit TIntermNode(int nodeKind) : line(0), kind(nodeKind) {}

  virtual void traverse(TIntermTraverser* it) = 0;
  virtual int getLine() const { return line; }
  virtual void setLine(int l) { line = l; }
  virtual TIntermTyped* getAsTyped() { return nullptr; }
  virtual TIntermLoop* getAsLoopNode() { return nullptr; }
  virtual TIntermBranch* getAsBranchNode() { return nullptr; }
  virtual TIntermSymbol* getAsSymbolNode() { return nullptr; }
  virtual TIntermConstantUnion* getAsConstantUnion() { return nullptr; }
  virtual TIntermBinary* getAsBinaryNode() { return nullptr; }
  virtual TIntermUnary* getAsUnaryNode() { return nullptr; }
  virtual TIntermAggregate* getAsAggregate() { return nullptr; }
  virtual TIntermSelection* getAsSelectionNode() { return nullptr; }
  virtual void setConstantPrecision(TPrecision) {}
  virtual ~TIntermNode() {}

  int getKind() const { return kind; }

 protected:
  int line;
  int kind;
};

class TIntermTyped : public TIntermNode {
 public:
  // Float scalar temporary, precision none.
  explicit TIntermTyped(int nodeKind) : TIntermNode(nodeKind), type(EbtFloat, EvqTemporary, 1) {}
  TIntermTyped(int nodeKind, const TType& t) : TIntermNode(nodeKind), type(t) {}

  TIntermTyped* getAsTyped() override { return this; }
  // Shallow copy of every field: names and member lists are shared.
  virtual void setType(const TType& t) { type = t; }
  virtual TType getType() const { return type; }
  virtual TType* getTypePointer() { return &type; }
  virtual void setPrecision(TPrecision p) { type.setPrecision(p); }
  virtual void setDefPrecision(TPrecision p) { type.setDefPrecision(p); }
  virtual TPrecision getPrecision() const { return type.getPrecision(); }
  virtual TBasicType getBasicType() const { return type.getBasicType(); }
  virtual TQualifier getQualifier() const { return type.getQualifier(); }
  virtual int getNominalSize() const { return type.getNominalSize(); }
  virtual int getColumnSize() const { return type.getColumnSize(); }
  virtual int getSize() const { return type.getInstanceSize(); }
  virtual bool isScalar() const { return type.isScalar(); }
  virtual bool isMatrix() const { return type.isMatrix(); }
  virtual bool isArray() const { return type.isArray(); }
  virtual bool isVector() const { return type.isVector(); }

  const TType& getTypeRef() const { return type; }

 protected:
  TType type;
};

class TIntermSymbol : public TIntermTyped {
 public:
  TIntermSymbol(int i, const TString& sym, const TType& t)
      : TIntermTyped(EIntermSymbol, t), translatorFlag(1), id(i), symbol(sym) {}

  void traverse(TIntermTraverser* it) override;
  TIntermSymbol* getAsSymbolNode() override { return this; }
  virtual int getId() const { return id; }
  virtual const TString& getSymbol() const { return symbol; }

  bool getTranslatorFlag() const { return translatorFlag != 0; }
  void setTranslatorFlag(bool b) { translatorFlag = b ? 1 : 0; }

 private:
  uint8_t translatorFlag;
  int id;
  TString symbol;
};

class TIntermConstantUnion : public TIntermTyped {
 public:
  TIntermConstantUnion(constUnion* v, const TType& t) : TIntermTyped(EIntermConstant, t), values(v) {}

  void traverse(TIntermTraverser* it) override;
  TIntermConstantUnion* getAsConstantUnion() override { return this; }
  void setConstantPrecision(TPrecision p) override { type.setPrecision(p); }

  constUnion* getUnionArrayPointer() const { return values; }
  void setUnionArrayPointer(constUnion* v) { values = v; }

  // Folds op with this node as the left (or only) operand and other as the right
  // one (null for unary operators): a new constant node, or null when the
  // operation is not folded.
  TIntermTyped* fold(TOperator op, TIntermTyped* other, TInfoSink& infoSink);

 private:
  constUnion* values;
};

class TIntermSelection : public TIntermTyped {
 public:
  TIntermSelection(TIntermTyped* cond, TIntermNode* trueB, TIntermNode* falseB)
      : TIntermTyped(EIntermSelection, TType(EbtVoid)),
        condition(cond),
        trueBlock(trueB),
        falseBlock(falseB) {}
  TIntermSelection(TIntermTyped* cond, TIntermNode* trueB, TIntermNode* falseB, const TType& t)
      : TIntermTyped(EIntermSelection, t), condition(cond), trueBlock(trueB), falseBlock(falseB) {}

  void traverse(TIntermTraverser* it) override;
  TIntermSelection* getAsSelectionNode() override { return this; }
  virtual TIntermTyped* getCondition() const { return condition; }
  virtual TIntermNode* getTrueBlock() const { return trueBlock; }
  virtual TIntermNode* getFalseBlock() const { return falseBlock; }
  virtual bool isSwitch() const { return switchFlag != 0; }

  void setSwitch(bool b) { switchFlag = b ? 1 : 0; }

 private:
  TIntermTyped* condition;
  TIntermNode* trueBlock;
  TIntermNode* falseBlock;
  uint8_t switchFlag = 0;
};

class TIntermOperator : public TIntermTyped {
 public:
  TOperator getOp() const { return op; }
  void setOp(TOperator o) { op = o; }
  // Assignments (163-177) and the increments and decrements (9-12).
  bool modifiesState() const;
  // Constructors (137-162).
  bool isConstructor() const;
  // Computes the result type; true when the operands fit.
  virtual bool promote(TInfoSink&) { return true; }

 protected:
  TIntermOperator(int nodeKind, TOperator o) : TIntermTyped(nodeKind), op(o) {}
  TIntermOperator(int nodeKind, TOperator o, const TType& t) : TIntermTyped(nodeKind, t), op(o) {}
  TOperator op;
};

class TIntermBinary : public TIntermOperator {
 public:
  explicit TIntermBinary(TOperator o) : TIntermOperator(EIntermBinary, o), left(nullptr), right(nullptr) {}

  void traverse(TIntermTraverser* it) override;
  TIntermBinary* getAsBinaryNode() override { return this; }
  bool promote(TInfoSink& infoSink) override;
  virtual void setLeft(TIntermTyped* n) { left = n; }
  virtual void setRight(TIntermTyped* n) { right = n; }
  virtual TIntermTyped* getLeft() const { return left; }
  virtual TIntermTyped* getRight() const { return right; }

 private:
  TIntermTyped* left;
  TIntermTyped* right;
};

class TIntermUnary : public TIntermOperator {
 public:
  explicit TIntermUnary(TOperator o) : TIntermOperator(EIntermUnary, o), operand(nullptr) {}
  TIntermUnary(TOperator o, const TType& t) : TIntermOperator(EIntermUnary, o, t), operand(nullptr) {}

  void traverse(TIntermTraverser* it) override;
  TIntermUnary* getAsUnaryNode() override { return this; }
  bool promote(TInfoSink& infoSink) override;
  virtual void setOperand(TIntermTyped* n) { operand = n; }
  virtual TIntermTyped* getOperand() const { return operand; }

 private:
  TIntermTyped* operand;
};

using TIntermSequence = TVector<TIntermNode*>;
using TQualifierList = TVector<TQualifier>;
using TPrecisionList = TVector<TPrecision>;

class TIntermAggregate : public TIntermOperator {
 public:
  TIntermAggregate() : TIntermOperator(EIntermAggregate, EOpNull) {}
  explicit TIntermAggregate(TOperator o) : TIntermOperator(EIntermAggregate, o) {}
  // Releases the pragma-table copy on the general heap.
  ~TIntermAggregate() override;

  void traverse(TIntermTraverser* it) override;
  TIntermAggregate* getAsAggregate() override { return this; }
  virtual TIntermSequence& getSequence() { return sequence; }
  virtual TQualifierList& getQualifierList() { return qualifierList; }
  virtual TPrecisionList& getPrecisionList() { return precisionList; }
  virtual const TString& getName() const { return name; }
  virtual void setName(const TString& n) { name = n; }
  virtual void setOperator(TOperator o) { op = o; }
  virtual void setUserDefined() { userDefined = 1; }
  virtual bool isUserDefined() const { return userDefined != 0; }

  void setOptimize(bool b) { optimize = b ? 1 : 0; }
  bool getOptimize() const { return optimize != 0; }
  void setDebug(bool b) { debug = b ? 1 : 0; }
  bool getDebug() const { return debug != 0; }
  // A new copy of the table: the table object on the general heap, its entries
  // in the pool. Replaces (and releases) an earlier copy.
  void addToPragmaTable(const TPragmaTable& table);
  const TPragmaTable* getPragmaTable() const { return pragmaTable; }
  // Gives the copy back to the heap (what deleting the node would free).
  void releasePragmaTable();
  // Pragma-table copies alive in the process, so the release of a parsed
  // tree can tell whether it knows where every one of them is.
  static int livePragmaTables() { return pragmaTablesAlive; }

 private:
  TIntermSequence sequence;
  TQualifierList qualifierList;
  TPrecisionList precisionList;
  TString name;
  uint8_t userDefined = 0;
  uint8_t optimize = 0;
  uint8_t debug = 0;
  TPragmaTable* pragmaTable = nullptr;
  static inline int pragmaTablesAlive = 0;
};

class TIntermLoop : public TIntermNode {
 public:
  TIntermLoop(TIntermNode* aBody, TIntermTyped* aTest, TIntermTyped* aTerminal, bool aTestFirst)
      : TIntermNode(EIntermLoop), body(aBody), test(aTest), terminal(aTerminal), testFirst(aTestFirst ? 1 : 0) {}

  void traverse(TIntermTraverser* it) override;
  TIntermLoop* getAsLoopNode() override { return this; }
  TIntermNode* getBody() const { return body; }
  TIntermTyped* getTest() const { return test; }
  TIntermTyped* getTerminal() const { return terminal; }
  bool isTestFirst() const { return testFirst != 0; }

 private:
  TIntermNode* body;
  TIntermTyped* test;
  TIntermTyped* terminal;
  uint8_t testFirst;
};

class TIntermBranch : public TIntermNode {
 public:
  TIntermBranch(TOperator op, TIntermTyped* e) : TIntermNode(EIntermBranch), branchOp(op), expression(e) {}

  void traverse(TIntermTraverser* it) override;
  TIntermBranch* getAsBranchNode() override { return this; }
  TOperator getFlowOp() const { return branchOp; }
  TIntermTyped* getExpression() const { return expression; }

 private:
  TOperator branchOp;
  TIntermTyped* expression;
};

// A walker configured by visit functions; any of them may be null. Walkers that
// need more state derive from this record.
//
// Pre visit: when preVisit is set, the node's visit function is called with true;
// false skips the node's children and its post visit. Post visit: when postVisit
// is set, the function is called with false after the children.
class TIntermTraverser {
 public:
  void (*visitSymbol)(TIntermSymbol*, TIntermTraverser*) = nullptr;
  void (*visitConstantUnion)(TIntermConstantUnion*, TIntermTraverser*) = nullptr;
  bool (*visitBinary)(bool, TIntermBinary*, TIntermTraverser*) = nullptr;
  bool (*visitUnary)(bool, TIntermUnary*, TIntermTraverser*) = nullptr;
  bool (*visitSelection)(bool, TIntermSelection*, TIntermTraverser*) = nullptr;
  bool (*visitAggregate)(bool, TIntermAggregate*, TIntermTraverser*) = nullptr;
  bool (*visitLoop)(bool, TIntermLoop*, TIntermTraverser*) = nullptr;
  bool (*visitBranch)(bool, TIntermBranch*, TIntermTraverser*) = nullptr;
  int depth = 0;
  uint8_t preVisit = 1;
  uint8_t postVisit = 0;
  uint8_t rightToLeft = 0;
};

// Post-order walk that runs the deleting destructor of every symbol, constant,
// binary, unary, aggregate and selection node (loops and branches are walked,
// not destroyed); this releases the pragma-table copies.
void RemoveAllTreeNodes(TIntermNode* root);
void RemoveSymbol(TIntermSymbol* node, TIntermTraverser*);
void RemoveConstantUnion(TIntermConstantUnion* node, TIntermTraverser*);
bool RemoveBinary(bool, TIntermBinary* node, TIntermTraverser*);
bool RemoveUnary(bool, TIntermUnary* node, TIntermTraverser*);
bool RemoveAggregate(bool, TIntermAggregate* node, TIntermTraverser*);
bool RemoveSelection(bool, TIntermSelection* node, TIntermTraverser*);

// True when a symbol whose type has qualifier q occurs in the subtree.
bool QualifierWritten(TIntermNode* root, TQualifier q);
void AliveSymbol(TIntermSymbol* node, TIntermTraverser* it);
bool AliveSelection(bool, TIntermSelection* node, TIntermTraverser* it);
