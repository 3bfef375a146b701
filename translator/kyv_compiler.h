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

#include "frontend/const_union.h"
#include "frontend/interm_node.h"
#include "frontend/shader_handles.h"
#include "il_opcodes.h"
#include "translator/kyv_function.h"
#include "translator/operand.h"
#include "translator/symbol.h"

// The texture kind of a sampler call; its values belong to the sampler-call
// decoding.
enum TexType : int;

// The four 32-bit lanes x, y, z, w of one literal register, as float bit
// patterns.
struct IL_Float {
  uint32_t bits[4] = {0, 0, 0, 0};

  static IL_Float Of(float x, float y, float z, float w);
  float Lane(int i) const;
};

// The fixed value a select compares its first source with: 0.0, 0.5, 1.0,
// -0.5, -1.0.
enum ILCmpVal : uint32_t {
  IL_CMPVAL_0_0 = 0,
  IL_CMPVAL_0_5 = 1,
  IL_CMPVAL_1_0 = 2,
  IL_CMPVAL_NEG_0_5 = 3,
  IL_CMPVAL_NEG_1_0 = 4,
};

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

// Walks a chain of binary nodes down its left operands without recursion
// (the grammar builds a + b + c + ... as such a chain, of any length): visits
// the leftmost operand with leaf, then, from the bottom of the chain up, calls
// node for each binary node (whose left operand is then done).
template <typename Leaf, typename Node>
void WalkLeftSpine(TIntermBinary* top, Leaf leaf, Node node) {
  std::vector<TIntermBinary*> spine;
  TIntermNode* left = top;
  while (left != nullptr && left->getAsBinaryNode() != nullptr) {
    TIntermBinary* b = left->getAsBinaryNode();
    spine.push_back(b);
    left = b->getLeft();
  }
  leaf(left);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) node(*it);
}

// The ES 1.00 translator. The stage classes (stage_compilers.h) complete it.
class TKyvCompiler : public TKyvCompilerTraverseInterface {
 public:
  // An IL instruction token as the caller composes it: bits 0-15 the opcode,
  // 16-29 the control field, 30-31 the modifier-follows flags. A value here,
  // where the back end's IL_OpCode is a view of a token in a stream, so the
  // name lives in the class and both can meet in one translation unit.
  using IL_OpCode = uint32_t;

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
  // A construct the target cannot compute: "'name' is not supported [for
  // type ]on this target: gap." on the construct's line.
  void RefuseConstruct(const char* name, const char* forType, const char* gap, int line);
  // For the Zentho target: when it has no form for the operator node (the
  // integer bit operators, `~` on uint, the bit reinterpretations, pack and
  // unpack, isnan and isinf), reports it by name, translates its operands
  // for their own reports, leaves one result Operand and answers true.
  bool RefusedOnTarget(TIntermOperator* node);

  // Function translation.
  void TraverseFunction(TIntermAggregate* node);
  void TraverseParameters(TIntermAggregate* node);
  // Each child in order, the operand stack cut back after each.
  void TraverseSequence(TIntermAggregate* node);
  // A call of a user function: argument moves, `call`, the moves back of the
  // return value and of the out and inout arguments. Leaves the value (none
  // for a void function).
  void TraverseFunctionCall(TIntermAggregate* node);
  // A switch statement; leaves the operand stack as it found it.
  void TraverseSwitch(TIntermSelection* node);
  // An if statement, a conditional expression or a switch, and a loop, as
  // the node visits translate them inside a return guard.
  void TraverseSelectionStatement(TIntermSelection* node);
  void TraverseLoop(TIntermLoop* node);
  // `if (returned) break`, at the end of a do-while's pass (depth: the
  // operand stack's depth to come back to).
  void BreakOnceReturned(size_t depth);

