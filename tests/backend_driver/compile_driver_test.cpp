// The attempt loop, the pass sequence and the retry ladders of a compile call.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "backend/ir/il_program.h"
#include "backend/ir/retry_manager.h"
#include "driver_fixture.h"
#include "support/compiler_fixture.h"

namespace drvtest {
namespace {

using Calls = std::vector<std::string>;

// The calls of one attempt on a vertex shader with the Zentho defaults (flags
// 21, 23, 34 and 42 on; 22, 24, 66 and 67 off); '*' marks a call that found
// the scratch arena in use, so the wipes show where they fall.
const Calls kVertexAttempt = {
    "ResetImmedConstBuff*",  // the iterator lives in the scratch arena
    "ReInit*",
    "InitialInput*",
    "BuildSSA",           // wiped after the iterator went
    "SplitInstructions",  // wiped after BuildSSA
    "ReduceDependencies*",
    "EliminateDeadCode*",
    "AssignPhysNamedKonstRegisters*",
    "MarkInstsAffectingInvariants*",
    "MarkResourcesAffectAlphaOutput*",
    "Rewrite*",
    "RemoveEmptyGraphs*",
    "MarkImportsAndExports*",
    "ScheduleInstructions",
    "PutFinalSyncBarrier*",
    "ReplacePhiNodesWithCopies",
    "GlobalRegisterAllocation",
    "AssignPhysInternalKonstRegisters",
    "OptimizeControlFlow*",
    "SetMemLoadStoreWithAcks*",
    "Assemble*",
    "PerShaderExternalControls",
    "OutputShader*",
};

// Drops a call in both its plain and its starred form. The marks of the remaining entries stay as
// they are, so this suits only a call whose removal does not change whether the next one finds the
// scratch arena in use.
Calls Without(Calls calls, const std::string& name) {
  Calls out;
  for (const std::string& call : calls) {
    if (call != name && call != name + "*") out.push_back(call);
  }
  return out;
}

TEST_F(DriverTest, VertexShaderSequence) {
  SetStream(IL_SHADER_VERTEX);
  EXPECT_EQ(CompileDirect(), 0);
  // Compares the whole vector, so a moved call, an extra call and a missing or misplaced wipe all
  // fail here. Each recorded call leaves 8 bytes in the scratch arena, which is why a name without
  // a star proves a wipe just before it.
  EXPECT_EQ(recorder.calls, kVertexAttempt);
  EXPECT_EQ(rec.hw.uShaderType, 0u);
  EXPECT_EQ(rec.hw.eInstSet, 4u);
  // Nothing of the attempt is left.
  for (Arena* a : c->arenas) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(c->currentCfg, nullptr);
}

TEST_F(DriverTest, PixelShaderSkipsInvariantMarking) {
  SetStream(IL_SHADER_PIXEL);
  EXPECT_EQ(CompileDirect(), 0);
  EXPECT_EQ(recorder.calls, Without(kVertexAttempt, "MarkInstsAffectingInvariants"));
  EXPECT_EQ(rec.hw.uShaderType, 1u);
}

TEST_F(DriverTest, GeometryShaderReducesEmits) {
  // Geometry streams have no target in this chip: the iterator stops the
  // compile with 12. Make the program's kind geometry after the iterator ran.
  SetStream(IL_SHADER_VERTEX);
  // The replacement must log the call itself, because it takes the place of the recording entry.
  // Without the Note the log would lack InitialInput and BuildSSA could not be compared in its
  // place.
  passes.initialInput = [](CFG* cfg, ILInstIterator*) {
    cfg->shaderKind = 2;
    g_recorder->Note("InitialInput");
  };
  EXPECT_EQ(CompileDirect(), 0);
  Calls expected;
  for (const std::string& call : kVertexAttempt) {
    expected.push_back(call);
    // The geometry steps belong directly after Rewrite. They all carry a star because no wipe
    // falls between them, and RemoveEmptyGraphs then follows as in the vertex sequence. The
    // recorded ReduceEmits returns true, and a second EliminateDeadCode follows it.
    if (call == "Rewrite*") {
      for (const char* extra :
           {"ReduceEmits*", "EliminateDeadCode*", "InvalidateBlockOrders*", "CanonicalizeGraph*"}) {
        expected.push_back(extra);
      }
    }
  }
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(DriverTest, OptionalStepsFollowTheirFlags) {
  // Flags 22 and 24 are possible on Zentho; 66 and 67 are not, so setting the
  // Compiler's bits alone never runs their passes.
  SetStream(IL_SHADER_VERTEX);
  recorder.onCall = [this](const char* name) {
    // ReInit is logged before the first optional pass of the attempt, so switches changed here
    // still decide which passes run.
    if (std::string(name) == "ReInit") {
      c->SetOptFlag(22);
      c->SetOptFlag(24);
      c->SetOptFlag(66);
      c->SetOptFlag(67);
      c->ResetOptFlag(34);
      c->registerAllocationMode = 1;
    }
  };
  EXPECT_EQ(CompileDirect(), 0);
  EXPECT_EQ(recorder.Count("DeleteCodeForVs"), 1);
  EXPECT_EQ(recorder.Count("PackInstructions"), 1);
  // The default sequence has one ReduceDependencies and one EliminateDeadCode; the second run of
  // each comes with the options switched on in the hook.
  EXPECT_EQ(recorder.Count("ReduceDependencies"), 2);
  EXPECT_EQ(recorder.Count("EliminateDeadCode"), 2);
  EXPECT_EQ(recorder.Count("ReMapChannels"), 0);
  EXPECT_EQ(recorder.Count("FindParallels"), 0);
  // These last three passes do run by default. They vanish because the hook clears flag 34 and
  // sets registerAllocationMode to 1, whereas the two zeros above come from flags the target does
  // not offer.
  EXPECT_EQ(recorder.Count("Rewrite"), 0);
  EXPECT_EQ(recorder.Count("ReplacePhiNodesWithCopies"), 0);
  EXPECT_EQ(recorder.Count("GlobalRegisterAllocation"), 0);
}

TEST_F(DriverTest, PressureAfterSuccessRetriesOnce) {
  SetStream(IL_SHADER_VERTEX);
  struct Seen {
    int minimizeRegisters, minimizeInstructions, inlineCalls, scratchToArray, unrollBudget;
  };
  std::vector<Seen> seen;
  recorder.onCall = [&](const char* name) {
    // The hook gets the plain name, without the star that the log may carry, so an exact
    // comparison is enough.
    if (std::string(name) != "GlobalRegisterAllocation") return;
    RetryManager& r = c->retry;
    seen.push_back({r.minimizeRegisters, r.minimizeInstructions, r.inlineCalls, r.scratchToArray,
                    r.unrollBudget});
    // Pressure is reported in both attempts, after the settings were noted. The recorded Assemble
    // then asks for a retry. The second request is refused because the first one already turned
    // every switch this ladder can change, so the compile ends after two attempts.
    r.allocatorPressure = 1;
  };
  // Start with the switches that the first ladder must turn around.
  src.u32SCOptions[1] |= 1u << (35 - 32);  // minimize instructions
  EXPECT_EQ(CompileDirect(), 0);
  EXPECT_EQ(recorder.Count("ReInit"), 2);
  // The iterator is set up once per compile call and not once per attempt, so its reset shows once
  // while ReInit shows twice.
  EXPECT_EQ(recorder.Count("ResetImmedConstBuff"), 1);
  EXPECT_EQ(recorder.Count("OutputShader"), 1);  // the first attempt was abandoned
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].minimizeRegisters, 0);
  EXPECT_EQ(seen[0].minimizeInstructions, 1);
  EXPECT_EQ(seen[0].inlineCalls, 1);
  EXPECT_EQ(seen[0].unrollBudget, 512);
  EXPECT_EQ(seen[1].minimizeRegisters, 1);
  EXPECT_EQ(seen[1].minimizeInstructions, 0);
  EXPECT_EQ(seen[1].inlineCalls, 0);
  EXPECT_EQ(seen[1].scratchToArray, 0);
  EXPECT_EQ(seen[1].unrollBudget, 0);
}

TEST_F(DriverTest, RegisterAllocationLadder) {
  SetStream(IL_SHADER_VERTEX);
  struct Seen {
    int markExec, minimizeRegisters, unrollBudget, inlineCalls;
    bool localAllocation;
  };
  std::vector<Seen> seen;
  // Attempts 3 and 4 unroll (factors 8 and 5); every attempt fails allocation.
  recorder.onCall = [&](const char* name) {
    // The temporary string is destroyed at the end of this condition, so no destructor is pending
    // when Error leaves the hook by a jump.
    if (std::string(name) != "GlobalRegisterAllocation") return;
    RetryManager& r = c->retry;
    seen.push_back({r.markExecFrequencies, r.minimizeRegisters, r.unrollBudget, r.inlineCalls, c->OptFlagIsOn(46)});
    size_t attempt = seen.size();
    // The factor must be stored before Error, which does not come back. Attempt 3 reports 8, so
    // attempt 4 runs with budget 7; attempt 4 reports 5, so attempt 5 runs with budget 4. From
    // then on 0 is reported, and the ladder moves on to inlining.
    r.largestUnrollFactor = attempt == 3 ? 8 : attempt == 4 ? 5 : 0;
    c->Error(kResultRegisterAllocation);
  };
  EXPECT_EQ(CompileDirect(), kResultRegisterAllocation);
  // Stops the test here on a wrong count, since the loop below indexes seven entries.
  ASSERT_EQ(seen.size(), 7u);
  // Frequency marking off; then register-minimising scheduling; then the budget
  // below the largest factor while attempts unroll; then no inlining; then,
  // the Zentho target having no scratch memory, no local allocation in the
  // scheduler; then it gives up.
  const Seen expected[7] = {{1, 0, 512, 1, true}, {0, 0, 512, 1, true}, {0, 1, 512, 1, true}, {0, 1, 7, 1, true},
                            {0, 1, 4, 1, true},   {0, 1, 4, 0, true},   {0, 1, 4, 0, false}};
  // Each row of the table differs from the one before in a single setting, so the loop also checks
  // that the ladder takes one step per retry and never takes an earlier step back.
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(seen[i].markExec, expected[i].markExec) << i;
    EXPECT_EQ(seen[i].minimizeRegisters, expected[i].minimizeRegisters) << i;
    EXPECT_EQ(seen[i].unrollBudget, expected[i].unrollBudget) << i;
    EXPECT_EQ(seen[i].inlineCalls, expected[i].inlineCalls) << i;
    EXPECT_EQ(seen[i].localAllocation, expected[i].localAllocation) << i;
  }
  EXPECT_EQ(recorder.Count("ResetImmedConstBuff"), 1);
  EXPECT_EQ(recorder.Count("ReInit"), 7);
}

