// The resource and thread model defaults and the Zentho issue and thread
// models.
#include "backend/ir/compiler_external.h"
#include "sc_interface.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// A model with the interface's defaults and no issue rules of its own.
struct PlainModel : ResourceModel {
  explicit PlainModel(Compiler* c) : ResourceModel(c) {}
  // Both overrides ignore the instruction, so what the tests read from this model comes from
  // ResourceModel's own counters and rules.
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
};

struct SchedCoreModels : SchedFixture {
  void Counters(int v, int s_, int f) {
    plain.vectorCount = v;
    plain.scalarCount = s_;
    plain.flexibleCount = f;
  }
  // Hands out the one shared member, not a new node: a second call overwrites the type and
  // flexible flag of the first, while inst and the look-ahead values stay as they were.
  SchedNode* Node(int type, bool flexible = false) {
    node.coissueType = type;
    node.flexible = flexible ? 1 : 0;
    return &node;
  }
  // Starts with a null compiler. Tests of the counting, priority and pressure rules set
  // plain.compiler first; AssignSlot is exercised without one.
  PlainModel plain{nullptr};
  SchedNode node;
};

TEST_F(SchedCoreModels, HeightAndPriorityOfTheUsageCounters) {
  plain.compiler = compiler;
  // The gap between the units is 5 - 1 = 4, more than the 3 flexible operations can close, so the
  // vector count alone sets the height and more flexible work is wanted.
  Counters(5, 1, 3);
  EXPECT_EQ(plain.ComputeResourceHeight(), 5);
  EXPECT_TRUE(plain.NeedMoreFlexibleInsts());
  Counters(5, 3, 3);
  EXPECT_EQ(plain.ComputeResourceHeight(), 5);  // half of 11
  EXPECT_FALSE(plain.NeedMoreFlexibleInsts());
  // 2 + (2 - 2) <= 2, so the flexible operations can even out both units and the result is the
  // total halved and rounded up: (6 + 1) / 2 = 3.
  Counters(2, 2, 2);
  EXPECT_EQ(plain.GetResourcePriority(Node(1)), 3);
  // Without flexible operations each type gets the count of its own unit: 1 for the scalar type, 4
  // for the vector type.
  Counters(4, 1, 0);
  EXPECT_EQ(plain.GetResourcePriority(Node(2)), 1);
  EXPECT_EQ(plain.GetResourcePriority(Node(1)), 4);
}

// The usage rules written out from their description, compared with the
// model over every small combination.
TEST_F(SchedCoreModels, UsageRulesOverEverySmallCombination) {
  plain.compiler = compiler;
  // Powers of ten make the sum show which entries were added: 101 is entries 0 and 2, 11 is
  // entries 0 and 1, 111 is all three.
  node.prio.lookAhead[0] = 1;
  node.prio.lookAhead[1] = 10;
  node.prio.lookAhead[2] = 100;
  for (int v = 0; v <= 12; ++v) {
    for (int sc = 0; sc <= 12; ++sc) {
      for (int f = 0; f <= 12; ++f) {
        Counters(v, sc, f);
        const int h = (v + sc + f) / 2;
        // The larger count wins only when the gap is strictly greater than f. With v = 5, sc = 3,
        // f = 2 the gap equals f, so the height is half the total, 10 / 2 = 5.
        const int height = v > sc ? (v - sc > f ? v : h) : (sc - v > f ? sc : h);
        ASSERT_EQ(plain.ComputeResourceHeight(), height) << v << " " << sc << " " << f;
        const int balance = v > f + sc ? 101 : (sc > f + v ? 11 : 111);
        ASSERT_EQ(plain.GetBalancePriority(&node), balance) << v << " " << sc << " " << f;
        const int lo = std::min(v, sc), hi = std::max(v, sc);
        for (int type = 0; type <= 3; ++type) {
          for (bool flexible : {false, true}) {
            int want;
            // The balanced case is tested before the type, so it also covers types 0 and 3. It
            // rounds up where the height rounds down: v = 1, sc = 0, f = 3 gives 3 <= 3 and (4 +
            // 1) / 2 = 2, while h is 2 only because 4 is even.
            if (2 + hi - lo <= f) {
              want = (v + sc + f + 1) / 2;
            } else if (type == 3) {
              // Type 3 occupies both units, so the busier one decides.
              want = hi;
            } else if (flexible) {
              // A flexible operation can go to whichever unit is less used.
              want = lo;
            } else {
              want = type == 2 ? sc : type == 1 ? v : 0;
            }
            // ASSERT stops at the first mismatch; with 2197 counter triples and eight node
            // variants each, EXPECT could flood the log.
            ASSERT_EQ(plain.GetResourcePriority(Node(type, flexible)), want)
                << v << " " << sc << " " << f << " type " << type << " flexible " << flexible;
          }
        }
      }
    }
  }
}