  // The lowerings of the multi-argument built-ins, the structure constructor
  // and the sampler calls the aggregate dispatch hands nodes to. Each leaves
  // the node's value as one Operand.
  void TraverseSimpleVectorBuiltin(TIntermAggregate* node, ILOpCode op, int n);
  void TraverseClamp(TIntermAggregate* node);
  // mix(x, y, s) with a boolean s: y where s is true, x elsewhere.
  void TraverseMixBool(TIntermAggregate* node);
  void TraversePow(TIntermAggregate* node);
  void TraverseStep(TIntermAggregate* node);
  void TraverseSmoothStep(TIntermAggregate* node);
  void TraverseMod(TIntermAggregate* node);
  void TraverseModf(TIntermAggregate* node);
  void TraverseATan(TIntermAggregate* node);
  void TraverseComparison(TIntermAggregate* node, ILRelOp relop);
  void TraverseDistance(TIntermAggregate* node);
  void TraverseDot(TIntermAggregate* node);
  void TraverseCross(TIntermAggregate* node);
  void TraverseFaceForward(TIntermAggregate* node);
  void TraverseReflect(TIntermAggregate* node);
  void TraverseRefract(TIntermAggregate* node);
  void TraverseOuterProduct(TIntermAggregate* node);
  void GenerateSamplerAccess(TIntermAggregate* node, TexType withOptional, TexType withoutOptional, bool projective,
                             bool shadow, bool lod, bool offset, int offsetArgument);

  // After a sampler slot: everything above depth but the top Operand goes.
  void KeepOnlyResult(size_t depth);
  // The number of argument Operands a sampler call holds (at most 16).
  static unsigned long SamplerArguments(TIntermAggregate* node);
  // Texture sampling of the ES 1.00 instructions (texld, texldb, texldd) and
  // of external images, plane by plane.
  Symbol* AddExternalImageTextureOp(TIntermAggregate* node, TexType texType, bool projective, bool shadow, bool lod,
                                    Symbol* sampler, Symbol* result);
  void AddNewStyleTextureOp(ILOpCode op, int operandCount, bool projective, bool shadow, int stage, bool lod,
                            Symbol* result);
  void AddRGBFetch(TexType texType, int stage, bool projective, bool shadow, bool lod, Symbol* result);
  void AddTextureOp(ILOpCode op, int operandCount, int stage);
  void AddYUVFetch(Operand& result, Operand& planeTemp, SymbolDimension kind, int planes, TexType texType, int stage,
                   bool projective, bool shadow, bool lod, Symbol* resultSymbol);
  void AddYUVFetchExternalImageKvask(Operand& result, SymbolDimension kind, int planes, TexType texType, int stage,
                                     bool projective, bool shadow, bool lod, Symbol* resultSymbol);
  // Stack: the colour on top; pops it, writes the colour matrix rows applied
  // to colour (plus planeTemp first when addPlaneTemp) into a new temporary
  // out with w = 1.0 and pushes out.
  void AddFormatConversionPatching(Operand& colour, Operand& planeTemp, Operand& out, int addPlaneTemp,
                                   TPrecision precision, int format, bool outputSet, int k);
  // An external sampler's position in the list of first uses (the list length
  // when it is not in it yet), and the first of the driver-filled registers
  // of the stage (flags and matrix rows).
  int ExternalSamplerIndex(const Symbol* sampler) const;
  uint32_t ReservedRegisterBase() const;

  // Operand stack. Popping an empty stack reports one internal error and
  // answers an Operand without a Symbol.
  void Push(const Operand& op) { operandStack.push_back(op); }
  Operand Pop();
  size_t StackDepth() const { return operandStack.size(); }
  void TrimStack(size_t depth);
  // Operand::SetMask as a translator member.
  void SetMask(Operand& op) { op.SetMask(); }

  // Temporaries and register numbering. Compiler temporaries are numbered
  // 8192 + the current function's temporary counter, global temporaries
  // 4608 + the translator's counter; the counters only grow. A register that
  // would not fit its range is reported as "Too many registers" (once) and
  // the translation goes on.
  Symbol* GetNewTemp(SymbolType type);
  // A float temporary of the shape and precision.
  Symbol* GetNewTemp(SymbolDimension dimension, TPrecision precision);
  unsigned GetFreeTemp(SymbolType type);
  unsigned GetFreeGlobalTemp(SymbolType type);
  // An argument register at id, or (id -1) at the function's argument counter,
  // which then advances.
  Symbol* GetArgTemp(SymbolType type, int id);
  // The colour-conversion kind of an external sampler shape, or -1.
  int GetConversionFormat(SymbolDimension dimension);

