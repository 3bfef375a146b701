// The list scheduler: the records of its dependence graph and the Scheduler
// object that orders the instructions of every block into parallel groups,
// one group per machine cycle, under the target's resource and thread models.
//
// Nodes, edges and register groups live in the Compiler's IR arena; the
// scheduler's per-pass tables (union-find arrays, destination tables, the
// physical live sets, the cached-constant counters) in the scratch arena. The
// Scheduler itself is an automatic object of CFG::ScheduleInstructions: the
// compile may leave it through the error jump, so it is trivially
// destructible and owns nothing that needs a destructor.
//
// One header serves the whole scheduler. Field names follow the driver's data
// model; where the issue-time operations name the same field differently the
// comment gives the other name.
#pragma once

#include <cstdint>
#include <type_traits>

#include "backend/ir/arena_containers.h"
#include "backend/ir/dlist.h"
#include "backend/ir/swizzle.h"

class Block;
class CFG;
class Compiler;
class IRInst;
class ResourceModel;
class ThreadModel;
struct SchedNode;
struct SchedRegGroup;

// Kinds of dependence edges.
enum DepType : uint32_t {
  kDepFlow = 0,          // the target reads the source's result
  kDepOrder = 1,         // output or strict order: a later cycle
  kDepAnti = 2,          // anti dependence or ordering that allows the same cycle
  kDepPartialWrite = 3,  // the target keeps unwritten channels of the source's register
  kDepYield = 4,         // fetch, allocation and thread-yield ordering
  kDepAddress = 5,       // other inputs of an indexed instruction before its address load
  kDepProgramOrder = 6,  // program order (no-reorder mode, shared registers)
};

// Flag bits the scheduler defines. Instructions: the value is used outside
// its block (global), and the tag of the values feeding derivative-using
// fetches of pixel shaders. Operands: an LDS queue read still pending.
// Blocks: passed by that tagging. CFG: set by the compile driver before the
// alpha-output resources are marked, cleared by the scheduler.
inline constexpr uint32_t kInstGlobalValue = 0x20;
inline constexpr uint32_t kInstDerivativeTag = 0x1000;
inline constexpr uint32_t kOperandLdsPending = 0x8;
inline constexpr uint32_t kBlockDerivativeTag = 0x8000;
inline constexpr uint32_t kBlockInvariant = 0x10000;
inline constexpr uint32_t kCfgAlphaResourcesMarked = 0x10000;

// Node numbers of "no root" (first ALU and fetch root numbers).
inline constexpr int32_t kNoRootNumber = 0x10000000;

// The priority terms of a node, also handed to Scheduler::AddNodeOnFly when
// splitting makes a new node.
struct SchedPriority {
  // Most real fetches and control-flow instructions on a chain of consumers
  // below the node (fetchHeight of the issue-time operations).
  int32_t fetchDepth = 0;
  // Position in the block's program order, from 0 (their depth).
  int32_t nodeNumber = 0;
  // Longest latency path to the end of the block.
  int32_t height = 1;
  // Longest latency path from the block's roots (their fourth term).
  int32_t latencyDepth = 1;
  // Feeds a KN kill or, in vertex shaders, an invariant instruction (urgent).
  uint8_t critical = 0;
  // Among the nodes within the next 32 node numbers: those with an
  // alternative form, those of coissue type 1 and of coissue type 2.
  int32_t lookAhead[3] = {};
};

// A dependence edge, referenced from its source's successor vector and its
// target's predecessor vector.
struct SchedEdge : ArenaPlaced {
  SchedNode* from = nullptr;
  SchedNode* to = nullptr;
  DepType kind = kDepFlow;
  int32_t latency = 1;
  // Which input of the target the edge feeds (0 for ordering edges), and the
  // input of that input's definition it looks through (IrMix, pre-subtract).
  uint32_t operand = 0;
  uint32_t altOperand = 0;
  // 1 where the edge carries the channel.
  RequiredChannels channels{1, 1, 1, 1};
  // The source is a real fetch.
  uint8_t yields = 0;
};