// Local allocation given up by one compile call comes back with the next:
// the switch starts again from the option flags.
TEST_F(DriverTest, LocalAllocationReturnsWithTheNextCompile) {
  SetStream(IL_SHADER_VERTEX);
  std::vector<bool> seen;
  bool fail = true;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "GlobalRegisterAllocation") return;
    seen.push_back(c->OptFlagIsOn(46));
    if (fail) c->Error(kResultRegisterAllocation);
  };
  // The first call walks the ladder to its end, so its last attempt is the one with flag 46 off.
  EXPECT_EQ(CompileDirect(), kResultRegisterAllocation);
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back());
  seen.clear();
  // The hook holds this variable by reference, so the same hook lets the second call through.
  fail = false;
  EXPECT_EQ(CompileDirect(), 0);
  // One element means that one attempt was enough, and its value shows flag 46 on again from the
  // start.
  EXPECT_EQ(seen, (std::vector<bool>{true}));
}

TEST_F(DriverTest, DoesNotFitLadder) {
  SetStream(IL_SHADER_VERTEX);
  struct Seen {
    int unrollBudget, inlineCalls;
  };
  std::vector<Seen> seen;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "Assemble") return;
    seen.push_back({c->retry.unrollBudget, c->retry.inlineCalls});
    // Attempt 1 reports factor 8, which gives attempt 2 the budget 7. Attempt 2 reports 0, so the
    // next step turns inlining off and sets the budget to 0 as well; the allocation ladder keeps
    // its budget at that step. Attempt 3 has nothing left to change, and its code is returned.
    c->retry.largestUnrollFactor = seen.size() == 1 ? 8 : 0;
    c->Error(kResultDoesNotFit);
  };
  EXPECT_EQ(CompileDirect(), kResultDoesNotFit);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].unrollBudget, 512);
  EXPECT_EQ(seen[1].unrollBudget, 7);
  EXPECT_EQ(seen[1].inlineCalls, 1);
  EXPECT_EQ(seen[2].unrollBudget, 0);
  EXPECT_EQ(seen[2].inlineCalls, 0);
}

