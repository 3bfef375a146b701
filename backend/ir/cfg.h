// The intermediate representation of one shader inside one compile attempt: the
// block list from the entry block to the exit block, the virtual register
// table, the instruction sets later passes treat specially (root set, invariant
// set, literal-constant loads), cached block orders and the per-shader working
// state of the passes.
//
// The CFG and everything it creates live in the Compiler's IR arena; storage is
// "given back" with Arena::Free, which only reclaims the arena's latest
// allocation. The working fields of later passes join this class with their
// passes, each with the construction default those passes expect.
#ifndef VORNIX_BACKEND_IR_CFG_H
#define VORNIX_BACKEND_IR_CFG_H

#include <stdint.h>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/dlist.h"

class Block;
class CallBlock;
class BreakBlock;
class Compiler;
class CurrentValue;
class EntryBlock;
class ExitBlock;
class IfFooter;
class IfHeader;
class Assembler;
class ILInstIterator;
class Interference;
class IRInst;
class LoopHeader;
class LoopIndexedSet;
struct ScopeIndex;
struct DecodeIndex;
struct EXP_DIR;
struct IL_Dst;
struct IL_OpCode;
struct IL_Rel_Addr;
struct IL_Src;
struct SGV_INFO;
struct UavRecord;
struct SwizzleOrMaskInfo;
class VRegInfo;
class VRegTable;
template <typename T>
class stack;
enum ILRegType : uint32_t;
enum ILImportUsage : uint32_t;
enum ILOpCode : uint32_t;
template <typename T>
class stack;
namespace OpTables {
enum RegType : int32_t;
}  // namespace OpTables
// The export records of the link table (targets that use one).
enum ExportGroup : int32_t;
struct ExportAndValues;
struct ExportValueLink;
struct RegAggregate;

// An index range declared by the IL; empty while first > last.
struct CfgIndexRange {
  int32_t first = 0x7FFFFFFF;
  int32_t last = -1;
};

class CFG : public ArenaPlaced {
 public:
  // Builds the empty lists, the register table object (not yet initialised) and
  // the instruction sets. Running out of arena memory ends the compile with 2.
  explicit CFG(Compiler* owner);
  // Gives back the sets, destroys the register table, offers the cached orders
  // back and deletes every block of the block list.
  ~CFG();
  CFG(const CFG&) = delete;
  CFG& operator=(const CFG&) = delete;

  // ---- initial input: the front half of every compile ----
  // Turns the freshly constructed CFG (its shader kind set by the iterator)
  // into the shaped graph of the shader: tables, entry and exit blocks, the
  // translated IL, completed inputs and outputs, lowered returns, inlined
  // calls, shaped loops, implicit inputs and pre-assigned registers.
  void InitialInput(ILInstIterator& it);
  // The IR register type the target maps an IL register type to; a type the
  // target does not map (or one outside its map) ends the compile with 13.
  OpTables::RegType IL2IR_RegType(ILRegType t);

  // ---- shader input and output preparation ----
  // Pixel shaders: a shader that writes nothing gets a default export; the
  // depth export is clamped where the target asks for it.
  void ProcessPixelImportExport();
  void ProcessExportDepth();
  // Splits exports into single-channel exports where option flags 63 or 65
  // take effect.
  void MaybeSplitExports();
  // Gives every live instruction the inputs its register semantics imply
  // (the partial-write input, the memory or shared register it modifies, the
  // data shares) and expands writes of indexed output sets into projections.
  void AddImplicitInputs();
  // Adds the offsets of pre-assignment to the indexed accesses.
  void AddIndexArrayOffset();

  // ---- register-type and import-usage lookups, loop depths, register
  // defines (backend/opt/exports/cfg_utilities.cpp) ----
  // Every lookup is bounded: usages answer 6 (generic) outside their table
  // or for a register type without an IL type, register types -1.
  static int32_t IR2IL_RegType(int64_t irRegType);
  static int32_t IL2IR_ImportUsage(int64_t ilUsage);
  static int32_t ILRegType2IRImportUsage(int64_t ilRegType);
  static int32_t IR2IL_ImportUsage(int64_t irUsage);
  static int32_t IR_RegType2ImportUsage(int64_t irRegType);
  // Every block reached back from the exit block gets the depth of the loop
  // body it lies in (a loop header that of its body).
  void CalculateLoopDepths();
  // Some block has two predecessors or two successors.
  bool ControlFlowPresent() const;
  // Once per compile: an IrRegDefine at the top of the entry block for each
  // register of the indexed input range, on a live range of its own pinned
  // to its pre-assigned register (later registers first); range flag 0x100
  // records it. A register beyond the free-register sets fails with 20.
  void CreateDefine();
  // The live define CreateDefine made for register i, or null.
  IRInst* FindDefine(int i) const;

  // ---- geometry emit reduction (backend/opt/exports/emit_reduction.cpp) ----
  // Counts the emits along the side-effect chain that ends in the final
  // memory export, drops those beyond the declared maximum vertex count,
  // removes guards and merges made pointless, and gives ring writes constant
  // indices where the count is exact; true when it changed the graph. CFG
  // flag 0x1000000 is set while it runs.
  bool ReduceEmits();
  // The first live IrExportFloat of the root set writing MEM, or null.
  IRInst* GetGeomExportRoot();
  // From the definition of inst's operand i along the chain: the first live
  // emit or merge, or the first instruction without inputs.
  IRInst* FindPrecedingLiveEmit(IRInst* inst, int i);
  // Kills the live chain instructions from operand i's definition up to the
  // first emit or merge (live or not) or instruction without inputs.
  void RemoveTillPrecedingEmit(IRInst* inst, int i);
  // Ring writes on that stretch whose index is a move of a literal's x read
  // the literal directly; the last instruction reached.
  IRInst* ConvertIndexedMemExport(IRInst* inst, int i);

  // ---- register pre-assignment of dynamically indexed sets ----
  void PreAssignRegistersForPixelInputs();
  void PreAssignRegistersForTemps();
  void PreAssignRegistersForVertexInputs();
  // Takes physical register p out of both free-register sets for good. A
  // register at or beyond the target's temporary limit asks for a retry on
  // targets with the scratch-memory feature; one outside the sets cannot be
  // reserved on any attempt and ends the compile with 3.
  void ReservePhysical(int64_t p);