// One node per scheduled instruction and per input definition.
struct SchedNode : DListNode {
  SchedPriority prio;
  int32_t issueCycle = -1;
  int32_t readyCycle = 0;
  int32_t pendingPreds = 0;  // incoming edges whose source is not yet issued
  IRInst* inst = nullptr;
  int32_t index = 0;         // place in the block-nodes vector
  Vector<SchedEdge*>* succEdges = nullptr;
  Vector<SchedEdge*>* predEdges = nullptr;
  int32_t channelUses[4] = {};  // flow edges reading each channel
  int32_t coissueType = 3;
  uint8_t flexible = 0;      // has an alternative form
  int32_t regsFreed = 0;
  SchedRegGroup* pwGroup = nullptr;
  uint8_t held = 0;          // an export held back
  uint8_t reachesKill = 0;   // precedes a KN kill in the graph
  uint8_t portMove = 0;
  SchedNode* movaChain = nullptr;  // address-register projection chain
  // The thread model's list of waiting yield disablers.
  SchedNode* waitLink = nullptr;

  // Latest issue cycle among the node and its flow consumers that read the
  // channel; unissued consumers count as -1.
  int GetReleaseTime(int channel) const;
  // Destination-table callbacks over IRInst*: equal register number and type.
  static int CompareDestination(void* a, void* b);
  static int HashByDestination(void* key);
};

// Shared by the nodes whose partial writes make up one register value.
struct SchedRegGroup : ArenaPlaced {
  RequiredChannels channels{0, 0, 0, 0};  // union of the members' written channels
  int32_t channelWritten[4] = {};          // members writing each channel
  int32_t reg = -1;                        // physical register once known
  SchedNode* last = nullptr;               // the node that last took the register
  RequiredChannels mask{1, 1, 1, 1};
  int32_t members = 0;
  // The members' smallest issue cycle; 0 for registers live into the block.
  int32_t firstIssue = 0x7fffffff;
};

// The instructions issued in one cycle: five slots (on Zentho slot 0 the
// vector unit, slot 1 the scalar unit) and the nodes without a slot.
struct ParallelGroup : ArenaPlaced {
  SchedNode* slots[5] = {};
  DList others;
};

// An issue slot left empty. The record takes both descriptions of it: the
// free channels and two slot bytes that the resource model fills, the cycle
// and the last instruction of the cycle.
struct SchedHole : DListNode {
  uint32_t word = 0;
  uint16_t half = 0;
  int32_t cycle = 0;
  uint8_t freeChannels[4] = {};
  uint8_t slotBytes[2] = {};
  IRInst* lastInst = nullptr;
};

class Scheduler {
 public:
  Scheduler() = default;

  // The whole-shader driver.
  void Run(CFG* cfg);
  // Schedules one block.
  void ScheduleBlock(Block* block);
  // Run's call per block, through the hook table (SchedPassHooks).
  void ScheduleBlockEntry(Block* block);
  // The tree-height-reduction pre-pass over every block of cfg
  // (height_reduction.cpp).
  void LocalHeightReduction(CFG* cfg);
  void ReduceBlockHeight(Block* block);
  // Block-local indices 0, 1, ... for the live instructions and one record
  // each in heightRecords.
  void InitHRInfo(Block* block);
  void EstimateHeight(Block* block, int& dependenceHeight, int& resourceHeight);
  // Rewrites the chain under root; false (nothing changed but modifiers
  // moved to equivalent places) when its output shifts do not fit.
  bool ReassociateScalarOperands(Block* block, IRInst* root);
  void ClearHRInfo();
  IRInst* NewHRInst(uint32_t op, SwizzleOrMaskInfo mask);

  // Which values live beyond their block, written channels, callee
  // definitions as moves, cached-constant registers, LDS queue reads and the
  // derivative tags of pixel shaders.
  void MarkGlobalDefs();
  // Per block, the pre-assigned physical registers live on entry and exit.
  void BuildPhysicalLiveness();

  // The nodes and edges of one block; sets the current block.
  void BuildGraph(Block* block);
  void GroupLocalPartialWritesInDDG();
  int Latency(const IRInst* producer, const IRInst* consumer, int operand, DepType kind);

  // ---- block scheduling and the cycle loop ----
  // Fills and closes one cycle; true when the block is finished.
  bool ScheduleParallelGroup();
  // Moves to the next cycle; the number of cycles advanced.
  int CycleForward();
  // Appends the current group to the block; its last instruction or null.
  IRInst* AppendGroupToBlock();
  // Destroys the block's graph.
  void CleanGraph();
  // Five slots null and the slotless list empty.
  void ClearGroup();