TEST_F(DriverTest, RetryBudgetIs32) {
  SetStream(IL_SHADER_VERTEX);
  int attempts = 0;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "Assemble") return;
    ++attempts;
    // Reporting a factor again in each attempt gives the ladder something to lower every time, so
    // only the retry limit can end the loop.
    c->retry.largestUnrollFactor = 2;
    c->Error(kResultDoesNotFit);
  };
  EXPECT_EQ(CompileDirect(), kResultDoesNotFit);
  // One first attempt plus 32 retries.
  EXPECT_EQ(attempts, 33);
  EXPECT_EQ(c->retry.retries, 32);
}

TEST_F(DriverTest, ConstantExhaustedTwiceEndsAfterTwoAttempts) {
  // The constant-register site runs ladder 10 only while its switch is on,
  // then stores 10 and jumps back.
  SetStream(IL_SHADER_VERTEX);
  int attempts = 0;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "AssignPhysNamedKonstRegisters") return;
    ++attempts;
    // In attempt 1 the switch is on, so the ladder clears it and asks for a retry. In attempt 2 it
    // is off and the ladder is not asked at all, so the request left from attempt 1 must not count
    // again or the loop would go on.
    if (c->retry.restrictComputedConstants) c->retry.DecideOnRetry(kResultNoConstRegister);
    c->resultCode = kResultNoConstRegister;
    // Jumps directly instead of through Error, so the decision made above is the only one taken at
    // this site.
    std::longjmp(*c->jumpBuffer, 1);
  };
  EXPECT_EQ(CompileDirect(), kResultNoConstRegister);
  EXPECT_EQ(attempts, 2);
}