  // ---- IL operand translation (backend/il) ----
  // The loops stacks hold the open loops, innermost last. Every routine
  // appends what it builds to the end of the list it is given (the caller
  // places the list); failures stop the compile without retry.
  //
  // A source operand's preparation: what an IR operand cannot express
  // (relative and indexed addressing, special input files, selects of 0.0
  // and 1.0, the modifier chain) becomes instructions, and the token is
  // rewritten to name the register that holds the prepared value.
  void ExpandSrcModifiers(DList* list, IL_OpCode* opcode, IL_Src* src, stack<LoopHeader*>* loops,
                          SGV_INFO* sgv);
  // Operand i of inst takes the negate, absolute value and swizzle of the IL
  // source, the swizzle composed with the given one; swizzle is reset to
  // x y z w.
  void SetSrcModifiers(SwizzleOrMaskInfo& swizzle, IL_Src* src, int i, IRInst* inst);
  // A destination operand's preparation: result shift, forced channels,
  // integer saturation and the writes to memory files and addressed outputs
  // become instructions after the translated one; outputMoveList names one
  // of the output-move lists.
  void ExpandDstModifiers(DList* list, IL_OpCode* opcode, IL_Dst* dst, stack<LoopHeader*>* loops,
                          int outputMoveList);
  // The write mask of inst from the IL write modes and the program's mask,
  // the loop-indexed redirect of an address-relative vertex output and the
  // IL saturate. dst may be null.
  void SetDstModifiers(stack<LoopHeader*>* loops, SwizzleOrMaskInfo mask, IL_Dst* dst, int unused,
                       IRInst* inst, bool ilMaskOnly);
  // Fills operand slot of inst from operand code (code - 2, the row of
  // arg_data) of the iterator's current statement; answers an instruction
  // the caller appends after the whole expansion, or null.
  IRInst* ExpandOperandForExpansion(int code, int slot, ILInstIterator& it, IRInst* inst, int unused,
                                    SwizzleOrMaskInfo mask, SwizzleOrMaskInfo& swizzle,
                                    stack<LoopHeader*>* loops, bool ilMaskOnly, Block* block);
  IRInst* ExpandOperandForExpansionWithCheck(int code, int slot, ILInstIterator& it, IRInst* inst,
                                             int unused, SwizzleOrMaskInfo mask,
                                             SwizzleOrMaskInfo& swizzle, stack<LoopHeader*>* loops,
                                             bool ilMaskOnly, Block* block);
  // Suspends the running expansion program (its position and the block to
  // resume in) on the program stack and answers next, with the position set
  // so that the interpreter's next read is next's first word.
  const uint32_t* PushAndGo(const uint32_t* program, int& position, Block* block, const uint32_t* next,
                            stack<EXP_DIR*>* programs);
  // The index of an array element: number and type name the index register
  // (read with swizzle) and are updated to the register that holds the
  // index plus offset, scaled to bytes for the global file.
  void ExpandIndexing(ILRegType arrayType, unsigned& number, ILRegType& type, DList* list, int offset,
                      SwizzleOrMaskInfo swizzle, Compiler* compiler);
  // Decodes an indexed source into out[0] and out[1] (the second dimension
  // only with a second index); emits nothing.
  void ParseIndexedToken(IL_Src* src, DecodeIndex* out);
  // Register-indexed input and memory-like source files: the loads, with the
  // register number and IL type the operand reads from then on.
  void ExpandRegIndexedVInput(DList* list, IL_Src* src, int& number, ILRegType& type);
  void ExpandIndexedBufferSource(DList* list, IL_Src* src, int& number, ILRegType& type,
                                 stack<LoopHeader*>* loops, LoopIndexedSet* loopSet);
  void ExpandIndexedBufferBufferIndex(DList* list, DecodeIndex& index);
  void ExpandIndexedBufferElementIndex(DList* list, DecodeIndex& index, int buffer, ILRegType bufferType,
                                       int& number, ILRegType& type, stack<LoopHeader*>* loops,
                                       LoopIndexedSet* loopSet);
  // Draw-time constants: recorded in the iterator's literal lists before the
  // stream is read, applied to the constant registers the shader reads after
  // it; constant definitions write the register's constant load.
  void ProcessDrawTimeConstantsBefore(ILInstIterator& it);
  void SetConstValDuringExpansion(ILRegType type, int number, int count, unsigned* values, bool create);
  void ProcessDrawTimeConstantsAfter();

  // ---- geometry, hull and domain operands, constant-buffer constants and
  // explicit clamps (their translation lands with those inputs) ----
  void ExpandGsVertexSource(DList* list, IL_Src* src, int& number, ILRegType& type, SGV_INFO* sgv);
  // Reads into destination.x (IR type of destinationType) the offset of the
  // vertex the index register selects; the first call of a shader also
  // merges the per-vertex offsets of primitive's vertices at its start. The
  // modifier argument is not read.
  void ExpandVertexIndex(DList* list, IL_Src* indexToken, const uint32_t* modifier, int offset, int destination,
                         ILRegType destinationType, uint32_t primitive);
  void ExpandControlPointSource(DList* list, IL_Src* src, int& number, ILRegType& type, bool output);
  void ExpandPatchConstSource(DList* list, IL_Src* src, int& number, ILRegType& type);
  // Computes the hull shader's per-patch base registers (patchConstBase and
  // the others) once.
  void InitHsInputBaseReg();
  // The domain shader's: the input control points (the hull shader's
  // outputs) and the patch constants of the current patch.
  void InitDsInputBaseReg();
  VRegInfo* ConvertConstRegToCBLoad(DList* list, IL_Src* src, IL_Rel_Addr* rel);
  // The if header of an integer logical test (condition: an IrCmp1D with
  // relation 6 or 7) at loopDepth inside enclosing: its operand 1 reads
  // source 0 of the statement broadcast from its first select; pushed on ifs,
  // counted in the innermost loop. A copy the operand needs goes to current.
  IfHeader* GenLogicalTest(IRInst* condition, int loopDepth, IfHeader* enclosing, stack<IfHeader*>* ifs,
                           stack<LoopHeader*>* loops, ILInstIterator& it, Block* current);
  IRInst* DoClamp01Expansion(int reg, DList* list);
  // Moves the instructions of list, first to last, into block (each bound
  // to its registers); the list is left empty.
  void InsertModInstructionsPost(DList* list, Block* block);

  // ---- texture sampling preparation (backend/il/il_cube_lod.cpp) ----
  // A cube-map fetch's direction: coord is rewritten in place (x, y the face
  // coordinates, z the face index, w kept); four instructions are appended
  // to block. The opcode, the further sources and the gradient positions are
  // not changed.
  void ExpandForCubeMap(ILOpCode op, VRegInfo* coord, VRegInfo** regs, int ddx, int ddy, Block* block);
  // Inserts ahead of a gradient sample the computation of its level of
  // detail from the texture size and the gradients, and the explicit-level
  // sample that replaces it (the caller removes the gradient sample). A
  // compare sample fails with 13: its compare value and the level would
  // share channel w.
  void ConvertSampleGToSampleL(IRInst* sample);
  // A load from a 1D or 2D texture array: result becomes 0.0 in every
  // channel when the array index (coord.y for a 1D array, else coord.z) is
  // not below the array size; a resource without a record fails with 5.
  VRegInfo* ExpandToFixupSampleArray(VRegInfo* result, VRegInfo* coord, int resource, Block* block);
  // The level of detail computed into lod.y, corrected by the sampler's and
  // the resource's values and bounded by the last mip level, into lod.x.
  VRegInfo* ExpandToFixupGetLod(VRegInfo* lod, int sampler, int resource, Block* block);

  // ---- operations of other subsystems the target calls ----
  // Swaps the then and else paths of the if and complements its condition;
  // answers the block from which a walk continues (control-flow optimisation).
  Block* IfInvertCondition(IfHeader* header);
  // The declared vertex fetches of each block that read one index register
  // with one swizzle become groups of at most MaxFetchBundle fetches behind a
  // leader (the target, after the IL translation of a vertex shader).
  void GroupDeclaredVFetches();

  // ---- passes of other subsystems called by the initial input ----
  void IL2IR(ILInstIterator& it);
  void ProcessCRet();
  void SelectiveInlining();
  void ProcessContinueBlock();
  void ProcessBreakBlock();
  bool SimplifyLoops();
  bool UnrollLoops();
  // Constant propagation after an unrolling (backend/opt/fold): one forward
  // walk that folds sources through moves, resolves constant indexes,
  // evaluates instructions whose sources are known and forwards scratch
  // stores into loads with constant addresses.
  void PropagateConstant();
  void FindGlobalResources();
  // Appends to block the IR that writes into dst, under mask, the unsigned
  // 32-bit quotient (quotient 1) or remainder (any other value) of a read
  // through sa by b read through sb, on fresh internal temporaries.
  void ExpandUDivOrUMod(VRegInfo* dst, SwizzleOrMaskInfo mask, VRegInfo* a, SwizzleOrMaskInfo sa, VRegInfo* b,
                        SwizzleOrMaskInfo sb, int quotient, Block* block);

