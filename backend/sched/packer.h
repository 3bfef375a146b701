// The packer: merges two instructions of one component-wise operation that
// write different channels into one instruction writing both sets, so that
// the scheduler issues one vector operation instead of two. Where the two
// read different values at an operand position, the merged instruction reads
// a composed value (a Compo realised as two IrMix and one IrAddFloat); the
// readers of the removed instruction are redirected to the channels that now
// hold its values.
//
// Channel sets are RequiredChannels values (one byte per channel, 0 or 1):
// written channels (mask byte not 1; forced 0.0/1.0 count as written),
// required channels (the instruction's walkChannels field, which the packer
// computes at its start and keeps current), copied channels (required but not
// written: they pass through from the partial-write input) and linked
// channels (written channels whose position the uses fix).
//
// Everything relies on exact use lists; the pass runs only while the CFG
// keeps them.
#pragma once

#include <cstdint>

#include "backend/ir/compiler.h"
#include "backend/ir/swizzle.h"
#include "backend/sched/packer_components.h"

class CFG;
class Compiler;
class IRInst;

// The compositions of one candidate: one per operand position (0, the
// destination, stays null; the partial-write operand's position is the
// instruction's input count). The entries live in the packer's table, whose
// elements never move, so several candidates can share one and see its
// count and realising instruction.
struct CompoSet {
  int32_t count = 0;
  Compo* compo[6] = {};
};

// One candidate pair.
struct PackingAttrs {
  IRInst* first;
  IRInst* second;
  // Byte c: the channel of the merged instruction receiving channel c.
  SwizzleOrMaskInfo firstMap;
  SwizzleOrMaskInfo secondMap;
  // The second instruction is the one that stays (dominant).
  bool swapped;
  CompoSet compositions;
};

class Packer {
 public:
  // Limits of one run.
  static constexpr int kMaxPairTests = 1024;
  static constexpr uint32_t kMaxRanked = 128;
  static constexpr int kMaxMerges = 24;

  Packer(Compiler* c, CFG* g);

  void Init(CFG* g);
  void Run();

  bool TryPacking(IRInst* a, IRInst* b, PackingAttrs& record);
  int32_t Rank(PackingAttrs& record);
  void Pack(PackingAttrs& record);

  // ---- pair tests ----
  bool Packable(IRInst* a, IRInst* b);
  bool Mappable(IRInst* a, IRInst* b, SwizzleOrMaskInfo& mapA, SwizzleOrMaskInfo& mapB);
  bool CheckStructural(IRInst* a, IRInst* b, SwizzleOrMaskInfo& mapA, SwizzleOrMaskInfo& mapB) {
    return Mappable(a, b, mapA, mapB);
  }
  // The pair may be merged at a's place; with strict, b may not read a even
  // through its partial-write input.
  static bool Dominant(IRInst* a, IRInst* b, bool strict);
  bool CheckDependency(IRInst* a, IRInst* b, bool& swapped);
  RequiredChannels GetLinkedChannels(IRInst* i);
  bool Movable(IRInst* i, int from, int to);
  static bool Mergeable(IRInst* x, int cx, IRInst* y, int cy);

  // ---- compositions ----
  bool CheckEquivalence(IRInst* a, IRInst* b, CompoSet& set);
  void GenerateCompos(IRInst* d, IRInst* o, CompoSet& set);

  // ---- relocation and merge ----
  void MapUsedChannels(IRInst* x, SwizzleOrMaskInfo map);
  static void MoveChannels(IRInst* d, IRInst* x, SwizzleOrMaskInfo map);
  static void SwapChannels(IRInst* i, int a, int b);
  void ReplaceUses(IRInst* o, IRInst* d);

  // ---- channel sets ----
  static RequiredChannels GetWrittenChannels(const IRInst* i);
  static RequiredChannels GetCopiedChannels(const IRInst* i);
  static RequiredChannels GetRequiredChannels(const IRInst* i);

  // The opcode has a vector row in the target's op table and is not
  // cross-channel.
  bool IsPackableOp(const IRInst* i) const { return compiler->ParallelOp(i); }

  Compiler* compiler;
  CFG* cfg = nullptr;
  int32_t packCount = 0;
  CompoTable compoTable;
  // Use-list entries found naming a user that reads the instruction through
  // no operand; such an entry is dropped instead of being waited on. Exact
  // use lists keep this at 0.
  int32_t staleUseEntries = 0;

  // Every live instruction's required channels: written ones and those its
  // partial-write input passes in place.
  void ComputeRequiredChannels();

 private:
  void CompactCompoTable();
};

// Partial-write input helpers shared by the packer's parts: the definition of
// the extra last operand (flag kInstPartialWrite), and the count of the
// operation inputs before it.
IRInst* PackerPWInput(const IRInst* i);
int PackerRealInputs(const IRInst* i);
// Use-list walks of the packer's parts: the entries of i's use list, entry
// k, and whether entry k names a user already seen at an earlier entry.
uint32_t PackerUseCount(const IRInst* i);
IRInst* PackerUseAt(const IRInst* i, uint32_t k);
bool PackerSeenBefore(const IRInst* i, uint32_t k);
// p stands at or before q in one block.
bool PackerAtOrBefore(const IRInst* p, const IRInst* q);
// Operand k of x reads def (the partial-write input when k is that operand),
// use lists updated and the operand naming def's register.
void PackerRelink(IRInst* x, int k, IRInst* def, Compiler* compiler);