TEST_F(DriverTest, RetriesDoNotReportConstantsTwice) {
  SetStream(IL_SHADER_VERTEX);
  rec.hw.numDefFConstants = 1;  // one entry from before the call
  handle->hwShaders[kSlotVertex] = &rec.hw;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "Assemble") return;
    handle->ExtFloatConstComponentToDriver(7, 1.0f, 0, &rec.hw, true);
    handle->ExtReportPOWofConst(true, 3);
    // Set after both reports, so that the first attempt is abandoned with its constants already
    // written and the second attempt reports the same ones again.
    c->retry.allocatorPressure = 1;
  };
  EXPECT_EQ(CompileDirect(), 0);
  EXPECT_EQ(recorder.Count("Assemble"), 2);
  EXPECT_EQ(rec.hw.numIntrlFConstants, 1u);
  // The entry from before the call has to survive the retry. Clearing the counts to zero between
  // attempts would remove the duplicates but lose this one.
  EXPECT_EQ(rec.hw.numDefFConstants, 1u);
  EXPECT_EQ(rec.hw.NumConstOpportunities, 1u);
}

TEST_F(DriverTest, OutOfMemoryIsNeverRetried) {
  SetStream(IL_SHADER_VERTEX);
  fake.FailNthAllocation(1);  // the first arena object
  EXPECT_EQ(CompileDirect(), kResultOutOfMemory);
  // The failure comes before the iterator is set up, so not even ResetImmedConstBuff was logged.
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(c->retry.retries, 0);
}

TEST_F(DriverTest, EveryFailingAllocationGivesEverythingBack) {
  SetStream(IL_SHADER_VERTEX);
  // The handle itself holds blocks, so leaks are measured against this count and not against zero.
  size_t live = fake.liveBlocks();
  unsigned long before = fake.allocationCalls();
  ASSERT_EQ(CompileDirect(), 0);
  // A clean run gives the number of allocations in one compile. Every run repeats the same stream
  // and passes, so the loop can fail each of them in turn, from the first to the last.
  unsigned long total = fake.allocationCalls() - before;
  ASSERT_GE(total, 4u);  // three arenas and their chunks at least
  EXPECT_EQ(fake.liveBlocks(), live);
  for (unsigned long n = 1; n <= total; ++n) {
    fake.FailNthAllocation(n);
    EXPECT_EQ(CompileDirect(), kResultOutOfMemory) << n;
    EXPECT_EQ(fake.liveBlocks(), live) << n;
    EXPECT_EQ(fake.badFrees(), 0u) << n;
  }
  // Switches the failure off again, so that it cannot hit an allocation made after the loop.
  fake.FailNthAllocation(0);
}