TEST_F(SchedCoreModels, UsageCountsUnitsAndWrittenChannels) {
  plain.compiler = compiler;
  // In a Mask, 0 marks a written channel and 1 an unwritten one. This one writes channels 0 and 2,
  // which is why channelCount[1] stays 0 below.
  IRInst* add = Op(Main(), O::IrAddFloat, {}, Mask(0, 1, 0, 1));
  struct {
    int type;
    bool flexible;
    // The flexible flag matters for type 1, which then counts as flexible and not as vector, but
    // not for type 3, which counts one vector and one scalar either way.
    int v, sc, f;
  } cases[] = {{3, false, 1, 1, 0}, {3, true, 1, 1, 0}, {1, true, 0, 0, 1}, {2, false, 0, 1, 0}, {1, false, 1, 0, 0},
               {0, false, 0, 0, 0}};
  for (const auto& t : cases) {
    plain.ResetResourceUsage();
    node.inst = add;
    Node(t.type, t.flexible);
    plain.AddUpResourceUsage(&node);
    EXPECT_EQ(plain.vectorCount, t.v) << t.type;
    EXPECT_EQ(plain.scalarCount, t.sc) << t.type;
    EXPECT_EQ(plain.flexibleCount, t.f) << t.type;
    EXPECT_EQ(plain.channelCount[0], 1);
    EXPECT_EQ(plain.channelCount[1], 0);
    EXPECT_EQ(plain.channelCount[2], 1);
    // Reducing must exactly undo adding. The OR of the counters is zero only if each of them is
    // zero, so one comparison covers them all, negative values included.
    plain.ReduceResourceUsage(&node);
    EXPECT_EQ(plain.vectorCount | plain.scalarCount | plain.flexibleCount | plain.channelCount[0] |
                  plain.channelCount[2],
              0);
  }
  // An export counts its unit but no channels.
  add->flags |= kInstOutputSlot;
  plain.ResetResourceUsage();
  // node.inst still points at add, so the model sees the output flag set above; Node(1) changes
  // only the type and the flexible flag.
  plain.AddUpResourceUsage(Node(1));
  EXPECT_EQ(plain.vectorCount, 1);
  EXPECT_EQ(plain.channelCount[0], 0);
}

TEST_F(SchedCoreModels, AssignSlotFillsInOrderAndLeavesAFullGroup) {
  ParallelGroup group;
  SchedNode n[7];
  // Slots are filled in call order: five nodes of the same type take slots 0 to 4, so a slot's
  // index says nothing about the type in it.
  for (int i = 0; i < 5; ++i) {
    n[i].coissueType = 1;
    plain.AssignSlot(&n[i], &group);
    EXPECT_EQ(group.slots[i], &n[i]);
  }
  // With all five slots taken the sixth node is dropped silently: it replaces no slot and does not
  // land in others. A caller has to know beforehand that there is room.
  n[5].coissueType = 2;
  plain.AssignSlot(&n[5], &group);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(group.slots[i], &n[i]);
  EXPECT_TRUE(group.others.IsEmpty());
  // Type 0 takes no slot, so it is accepted into others even though the group is full.
  n[6].coissueType = 0;
  plain.AssignSlot(&n[6], &group);
  EXPECT_EQ(group.others.First(), &n[6]);
}

