// The translator: the tree visitor shared with the early-return analyser and
// the precision patcher, and the translator object that walks a checked tree
// and writes the IL tokens of every GLSL function into `KyvFunction` records.
//
// The object lives on the general heap (it outlives the front-end pool) and no
// jump of the front end crosses it, so it holds standard containers. After
// `compile` it keeps the functions, the Symbols it created and the info log;
// the IL linker reads them, and the destructor frees everything.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "frontend/interm_node.h"
#include "frontend/shader_handles.h"
#include "il_opcodes.h"
#include "translator/kyv_function.h"
#include "translator/operand.h"
#include "translator/symbol.h"

// The texture kind of a sampler call; its values belong to the sampler-call
// decoding.
enum TexType : int;

class TKyvCompilerTraverseInterface : public TCompiler {
 public:
  TKyvCompilerTraverseInterface(EShLanguage language, TInfoSink& sink) : TCompiler(language, sink) {}

  // Hands the node to the visit operation of its kind; nodes of any other kind
  // are skipped. An expression leaves exactly one Operand on the operand stack.
  void TraverseNode(TIntermNode* node);

  virtual void TraverseBinaryNode(TIntermBinary* node) = 0;
  virtual void TraverseUnaryNode(TIntermUnary* node) = 0;
  virtual void TraverseSymbolNode(TIntermSymbol* node) = 0;
  virtual void TraverseConstantNode(TIntermConstantUnion* node) = 0;
  virtual void TraverseAggregateNode(TIntermAggregate* node) = 0;
  virtual void TraverseSelectionNode(TIntermSelection* node) = 0;
  virtual void TraverseBranchNode(TIntermBranch* node) = 0;
  virtual void TraverseLoopNode(TIntermLoop* node) = 0;
};

// The ES 1.00 translator. The stage classes (stage_compilers.h) complete it.
class TKyvCompiler : public TKyvCompilerTraverseInterface {
 public:
  TKyvCompiler(EShLanguage language, TInfoSink& sink);
  ~TKyvCompiler() override;

  void TraverseBinaryNode(TIntermBinary* node) override;
  void TraverseUnaryNode(TIntermUnary* node) override;
  void TraverseSymbolNode(TIntermSymbol* node) override;
  void TraverseConstantNode(TIntermConstantUnion* node) override;
  void TraverseAggregateNode(TIntermAggregate* node) override;
  void TraverseSelectionNode(TIntermSelection* node) override;
  void TraverseBranchNode(TIntermBranch* node) override;
  void TraverseLoopNode(TIntermLoop* node) override;

  virtual bool isHalti() const { return false; }
  // The IL register type and number under which a Symbol is addressed (the
  // IL linker and the declaration code ask here).
  virtual uint32_t GetRegType(Symbol* s) = 0;
  virtual uint32_t GetRegNumber(Symbol* s) = 0;
  virtual Symbol* AddSamplerTextureOp(TIntermAggregate* node, TexType texType, bool projective, bool shadow,
                                      bool lod, bool offset, Symbol* result);
  virtual void AddYUVOutputPatching(TLayout layout, TPrecision precision);
  virtual void AddPackSnorm2x16(TIntermUnary* node);
  virtual void AddUnpackSnorm2x16(TIntermUnary* node);
  virtual void AddPackUnorm2x16(TIntermUnary* node);
  virtual void AddUnpackUnorm2x16(TIntermUnary* node);
  virtual void AddPackHalf2x16(TIntermUnary* node);
  virtual void AddUnpackHalf2x16(TIntermUnary* node);

  // Error reports. Both clear the success flag and let the translation go on;
  // internalError also writes a system-log line.
  void internalError(const char* message);
  void externalError(const char* message, int line);

  // Function translation.
  void TraverseFunction(TIntermAggregate* node);
  void TraverseParameters(TIntermAggregate* node);
  // Each child in order, the operand stack cut back after each.
  void TraverseSequence(TIntermAggregate* node);

  // Operand stack. Popping an empty stack reports one internal error and
  // answers an Operand without a Symbol.
  void Push(const Operand& op) { operandStack.push_back(op); }
  Operand Pop();
  size_t StackDepth() const { return operandStack.size(); }
  void TrimStack(size_t depth);
  // Operand::SetMask as a translator member.
  void SetMask(Operand& op) { op.SetMask(); }

  // Temporaries and emission (completed by the lowering code).
  Symbol* GetNewTemp(SymbolType type);
  Symbol* GetNewTemp(SymbolDimension dimension, TPrecision precision);
  Symbol* GetArgTemp(SymbolType type, int id);
  void AddVectorOp(ILOpCode op, int n);