TEST_F(DriverTest, ShortStreamFailsWith1) {
  stream = {1};
  // The pointer is taken after the assignment, since assigning to the vector may move its storage.
  src.ilStream = stream.data();
  src.ilSize = 1;
  EXPECT_EQ(CompileDirect(), kResultInternal);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DriverTest, ShaderTypeAbove5HasNoStageBit) {
  // The record says vertex; the iterator then refuses the stage (12).
  SetStream(7);
  EXPECT_EQ(CompileDirect(), kResultUnsupportedTarget);
  // With no stage bit set, the type read back from the flags is 0, the same value as for a vertex
  // stream. The record is filled in before the stage is refused.
  EXPECT_EQ(rec.hw.uShaderType, 0u);
}

TEST_F(DriverTest, VSPairRefusesAPixelStream) {
  SetStream(IL_SHADER_PIXEL);
  Record second;
  // A value that no stream here produces, so that a write to either record would show even if it
  // stored 0.
  rec.hw.uShaderType = 77;
  second.hw.uShaderType = 77;
  _SC_HWSHADER* pair[2] = {&rec.hw, &second.hw};
  EXPECT_EQ(Compiler::CompileVSPair(c, pair, src.ilStream, src.ilSize, src.u32SCOptions, 0, handle),
            kResultDoesNotFit);
  EXPECT_EQ(rec.hw.uShaderType, 77u);
  EXPECT_EQ(second.hw.uShaderType, 77u);
  // Still the zero the record was created with: the stream is refused before any field of the head
  // is written.
  EXPECT_EQ(rec.hw.eInstSet, 0u);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DriverTest, VSPairWritesBothRecords) {
  SetStream(IL_SHADER_VERTEX);
  Record second;
  second.hw.uShaderType = 77;
  _SC_HWSHADER* pair[2] = {&rec.hw, &second.hw};
  EXPECT_EQ(Compiler::CompileVSPair(c, pair, src.ilStream, src.ilSize, src.u32SCOptions, 2, handle),
            0);
  // The second record started at 77, so the 0 was written by this call. OutputShader is still
  // logged once: a single compile fills the heads of both records.
  EXPECT_EQ(second.hw.uShaderType, 0u);
  EXPECT_EQ(second.hw.eInstSet, 4u);
  EXPECT_EQ(recorder.Count("OutputShader"), 1);
}

TEST_F(DriverTest, MergePairReadsBothStreams) {
  SetStream(IL_SHADER_VERTEX);
  // Language, version and END, the same minimal layout that SetStream builds.
  std::vector<uint32_t> second = {1, Version(IL_SHADER_VERTEX), IL_OP_END};
  EXPECT_EQ(
      Compiler::MergeShaderPair(c, &rec.hw, src.ilStream, src.ilSize, second.data(),
                                static_cast<uint32_t>(second.size()), src.u32SCOptions, handle),
      0);
  EXPECT_EQ(rec.hw.uShaderType, 0u);
  EXPECT_EQ(recorder.Count("OutputShader"), 1);
  // A second stream too short for its two tokens ends the compile.
  EXPECT_EQ(Compiler::MergeShaderPair(c, &rec.hw, src.ilStream, src.ilSize, second.data(), 1,
                                      src.u32SCOptions, handle),
            kResultInternal);
}

TEST_F(DriverTest, OptionsApplyToEveryAttempt) {
  SetStream(IL_SHADER_VERTEX);
  std::vector<int> modes;
  recorder.onCall = [&](const char* name) {
    if (std::string(name) != "Assemble") return;
    modes.push_back(c->ifConversionMode);
    // The mode is noted first and spoiled afterwards, so a second 3 can only come from the options
    // being applied again before the next attempt.
    c->ifConversionMode = 0;  // a pass must not carry this into the next attempt
    c->retry.allocatorPressure = 1;
  };
  src.u32SCOptions[0] = 1u << 20;  // if-conversion always
  EXPECT_EQ(CompileDirect(), 0);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(modes, (std::vector<int>{3, 3}));
}