TEST_F(SchedCoreModels, RegisterPressureFollowsTheRetrySwitches) {
  plain.compiler = compiler;
  struct {
    bool few, fewInsts;
    int a, b, c;
    bool want;
  } cases[] = {{false, false, 16, 0, 0, true},  {false, false, 15, 16, 65, true}, {false, false, 15, 16, 64, false},
               {false, false, 15, 15, 100, false}, {true, false, 0, 0, 0, true},  {true, true, 99, 99, 999, false}};
  // The rows pin the limits: a = 16 is enough alone, while a = 15 needs b = 16 together with c
  // above 64. Minimizing registers forces true even at zero, and minimizing instructions overrides
  // that, even at 99, 99, 999.
  for (const auto& t : cases) {
    compiler->retry.minimizeRegisters = t.few;
    compiler->retry.minimizeInstructions = t.fewInsts;
    EXPECT_EQ(plain.LikelyHighRegisterPressure(t.a, t.b, t.c, 0, 0, nullptr), t.want) << t.a << " " << t.b;
  }
  // The switches live on the compiler rather than on the model, so they are cleared before the
  // test ends.
  compiler->retry.minimizeRegisters = 0;
  compiler->retry.minimizeInstructions = 0;
}

TEST_F(SchedCoreModels, TransitionTablesKeepTheirShape) {
  for (int r = 0; r < 4; ++r) {
    // Column 0 behaves differently in the two tables: here it leads to state 0 from every row,
    // while in the constant table below it keeps the current state.
    EXPECT_EQ(kDaskSlotTransitions[r][0], 0);
    EXPECT_EQ(kDaskSlotTransitions[0][r], r);
    // An entry other than -1 must be a valid row, since the result of one transition is the row of
    // the next.
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(kDaskSlotTransitions[r][c] >= -1 && kDaskSlotTransitions[r][c] <= 3);
  }
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(kDaskConstantTransitions[r][0], r);
    // The constant table has twelve states but only five columns, so row 0 can equal its column
    // number only up to 4.
    if (r < 5) {
      EXPECT_EQ(kDaskConstantTransitions[0][r], r);
    }
    for (int c = 0; c < 5; ++c) {
      EXPECT_TRUE(kDaskConstantTransitions[r][c] >= -1 && kDaskConstantTransitions[r][c] <= 11);
    }
  }
}

// ---------------------------------------------------------------- Zentho

struct SchedCoreZenthoIssue : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    model = static_cast<DaskSchedModel*>(compiler->GetTargetSchedModel());
    ASSERT_NE(model, nullptr);
    // The model belongs to the compiler's target and carries cycle state, so each test starts from
    // a reset one.
    model->Reset();
    b = Main();
  }
  // An operation reading constant registers of the given types (no
  // definitions).
  IRInst* Reading(O::Op op, std::initializer_list<O::RegType> types) {
    // Op gets an empty input list, so the operands are filled in by hand. They count from 1, and
    // numInputs has to be set afterwards or the model would not see them as inputs.
    IRInst* i = Op(b, op, {});
    int k = 1;
    for (O::RegType t : types) {
      i->GetOperand(k)->regType = static_cast<uint32_t>(t);
      i->GetOperand(k)->regNum = k;
      ++k;
    }
    i->numInputs = k - 1;
    return i;
  }
  // Check has to come before Apply, and a refused instruction is not applied. The state therefore
  // stays that of the accepted ones: cc followed by the refused scaLit still leaves 5.
  bool Take(IRInst* i) {
    if (!model->Check(i)) return false;
    model->Apply(i);
    return true;
  }
  DaskSchedModel* model = nullptr;
  Block* b = nullptr;
};