  // Types and register usage.
  SymbolType GetTypeFromTType(const TType* type);
  unsigned GetStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count);
  unsigned GetUBOPackedStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count,
                                          TBlockLayout blockLayout, TMatrixLayout matrixLayout);

  // The compile-option words the translator reads, by what they mean.
  // Target-profile selector.
  uint32_t ProfileSelector() const { return options.optionWord53; }
  bool IntegerOperations() const { return options.integerOperations != 0; }
  // The precision of the translator's own temporaries and literals, of the
  // early-return flag and of index literals: the first default precision.
  TPrecision DefaultPrecision() const { return static_cast<TPrecision>(options.varyingPrecision); }
  // The size limit of a block without instance name: the front end's target
  // word (bytes), which the block layout divides by 4.
  uint32_t UniformBlockSizeLimit() const { return options.optionWord16; }
  // The precision of the kill register: the driver's front-end extra flag.
  uint32_t KillPrecision() const { return options.optionFlag2; }
  bool UniformHighPrecision() const { return options.samplerHighPrecision != 0; }
  bool AttributeHighPrecision() const { return options.precisionWord2 != 0; }
  bool VaryingHighPrecision() const { return options.varyingHighPrecision != 0; }
  uint32_t VertexConstantCount() const { return options.optionWord14; }

  bool Succeeded() const { return success != 0; }
  KyvFunction& GetGlobalFunction() { return globalFunction; }
  KyvFunction& GetCurrentFunction() { return *currentFunction; }
  const std::vector<KyvFunction*>& GetFunctions() const { return functions; }
  const std::vector<Symbol*>& GetOwnedSymbols() const { return ownedSymbols; }
  // Appends a Symbol to the owned-Symbol list (deleted with the translator).
  Symbol* Own(Symbol* s) {
    ownedSymbols.push_back(s);
    return s;
  }

  // The fields, in order. Where two descriptions name one field, both names
  // are given.
  std::vector<KyvFunction*> functions;  // function list, owning
  // Code outside every function definition; its return-type word holds the
  // marker kGlobalScopeMarker.
  KyvFunction globalFunction;
  KyvFunction* currentFunction;
  std::deque<TIntermLoop*> openLoops;  // innermost last
  std::vector<std::string> externalSamplers;
  std::vector<Operand> operandStack;  // top at the end
  std::vector<Symbol*> ownedSymbols;  // created symbols, owning
  // Two stacks of the indirect-index visitor while it nests.
  std::vector<TIntermBinary*> indexStacks[2];
  // Parameter-block map (symbols by name): a function's mangled name to the
  // Symbol holding the indexable-temporary id of its first structure or matrix
  // parameter.
  std::map<std::string, Symbol*> parameterBlocks;
  // Global-variable map (symbols by id): front-end symbol id to the Symbol of
  // a variable declared outside the current function.
  std::map<unsigned, Symbol*> globalVariables;
  // Matrix caches (the six scratch Operands) of the colour conversion.
  Operand matrixCaches[6];
  uint32_t itempCounter = 0;  // next indexable-temporary id
  // Parameter pass (write-back) flag: set while a definition's parameters are
  // walked again after the body.
  uint8_t parameterPass = 0;
  uint8_t success = 1;
  uint32_t globalTempCounter = 0;
  // Set when the shader reads gl_VertexID; the ES 3.00 link copies it.
  uint8_t usesVertexID = 0;

 protected:
  // The stage classes' compile: translates the tree, stores the success flag
  // as the valid-object-code flag and answers it.
  bool CompileTree(TIntermNode* root);

 private:
  uint8_t stackUnderflowReported = 0;
};

// The ES 3.00 translator.
class TKyvCompilerHalti : public TKyvCompiler {
 public:
  TKyvCompilerHalti(EShLanguage language, TInfoSink& sink) : TKyvCompiler(language, sink) {}

  bool isHalti() const override { return true; }
  Symbol* AddSamplerTextureOp(TIntermAggregate* node, TexType texType, bool projective, bool shadow, bool lod,
                              bool offset, Symbol* result) override;
  void AddPackSnorm2x16(TIntermUnary* node) override;
  void AddUnpackSnorm2x16(TIntermUnary* node) override;
  void AddPackUnorm2x16(TIntermUnary* node) override;
  void AddUnpackUnorm2x16(TIntermUnary* node) override;
  void AddPackHalf2x16(TIntermUnary* node) override;
  void AddUnpackHalf2x16(TIntermUnary* node) override;
};