  // IL instruction encoding. appendOpCode prepares the destination and the
  // sources (swizzled destinations, run-time selected source components,
  // integer opcodes, precision conversions) and writes into the current
  // function's code; AppendSimpleOpCode is the token writer behind it, which
  // the IL linker calls too. Both may store index temporaries into the
  // Operands they are given, so later instructions on the same copies reuse
  // them.
  void appendOpCode(IL_OpCode op, Operand dst, Operand* srcs, int n);
  void AppendSimpleOpCode(std::vector<uint32_t>& tokens, IL_OpCode op, Operand dst, Operand* srcs, int n,
                          Operand* componentConstant, bool writeDestination, bool projective);
  // Writes the instructions that load the index values of dst and srcs into
  // the address register or index temporaries; addressComponents[0] gets the
  // address component of the destination, addressComponents[1 + i] that of
  // source i (n + 1 entries).
  void appendRelativeAddressSetup(std::vector<uint32_t>& tokens, Operand& dst, Operand* srcs, int n,
                                  int* addressComponents);
  void AddCallOp(unsigned long functionId);

  // Conversions and precision fixes. A conversion kind is the destination
  // register class times 16 plus the source class (0 f32, 1 u32, 2 i32,
  // 3 f16, 4 u16, 5 i16).
  unsigned ComputeConversion(TPrecision destinationPrecision, TPrecision sourcePrecision,
                             TBasicType destinationType, TBasicType sourceType);
  // Stack: source, then destination on top; writes CVT and leaves the
  // destination.
  void AddConversion();
  // Sources on the other side of highp than precision read converted copies.
  void FixPrecisionMismatches(TPrecision precision, Operand* srcs, int n);
  // count counts the instruction's destination too: operands[0 .. count-2].
  void AddSrcIntConversion(Operand* operands, int count);
  void AddSrcFloatConversion(Operand* operands, int count);
  void AddSrcPrecisionConversion(Operand* operands, int count, TPrecision precision);

  // Literal constants: one vec4 register each, numbered by the current
  // function's constant counter, defined in its literal-definition tokens.
  Symbol* SymbolFromFloatConstantDefinition(IL_Float* values, TPrecision precision);
  Symbol* SymbolFromNumberConstantDefinition(int* values, TPrecision precision, TBasicType type);
  // A literal of the basic type whose four lanes are the given bits, whatever
  // the integer-operations setting.
  Symbol* SymbolFromBitsDefinition(const uint32_t lanes[4], TPrecision precision, TBasicType type);
  void AddConstantDefinition(const IL_Float* values, TPrecision precision, unsigned id, TBasicType type);
  // Defines the registers of the members from the node's values, starting at
  // componentIndex and at register symbol id + registerOffset; advances both.
  void RecursiveStructConstDef(TIntermConstantUnion* node, TVector<TTypeLine>* members, int& registerOffset,
                               int& componentIndex, Symbol* symbol);
  // Shared literal index (0-4) replicated into four components: 3.0, 2.0,
  // 180/pi, pi/180, 0.5; each row is defined once per function.
  Operand GetConstOperand(int index, TPrecision precision);

  // If conditions, written straight into the current function's code.
  void AddIfConditionOp(ILRelOp relation, TPrecision precision, Swiz constant);
  void AddIfConditionOpScalar(const Operand& value, int component, ILRelOp relation, TPrecision precision,
                              Swiz constant);
  // Stack: index, source, result on top; sets the result to the source
  // component the index names.
  void AddComponentSelectOp();

  // Early-return guards: called before an instruction's destination (on top
  // of the stack) is popped, AddEarlyReturnIf opens an `ifc` on the flag when
  // the write comes after a return and outlives the function; the end-if
  // closes it.
  bool AddEarlyReturnIf();
  void AddEarlyReturnEndIf();
  // Opens `ifc` on the flag: what follows runs while the function has not
  // returned.
  void OpenIfNotReturned();
  // A statement after a return runs whole under one `ifc` on the flag: the
  // conditions of its ifs, loops and selects read values whose writes the
  // return skipped, so none may be tested once the function has returned,
  // and its writes need no guard of their own. True when the guard was
  // opened (not inside another with no return since); Close ends it.
  bool OpenStatementReturnGuard();
  void CloseStatementReturnGuard();
  // Exchanges the two top Operands.
  void StackSwap();
  // The place for IL comments; writes nothing.
  void InsertILComment(const std::string& text);
  void InsertILComment(int value);