TEST_F(DriverTest, OnlySingleProgramRecordsCompile) {
  SetStream(IL_SHADER_VERTEX);
  recorder.calls.clear();
  // Compile is called here without CompileShader around it, so the test supplies the jump point
  // that the error exit needs.
  vxtest::JumpResult r = vxtest::RunUnderJumpPoint(c, [&] {
    c->InitContextPerApp();
    // A record made for two programs, whereas those built by Make and MakeMergePair have a count
    // of 1.
    ILProgram* p = new (c->MakeAp(Compiler::kProgramArena)) ILProgram(2, kILProgramVertex, c);
    Compiler::Compile(c, p);
  });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
  EXPECT_TRUE(recorder.calls.empty());
  // The jump ended in this test's own jump point, so the test also gives back the arenas it had
  // opened.
  c->ReleaseSpace(false);
}

// ---- the retry record alone ----

class RetryLadderTest : public ::testing::Test {
 protected:
  // Sets the record by hand to the values a first attempt starts with in the driver tests. Fields
  // not named here are zero after the reset, among them localAllocation, so a test that needs that
  // step must switch it on itself.
  void SetUp() override {
    owner = box.CreateWithTarget();
    ASSERT_NE(owner, nullptr);
    r = {};
    r.owner = owner;
    r.markExecFrequencies = 1;
    r.inlineCalls = 1;
    r.restrictComputedConstants = 1;
    r.unrollBudget = 512;
  }
  vxtest::ClientCompiler box;
  Compiler* owner = nullptr;
  RetryManager r;
};

TEST_F(RetryLadderTest, CodesThatNeverRetry) {
  for (int code : {1, 2, 5, 6, 7, 8, 9, 11, 12, 13, 18, 21, 22, 24}) {
    // Set beforehand to show that the call clears an old request and does not merely leave it
    // alone.
    r.retryRequested = 1;
    r.DecideOnRetry(code);
    EXPECT_EQ(r.retryRequested, 0) << code;
    EXPECT_EQ(r.retries, 0) << code;
  }
}

TEST_F(RetryLadderTest, NoOwnerOrNoBudgetMeansNoRetry) {
  r.owner = nullptr;
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 0);
  // Turning this switch off is the first step of ladder 3. That it is still on shows that a
  // refused call changes no settings.
  EXPECT_EQ(r.markExecFrequencies, 1);
  r.owner = owner;
  // The limit is already used up at 32; a count of 31 would still leave room for one more retry.
  r.retries = 32;
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 0);
  EXPECT_EQ(r.markExecFrequencies, 1);
}

TEST_F(RetryLadderTest, LadderZeroNeedsPressureAndSomethingToChange) {
  // There would be something to change here, since inlining is on and register minimising is off,
  // but no pressure was reported.
  r.DecideOnRetry(0);
  EXPECT_EQ(r.retryRequested, 0);
  r.allocatorPressure = 3;
  r.minimizeRegisters = 1;
  r.inlineCalls = 0;
  r.scratchToArray = 0;
  r.largestUnrollFactor = 0;
  r.DecideOnRetry(0);
  EXPECT_EQ(r.retryRequested, 0);
  // Now an unrolled loop is the one thing left to change. The pressure of 3 was not used up by the
  // refused call above, so it counts here.
  r.largestUnrollFactor = 4;
  r.DecideOnRetry(0);
  EXPECT_EQ(r.retryRequested, 1);
  EXPECT_EQ(r.retries, 1);
  // This ladder drops the budget from 512 straight to 0 and not to one below the factor, as the
  // ladders for failed attempts do.
  EXPECT_EQ(r.unrollBudget, 0);
  // Both reports are cleared with the request, so the next attempt starts without them and has to
  // report anew.
  EXPECT_EQ(r.allocatorPressure, 0);
  EXPECT_EQ(r.largestUnrollFactor, 0);
}

TEST_F(RetryLadderTest, LadderTenIsOneShot) {
  r.DecideOnRetry(10);
  EXPECT_EQ(r.retryRequested, 1);
  EXPECT_EQ(r.restrictComputedConstants, 0);
  // The switch is the only thing this ladder can change. With it off, the same code is refused and
  // the retry count stays at 1.
  r.DecideOnRetry(10);
  EXPECT_EQ(r.retryRequested, 0);
  EXPECT_EQ(r.retries, 1);
}