  // ---- control-flow optimisation (backend/opt/cfg) ----
  // The nearest IfHeader or LoopHeader that dominates b, skipping nested
  // constructs whole, or the entry block; a missing predecessor fails with 1.
  Block* FindDominatingHeaderOrEntry(Block* b);
  // An empty plain block that is b's first successor, put on that edge when
  // there is none.
  Block* CheckOrInsertLandingPadBlock(Block* b);
  // Pads after footers and before headers, and plain blocks in a line fused,
  // over the block list from from up to to; the cached orders are dropped.
  void CanonicalizeGraph(Block* from, Block* to);
  bool FuseAdjacentSimpleBlocks(Block* a, Block* b);
  // Lowering of return, break and continue into flag temporaries.
  void MoveOutFlow(Block* end, Block* start, int flag, bool mode, int functionId, bool continueMode);
  void ReshapeForSimplifyLoop(BreakBlock* k, Block* ifFooter);
  // If simplification (IfInvertCondition is declared with the operations
  // the target calls).
  void SimplifyIfToLivePath(IfHeader* h, IfFooter* f);
  void RemoveUnreachableBlocks();
  void OptimizeControlFlow();
  // Destroys b: its instructions are released from their inputs and
  // registers, killed and dropped from the root set; b leaves every edge list,
  // the block list, the CFG's break, continue and subroutine lists and, for a
  // call, its callee's callers.
  void DestroyBlock(Block* b);
  // Removal of a dead single-entry, single-exit region from start to end:
  // the instructions of its blocks are killed (their inputs released, phis
  // excepted), then start's predecessor is joined to end's successor and
  // every block of the region is destroyed.
  void KillInstsInPath(Block* start, Block* end);
  void KillGraph(Block* start, Block* end);
  // Loop unrolling (CFG::UnrollLoops is with the passes the initial input
  // calls). UnrollLoop: true when l was unrolled or removed; false leaves the
  // graph unchanged. UnrollFactor: the copy count for l (body size and
  // factor -1: computed, chosen), negative when l is not to be unrolled; may
  // switch full to false; records the largest unrolled size.
  bool UnrollLoop(LoopHeader* l);
  int UnrollFactor(LoopHeader* l, int bodySize, int factor, bool& full);
  // Removes the body of a loop that runs zero times, joining its entry
  // predecessor to the block after it.
  void UnrollDeleteLoopBody(LoopHeader* l);
  // Kills the header's loop instructions and phis, moves what the loop exit
  // block and post-loop footer hold to the block after the loop, and
  // destroys the loop's structure blocks.
  void UnrollMoveLoopInstDeleteLoopStruct(LoopHeader* l);
  // Numbers the body blocks 0, 1, 2, ... in block-list order.
  void UnrollSetLoopBlockLinearIndex(LoopHeader* l);
  // Repair of the copies an unrolling makes (backend/opt/cfg/unroll_repair.cpp).
  // The maps give each body instruction its version in the previous copy
  // (old; the body itself for the first copy) and in the copy being built
  // (new); the copies vector holds the blocks of the copy being built, entry
  // i the copy of body block i (unrollBody). Before the copies: header phis
  // fed by another header phi read a copy made at the end of the body; the
  // body moves out one loop level; header-phi readers outside the loop read
  // post-loop phis (partial mode with breaks, SSA form).
  void UnrollFixPhiLostCopy(LoopHeader* l);
  void UnrollAdjustNesting(LoopHeader* l);
  void UnrollInsertPhiToPLF(LoopHeader* l, AssociatedList<IRInst*>* bodyMap);
  // Each copy: instructions cloned (new SSA names, loop indices of the pass),
  // call inputs of the callee's entry phis, edges, dominators, structure
  // fields and copied jumps, the inputs of the copied instructions and one
  // more input of each post-loop phi.
  void UnrollCopyInstSetupIndex(LoopHeader* l, Block* b, Block* c, int64_t index, AssociatedList<IRInst*>* oldMap,
                                AssociatedList<IRInst*>* newMap);
  void UnrollUpdateSbrInput(LoopHeader* l, CallBlock* b, CallBlock* c, AssociatedList<IRInst*>* oldMap,
                            AssociatedList<IRInst*>* newMap);
  void UnrollSetupBlockConnection(LoopHeader* l, int n, Vector<Block*>* copies, Block* p);
  void UnrollUpdateDomParents(LoopHeader* l, int n, Vector<Block*>* copies, Block* p);
  void UnrollSetupBranch(LoopHeader* l, Vector<Block*>* copies, Block* p);
  void UnrollFixNew(int n, LoopHeader* l, Vector<Block*>* copies, AssociatedList<IRInst*>* oldMap,
                    AssociatedList<IRInst*>* newMap);
  void FixUnrolledSSAInstNewBlock(IRInst* y, LoopHeader* l, AssociatedList<IRInst*>* oldMap,
                                  AssociatedList<IRInst*>* newMap);
  // A post-loop phi without a value for the copy fails with 1.
  void UnrollAddToPLFPhiInput(LoopHeader* l, AssociatedList<IRInst*>* oldMap, AssociatedList<IRInst*>* newMap);
  // After the last copy: the body (the first pass) reads the entering values
  // (full mode) or the header phis read the last copy's (partial mode), and
  // its loop indices are those of the start index; writes of address-indexed
  // outputs are chained; after full unrolling the loop leaves the graph and
  // readers of its phis read the values directly.
  void UnrollFixOld(LoopHeader* l, AssociatedList<IRInst*>* map, bool full, int64_t startIndex);
  void FixUnrolledSSAInstOldBlock(IRInst* x, LoopHeader* l);
  void UnrollUpdateLHPhiLink(Block* l, AssociatedList<IRInst*>* map);
  void UnrollFixIndexedOutput(LoopHeader* l);
  void UnrollRmLoopStructFromCFG(LoopHeader* l, Block* q);
  void UnrollRemoveLinkToLoopPhi(LoopHeader* l, AssociatedList<IRInst*>* map);
  // On a target without constant registers: each loop-indexed constant read
  // of b reads a constant-buffer load placed before it instead; a constant
  // buffer id not below the target's buffer count fails with 1.
  void InsertConstBufferLoads(Block* b);
  // Removal of empty graphs (after the rewrite phase): ifs and loops whose
  // regions compute nothing and counting while loops nobody reads leave the
  // graph, empty plain blocks between plain blocks go, an if with an empty
  // then side and a busy else side is inverted (flag 43); walks repeat until
  // one changes nothing. A missing block to continue with fails with 1.
  bool RemoveEmptyGraphs();
  bool GraphCanBeRemoved(Block* start, Block* end);
  bool WhileLoopCanBeRemoved(Block* loop);
  // If merging (in the rewrite walk with use lists): a diamond if whose
  // condition repeats that of a diamond if above it takes that if's bodies;
  // the code between them moves behind its footer. Nothing without use lists.
  void MergeIfStatements();
  // While-to-for conversion (rewrite phase, after the use lists are gone): a
  // loop counted by one induction variable with literal start, step and bound
  // and its exit test at the top of the body becomes a counted loop whose new
  // loop constant holds the trip count; the exit test and its break go. True
  // when a loop was converted.
  bool WhileToFor();
  // An if h whose then block T leads into an inner if I whose then side
  // breaks or continues becomes one conditional jump: T leads straight to the
  // jump, I, its sides, its footer and the block X after it go (I's condition
  // and X's instructions are killed), and h's else block joins h's footer
  // alone. The caller guarantees the shape and that I's condition holds
  // whenever T runs. Nothing calls it.
  void SimplifyConditionalBreakOrContinue(IfHeader* h);
  // A diamond if h whose condition is an IrCmp2 becomes one new plain block of
  // predicated instructions: the then side executes when the predicate is
  // true, the else side when it is false; the footer and the single-successor
  // plain blocks below it follow unpredicated. Bounded by the Compiler's
  // inner-if conversion limit; a multi-channel predicate setter fails with
  // code 1. Nothing calls it.
  void IfConvertInnerIf(IfHeader* h);
  // Partial unrolling before SSA form: every while loop whose break count is
  // not 1 gets four copies of its body in one iteration; each copy keeps its
  // breaks and continues, which join the CFG's lists. Nothing calls it.
  bool PartialUnrollLoops();
  // False, with the graph unchanged, for a loop that is not a while loop, has
  // exactly one break, has no body block or exceeds the size limits.
  bool PartialUnrollPreSSA(LoopHeader* l, int factor);
  // If flattening: every dynamic if the target's DoFlattenIf accepts (not a
  // conditional break or continue, with an else side) runs both sides in a
  // line, and its footer's phis become selects on its condition at the start
  // of the block after the footer; stops once the flattening counter reaches
  // the Compiler's limit (the pass does not advance it). Dead code is
  // eliminated once when an if was flattened. Nothing calls it.
  void FlattenIfsWithCmov();
  // Subgraph replication: for k = 1-3, entry i of replica list k (when set)
  // becomes a copy of entry i of list 0, placed after it, and every
  // instruction feeding it (except those with flag bit 6) is copied once for
  // that replica, the copies feeding only the replica; a cycle is copied as a
  // cycle. List 1 first takes its sources out of the root set (exports
  // excepted). Nothing calls it; the target that uses it fills the lists.
  void ReplicateSubgraphsForScenarioB();
  // Break elimination on every while loop with at least two breaks (before
  // SSA form). Nothing calls it.
  void EliminateBreaks();