TEST_F(SchedCoreZenthoIssue, OneCycleHoldsWhatTheUnitsConstantsAndExportsAllow) {
  IRInst* vec = Reading(O::IrAddFloat, {O::kRegR, O::kRegR});
  IRInst* vec2 = Reading(O::IrMulFloat, {O::kRegR, O::kRegR});
  IRInst* sca = Reading(O::IrAdd, {O::kRegR});
  IRInst* both = Reading(O::IrMulAddFloat, {O::kRegR, O::kRegR, O::kRegR});
  IRInst* cc = Reading(O::IrAddFloat, {O::kRegC, O::kRegC});
  IRInst* scaLit = Reading(O::IrAdd, {O::kRegK});
  IRInst* scaC = Reading(O::IrAdd, {O::kRegC});
  IRInst* cLit = Reading(O::IrAddFloat, {O::kRegC, O::kRegK});
  // The table below relies on these classes: 1 uses the vector unit, 2 the scalar unit, 3 both.
  ASSERT_EQ(model->GetCoissueType(vec), 1);
  ASSERT_EQ(model->GetCoissueType(sca), 2);
  ASSERT_EQ(model->GetCoissueType(both), 3);
  struct Case {
    const char* name;
    std::vector<IRInst*> cycle;
    std::vector<bool> fits;
    uint32_t constantState;
  } cases[] = {
      {"vector then scalar", {vec, sca}, {true, true}, 0},
      {"second vector", {vec, vec2}, {true, false}, 0},
      {"both units after a vector", {vec, both}, {true, false}, 0},
      {"both units in an empty cycle", {both, sca}, {true, false}, 0},
      {"two float constants then a scalar literal", {cc, scaLit}, {true, false}, 5},
      {"two float constants then a scalar float constant", {cc, scaC}, {true, true}, 5},
      {"a float constant and a literal", {cLit}, {false}, 0},
  };
  for (const Case& t : cases) {
    model->Reset();
    // The loop goes on after a refusal, so each case checks every one of its instructions against
    // the same cycle.
    for (size_t k = 0; k < t.cycle.size(); ++k) EXPECT_EQ(Take(t.cycle[k]), t.fits[k]) << t.name << " " << k;
    EXPECT_EQ(model->constantModel->state, t.constantState) << t.name;
  }
  model->Reset();
  Take(vec);
  Take(sca);
  EXPECT_TRUE(model->FullState());
  // Advancing empties the cycle: vec2, refused after vec in the table above, is now accepted.
  model->AdvanceCycle();
  EXPECT_TRUE(model->ZeroState());
  EXPECT_TRUE(Take(vec2));
}

TEST_F(SchedCoreZenthoIssue, AMoveOfZeroReadsNoConstant) {
  IRInst* zero = Lit(0.0f);
  IRInst* one = Lit(1.0f);
  IRInst* mz = Op(b, O::IrMov, {zero});
  IRInst* mo = Op(b, O::IrMov, {one});
  // The literal's value decides, not its register type: a move of 0.0 gives column 0, a move of
  // 1.0 gives column 2.
  EXPECT_EQ(DaskConstantModel::InstConstantState(mz, compiler), 0);
  EXPECT_EQ(DaskConstantModel::InstConstantState(mo, compiler), 2);
  // Selecting a channel the literal does not define reads it as a constant.
  SetDefinedChannels(zero, 0x1);
  mz->GetOperand(1)->swizzle = Swz(1, 1, 1, 1);
  EXPECT_EQ(DaskConstantModel::InstConstantState(mz, compiler), 2);
}

TEST_F(SchedCoreZenthoIssue, ExportsShareACycleOnlyForDisjointChannelsOfOneRegister) {
  IRInst* v = Value(b);
  IRInst* xy = Export(O::kRegEC, 0, v, Mask(0, 0, 1, 1));
  IRInst* zw = Export(O::kRegEC, 0, v, Mask(1, 1, 0, 0));
  IRInst* yz = Export(O::kRegEC, 0, v, Mask(1, 0, 0, 1));
  IRInst* other = Export(O::kRegEC, 1, v, Mask(1, 1, 0, 0));
  DaskExportModel& e = *model->exportModel;
  // xy and yz collide on y; xy and zw are disjoint. An operation that is no export cannot share
  // the cycle with an export in either order, which the two rows with v check.
  struct {
    IRInst* first;
    IRInst* second;
    bool fits;
  } cases[] = {{xy, zw, true}, {xy, yz, false}, {xy, other, false}, {v, xy, false}, {xy, v, false}};
  for (const auto& t : cases) {
    // Apply accumulates channels, so each pair needs a fresh model.
    e.Reset();
    ASSERT_TRUE(e.Check(t.first));
    e.Apply(t.first);
    EXPECT_EQ(e.Check(t.second), t.fits);
  }
  e.Reset();
  e.Apply(xy);
  e.Apply(zw);
  EXPECT_FALSE(e.Check(yz));  // every channel is taken now
}