  // ---- numbers, priorities and selection ----
  void ComputeNumbers(int liveInCount);
  // Positive when a goes before b, negative when b does, 0 when equal.
  int ComparePriority(SchedNode* a, SchedNode* b, bool unused = false);
  SchedNode* SelectFromReadyList(int limit);
  // Splits node's instruction so that a part fits the cycle; the part's node
  // or null.
  SchedNode* TryToSplitAndFit(SchedNode* node, int order);
  // The two dot-product rewrites of a split: the rest rebuilt as op around
  // the part, and the eight-source dot product with its pairs moved.
  void RebuildAroundPart(SchedNode* node, IRInst* part, int op, const SwizzleOrMaskInfo* swizzles);
  void SplitEightSourceDot(SchedNode* node, SchedNode* added, int first, int second, int order, bool partMulAdd);

  // ---- node transitions ----
  void DispatchAvailableNode(SchedNode* node);
  void AddToReadyList(SchedNode* node);
  void ScheduleInst(SchedNode* node);
  void HoldAllExports();
  void HoldCoissuingExports();
  // Sorted insertion: after the last node that node does not beat.
  void InsertByPriority(DList& list, SchedNode* node);
  // Would be skipped instead of issued: a result nobody reads.
  bool IsDeadNode(const SchedNode* node) const;

  // ---- services of the cycle loop (sched_services.cpp) ----
  void EnableDepSuccessors(SchedNode* node);
  bool IsInstReady(SchedNode* node);
  void SkipDeadInst(SchedNode* node);
  int CountWithChainLookAhead(SchedNode* node);
  void PickWhichReadyListNext(int sum, int largestHeight);
  SchedNode* AddNodeOnFly(IRInst* inst, SchedPriority* prio, int readyCycle);
  void CopyYieldingDepPred(SchedNode* from, SchedNode* to);
  int EstimateGPRNeed(SchedNode* node);
  void ReleaseSourceRegisters(SchedNode* node);
  void AssignDestinationRegisters(ParallelGroup* g);
  int FirstAvailableRegister(uint32_t regType, RequiredChannels channels);
  bool PartialWriteDstAvailable(SchedNode* node);
  void InsertPartialWriteMove(SchedNode* node);
  SchedNode* SelectReadyPartialWrite(int limit);
  bool ScheduleMOVA(SchedNode* node, bool minimum);
  SchedNode* ResolveAddrRegDeadlock();
  void HandleLostOnYield();
  SchedNode* WorkoutPortRestriction(SchedNode* node);
  int DetectZeroLatIssuing(SchedNode* node, int& channel, int& input);
  SchedNode* SelectPresubAndBackConvert();
  bool CoupleLDSRead(SchedNode* node);
  void FlushLDSQueue();
  bool CheckConstCacheAvailability(SchedNode* node);
  void MoveCachedConstToTemp(int n);

  // ---- partial writes ----
  // Another reader of writer's value combines it, in the same operand, with
  // a writer that has a physical register.
  bool HasPhysicalPartialWriteNeighbor(SchedNode* writer, SchedNode* reader);

  // ---- local registers ----
  // The register of the table (clause temporaries or the pool) whose
  // channels were released most recently at or before startCycle; -1 none.
  // The answer's channels are released now.
  int FindRegByReleaseTime(RequiredChannels channels, int startCycle, bool clauseTemp);
  // A move of src into a new R value writing mask, with its own node.
  SchedNode* CreateRenamingMove(IRInst* src, SwizzleOrMaskInfo mask, int readyCycle, SchedPriority* prio);
  // Loads the constant-cache line a kc projection needs when its reader
  // issues (the constant cache's own part of the scheduler).
  void ScheduleConstCacheLoad(SchedNode* projection);
  // Copies an issued projection's value (the channels `used`) into a
  // temporary whose node takes over the unissued consumers; addrSlot is the
  // address-register component the projection reads, -1 for a constant.
  SchedNode* PromoteConstToTemp(SchedNode* projection, RequiredChannels used, int addrSlot);
  // Projections of a lost line that still have unissued consumers are made
  // again (copies reading the buffer) and take those consumers over.
  void ReviveConstCacheProjection(SchedNode* line);
  // The defaults of CheckConstCacheAvailability and MoveCachedConstToTemp.
  bool CheckConstCacheAvailabilityImpl(SchedNode* consumer);
  void MoveCachedConstToTempImpl(int maxMoves);