// The scheduler's local allocation is given up last, after scratch memory
// where the target has it, and only once.
TEST_F(RetryLadderTest, LadderThreeGivesUpLocalAllocationLast) {
  // The earlier steps are marked as taken, and no unroll factor is reported, so only scratch
  // memory and local allocation are left.
  r.markExecFrequencies = 0;
  r.minimizeRegisters = 1;
  r.inlineCalls = 0;
  r.localAllocation = 1;
  owner->target->featureBits |= 0x8000;
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 1);
  EXPECT_EQ(r.preAssignedToScratch, 1);
  // One step per call: taking scratch memory leaves local allocation for the next retry.
  EXPECT_EQ(r.localAllocation, 1);
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 1);
  EXPECT_EQ(r.localAllocation, 0);
  EXPECT_EQ(r.retries, 2);
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 0);
  EXPECT_EQ(r.retries, 2);
}

TEST_F(RetryLadderTest, LadderThreeUsesScratchOnlyWithTheFeature) {
  r.markExecFrequencies = 0;
  r.minimizeRegisters = 1;
  r.inlineCalls = 0;
  r.DecideOnRetry(3);
  // Without the feature bit there is no step left, because localAllocation is 0 in this fixture.
  EXPECT_EQ(r.retryRequested, 0);
  owner->target->featureBits |= 0x8000;
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 1);
  EXPECT_EQ(r.preAssignedToScratch, 1);
  // Pre-assigning to scratch works once; with the switch already on, the ladder has come to its
  // end.
  r.DecideOnRetry(3);
  EXPECT_EQ(r.retryRequested, 0);
}

// ---- the IL program record ----

TEST_F(DriverTest, ILProgramFlags) {
  const uint32_t vertex[2] = {1, Version(IL_SHADER_VERTEX)};
  const uint32_t pixel[2] = {0, Version(IL_SHADER_PIXEL)};
  const uint32_t hull5[2] = {5, Version(IL_SHADER_HULL)};
  const uint32_t type7[2] = {4, Version(7)};
  // The type 7 stream gets no stage bit, so its 0x800 comes from the language token alone, and the
  // shader type read from the flags falls back to 0.
  struct Case {
    const uint32_t* stream;
    uint32_t flags;
    uint32_t shaderType;
  } cases[] = {{vertex, 0x402, 0}, {pixel, 0x4, 1}, {hull5, 0x1100, 4}, {type7, 0x800, 0}};
  c->MakeAp(Compiler::kProgramArena);
  for (const Case& k : cases) {
    // Starts as null so that a jump out of Make is caught by the assertion below and not by a
    // stale pointer from the previous case.
    ILProgram* p = nullptr;
    vxtest::RunUnderJumpPoint(c, [&] { p = ILProgram::Make(k.stream, 2, c); });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flags, k.flags);
    EXPECT_EQ(p->count, 1u);
    EXPECT_EQ(p->Stream(0), k.stream);
    EXPECT_EQ(p->Stream(1), nullptr);
    EXPECT_EQ(ILProgram::ShaderTypeFromFlags(p->flags), k.shaderType);
  }
  ILProgram* m = nullptr;
  vxtest::RunUnderJumpPoint(c, [&] { m = ILProgram::MakeMergePair(pixel, 2, type7, 2, c); });
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flags, 0x22u);
  // The count stays 1 although there are two streams, so Compile's demand for a single program
  // also holds for a merged pair. The flags 0x22 contain neither the 0x4 of the first stream nor
  // the 0x800 of the second.
  EXPECT_EQ(m->count, 1u);
  EXPECT_EQ(m->Stream(1), type7);
  EXPECT_EQ(m->StreamTokens(1), 2u);
  c->ReleaseArena(Compiler::kProgramArena);
}