TEST_F(SchedCoreZenthoIssue, TheConstantColumnMustComeFromOneVectorAndOneScalar) {
  IRInst* cc = Reading(O::IrAddFloat, {O::kRegC, O::kRegC});
  IRInst* vc = Reading(O::IrAddFloat, {O::kRegC});
  DaskConstantModel& k = *model->constantModel;
  k.Reset();
  k.Apply(cc);
  ASSERT_EQ(k.state, 5u);
  // A second vector operation would use state 5 as a column: only the slot
  // model keeps it out, so asking the constant model alone is refused.
  vxtest::JumpResult r = Run([&] { k.Check(vc); });
  // The refusal is not a false return: Check leaves through the compiler's jump with code 1, so
  // only Run lets the test carry on.
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(SchedCoreZenthoIssue, AnAddressLoadHasLatencyTwo) {
  IRInst* a = Op(b, O::IrProjection, {}, SwizzleOrMaskInfo(exptest::kAll), O::kRegAR, 0);
  IRInst* user = Op(b, O::IrAddFloat, {a});
  int latency = 0;
  EXPECT_TRUE(model->SpecialLatency(a, user, 1, &latency));
  EXPECT_EQ(latency, 2);
  // The latency belongs to the direction from the address load to its reader; with the two swapped
  // there is no special case.
  EXPECT_FALSE(model->SpecialLatency(user, a, 1, &latency));
}

// ---------------------------------------------------------------- threads

struct SchedCoreThreads : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    tm = static_cast<DaskThreadModel*>(compiler->GetTargetThreadModel());
    ASSERT_NE(tm, nullptr);
    tm->Reset();
    b = Main();
  }
  // Builds a node without the dependency graph, so both edge lists must be created here. They
  // start empty: unless a test adds an edge, the thread model sees no reads between instructions.
  SchedNode* NodeFor(IRInst* i, int cycle) {
    SchedNode* n = new (ir) SchedNode();
    n->inst = i;
    n->issueCycle = cycle;
    n->predEdges = Vector<SchedEdge*>::Create(ir);
    n->succEdges = Vector<SchedEdge*>::Create(ir);
    return n;
  }
  // Issues n alone in its cycle.
  void Issue(SchedNode* n) {
    // Apply comes first because it decides on the yield mark; AdvanceCycle then closes the cycle
    // with the group that was issued.
    tm->Apply(n);
    ParallelGroup g;
    g.slots[0] = n;
    tm->AdvanceCycle(&g);
  }
  static bool Yields(const IRInst* i) { return (i->flags & kInstYieldMark) != 0; }
  DaskThreadModel* tm = nullptr;
  Block* b = nullptr;
};

TEST_F(SchedCoreThreads, FetchAluFetchYieldsBeforeTheAluAndTheSecondFetch) {
  EXPECT_FALSE(tm->HasUnyieldFetch());
  IRInst* f1 = Fetch(b, 0);
  IRInst* alu = Op(b, O::IrAddFloat, {f1});
  IRInst* f2 = Fetch(b, 1);
  // These nodes have no edges, so the marks come from the switches between fetch and ALU work, not
  // from alu reading f1.
  Issue(NodeFor(f1, 1));
  Issue(NodeFor(alu, 2));
  Issue(NodeFor(f2, 3));
  EXPECT_FALSE(Yields(f1));
  EXPECT_TRUE(Yields(alu));
  EXPECT_TRUE(Yields(f2));
  EXPECT_EQ(tm->LatestYieldCycle(), 3);
  // f2 yields before it issues, so its own yield in cycle 3 does not cover it: it is still a fetch
  // with no yield after it.
  EXPECT_TRUE(tm->HasUnyieldFetch());
}