  // ---- block list (each drops the cached orders; none checks whether the block
  // is already in a list) ----
  void InvalidateBlockOrders();
  void Insert(Block& block);
  void Append(Block& block);
  void InsertAfter(Block& position, Block& block);
  void InsertBefore(Block& position, Block& block);

  // ---- instruction sets ----
  // Appends inst unless it is already there; an id above every id added so far
  // is appended without a search. The caller sets the root flag.
  void AddToRootSet(IRInst* inst);
  // Removes the first entry equal to inst and clears its root flag; an absent
  // instruction keeps its flag.
  void RemoveFromRootSet(IRInst* inst);
  void AddToInvariantSet(IRInst* inst);
  void AddToLoadConsts(IRInst* inst);
  // First match from the root set, every match from the invariant and
  // load-constant sets; clears the root flag in any case.
  void RemoveIfFoundFromSets(IRInst* inst);

  // Appends inst at the end of block and builds its uses and definitions; a
  // null block fails with 1, break and continue blocks receive nothing.
  void BUAndDAppendValidate(IRInst* inst, Block* block);
  // The IR instruction of a one-instruction or per-channel IL statement: the
  // record's opcode, or its IEEE variant, the conversion of CVT's types, the
  // fine-derivative flag.
  IRInst* MakeInst(IL_OpCode* opcode);
  // Binds inst's destination and inputs to their registers (found or created
  // in the register table, or the temporaries that stand in for them) and
  // records it in their definition and use lists, each reader once. Every
  // SPRITE read gets a register of its own.
  void BuildUsesAndDefs(IRInst& inst);
  // The shader record's texture statistics after a fetch was assembled.
  void RecordTextureFetchStats(IRInst* fetch);
  // Code emission: the blocks in list order through the target's machine
  // assembler, the nesting, size and retry checks, then the image into the
  // code buffer of shader (its size in dwords in codeSize).
  void Assemble(unsigned& codeSize, int shader);
  // Adds the assembler's statistics counters to assemblyStats.
  void AssemblerStats(Assembler& assembler);
  // Statistics of code emission, accumulated over the compile: correction
  // moves, relocations, redundant copies dropped, instructions writing no
  // channel, and three the target may count.
  uint32_t assemblyStats[7] = {};
  // The end of the symbol table: every input of every live instruction but
  // the phis loses its register (number -1, no type); sources are reached
  // through their definitions from now on. Destinations keep their registers.
  void ClearSymbolTable();
  // The parameter-generation register (PARAM, 0).
  VRegInfo* SetUpParamGen();

  // ---- physical constant registers (numbers chosen by the target) ----
  // Literals whose channel x is named, in load-constant order.
  void AssignPhysNamedKonstRegisters(Compiler* compiler);
  // Live literals that define channel x, in load-constant order.
  void AssignPhysInternalKonstRegisters(Compiler* compiler);

  // The one initial value that temporaries read before any write share: a
  // move of the constant the temporary defaults give, whose undefined channels
  // come from an IrUndefined. Made on first request in the entry block; the
  // register argument is not used.
  CurrentValue* GetTempInitNode(Block* block, VRegInfo* reg);
  // Value-numbers the record (simplifying it where it can) with the tables of
  // depths lowestDepth to depth; true when the instruction was removed or
  // folded away, value then naming the equal earlier record.
  bool ValueNumber(int depth, int lowestDepth, CurrentValue*& value);

  // ---- SSA construction (backend/opt/ssa) ----
  // Puts the CFG into SSA form: unreachable blocks removed, dominators, phi
  // placement, the renaming walk, hoisting while the retry switch allows it,
  // and the inputs' registers dropped.
  void BuildSSA();
  // Whether r needs phis: read outside its defining block (the non-local
  // set), a memory-like register (SMB, G, SR, LDS, GDS, UAV), or MEM once
  // the memory-read flag is set.
  bool SymbolRequiresPhi(VRegInfo* r) const;
  // r is defined or used in blocks of more than one scope.
  bool HasReferenceCrossScope(VRegInfo* r) const;
  // Fills every block's phi-symbol list: the iterated dominance frontier of
  // each register that needs phis, also through subroutine call sites.
  void PhiSymbolsForAllBlocks();
  // The block's phi-symbol list becomes IrPhi instructions at its top.
  void PlacePhiNodes(Block* b);
  // The dominator-tree walk that names every definition and links every
  // operand (rename.cpp).
  void Rename();
  // A plain register move folded away: its destination names the moved value
  // in block from now on; false when the move stays.
  bool FoldCopy(IRInst* inst, Block* block);
  // inst's destination is fixed to a register pre-assignment reserved.
  bool DefIsAllocatedPhysical(const IRInst* inst) const;
  // Instructions hoisted out of frequently run code; an always-firing kill
  // inside an if becomes a conditional kill before it.
  void HoistInstructions();

  // ---- reshaping SSA form and leaving it (backend/opt/ssa) ----
  // Phis become chains of one-channel phis; ALU instructions are split per
  // channel (option flag 64) or into xyz and w parts (option flag 62).
  void SplitInstructions();
  // Channel liveness: masks and swizzles shrink to what readers need, operands
  // are bound to the instructions producing the channels they read,
  // partial-write inputs are repaired and every instruction gets an exact use
  // list (flag kCfgUseLists).
  void ReduceDependencies();
  // Phis whose operands name one value besides the phi itself are replaced
  // by that value, until none is left or the useless-phi limit is reached.
  void FoldUselessPhis();
  // Phi operands become ordered copies into the phis' registers at the ends
  // of the incoming edges (flag kCfgInSsaForm cleared, kCfgPhisReplaced set).
  void ReplacePhiNodesWithCopies();
  // The copies of the one join edge that leaves b.
  void ScheduleCopies(Block* b, Vector<bool>* sourceMarks, Vector<int>* pending, Vector<int>* locations,
                      Vector<int>* ready, Vector<int>* deferred, Vector<IRInst*>* nodes, int& cycles);
  // No block with two or more predecessor entries has a predecessor with two
  // or more successor entries.
  bool EdgesAreSplit() const;
  // Targets with a link table: the export bookkeeping of value numbering.
  void BumpExportTable(CurrentValue* value);
  void ReslotOutputsForGroup(ExportGroup group, Vector<ExportAndValues*>* list);
  void PackExportsAndStoreNewSemantics(ExportGroup group, Vector<ExportAndValues*>* list);

  // Gives the scratch buffer with this number back to the buffer table.
  void ReleaseScratchBuffer(int number);
  // Records scratch buffer number (the buffer table grows as needed; a
  // number outside [0, 1024) ends the compile with code 13) and returns it.
  int32_t AllocateScratchBuffer(int number);
  // Records the lowest free buffer number and returns it.
  int32_t AllocateScratchBuffer();
  // Marks the buffer in use with dimension 0.
  void RecordScratchBuffer(int number);
  // Offset of buffer b in scratch memory, in four-channel slots: the sum of
  // the dimensions of the buffers below it.
  int32_t GetScratchBufferOffset(int b) const;
  // The sum of all recorded dimensions.
  int32_t CtTotalScratchBuffer() const;

  // ---- use counts ----
  // The start of a recount of all uses: the base rises by five times the
  // instruction ids issued so far, so that every count reads as no use, and
  // the walk number advances.
  void BeginUseRecount();
  // Removes every instruction no root reaches through its operand
  // definitions and makes the use counts of the reached ones exact again;
  // the roots with the invariant mark are walked first. Callers pass false.
  void EliminateDeadCode(bool unused);
  // The counting half alone: exact use counts from the roots in their
  // current order, nothing removed.
  void RebuildUsesCts();
  // The rewrite phase: the walk with use lists and the passes that need
  // them, the loop passes, the if conversion, the walk without use lists,
  // dead-code elimination.
  void Rewrite();
  void RewriteWithUseVector();
  void RewriteWithoutUseVector();
  // Merges pairs of one component-wise operation that write different
  // channels into one instruction (backend/sched/packer.cpp); needs exact
  // use lists.
  void PackInstructions();
  // Chains pairs of float adds that share an input within a block into one
  // register so that they issue as one vector add (backend/opt/ssa).
  void FindParallels();
  // Moves the w of values whose w comes through their partial-write chain
  // into a free channel of the register (backend/opt/ssa).
  void ReMapChannels();
  // Moves inst as high in the dominator tree as its inputs allow (right after
  // the lowest definition of an input); a loop-header case without a target
  // block fails the compile with 1.
  void MoveUpToLowestParm(IRInst* inst);