  // Lowering routines. Stack: the sources (the first directly below the
  // destination, the last deepest), then the destination on top; n counts the destination. Each
  // leaves the destination on the stack. AddVectorOp writes one instruction
  // on whole registers; AddScalarOp one per written destination component.
  void AddVectorOp(ILOpCode op, int n);
  void AddScalarOp(ILOpCode op, int n);
  // Stack: vector, then a placeholder whose Symbol gives the result type;
  // both become component x of a temporary holding op folded over the
  // vector's components.
  // components: the number of components the folded value has, or 0 to take
  // it from the value's symbol and swizzle.
  void AddComponentWiseVectorOp(ILOpCode op, int components = 0);
  // Stack: B, A, then a placeholder R on top (a structure R asks for
  // structure equality). Leaves A relop B, folded into one value with
  // foldOp when reduce is set.
  void AddCompareOp(ILRelOp relop, int n, bool reduce, ILOpCode combineOp);
  // Stack: S2, B, A, D on top. D = (A relop value) ? B : S2, or with integer
  // operations and a non-float D an integer compare of D with S2 (A and B
  // unused); answers whether the integer form was written.
  bool AddSelectOp(ILRelOp relop, ILCmpVal value);
  // Pushes the truth value of a == b (a != b when notEqual) over all members;
  // nested leaves the integer count of differences instead.
  void HandleStructEquality(Operand& a, Operand& b, bool notEqual, bool nested);
  // Pops a value and pushes (value != 0) into a new temporary of the type,
  // also answered in result.
  void AddIntCompareWithZero(SymbolType type, Operand& result);

  // The selectors a value does not use (those after its used ones) read 0.0
  // (ZeroUnusedCmp) or are cleared (CleanUnusedCmp). A component picked at
  // run time (v[k]) is one value, chosen into a temporary first.
  void ZeroUnusedCmp(Operand& op);
  void CleanUnusedCmp(Operand& op);
  // op with a component picked at run time chosen into a temporary read
  // through its first selector; where op now is (the choice pushes onto the
  // operand stack, which may move an op that lies on it).
  Operand& ChooseRunTimeComponent(Operand& op);
  // Reverses the order of the top n Operands.
  void StackReverse(unsigned long n);
  // Writes ifnz on the register of op's Symbol; the caller closes it.
  void AddIfNzConditionOpScalar(const Operand& op, ILRelOp relop);
  // atan(x): stack x, then the destination on top; leaves the destination.
  void AddAtanOp();
  // Corrects atan(y / x), held in the destination on top of the stack, into
  // atan(y, x) by the quadrant of (x, y); leaves the destination.
  void AddAtanQuadrantSelect(Operand x, Operand y, Operand r);

  // Column c of the matrix the Operand reads, at the Operand's run-time
  // index and with its negation.
  Operand MatrixColumn(const Operand& m, int c);
  // Matrix products. Stack: V, M, D on top: D = V * M.
  void AddMatrixOp();
  // Stack: V, M, D on top: D = M * V; leaves D.
  void AddReverseMatrixOp();
  // Stack: R, L, D on top: D = L * R.
  void AddMatrixTimesMatrixOp();
  // Stack: the source matrix (element index of an array), then the
  // destination on top; writes the source into the destination in
  // column-major form and leaves the destination.
  void ChangeMatrixLayout(int index);

  // Element index of an array Symbol, or column index of a matrix Symbol, as
  // an Operand on a new Symbol naming those registers.
  // A row-major block matrix element is copied into a column-major
  // temporary unless convertRowMajor is false (the caller then converts once
  // the element's run-time index is known).
  Operand GetSubElement(Symbol* source, int index, bool convertRowMajor = true);
  // Places element index of an array inside a uniform block; answers true
  // when the place was counted in components.
  bool GetUniformBufferArraySubElement(Symbol* element, Symbol* array, int index, SymbolType& elementType);