TEST_F(SchedCoreThreads, ADisablerHoldsThePipeUntilItsResultsAreRead) {
  struct {
    O::Op disabler;
    O::Op held;       // refused while the disabler waits
    O::Op free;       // still accepted
    uint32_t after;   // mode once the results are read
  } cases[] = {{O::IrSetTexLod, O::IrAddFloat, O::IrFetch3DNoiseMap, DaskThreadModel::kFetchPhase},
               {O::IrAllocPos, O::IrFetch3DNoiseMap, O::IrAddFloat, DaskThreadModel::kAluPhase}};
  for (const auto& t : cases) {
    tm->Reset();
    SchedNode* d = NodeFor(Op(b, t.disabler, {}), 1);
    // One outstanding use on a channel represents a result not yet read; no real reader exists in
    // the block.
    d->channelUses[1] = 1;
    IRInst* held = Op(b, t.held, {});
    IRInst* free = Op(b, t.free, {});
    Issue(d);
    EXPECT_FALSE(tm->Check(held)) << t.disabler;
    EXPECT_TRUE(tm->Check(free)) << t.disabler;
    // A cycle in which nothing issues does not release the pipe by itself; the use count has to
    // drop first.
    tm->AdvanceCycle(nullptr);
    EXPECT_FALSE(tm->Check(held)) << t.disabler;
    d->channelUses[1] = 0;
    // The count is cleared by hand, and the hold is then gone after the next cycle advance.
    tm->AdvanceCycle(nullptr);
    EXPECT_TRUE(tm->Check(held)) << t.disabler;
    EXPECT_EQ(tm->mode, t.after) << t.disabler;
  }
}

TEST_F(SchedCoreThreads, AllocationsAlwaysYieldAndRealFetchesAreListed) {
  for (int cycle = 1; cycle <= 3; ++cycle) {
    IRInst* a = Op(b, O::IrAllocPos, {});
    // No reset between rounds: the allocation is marked as the very first instruction, where a
    // fetch is not, and again directly after another allocation.
    Issue(NodeFor(a, cycle));
    EXPECT_TRUE(Yields(a)) << cycle;
  }
  const O::Op real[] = {O::IrFetchVertex,       O::IrFetchTextureMap,  O::IrFetch3DNoiseMap, O::IrFetchShadowMap,
                        O::IrFetchMultiSample,  O::IrGetBorderColorFraction, O::IrGetCompTexLod, O::IrGetGradients,
                        O::IrGetWeights,        O::IrFetchTextureMapBias, O::IrFetchTextureMapGradients,
                        O::IrFetchTextureLOD};
  for (O::Op op : real) EXPECT_TRUE(tm->IsRealFetch(Op(b, op, {}))) << op;
  // IrFetchTextureMapProj is the telling entry: this model rejects it, while the default model
  // below accepts it.
  const O::Op notReal[] = {O::IrSetTexLod, O::IrFetchTextureMapProj, O::IrAddFloat, O::IrLoadConst};
  for (O::Op op : notReal) EXPECT_FALSE(tm->IsRealFetch(Op(b, op, {}))) << op;
  // The interface's default takes every fetch or memory kind.
  ThreadModel plain(compiler);
  EXPECT_TRUE(plain.IsRealFetch(Op(b, O::IrFetchTextureMapProj, {})));
  plain.Reset();
  EXPECT_FALSE(plain.HasUnyieldFetch());
}