  // ---- run-time trip records of counted loops ----
  // Files a record (allocated by its writer in the IR arena) and answers its
  // index, the value of a kKonstTripRecord channel.
  uint32_t AddTripRecord(void* record);
  // The record of an index; null for an index no record has.
  void* TripRecord(uint32_t index) const;

  // ---- block orders (arrays of n + 1 entries read from index 1) ----
  // Copies entries 0 to n of order as the depth-first order and n as the block
  // count; the post order, derived from the old depth-first order, goes too.
  void SetDfOrder(Block** order, uint32_t n);
  void SetGraphPostOrder(Block** order, uint32_t n);
  // Depth-first preorder from the entry block and the post order of the same
  // walk; either getter builds both when one is missing.
  Block** GetDfOrder();
  Block** GetGraphPostOrder();
  // The depth-first order reversed (passes rely on exactly this order).
  Block** GetPostOrder();
  // Post order of the alternate graph (the blocks' alternate successor lists),
  // built once; altPostOrderCount blocks from index 1.
  Block** GetAltGraphPostOrder();
  Block** GetTopologicalOrder() { return nullptr; }
  // Gives every block reached from the entry block without crossing a block
  // that has a level its execution-frequency level (entry 4, at most 24).
  void MarkExecFrequencies();
  // The blocks of the list by level, highest first; rebuilt on every call.
  Block** GetFrequencyOrder();
  // Relinks the block list in reversed post order from the entry block;
  // blocks the walk does not reach leave the list (they are not deleted).
  void PlaceBlocksInReversedPostOrder();
  // Blocks in the block list.
  uint32_t CountBlocks() const;

  // Asks every block to validate itself; always true.
  bool Validate(const char* where) const;
  // Instructions of all blocks, markers included / excluded.
  int32_t NumInstructions() const;
  int32_t NumRealInstructions() const;

  // The register number the assembler encodes for inst's destination.
  int32_t EncodingForAsmIgnoreUndef(const IRInst* inst) const;
  int32_t EncodingForAsm(const IRInst* inst) const { return EncodingForAsmIgnoreUndef(inst); }
  // The register type recorded for inst's destination after allocation.
  int32_t GetRegisterType(const IRInst* inst) const;
  // The id the next block constructed will receive.
  int32_t GetBlockIndex() const;

  // ---- owner and kind ----
  Compiler* compiler;
  // IL_Shader_Type of the program: 0 vertex, 1 pixel, 2 geometry, 3 compute,
  // 4 hull, 5 domain. Set by the IL instruction iterator from the version token.
  int32_t shaderKind = 0;
  // Language code of the stream's language token (bits 0-7); a code of 0 becomes
  // 5 for a vertex stream and 4 for any other.
  uint32_t language = 0;
  // Flag word: independent bits set and tested by many phases (kCfg* below).
  uint32_t flags = 0;

  // ---- blocks ----
  DList blocks;  // entry block first, exit block last once the IL is read
  EntryBlock* entryBlock = nullptr;
  ExitBlock* exitBlock = nullptr;
  // The output-move lists of the destination translation: moves into the
  // outputs of a merged pair's first shader, placed by the translation.
  DList extraLists[4];

  // ---- registers ----
  VRegTable* vregTable = nullptr;

  // ---- instruction sets and lists ----
  Vector<IRInst*>* rootSet = nullptr;
  int32_t highestRootId = 0;
  Vector<IRInst*>* invariantSet = nullptr;
  Vector<IRInst*>* loadConstSet = nullptr;
  InternalVector* extraVectors[5] = {};
  Vector<Block*>* subroutineEntries = nullptr;
  // Created and filled by the IL translator. The returns list holds the
  // return instructions (IrDynamicReturn, IrDynamicReturnSwitch), the other
  // two the BreakBlocks and ContinueBlocks inside ifs of their loops; the
  // lowering passes empty them from the back.
  Vector<IRInst*>* returnBlocks = nullptr;
  Vector<Block*>* breakBlocks = nullptr;
  Vector<Block*>* continueBlocks = nullptr;
  // Vertex fetches in creation order; made by the first vertex fetch's setup.
  Vector<IRInst*>* vertexFetches = nullptr;
  int32_t phiCount = 0;
  // Per-channel selects (IrMix) made by the select rules (the mix count the
  // mix-folding limit bounds).
  int32_t selectCount = 0;
  // Instructions the packer merged into another one.
  int32_t packedInstCount = 0;
  // Folds and simplifications done in this shader; per-channel rules stop at
  // the Compiler's fold limit.
  uint32_t foldCount = 0;
  // Instructions whose channels were all computed but whose constant could
  // not be placed.
  uint32_t foldMissCount = 0;
  // Statistics of the computation-tree rearrangement, raised only: constant
  // folds applied in chains and rearrangements of chains at least as deep as
  // the Compiler's tree-depth limit; operands moved across a nested add or
  // multiply.
  uint32_t treeFoldCount = 0;
  uint32_t rearrOneCount = 0;
  // Statistics of the shared rewrites of the opcode classes, raised only:
  // min/max chains made clamped moves, max(x, -x) made moves of |x|,
  // broadcast factors pushed out of dot products, selects with a constant
  // condition made moves, selects folded into the select reading them.
  uint32_t minMaxClampCount = 0;
  uint32_t movAbsCount = 0;
  uint32_t dotPushOffCount = 0;
  uint32_t cndToMovCount = 0;
  uint32_t cndInputCount = 0;
  // The compare's own operand simplifications; with cndInputCount it is
  // bounded by the Compiler's conditional-input limit.
  uint32_t cmpOperandCount = 0;
  // Statistics of the opcode classes' own rewrites, raised only: halved sums
  // of two compare results, products fused into multiply-adds (new or in
  // place, and power-of-two moves), sums of three channels made dot products,
  // products distributed over a sum with one, dot products with ones folded
  // into their scalar, products of exponentials, power-of-two factors moved
  // into a shift, multiply-adds made halved sums or additions, products
  // packed into dot products, equality tests of a compare result made moves,
  // selects made absolute values, masked compares made float sets.
  uint32_t halvedCompareSumCount = 0;
  uint32_t mulAddFusionCount = 0;
  uint32_t channelSumDotCount = 0;
  uint32_t onePlusCount = 0;
  uint32_t dotOnesCount = 0;
  uint32_t expProductCount = 0;
  uint32_t shiftMoveUpCount = 0;
  uint32_t halvedSumCount = 0;
  uint32_t productDotCount = 0;
  uint32_t setEIntToMovCount = 0;
  uint32_t cndAbsCount = 0;
  uint32_t andToSetCount = 0;

  // ---- cached block orders (null when not built) ----
  Block** dfOrder = nullptr;
  Block** postOrder = nullptr;
  Block** altPostOrder = nullptr;  // kept once built
  Block** graphPostOrder = nullptr;
  Block** frequencyOrder = nullptr;
  Block** sixthOrder = nullptr;
  uint32_t blockCount = 0;   // blocks of the last depth-first order
  uint32_t visitStamp = 0;   // raised by one for each walk that marks blocks
  uint32_t altPostOrderCount = 0;  // blocks of the alternative post order

  // ---- resource tables (24- and 48-byte records, built with the IL) ----
  void* resourceTable = nullptr;
  void* uavTable = nullptr;
  // Records the tables hold; a resource or unordered-access number at or
  // beyond them names no record.
  int64_t resourceRecords = 0;
  int64_t uavRecords = 0;

  // ---- register pre-assignment ----
  // The two free-register sets over the initial temporaries: the first is the
  // availability set the register kinds and pre-assignment clear, the second
  // the set the allocator may hand out.
  bitset* availablePhysicals = nullptr;
  bitset* allocatablePhysicals = nullptr;
  bitset* thirdPhysicals = nullptr;
  uint32_t thirdPhysicalsBits = 32;
  int32_t highestPreassignedPixelInput = -1;
  uint32_t preassignedPixelInputMask = 0;
  int32_t preassignedSpare = -1;
  // The relative-indexing usage word (kRange* bits); the element register
  // type recorded with it is indexedOutputElementType.
  uint32_t rangeFlags = 0;
  CfgIndexRange indexedRange;       // pixel-side indexed inputs or indexed outputs
  CfgIndexRange vertexInputRange;
  int32_t indexedOutputElementType = 0;
  CfgIndexRange indexedRangeWork;
  CfgIndexRange vertexInputRangeWork;
  CfgIndexRange preassignedTempRange;
  int32_t pixelInputOffset = 0;  // also the output offset of vertex shaders
  int32_t vertexInputOffset = 0;
  int32_t tempOffset = 0;