  // ---- graph services ----
  // A flow edge into node from the definition of input `input` of inst
  // (through 0) or of input `through` of that definition.
  void AddFlowDependence(SchedNode* node, IRInst* inst, int input, int through);
  // The node standing for a definition outside the block (once per definition).
  SchedNode* FindOrCreateInputDefNode(IRInst* def);
  // Marks the physical register of a pre-assigned value read in block.
  void AddBitToLivePhysicalSet(IRInst* def, RequiredChannels channels, Block* block, int phiInput);
  // A flow edge made while the block is scheduled: latency from Latency, the
  // source's channel uses and the target's pending count grow (callers
  // attaching it to an issued source take the pending count back).
  SchedEdge* AddFlowEdgeOnFly(SchedNode* from, SchedNode* to, int operand, int altOperand, RequiredChannels channels);
  // Stores three zeros at out; kept for the feature extraction interface.
  void ExtractExtraDDGFeatures(int unused, int* out);
  // A new edge of kind from `from` to `to`; the latency from Latency unless
  // given (>= 0).
  SchedEdge* AddEdge(SchedNode* from, SchedNode* to, DepType kind, int latency = -1);
  // The block node of inst, null when inst has none in the current block.
  SchedNode* NodeOf(const IRInst* inst) const;
  // A node for inst with the initial values and empty edge vectors.
  SchedNode* NewNode(IRInst* inst);
  // Sets a node's issue cycle (negative: not issued) and keeps the count of
  // issued nodes of the block's node list up to date.
  void SetIssueCycle(SchedNode* node, int32_t issue);
  // The nodes of the block's node list that have issued (or been skipped).
  uint32_t CountIssuedNodes() const;

  // 1.
  Compiler* compiler = nullptr;
  CFG* cfg = nullptr;
  ResourceModel* resourceModel = nullptr;
  ThreadModel* threadModel = nullptr;
  // 5.
  Block* block = nullptr;
  Vector<SchedNode*>* inputDefNodes = nullptr;
  // The input-definition nodes of the block by instruction (CleanGraph
  // drops it with the nodes).
  InternalHashTable* inputDefTable = nullptr;
  Vector<SchedNode*>* nodes = nullptr;
  // How many nodes of the node list have an issue cycle: counted once per
  // block and kept by SetIssueCycle, so that the cycle loop's progress check
  // does not walk the whole list after every group.
  uint32_t issuedNodes = 0;
  InternalVector* heightRecords = nullptr;
  uint8_t minRegMode = 0;
  uint8_t resourceBound = 0;
  int32_t registerThreshold = 0;
  uint8_t likelyExportBound = 0;
  // 12. Smallest node numbers of the unissued ALU and fetch nodes.
  int32_t aluFirstRoot = kNoRootNumber;
  int32_t fetchFirstRoot = kNoRootNumber;
  int32_t fetchBundleSize = 0;
  int32_t prevCycle = 0;
  int32_t cycle = 1;
  // 15.
  ParallelGroup* group = nullptr;
  DList fetchReadyList;
  DList aluReadyList;
  DList waitingList;
  DList deferredList;
  DList presubList;
  DList ldsList;
  SchedNode* ldsReaderX = nullptr;
  SchedNode* ldsReaderOther = nullptr;
  DList splitLists[3];
  int32_t heldExportCount = 0;
  DList heldList;
  // 25. maxReadyHeight of the issue-time operations.
  int32_t criticalPath = 0;
  int32_t resourceHeight = 0;
  // useFetchList of the issue-time operations.
  uint8_t fetchBound = 0;
  // 27. Deepest fetch depth among waiting and ready ALU nodes / fetch nodes.
  int32_t aluFetchLevel = -1;
  int32_t fetchFetchLevel = -1;
  int32_t fetchLevelThreshold = -1;
  int32_t fetchesIssued = 0;
  int32_t clauseStartCycle = 0;
  // 29. Registers open to the block's local allocation.
  bitset* localRegs = nullptr;
  SchedNode** regOwner[4] = {};
  // 31. The physical register count and the allocator's two working copies.
  int32_t regBudget = 0;
  int32_t ownerCapacity = 0;
  int32_t nextReg = 0;
  // 32. Only with clause temporaries.
  int32_t* releaseTime[4] = {};
  int32_t* altReleaseTime[4] = {};
  // 33. Constant-cache, address-register and LDS state.
  int32_t serviceWords[4] = {};
  SchedNode** cacheLines = nullptr;
  DList kcProjectionList;
  DList holeList;
  // One pending counter per constant-buffer number (largest number + 1).
  int32_t kcPendingCount = 0;
  int32_t* kcPending = nullptr;
  int32_t addrComponents = -1;
  // One slot per address-register component (component k: register k / 4 of
  // type A, channel k mod 4), made when addrComponents is first set and
  // rounded up to whole registers so that a register's four slots exist.
  SchedNode** addrSlots = nullptr;
  int32_t addrSlotCount = 0;
  IRInst* spareMova = nullptr;
  // 34.
  int32_t totalCycles = 0;
  int32_t totalFetchNodes = 0;
  int32_t totalExportNodes = 0;
  // 36. Highest registers used: temporaries, alternate temporaries (Rt,
  // counted from the temporary limit), the second temporary maximum (replaces
  // the first with clause temporaries), clause temporaries; -1 none.
  int32_t tempHighWater = -1;
  int32_t clauseTempHighWater = -1;
  int32_t releaseHighWater = -1;
  int32_t altReleaseHighWater = -1;
  // 37.
  int32_t zeroLatencyIssues = 0;