  // Types and register usage.
  SymbolType GetTypeFromTType(const TType* type);
  unsigned GetStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count);
  unsigned GetUBOPackedStructRegisterUsed(TVector<TTypeLine>* members, unsigned long count,
                                          TBlockLayout blockLayout, TMatrixLayout matrixLayout);
  // The SymbolType of a typed node, with the type's flat flag.
  SymbolType GetTypeFromNode(TIntermTyped* node);

  // Constructors. Both translate the arguments and leave one Operand on a new
  // temporary holding the value: scalars, vectors and arrays of them
  // (Construct), matrices (ConstructMatrix).
  void Construct(SymbolType type, TVector<TIntermNode*>& args);
  // Replaces each matrix argument's Operand (at depth + its index) by the
  // Operands of the columns a constructor of `components` components takes.
  void SplitMatrixArguments(const TVector<TIntermNode*>& args, size_t depth, int components);
  void ConstructMatrix(SymbolType type, TVector<TIntermNode*>& args);
  // Merges runs of adjacent constant arguments (at most four components
  // together) into one constant node each, in place.
  void FoldConstants(TVector<TIntermNode*>& args);
  // Writes components of the argument value on top of the stack (left there)
  // into the matrix from element position on, counted column by column.
  void AddArbitraryMovToMatrix(int rows, Operand& matrix, int position, TIntermTyped* argument, int components);
  // A scalar operand whose component is picked at run time, read into a
  // scalar temporary of its own (other operands are returned as they are).
  Operand PlainScalar(Operand s);
  // The component an operand picks at run time (m[1][k], v[k]), chosen into
  // a temporary of its own, for the writers of tokens that have no room for
  // the choice.
  Operand ChosenComponent(const Operand& s);
  // The highest precision among the Symbols of the top n Operands, at least 1.
  int DetermineConstructorPrecision(int n) const;

  // Operand-stack routines the visitors hand whole expressions to. Each takes
  // the node, translates what it needs and leaves the node's value as one
  // Operand.
  void TraverseBinarySubTree(TIntermBinary* node);
  void TraverseDiv(TIntermBinary* node);
  void TraverseDivAssign(TIntermBinary* node);
  // i % j and i %= j: `umod` with integer operations, else the float
  // emulation of the remainder.
  void TraverseMod(TIntermBinary* node);
  void TraverseModAssign(TIntermBinary* node);
  Operand AddEmulatedQuotient(TIntermBinary* node);
  void AddEmulatedRemainder(TIntermBinary* node);
  void TraverseLogicalOr(TIntermBinary* node);
  void TraverseLogicalAnd(TIntermBinary* node);
  void TraverseLogicalXor(TIntermBinary* node);
  void TraverseIndexDirect(TIntermBinary* node);
  void TraverseIndexIndirect(TIntermBinary* node);
  void TraverseStructDot(TIntermBinary* node);
  void TraverseIndexUniformBuffer(TIntermBinary* node);
  void TraverseVectorSwizzle(TIntermBinary* node);
  void TraverseVectorTimesMatrixAssign(TIntermBinary* node);
  void TraverseMatrixTimesMatrixAssign(TIntermBinary* node);
  // ++ and -- by delta; post leaves a copy of the old value, pre the variable.
  void IncrementDecrement(TIntermUnary* node, int delta, bool post);
  // Replace the value on top of the stack by its truth value (0 or 1) in a new
  // temporary of the type, whose Operand is also written into temp.
  void AddIntToBoolConversionLogic(SymbolType type, Operand& temp);
  void AddBoolToIntConversionLogic(SymbolType type, Operand& temp);
  // Integer division through float operations. Stack: divisor, dividend on
  // top; leaves the int quotient. type is the operation's shape; it is left
  // with basic type int.
  void AddIntegerDivideCode(SymbolType& type);
  // A structure or array constructor: each argument moved into its registers
  // of a new temporary, which is left on the stack.
  void TraverseConstructStruct(TIntermAggregate* node);
  // The translator's index temporary under op's index register: its index
  // Symbol when that is the one, else the latest compiler temporary of that
  // IL id outside the indexable temporaries; null when there is none.
  Symbol* FindIndexTemp(const Operand& op);

  // Uniform records and uniform-block placement of the symbol visitor.
  // Appends the leaf records of a structure's members, registers counted
  // from start; answers the register after the last member.
  int BuildUniformInfo(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members, int start);
  void SetUboSymbolLayout(TIntermSymbol* node, Symbol* symbol);
  void SetDefaultUboSymbolLayout(TIntermSymbol* node, Symbol* symbol);
  // Finds or creates the current function's block Symbol of the reference
  // and gives symbol the block's IL id, its place and the member records.
  void AddUniformBufferSymbol(TIntermSymbol* node, Symbol* symbol, bool isDefaultBlock);
  // Lays out a block's members, appends their records and answers the
  // registers used; a member named like symbol gives symbol its place.
  int BuildUniformBufferInfo(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members, Symbol* symbol,
                             TBlockLayout blockLayout, TMatrixLayout matrixLayout);
  // The place of a member by its name among records, or through the current
  // function's block list (true when found).
  void GetUniformBufferMemberOffset(const std::vector<ShUniformInfo>& records, Symbol* symbol);
  bool SetUniformBufferMemberOffset(Symbol* symbol);
  // A register counted from the block's first register and a component.
  struct BlockPosition {
    int32_t reg = 0;
    int32_t component = 0;
  };
  // The placement behind the records, the register count and a member's
  // place: lays out the first count members (records appended when records
  // is not null) and answers the next free register; last receives the place
  // of the last member laid out.
  int LayOutBlockMembers(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members, unsigned long count,
                         Symbol* symbol, TBlockLayout blockLayout, TMatrixLayout matrixLayout, BlockPosition* last);
  // Where member k of the list starts (past the end: the next free register).
  BlockPosition BlockMemberPosition(TVector<TTypeLine>* members, unsigned long k, TBlockLayout blockLayout,
                                    TMatrixLayout matrixLayout);
  // Writes destination <- index + offset (add on a float index, iadd on an
  // integer one) and answers the destination.
  Symbol* AddToIndex(Symbol* index, int32_t offset, Symbol* destination);
  // With the member's Operand on top: a row-major matrix that is not an
  // array is replaced by a column-major copy.
  void RowMajorFixUp(Symbol* member, uint32_t matrixLayout);

  // Built-in functions of one argument. AddBuiltinOperation, AddBuiltinTrigOp,
  // AddAbsOp, AddSignOp and the determinant and inverse routines translate
  // the operand themselves; the others expect the operand's value with the
  // result temporary above it, pop both and leave the result.
  void AddBuiltinOperation(TIntermUnary* node, ILOpCode op);
  void AddBuiltinTrigOp(TIntermUnary* node, ILOpCode op, bool reduce);
  void AddAbsOp(TIntermUnary* node);
  void AddSignOp(TIntermUnary* node);
  void AddIsNanOrInfOp(TIntermUnary* node, bool isNan);
  // round (toEven clear) and roundEven; translates the operand and leaves
  // the result.
  void AddRoundOp(TIntermUnary* node, bool toEven);
  void AddSinhOp(TIntermUnary* node);
  void AddCoshOp(TIntermUnary* node);
  void AddTanhOp(TIntermUnary* node);
  void AddAsinhOp(TIntermUnary* node);
  void AddAcoshOp(TIntermUnary* node);
  void AddAtanhOp(TIntermUnary* node);
  // Stack: the matrix, then the destination temporary (a fresh temporary of
  // the transposed shape) on top; leaves the destination with the identity
  // word.
  void Transpose();
  // The size dispatch of determinant and inverse (2, 3 or 4; any other size
  // emits and pushes nothing).
  void TraverseDeterminant(TIntermUnary* node);
  void TraverseInverse(TIntermUnary* node);
  // The common start of the determinants: the result, the argument viewed as
  // a vec3 (its saved type in saved) and the working temporaries t[0..temps).
  bool DeterminantFrame(TIntermUnary* node, int temps, Operand* t, Operand& r, Operand& m, SymbolType& saved);
  void Determinant2x2(TIntermUnary* node);
  void Determinant3x3(TIntermUnary* node);
  void Determinant4x4(TIntermUnary* node);
  void Inverse2x2(TIntermUnary* node);
  void Inverse3x3(TIntermUnary* node);
  void Inverse4x4(TIntermUnary* node);
  // Stack: the variable receiving the whole part, the value, the result on
  // top; leaves the result.
  void AddModfOp();

  // Pushes a new temporary of the node's type with the mask of its shape and
  // answers its Operand.
  Operand PushResultTemp(TIntermTyped* node);
  void HoldScalarOfMatrixUpdate(TIntermBinary* node);
  // Entry and exit of an expression visit. Past the nesting limit the entry
  // reports "Running out of stack depth", pushes the node's result
  // temporary and answers false: the node's operands are not visited.
  bool EnterExpression(TIntermTyped* node);
  void LeaveExpression() { --expressionNesting; }

  // The compile-option words the translator reads, by what they mean.
  // Target-profile selector.
  uint32_t ProfileSelector() const { return options.optionWord53; }
  bool IntegerOperations() const { return options.integerOperations != 0; }
  bool ForZenthoTarget() const { return textureStageLookups != 0; }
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
  // Matrix caches (the six scratch Operands) of the colour conversion: set A
  // (0-2) for samplers, set B (3-5) for YUV outputs. A literal set is reused
  // only in the function, for the format and at the precision it was filled
  // for (its definitions live in that function's literals).
  Operand matrixCaches[6];
  const KyvFunction* matrixCacheFunction[2] = {nullptr, nullptr};
  int matrixCacheFormat[2] = {-1, -1};
  uint32_t matrixCachePrecision[2] = {0, 0};
  uint32_t itempCounter = 0;  // next indexable-temporary id
  // Parameter pass (write-back) flag: set while a definition's parameters are
  // walked again after the body.
  uint8_t parameterPass = 0;
  uint8_t success = 1;
  uint32_t globalTempCounter = 0;
  // Set when the shader reads gl_VertexID; the ES 3.00 link copies it.
  uint8_t usesVertexID = 0;
  // Set by the driver layer when the stage is compiled for the Zentho back
  // end, which takes only the texld family of lookups and keeps integers in
  // float lanes: the ES 3.00 lookups are then written in that family (the
  // link declares the stage's samplers as texture stages), the built-ins
  // whose IL operations that back end lacks are written in exact float-lane
  // forms, and what has no such form is refused by name (ForZenthoTarget).
  uint8_t textureStageLookups = 0;
  // Expression visits under way (binary, unary, constructors): the tree is
  // walked by recursion, so its nesting is limited.
  uint32_t expressionNesting = 0;

 protected:
  // The stage classes' compile: translates the tree, stores the success flag
  // as the valid-object-code flag and answers it.
  bool CompileTree(TIntermNode* root);

 private:
  // The register-range check of the numbering: reports once.
  void CheckRegisterRange(uint64_t first, uint64_t count, uint64_t last);
  // A new literal register (four lanes) of the type, not yet defined.
  Symbol* NewLiteralSymbol(TPrecision precision, TBasicType basicType);
  // Writes one literal-definition record with the lanes as given.
  void AddConstantDefinitionBits(const uint32_t lanes[4], TPrecision precision, unsigned id);
  // The lane of a constant entry read as the given basic type, for a member of
  // the given basic type.
  uint32_t ConstantLane(const constUnion& entry, uint32_t readAs, uint32_t memberType);
  // Converts operands[0 .. count-2] that need it into new temporaries.
  enum class SourceConversion { kToInt, kToFloat, kToPrecision };
  void ConvertSources(Operand* operands, int count, SourceConversion kind, TPrecision precision);
  // The source and destination token groups of the token writer.
  void WriteSourceTokens(std::vector<uint32_t>& tokens, const Operand& s, uint32_t r, int i, IL_OpCode op,
                         bool projective, const std::vector<uint16_t>& registerPrecisions,
                         const int* addressComponents);
  void WriteDestinationTokens(std::vector<uint32_t>& tokens, const Operand& d, uint32_t r, int pass,
                              uint32_t registerCount, uint32_t offset, const std::vector<uint16_t>& registerPrecisions,
                              const int* addressComponents);
  void WriteComponentGuard(std::vector<uint32_t>& tokens, const Operand& d, Operand* componentConstant, int pass);

  // The compare folds: the columns of a folded matrix into one scalar, one
  // value of any non-structure shape, and the members of a structure read
  // from a difference temporary at running register offsets.
  void FoldMatrixColumns(ILOpCode foldOp, int columns);
  void FoldValue(const Operand& value, const SymbolType& type, ILOpCode foldOp, bool saturate);
  void FoldStructMembers(Symbol* difference, const SymbolType& structType, ILOpCode foldOp, bool saturate,
                         uint32_t& offset, bool& first);

  // The visits behind TraverseBinaryNode and TraverseUnaryNode, inside the
  // nesting guard.
  void VisitBinary(TIntermBinary* node);
  void VisitUnary(TIntermUnary* node);

  uint8_t stackUnderflowReported = 0;
  uint8_t registerLimitReported = 0;
  uint8_t constantValuesReported = 0;
};