  // ---- export instructions and their flags ----
  // An instruction whose register the scheduler's local pool does not hand
  // out again in the cycle its last reader issues (none by default).
  IRInst* specialDestination = nullptr;
  IRInst* colorExport = nullptr;
  IRInst* depthExport = nullptr;
  IRInst* positionExport = nullptr;
  IRInst* pointSizeExport = nullptr;
  IRInst* stencilExport = nullptr;
  IRInst* maskExport = nullptr;
  IRInst* edgeFlagExport = nullptr;
  IRInst* rtaExport = nullptr;  // dual exports of interpolator outputs
  IRInst* vpaExport = nullptr;
  uint8_t pointSizeFlag = 0;
  uint8_t depthFlag = 0;
  uint8_t edgeFlagFlag = 0;
  // Facts the target's per-shader controls read: the first instruction word
  // is a fetch or an allocation (set by assembly), the shader is compiled for
  // the binning pass and its index is generated (set by the vertex
  // render-state code), the highest colour-export register number (set by
  // the pixel render-state code).
  uint8_t firstIsFetchOrAlloc = 0;
  uint8_t binningPass = 0;
  uint8_t autoGenIndex = 0;
  int32_t highestColorExport = 0;
  // Vertex input registers have been assigned (the target).
  uint8_t inputRegsAssigned = 0;
  // Counts of the rewrite pass: similar instructions merged and encoded
  // constants mixed.
  int32_t similarInstMerges = 0;
  // Reassociations: pairs of add or multiply chains found to share an inner
  // operation.
  uint32_t reassociationCount = 0;
  int32_t encodedConstantMixes = 0;
  // Moves forwarded into their readers and output shifts pushed into their
  // producers; both fire only while it is below Compiler::moveBypassLimit.
  int32_t moveBypassCount = 0;

  // ---- fields of the passes ----
  // A use count at or below the base means no use. 64 bits: every recount adds
  // five times the ids issued so far, which would overflow 32 bits over large
  // shaders and many recounts.
  int64_t useCountBase = 0;
  int32_t walkNumber = 0;
  // Blocks that the removal of unreachable blocks has destroyed.
  int32_t removedUnreachableBlocks = 0;
  // Control-flow optimisation's loop counters (they only grow): loops
  // removed by loop simplification, loops seen by the first unrolling that
  // met any, and the loops unrolled before and in SSA form.
  int32_t removedLoops = 0;
  int32_t loopsSeen = 0;
  int32_t preSsaUnrollCount = 0;
  int32_t ssaUnrollCount = 0;
  // Ifs IfConvertInnerIf turned into predicated blocks (only grows).
  int32_t innerIfConvertCount = 0;
  // Ifs flattened into selects, bounded by Compiler::ifFlattenLimit; advanced
  // by whoever flattens, not by CFG::FlattenIfsWithCmov.
  int32_t ifFlattenCount = 0;
  // The replica lists of subgraph replication: list 0 the sources, lists 1-3
  // at the same positions the instructions to become their replicas (null
  // entries allowed). Null until a target fills them.
  Vector<IRInst*>* replicaLists[4] = {};
  // The body blocks of the unrolling in progress, entry i the block of linear
  // index i (scratch arena; only meaningful during CFG::UnrollLoop).
  Vector<Block*>* unrollBody = nullptr;
  Vector<void*>* tripRecords = nullptr;
  IRInst* tempInitInst = nullptr;
  // Per-channel defaults declared by the IL, for temporaries and for every
  // other register type: 0 keep (undefined), 1 the value 0, 2 the value 1.
  uint32_t tempDefaults[4] = {};
  uint32_t otherDefaults[4] = {};
  // Stores the default code of one channel (0-3) in the temporaries' array
  // for IL type 4, else in the other array; a code other than 0, 1 or 2 or
  // a channel outside 0-3 changes nothing.
  void SetDefault(ILRegType type, int channel, int code);
  // binary16 to binary32, exact for every input (NaN payloads kept).
  static float Half2Float(unsigned short h);
  // binary32 to binary16 by truncating the mantissa, only for values in the
  // normal range of binary16; answers false, with out unchanged, otherwise.
  static bool Float2Half(float f, unsigned short* out);
  // Set to -1 when the IL translation starts; raised while a merged pair is
  // compiled.
  int32_t mergeConstOffset = 0;
  IRInst* immedConstBufferInst = nullptr;
  // The IrLoadTemp of each physical register the system-value registers have
  // loaded (null until loaded); physicalLoadCount entries, made on first use.
  IRInst** physicalLoads = nullptr;  // one per physical register number
  uint32_t physicalLoadCount = 0;
  int32_t threadSetupMode = 0;
  uint32_t threadGroupSize[4] = {};   // x, y, z and their product
  uint32_t threadGroupCount[3] = {};

  // ---- hull and domain shaders (the IL translation) ----
  // 0 outside the hull phases, 1 in the control-point phase, 2 fork, 3 join.
  int32_t hullPhaseKind = 0;
  // The base address of the current patch's constants in the local data
  // store; null until the hull or domain base registers are computed.
  VRegInfo* patchConstBase = nullptr;
  // The counts and the domain the hull and domain declarations give (the
  // patch-constant output count is with the translation's fields below).
  int32_t inputControlPointCount = 0;
  int32_t outputControlPointCount = 0;
  int32_t controlPointOutputCount = 0;
  int32_t tessDomain = 1;  // 0 isoline, 1 triangle, 2 quad
  // The other per-patch base registers (internal temporaries; null until
  // computed, the output one also without control-point outputs).
  VRegInfo* inputControlPointBase = nullptr;
  VRegInfo* outputControlPointBase = nullptr;
  VRegInfo* tessFactorAddress = nullptr;

  // ---- geometry inputs (the IL translation) ----
  // The input primitive's control field (0 point .. 4 triangle with
  // adjacency); 0 until declared.
  uint32_t gsInputPrimitive = 0;
  // The merge of the per-vertex offset registers; null until the first
  // register-selected vertex.
  IRInst* gsVertexMerge = nullptr;
  // Merged compiles: the cached input loads by IR register number, list 0
  // shared, lists 1-3 for vertices 0-2 (made on first use).
  Vector<IRInst*>* mergedFetchLists[4] = {};

  // ---- barriers and the integer-keyed lists (the IL translation) ----
  // The function tables and the interface pointers, by table index.
  AssociatedList<Vector<int>*>* functionTables = nullptr;
  AssociatedList<Vector<int>*>* interfacePointers = nullptr;
  // The software barrier's temporary (valid once set up), the
  // maximum-thread-block literal's definition (null until used), the
  // integer constant register holding -1 for barriers (negative: none yet),
  // the local-data-store size per thread and sharing mode, and what the
  // translation keeps per UAV beside the UAV table (by UAV id below
  // uavRecords, made on first use). The threads per group are
  // threadGroupSize[3].
  int32_t barrierTemp = 0;
  uint8_t barrierSetUp = 0;
  IRInst* maxThreadBlockLiteral = nullptr;
  int32_t barrierKonstReg = -1;
  uint32_t ldsSizePerThread = 0;
  uint32_t ldsSharingMode = 0;
  Vector<UavRecord*>* uavTranslationRecords = nullptr;