  // Per block, filled by BuildGraph in program order.
  Vector<SchedNode*>* allocNodes = nullptr;
  Vector<SchedNode*>* exportNodes = nullptr;
  Vector<SchedNode*>* killNodes = nullptr;
  // A register group left over by the grouping of the previous node.
  SchedRegGroup* spareGroup = nullptr;

  // Splits made in the compile (TryToSplitAndFit).
  int32_t splitsMade = 0;
  // Fetch depth mark of the fetch clause and the fetches issued at it.
  int32_t fetchDepthMark = -1;
  int32_t fetchesAtMark = 0;
};

// The node is linked into a list (a removed node keeps its old links, so
// its neighbours are asked).
inline bool OnAList(const SchedNode* n) { return n->prev != nullptr && n->prev->next == n && n->next->prev == n; }

// The code may leave a live Scheduler through the error jump.
static_assert(std::is_trivially_destructible_v<Scheduler>);

// The services the graph builder and the cycle loop call (graph updates,
// register pool, partial writes, address register, constant cache, LDS
// queue, zero latency), reached through one table so that tests can record
// or replace a single service. The defaults are the services themselves.
struct SchedServicePasses {
  void (*addFlowDependence)(Scheduler* s, SchedNode* node, IRInst* inst, int input, int through);
  SchedNode* (*findOrCreateInputDefNode)(Scheduler* s, IRInst* def);
  void (*addBitToLivePhysicalSet)(Scheduler* s, IRInst* def, RequiredChannels channels, Block* block,
                                  int phiInput);
  void (*enableDepSuccessors)(Scheduler* s, SchedNode* node);
  bool (*isInstReady)(Scheduler* s, SchedNode* node);
  void (*skipDeadInst)(Scheduler* s, SchedNode* node);
  int (*countWithChainLookAhead)(Scheduler* s, SchedNode* node);
  void (*pickWhichReadyListNext)(Scheduler* s, int sum, int largestHeight);
  SchedNode* (*addNodeOnFly)(Scheduler* s, IRInst* inst, SchedPriority* prio, int readyCycle);
  void (*updateDDGAfterSplittingParallelOp)(SchedNode* whole, SchedNode* part, int channel, Compiler* c);
  void (*copyYieldingDepPred)(Scheduler* s, SchedNode* from, SchedNode* to);
  void (*addImplicitResources)(IRInst* inst, Compiler* c);
  int (*estimateGPRNeed)(Scheduler* s, SchedNode* node);
  void (*releaseSourceRegisters)(Scheduler* s, SchedNode* node);
  void (*assignDestinationRegisters)(Scheduler* s, ParallelGroup* g);
  int (*firstAvailableRegister)(Scheduler* s, uint32_t regType, RequiredChannels channels);
  bool (*partialWriteDstAvailable)(Scheduler* s, SchedNode* node);
  void (*insertPartialWriteMove)(Scheduler* s, SchedNode* node);
  SchedNode* (*selectReadyPartialWrite)(Scheduler* s, int limit);
  bool (*scheduleMOVA)(Scheduler* s, SchedNode* node, bool minimum);
  SchedNode* (*resolveAddrRegDeadlock)(Scheduler* s);
  void (*handleLostOnYield)(Scheduler* s);
  SchedNode* (*workoutPortRestriction)(Scheduler* s, SchedNode* node);
  int (*detectZeroLatIssuing)(Scheduler* s, SchedNode* node, int& channel, int& input);
  SchedNode* (*selectPresubAndBackConvert)(Scheduler* s);
  bool (*coupleLDSRead)(Scheduler* s, SchedNode* node);
  void (*flushLDSQueue)(Scheduler* s);
  bool (*checkConstCacheAvailability)(Scheduler* s, SchedNode* node);
  void (*moveCachedConstToTemp)(Scheduler* s, int n);
};
const SchedServicePasses& DefaultSchedServicePasses();
// Installs a table (null: the default one again).
void SetSchedServicePasses(const SchedServicePasses* passes);