TEST_F(SchedCoreThreads, AReadOfARecentFetchYieldsBeforeTheReader) {
  SchedNode* f = NodeFor(Fetch(b, 0), 5);
  // The last yield, in cycle 4, is older than the fetch in cycle 5, so it does not cover the fetch
  // and the reader needs a yield of its own.
  tm->latestYieldCycle = 4;
  SchedNode* user = NodeFor(Op(b, O::IrAddFloat, {}), 6);
  SchedEdge e;
  e.from = f;
  e.to = user;
  e.yields = 1;
  // Only the reader's predecessor list is filled; the fetch's successor list stays empty, so the
  // decision is made from the reader's side.
  user->predEdges->Append(&e);
  tm->mode = DaskThreadModel::kAluPhase;  // no phase switch
  tm->Apply(user);
  EXPECT_TRUE(Yields(user->inst));
  EXPECT_EQ(tm->LatestYieldCycle(), 6);
}

// ---------------------------------------------------------------- lifetime

TEST(SchedCoreModelLifetime, TheHandleBuildsFiveModelsAndFreesThem) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  HwLimits* target = handle->compiler->target;
  auto* sched = static_cast<DaskSchedModel*>(target->schedModel);
  ASSERT_NE(sched, nullptr);
  const void* models[5] = {sched, sched->slotModel, sched->constantModel, sched->exportModel, target->threadModel};
  for (const void* m : models) {
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(fake.IsLive(m));
  }
  // The fake client finds the block by the model's own address, so this also checks that the
  // object starts its block and has exactly its size.
  EXPECT_EQ(fake.BlockSize(sched), sizeof(DaskSchedModel));
  EXPECT_EQ(fake.BlockSize(target->threadModel), sizeof(DaskThreadModel));
  const unsigned long freesBefore = fake.frees();
  EXPECT_EQ(SCDestroy(handle), 0u);
  // After SCDestroy the saved pointers serve only as addresses to look up; they must not be
  // dereferenced.
  for (const void* m : models) EXPECT_FALSE(fake.IsLive(m));
  // At least five, because destroying the handle may free other blocks too; the count of live
  // blocks below is the exact check.
  EXPECT_GE(fake.frees() - freesBefore, 5u);
  EXPECT_EQ(fake.liveBlocks(), 0u);
  EXPECT_EQ(fake.badFrees(), 0u);
}

// Each of the five model allocations failing in turn leaves nothing behind.
TEST(SchedCoreModelLifetime, AFailedModelAllocationLeavesNoModelBehind) {
  for (unsigned long n = 1; n <= 5; ++n) {
    vxtest::ClientCompiler box;
    Compiler* c = box.Create();
    ASSERT_NE(c, nullptr);
    // Kept so that the compiler gets its own target back at the end of the round, when t's storage
    // has been freed.
    HwLimits* provisional = c->target;
    // Taken before the counters are read, so this block is missing from the allocation difference,
    // but its release does show in the free difference.
    void* storage = vxtest::FakeClient::Allocate(box.client.context(), sizeof(Zentho));
    Zentho* t = new (storage) Zentho(false, c);
    struct Chip : HwChip {
      void AdjustForPixelShader() override {}
      void AdjustForVertexShader() override {}
      void AdjustForGeomShader() override {}
    } chip;
    // Both pointers name the same target, so DestroyHwChip must release it once; a second free
    // would show in badFrees.
    chip.vertexTarget = t;
    chip.pixelTarget = t;
    const unsigned long allocations = box.client.allocations();
    const unsigned long frees = box.client.frees();
    box.client.FailNthAllocation(n);
    vxtest::JumpResult r = vxtest::RunUnderJumpPoint(c, [&] { t->CreateSchedAndThreadModels(c); });
    EXPECT_TRUE(r.jumped) << n;
    EXPECT_EQ(r.code, kResultOutOfMemory) << n;
    // For n = 3 two models were allocated before the third request failed, so the difference is 2.
    // The frees below then come to 3: those two models and the target's storage.
    EXPECT_EQ(box.client.allocations() - allocations, n - 1) << n;
    chip.DestroyHwChip(c);
    // The target's own storage went back too.
    EXPECT_EQ(box.client.frees() - frees, n) << n;
    EXPECT_EQ(box.client.badFrees(), 0u) << n;
    c->target = provisional;
  }
}

}  // namespace