  // ---- SSA construction and renaming ----
  // (The non-local set and the memory-read flag it reads are with the values
  // read across blocks, below.)
  // Some operand is defined by a constant-buffer or scratch load (op kinds
  // 41-43).
  uint8_t hasScratchLoads = 0;
  // Counts compared with the Compiler's firing limits, and statistics.
  uint32_t foldedMoveCount = 0;       // copyFoldLimit
  uint32_t propagatedInputCount = 0;
  uint32_t reusedResultCount = 0;     // renameLimit
  uint32_t reusedPhiCount = 0;
  // Statistics of value numbering's conversions into copies (each also
  // counts in foldCount).
  uint32_t shuffledCopyCount = 0;
  uint32_t operationCopyCount = 0;
  uint32_t resultCopyCount = 0;
  // Counts of the reshaping passes and of leaving SSA form: instructions
  // hoisted, phis folded (useless-phi limit), phi copies placed and copy
  // cycles broken by a temporary; every instruction made while leaving SSA
  // has an id at or above the copy-id base.
  uint32_t hoistedCount = 0;
  uint32_t foldedPhiCount = 0;
  uint32_t phiCopyCount = 0;
  int32_t phiCopyCycles = 0;
  uint32_t copyIdBase = 0;
  // Use-list entries found naming a reader that does not read the value (an
  // internal error; counted in debug builds only).
  uint32_t staleUseEntries = 0;
  // The scope stacks of value numbering: entry i of each belongs to the
  // block at table depth i on the walk's current path.
  Vector<InternalHashTable*>* scopeOperationTables = nullptr;
  Vector<InternalHashTable*>* scopeResultTables = nullptr;
  Vector<InternalHashTable*>* scopeInferTables = nullptr;
  Vector<InternalHashTable*>* scopeShuffleTables = nullptr;
  Vector<Block*>* scopeBlocks = nullptr;
  // For the operation, result and infer stacks, the depths whose table holds
  // an entry of a hash value, by hash; for the result and shuffle stacks, in
  // increasing order, the depths whose table holds at least one entry, each
  // as two slots: the depth and a mask of the table's occupied buckets
  // (vn_scopes.h). Scoped lookups go through these and never visit the
  // (many) depths whose table cannot hold the key.
  ScopeIndex* scopeOperationIndex = nullptr;
  ScopeIndex* scopeResultIndex = nullptr;
  ScopeIndex* scopeInferIndex = nullptr;
  Vector<uint64_t>* scopeResultFilled = nullptr;
  Vector<uint64_t>* scopeShuffleFilled = nullptr;
  // Targets with a link table only (made by the renaming walk).
  Vector<ExportAndValues*>* genericExports = nullptr;
  Vector<ExportAndValues*>* colorExports = nullptr;
  Vector<ExportAndValues*>* fogExports = nullptr;
  Vector<ExportValueLink*>* linkTable = nullptr;
  // Distinct values of the last export group packed; -1 until one is.
  int32_t packedValueCount = -1;

  // ---- register allocation ----
  // Indexed by live range: the physical register of each range once coloured
  // (-1 none; the allocator's range-physical table), the union-find parent of
  // coalesced numbers (an entry that is its own parent is a representative)
  // and the allocated register type. Null until register allocation builds
  // them.
  Vector<int32_t>* physicalAssignment = nullptr;
  Vector<int32_t>* coalesceParent = nullptr;
  Vector<int32_t>* allocatedType = nullptr;
  // Indexed by live range, rangeCapacity entries each (-1 none): the register
  // group of the range, and for a physical register its slot among the
  // physical registers of its group (filled by the partition flattening).
  Vector<int32_t>* rangeGroup = nullptr;
  Vector<int32_t>* rangeGroupSlot = nullptr;
  // Identity map over the ranges, made only on request after allocation.
  Vector<int32_t>* packedRegisterMap = nullptr;
  // First register and limit of each register group.
  int32_t groupStart[4] = {};
  int32_t groupEnd[4] = {};
  // Live ranges: the reserved physical registers first (numPhysicalRanges of
  // them), then one per virtual register from virtualRangeBase.
  int32_t numRanges = 0;
  int32_t numPhysicalRanges = 0;
  int32_t virtualRangeBase = 0;
  int32_t numVirtualRegs = 0;
  int32_t rangeCapacity = 0;  // entries of each range table
  // Progress marker: 4 after partition flattening, 5 after coalescing, 6
  // after colouring.
  int32_t allocPhase = 0;
  // The interference graph of the current allocation pass.
  Interference* interference = nullptr;
  // Over the whole compile: coalescing iterations run and copies removed.
  int32_t coalesceIterations = 0;
  int32_t coalescedCopies = 0;
  // The next range number after colouring (ranges made after allocation).
  int32_t nextFreeRange = 0;
  // Spill passes of the current allocation.
  int32_t spillPasses = 0;
  // The spill buffer's memory-initialisation instruction (null until asked
  // for), the free spill slots and, per slot and channel, the memory-index
  // instruction that addresses it.
  IRInst* spillMemory = nullptr;
  bitset* spillSlotsFree = nullptr;
  IRInst** spillSlotTable = nullptr;
  // Scratch buffers: numbers in use (scratchBufferCapacity bits, doubled
  // when needed), dimensions by number and the buffers that must stay in
  // memory (1,024 numbers); the last two appear with the first buffer. The
  // dimensions are the one table of buffer sizes (in four-channel registers):
  // IL input records its indexed temporary arrays and the output merge
  // buffer here, and pre-assignment reads them.
  bitset* scratchBuffersInUse = nullptr;
  int32_t scratchBufferCapacity = 32;
  Vector<int32_t>* scratchBufferSizes = nullptr;
  bitset* scratchBuffersKept = nullptr;
  // The run-time accesses of indexed temporary arrays longer than the target
  // selects among: they are kept in temporaries like the others, since
  // constant propagation may still fold their indices. Each record names the
  // access (the last select of its chain, by pointer and id), the array's
  // length and whether the array is read at a run-time index anywhere (the
  // refusal says "read" then, else "written").
  struct WideArrayAccess {
    IRInst* inst;
    uint32_t id;
    int32_t elements;
    bool read;
  };
  Vector<WideArrayAccess*>* wideArrayAccesses = nullptr;
  // Refuses the stage (13, by the bound) when one of wideArrayAccesses still
  // selects at run time; one whose index folded has become a move.
  void RefuseWideRunTimeSelects();
  // Times the pre-assigned values were moved into scratch memory.
  int32_t preassignedToScratchCount = 0;

  // ---- register allocation: passes over the whole shader ----
  // Anchors every indexed register array kept in general-purpose registers by
  // one value and hands it as a resource to the instructions that depend on
  // the array. A base register outside the temporary limit ends the compile
  // with 13.
  void FixUpGprIndexing();
  // Counts the distinct registers of every register group and renumbers the
  // destination of every allocatable value into a live range. notFirst is
  // false on the first pass of an allocation. A value outside every register
  // group, or a register number outside the tables, ends the compile with 1.
  void FlattenRegisterPartitions(bool notFirst, Compiler* compiler);
  // Makes the range tables hold index n, growing them in steps of ten times
  // the target's total temporary limit.
  void AllocateRange(int n);
  // One instruction's part in the non-local set: written holds the
  // temporaries the block has written so far.
  void UpdateNonLocalSet(IRInst* inst, bitset* written);
  // Gives back the live sets of every block of the post order (defined,
  // live-in, live-out) and clears the slots.
  void ReleaseLiveSets();

  // ---- shader imports and exports (backend/opt/exports) ----
  // Lets the target assign input and output slots, ties every export of the
  // exit block to an allocation instruction, lets the instructions computing
  // exported values write the outputs themselves and sets kCfgExportsPlaced.
  void MarkImportsAndExports();
  // The fetch and memory-export block bits reach every block from which a
  // block holding one is reachable.
  void MarkBlocksForFetchesAndMemexports();
  // Targets that export indexed values without general registers: a dummy
  // position allocation in the entry block serves as the IC allocation and
  // every block lies in the allocation region.
  void InsertDummyAllocInEntryBlock();
  // The target's merge marking.
  void MarkMergable();
  // The target's input and output slot assignment for the current shader kind.
  void FinalizeInterpolatorSlots();
  // The position allocation: the position and point-size exports depend on
  // it, or the instructions computing them write the outputs directly.
  void PlacePosAllocAndExports(IRInst* positionExport, IRInst* pointSizeExport);
  // The IC allocation for count dependent exports, placed as early as the
  // shader's fetches, memory exports and kills allow; marks the region.
  void InsertICAllocInstruction(int count);
  // The instructions computing export's value write its output themselves
  // where they may; alloc (null: none) becomes their ordering input.
  void HoistExport(IRInst* alloc, IRInst* exportInst);
  // An export move of value to output (type, number) over the export swizzle.
  void InsertExport(IRInst* value, IRInst* alloc, OpTables::RegType type, int number, SwizzleOrMaskInfo swizzle);
  // A move of a literal power of two in every written channel becomes a move
  // of 1.0 with that result shift; false when it does not apply.
  bool ChangeConstExportToLiteralExport(IRInst* move);
  // Export of an indexed output element where the target exports indexed
  // values without general registers.
  void MarkDirectExport(IRInst* alloc, IRInst* exportInst);
  // The texture resources whose fetches feed the alpha channel of a colour
  // output, recorded in the hardware shader record.
  void MarkResourcesAffectAlphaOutput();
  // After scheduling: the final compute barrier is no longer live.
  void PutFinalSyncBarrier();
  // Interpolator loads of one kind whose channels fit together share one load.
  void PackPixelShaderInputs();
  // No usage is required: stores 0 and answers false.
  bool UsageIsRequired(ILImportUsage usage, int index, int* out);
  // Pre-assigned values beyond the temporary limit go to scratch memory.
  void ConvertPreAssignedToScratch();