TEST_F(DriverTest, GetHwFollowsTheShaderKind) {
  Record recs[4];
  for (int i = 0; i < 4; ++i) handle->hwShaders[i] = &recs[i].hw;
  alignas(CFG) unsigned char cfgStorage[sizeof(CFG)] = {};
  CFG* cfg = ::new (cfgStorage) CFG(c);
  // GetHw needs both the handle and the current CFG, which a compile would set; here the test does
  // it by hand.
  c->handle = handle;
  c->currentCfg = cfg;
  // Kinds 4 and 5 share the vertex slot, and kinds 3 and 6 share the last one.
  const int expected[7] = {kSlotVertex, kSlotPixel,  kSlotGeometry, kSlotOther,
                           kSlotVertex, kSlotVertex, kSlotOther};
  for (int kind = 0; kind < 7; ++kind) {
    cfg->shaderKind = kind;
    EXPECT_EQ(c->GetHw(), &recs[expected[kind]].hw) << kind;
  }
  // The usage maps of the selected record; numbers outside 0-287 are ignored.
  cfg->shaderKind = 1;
  // Each map has nine words of 32 bits. Number 33 is word 1, bit 1, giving the value 2; number 287
  // is word 8, bit 31, giving 0x80000000; number 64 is word 2, bit 0.
  c->UpdateFloatConstUsage(33, 0, 0);
  c->UpdateBoolConstUsage(0, 0, 0);
  c->UpdateIntConstUsage(287, 0, 0);
  c->UpdateArrayFloatConstUsage(64, 0, 0);
  c->UpdateFloatConstOptimize(31, 0, 0);
  // The first number past the end: it would fall into word 9, behind the map. Like the -1 below,
  // it must leave the map as it was.
  c->UpdateFloatConstUsage(288, 0, 0);
  c->UpdateFloatConstUsage(-1, 0, 0);
  _SC_HWSHADER& pixelRecord = recs[kSlotPixel].hw;
  EXPECT_EQ(pixelRecord.fConstantUsage[1], 2u);
  EXPECT_EQ(pixelRecord.bConstantUsage[0], 1u);
  EXPECT_EQ(pixelRecord.iConstantUsage[8], 0x80000000u);
  EXPECT_EQ(pixelRecord.arrayFConstantUsage[2], 1u);
  EXPECT_EQ(pixelRecord.fConstantOptimize[0], 0x80000000u);
  for (int w = 0; w < 9; ++w) {
    if (w != 1) {
      EXPECT_EQ(pixelRecord.fConstantUsage[w], 0u) << w;
    }
  }
  EXPECT_EQ(recs[kSlotVertex].hw.fConstantUsage[1], 0u);
  // The maps sit at their record offsets.
  EXPECT_EQ(reinterpret_cast<const char*>(&pixelRecord.arrayFConstantUsage[2]) -
                reinterpret_cast<const char*>(&pixelRecord),
            304 + 8);
  // The CFG and the records are locals of this test while the Compiler lives on until TearDown, so
  // the pointers to them are cleared before they go.
  c->currentCfg = nullptr;
  c->handle = nullptr;
}

TEST_F(DriverTest, ReInitCopiesTheStagesAvailabilityMasks) {
  _SC_SRCSHADER pixelSrc = {};
  _SC_SRCSHADER vertexSrc = {};
  pixelSrc.fConstantsAvailable[0] = 0x11;
  vertexSrc.fConstantsAvailable[0] = 0x22;
  vertexSrc.iConstantsAvailable[8] = 0x33;
  vertexSrc.bConstantsAvailable[3] = 0x44;
  handle->srcShaders[kSlotPixel] = &pixelSrc;
  handle->srcShaders[kSlotVertex] = &vertexSrc;
  alignas(CFG) unsigned char cfgStorage[sizeof(CFG)] = {};
  CFG* cfg = ::new (cfgStorage) CFG(c);
  c->handle = handle;
  c->currentCfg = cfg;
  // A value other than 0, so that the check below shows ReInit resetting the cursor.
  original->intConstCursor = 5;
  // Called on the handle's own target and not on the recording one, so the real copy runs and no
  // call is logged.
  original->ReInit(c);
  EXPECT_EQ(original->availFloatConsts[0], 0x22u);
  EXPECT_EQ(original->availIntConsts[8], 0x33u);
  EXPECT_EQ(original->availBoolConsts[3], 0x44u);
  EXPECT_EQ(original->intConstCursor, 0);
  cfg->shaderKind = 1;
  original->ReInit(c);
  // The second ReInit must replace the mask and not add to it: combining the two stages would give
  // 0x33.
  EXPECT_EQ(original->availFloatConsts[0], 0x11u);
  c->currentCfg = nullptr;
  c->handle = nullptr;
}

}  // namespace
}  // namespace drvtest
