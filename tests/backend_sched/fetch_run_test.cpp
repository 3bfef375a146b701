// Fetch runs: when a group closes with a yield point (or adds nothing), the
// loads ahead of it that a texture fetch ends get their mark bytes. Neither
// option is available on Zentho, so the target's capability is lent.
#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// A memory load through the vertex-fetch path (no opcode of the table has
// that kind).
struct MemoryLoadInfo : OpcodeInfo {
  MemoryLoadInfo() : OpcodeInfo(O::IrScratchLoad) { opKind = 43; }
};

struct SchedBlockFetchRuns : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  void TearDown() override {
    for (int f : {99, 100}) Lend(f, false);
    SchedFixture::TearDown();
  }
  // Turns option flag f on or off together with the target's capability.
  void Lend(int f, bool on) {
    uint8_t& capability = compiler->target->capabilityMask[f >> 3];
    const auto bit = static_cast<uint8_t>(1u << (f & 7));
    if (on) {
      if ((capability & bit) == 0) lent.push_back(f);
      capability |= bit;
      compiler->SetOptFlag(f);
    } else {
      for (size_t k = 0; k < lent.size(); ++k) {
        if (lent[k] != f) continue;
        capability &= static_cast<uint8_t>(~bit);
        lent.erase(lent.begin() + static_cast<long>(k));
        break;
      }
      compiler->ResetOptFlag(f);
    }
  }
  // Appends an instruction by letter: t texture fetch, v vertex fetch, l
  // buffer load, m memory load, x address load (after which no run is
  // marked), a ALU; an upper-case letter carries a yield mark.
  IRInst* Add(char c) {
    const char lower = static_cast<char>(c | 0x20);
    O::Op op = O::IrAddFloat;
    if (lower == 't') op = O::IrFetch3DNoiseMap;
    if (lower == 'v') op = O::IrFetchVertex;
    if (lower == 'l') op = O::IrLdBuffer;
    if (lower == 'm') op = O::IrScratchLoad;
    if (lower == 'x') op = O::IrMovaFloor;
    IRInst* i = New(op);
    if (lower == 'm') i->opInfo = &memoryLoad;
    if (c != lower) i->flags |= kInstYieldMark;
    b->Append(*i);
    return i;
  }
  // Appends one group, empty or holding one ALU instruction (yielding or
  // not), after the block's instructions.
  void AppendGroup(int member) {
    Sched();
    s.block = b;
    s.group = new (compiler->arenas[Compiler::kIRArena]) ParallelGroup();
    if (member != 0) {
      IRInst* i = New(O::IrAddFloat);
      if (member == 2) i->flags |= kInstYieldMark;
      node.inst = i;
      node.predEdges = Vector<SchedEdge*>::Create(compiler->arenas[Compiler::kIRArena]);
      s.group->slots[0] = &node;
    }
    ASSERT_FALSE(Run([&] { s.AppendGroupToBlock(); }).jumped);
  }
  // The marks of the block's instructions, "b" the first byte, "m" the
  // second, "-" none, in block order.
  static std::string Marks(const std::vector<IRInst*>& insts) {
    std::string out;
    for (const IRInst* i : insts) out += i->fetchRunMark[1] != 0 ? 'm' : i->fetchRunMark[0] != 0 ? 'b' : '-';
    return out;
  }

  Block* b = nullptr;
  MemoryLoadInfo memoryLoad;
  SchedNode node;
  std::vector<int> lent;
};

TEST_F(SchedBlockFetchRuns, LoadsAheadOfAGroupAreMarkedByTheFetchThatEndsTheirRun) {
  // Blocks top to bottom; the walk starts at the last instruction.
  struct Case {
    const char* block;
    bool buffer, memory;  // flags 99 and 100
    int member;           // 0 empty group, 1 a member, 2 a yielding member
    const char* marks;
  } cases[] = {
      {"tll", true, false, 0, "-bb"},    // the texture fetch marks the loads after it
      {"ltl", true, false, 0, "b-b"},    // and every load before it
      {"ll", true, false, 0, "bb"},      // still pending at the top: marked
      {"tal", true, false, 0, "--b"},    // other instructions change nothing
      {"lvll", true, false, 0, "----"},  // a vertex fetch drops the run
      {"lvLl", true, false, 0, "--bb"},  // a yield ends the walk at itself
      {"tll", false, false, 0, "---"},   // neither option
      {"tll", false, true, 0, "---"},    // buffer loads need flag 99
      {"tmm", false, true, 0, "-mm"},    // memory loads take the second byte
      {"tmm", true, false, 0, "---"},    // and need flag 100
      {"tml", true, false, 0, "--b"},    // an uncollected memory load in state 0
      {"tllx", true, false, 0, "----"},  // an address load ahead of the group
      {"tll", true, false, 1, "---"},    // a group without a yield point
      {"tll", true, false, 2, "-bb"},    // a group holding one
  };
  for (const Case& t : cases) {
    const std::string name = std::string(t.block) + " flags " + std::to_string(t.buffer) +
                             std::to_string(t.memory) + " member " + std::to_string(t.member);
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    Lend(99, t.buffer);
    Lend(100, t.memory);
    std::vector<IRInst*> insts;
    for (const char* c = t.block; *c != 0; ++c) insts.push_back(Add(*c));
    AppendGroup(t.member);
    EXPECT_EQ(Marks(insts), t.marks) << name;
    // The block keeps its order; a member goes after it.
    std::vector<IRInst*> now = Insts(b);
    now.resize(insts.size());
    EXPECT_EQ(now, insts) << name;
  }
}

}  // namespace