// The GL type enumerant of a front-end type: the float, int, uint and bool
// scalar and vector enumerants, the float matrices by columns and rows,
// GL_SAMPLER_2D for every sampler and GL_INT for anything else.
uint32_t GetARBTypeFromTType(const TType* type);

// The first constant entry of an index or selector node, read by the node's
// basic type (floats truncated toward zero); 0 for anything else.
int ConstantIndexValue(TIntermTyped* node);
void MarkOutputVaryingElements(std::vector<Symbol*>& varyings, TIntermTyped* left, int first, int end);

// Whether the node is a run-time index, possibly under constant indexes and
// structure member selections (x[i], x[i].s, x[i][2]).
bool CheckSamplerIndirectIndexing(TIntermNode* node);

// The ES 3.00 translator.
class TKyvCompilerHalti : public TKyvCompiler {
 public:
  TKyvCompilerHalti(EShLanguage language, TInfoSink& sink) : TKyvCompiler(language, sink) {}

  bool isHalti() const override { return true; }
  // Not virtual: the ES 3.00 routines call these, all others the base ones.
  // The shape decides the basic type: int for the ivec and isampler shapes,
  // uint for the uvec and usampler shapes, float otherwise.
  Symbol* GetNewTemp(SymbolType type) { return TKyvCompiler::GetNewTemp(type); }
  Symbol* GetNewTemp(SymbolDimension dimension, TPrecision precision);
  Symbol* AddSamplerTextureOp(TIntermAggregate* node, TexType texType, bool projective, bool shadow, bool lod,
                              bool offset, Symbol* result) override;
  // The sample family, resinfo and load. Stack: the destination on top, then
  // the coordinate (the level of detail for resinfo), then the further
  // arguments in call order; each leaves the destination.
  void AddSampleFetch(TexType texType, int samplerId, bool projective, bool shadow, bool lod, bool offset,
                      Symbol* sampler);
  void AddSampleTextureOp(ILOpCode op, int operandCount, int samplerId, bool projective, bool shadow, bool offset,
                          Symbol* sampler);
  void AddResourceInfoOp(ILOpCode op, int operandCount, int samplerId);
  void AddLoadTextureOp(ILOpCode op, int operandCount, int samplerId, bool offset);
  // Whether lookups are written in the texld family instead of the sample
  // family (textureStageLookups).
  bool WritesOlderTextureForm() const { return textureStageLookups != 0; }
  // The texld-family lookup of a TexType (explicit levels as texldb's
  // explicit-level form) into result; same stack contract as AddSampleFetch.
  void AddOlderSampleFetch(TexType texType, int samplerId, bool projective, bool lod, bool offset, Symbol* result);
  // Reports a lookup the texld family cannot make, naming the built-in and
  // the sampler type; true when it did.
  bool RefuseOlderFormLookup(TIntermAggregate* node, TexType texType, bool shadow, uint32_t kind);
  void AddPackSnorm2x16(TIntermUnary* node) override;
  void AddUnpackSnorm2x16(TIntermUnary* node) override;
  void AddPackUnorm2x16(TIntermUnary* node) override;
  void AddUnpackUnorm2x16(TIntermUnary* node) override;
  void AddPackHalf2x16(TIntermUnary* node) override;
  void AddUnpackHalf2x16(TIntermUnary* node) override;
};