  // The allocation instructions (null until placement makes them; the
  // scheduler and the assembler read them), the final barrier of a compute
  // shader (recorded by the IL translation) and the highest input register
  // and input-register mask of the interpolator assignment, which are the
  // pre-assignment's highestPreassignedPixelInput and preassignedPixelInputMask.
  IRInst* icAllocInst = nullptr;
  IRInst* posAllocInst = nullptr;
  IRInst* finalBarrierInst = nullptr;

  // ---- scheduling (backend/sched) ----
  // The list scheduler over every block (pre-passes under option flags 81
  // and 82, then Scheduler::Run).
  void ScheduleInstructions();
  // The minimum-register pre-pass on one block.
  void MinRegScheduleBlock(Block* block);
  // The whole-tree minimum-register order of every block (no pass runs it):
  // each expression tree is regrouped in front of its root, the input subtree
  // needing more registers first.
  void SethiUllmanSort();
  void SortSubtreeInSethiUllmanOrder(Block* block, IRInst* root);
  // Sets instruction flag bit 13 on every instruction that can influence an
  // invariant or position-like output, through data and control flow.
  void MarkInstsAffectingInvariants();
  // Sets instruction flag bit instFlagBit (a bit number over the flag words)
  // on everything that feeds the instructions on insts, along data flow and
  // the control flow deciding whether their blocks run; the blocks put on
  // blocks get blockFlagMask, each at most once.
  void BackwardTaggingAlongCFAndDF(stack<IRInst*>* insts, int instFlagBit, stack<Block*>* blocks,
                                   int blockFlagMask);
  // The block that holds the shader's first instructions after the
  // scheduler moved the entry block's instructions into its successor (null
  // when they stayed in the entry block).
  Block* firstInstBlock = nullptr;
  // ---- global register allocation ----
  // The target's GlobalRegisterAllocation for this CFG.
  void AllocateGlobalRegisters();
  // Group bounds, range counts and fresh range tables (every entry -1).
  void InitGlobalAllocator();
  // Between spill passes: lowers the threshold and lets pre-assigned
  // definitions at or above it become virtual ranges.
  void RefreshPreallocatedPhysicals(Interference* graph, bool anySpilled, int& threshold);
  // The two physical-register sets. Register numbers must lie below the size
  // of the sets.
  void ReservePhysicalRegister(int r);
  void ReleasePhysicalRegister(int r);
  bool IsRegisterAvailable(int r) const;
  bool IsRegisterAllocatable(int r) const;
  void MakeRegisterNonAllocatable(int r);
  void MakeRegisterAllocatable(int r);
  // The highest reserved register; -1 when none is reserved.
  int32_t GetMaxPhysical() const;
  // Reserved registers among the target's total temporaries.
  int32_t GetNumPhysicals() const;
  // After allocation: taken registers of a group, the highest of them
  // relative to the group's first register (-1 none), and new ranges.
  int GetNumTemps(int group) const;
  int GetMaxTempNumber(int group) const;
  // A new range bound to the register right after the group's taken ones; a
  // register that is taken or lies outside the group ends the compile with 3.
  int GetNewRangeAndAllocate(int group);
  int GetNewRangeForPhysical(int physical);
  int GetNewRange();
  // The identity map over the ranges (packedRegisterMap).
  void AllocatePackedTempregs();
  // Scratch memory and spilling on targets with the scratch capability.
  bool ConvertScratchToArray();
  void MarkForRematerialization();
  IRInst* GetMemForSpilling();
  void SetMemDimension(IRInst* memInit, int d);
  // Hands the allocator's aggregates to the target's export-burst hooks: ring
  // exports for vertex, geometry, hull and domain shaders, colour exports for
  // pixel shaders, then memory exports for every kind.
  void BurstMem(Vector<RegAggregate*>* aggregates);

  // ---- values read across blocks (built as the IL is read) ----
  // One bit per temporary index: the temporaries read in a block that does
  // not write them first. SSA construction clears it after phi placement.
  bitset* nonLocalSet = nullptr;
  // Set when any instruction reads a MEM register.
  uint8_t memoryReadFlag = 0;

  // ---- the IL translation (backend/il) ----
  // The moves that carry a merged pair's first-shader outputs 32-63 into
  // the second shader.
  IRInst* mergeTable[32] = {};
  // A hull shader's local-data-share size instruction, completed at the end
  // of the stream with 16 times the patch-constant output count.
  IRInst* pendingLdsSizeInst = nullptr;
  int32_t patchConstOutputCount = 0;
  // Cleared before each statement; set by a projected texture fetch.
  uint8_t projectedFetch = 0;
  int32_t highestLiteralReg = -1;
  // The highest resource number a fetch of the translation names; -1 none.
  int32_t highestResource = -1;
  // The register type of the interpolators (PIVO once declared).
  int32_t interpRegType = 0;
  int32_t maxOutputVertexCount = 1;
  // Sizes by buffer number, made on first use.
  Vector<uint32_t>* constBufSizes = nullptr;
};

// CFG flag-word bits.
inline constexpr uint32_t kCfgILTranslated = 0x1;
// In SSA form: set by renaming, cleared when phis become copies.
inline constexpr uint32_t kCfgInSsaForm = 0x2;
// SSA form has been built (renaming has run); stays set.
inline constexpr uint32_t kCfgSsaForm = 0x4;
// The symbol table is gone: inputs are bound to definitions only.
inline constexpr uint32_t kCfgSymbolTableCleared = 0x8;
// Phis have become join markers: their operands name the copies on the edges.
inline constexpr uint32_t kCfgPhisReplaced = 0x20;
inline constexpr uint32_t kCfgUseLists = 0x40;
// The shader writes KN (holds a kill).
inline constexpr uint32_t kCfgHasKill = 0x100;
// Exports are placed (import and export placement has run).
inline constexpr uint32_t kCfgExportsPlaced = 0x800;
// Register allocation has begun: destinations of allocatable values are
// range numbers, mapped through physicalAssignment.
inline constexpr uint32_t kCfgGlobalAssignments = 0x200;
// The allocator's live sets have been built.
inline constexpr uint32_t kCfgLiveSetsBuilt = 0x1000;
// A physical register was reserved: by pre-assignment, an indexed-array
// anchor, colouring or a register taken after allocation.
inline constexpr uint32_t kCfgPreassigned = 0x2000;
// Physical constant registers have been assigned: new literals get theirs at once.
inline constexpr uint32_t kCfgPhysConstsAssigned = 0x4000;
inline constexpr uint32_t kCfgHasTextureFetch = 0x400000;
// Pre-assigned values live in scratch memory (ConvertPreAssignedToScratch).
inline constexpr uint32_t kCfgPreassignedInScratch = 0x800000;
// A shader compiled as part of a merged pair (the first stream ends at an
// EMIT: 0x20000, 0x200000; the merge point-sprite expansion: 0x100000).
inline constexpr uint32_t kCfgMergedShaderFlags = 0x320000;
inline constexpr uint32_t kCfgMergePointSprite = 0x100000;
inline constexpr uint32_t kCfgHasMemory = 0x2000000;
// A loop index was computed outside any loop.
inline constexpr uint32_t kCfgLoopIndexOutsideLoop = 0x8000000;

#endif  // VORNIX_BACKEND_IR_CFG_H