// The operation inputs the scheduler's services walk: the op's operation
// inputs plus its fetch operands (one for fetch flags 0x10 or 0x40, two for
// 0x20); the input count when the op gives no count.
int SchedInputCount(const IRInst* inst);

// Moves the channel's edges and consumers from the whole to the part.
void UpdateDDGAfterSplittingParallelOp(SchedNode* whole, SchedNode* part, int channel, Compiler* compiler);
// The implicit resource operands of an appended instruction.
void AddImplicitResources(IRInst* inst, Compiler* compiler);
// A projection of a cached constant (kc, kc_al), and an instruction reading
// one.
bool IsCachedConstProjection(const IRInst* inst);
bool ReadsCachedConst(const IRInst* inst);
// A projection whose first input is defined by, or reads, the LDS register.
bool IsLdsProjection(const IRInst* inst);
// A real fetch or a control-flow instruction for the thread model.
bool IsFetchOrCf(const ThreadModel* model, const IRInst* inst);

// The look-ahead bits a successor `distance` node numbers ahead adds to a
// node's mask: its own bit and its mask shifted along, nothing beyond 32.
uint32_t LookAheadBits(int32_t distance, uint32_t targetMask);
// Phis, loads and input-less slotless instructions that are not
// allocations: they stay at the top of their block and get no node.
bool IsPinnedInst(const IRInst* inst);

// The scheduler's per-block entry, reached through one hook table so that
// tests can install their own to record the calls. By default it schedules
// the block.
struct SchedPassHooks {
  // Schedules one block for Scheduler::Run: Scheduler::ScheduleBlock by
  // default; tests install a recording entry.
  void (*scheduleBlock)(Scheduler* s, Block* block);
};
const SchedPassHooks& DefaultSchedPassHooks();
// Installs a table (null: the default one again).
void SetSchedPassHooks(const SchedPassHooks* hooks);

// Per-class fields of a cached-constant projection (kc, kc_al): the constant
// buffer in per-kind word 1, the constant's index in word 2.
uint32_t KcBufferNumber(const IRInst* inst);
uint32_t KcConstantIndex(const IRInst* inst);

// An IrMix or a pre-subtract (operation kinds 24 to 26): their inputs are
// read through them.
bool IsMixOrPresub(const IRInst* inst);
bool IsPresub(const IRInst* inst);
// An IrProjection loading an address register (CBI, TBI, ORI, AR, SBI).
bool IsAddressSetProjection(const IRInst* inst);
// Writes SR, or is a move writing SBI: the shared-register chain.
bool IsSharedRegWriter(const IRInst* inst);
// A writer of a register that is written in place: an allocation, a
// pre-assigned destination, SR, a move to SBI, A, MFN, SMB, G, F_T, LDS, GDS,
// CF_INDEX, AR, UAV, RBUF.
bool IsSpecialResourceWriter(const IRInst* inst);
// A KN kill (operation kinds 7 and 11 writing KN).
bool IsKnKill(const IRInst* inst);
