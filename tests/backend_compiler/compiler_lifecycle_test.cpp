// Construction, target selection, release, arenas and the error exit of the
// Compiler, with a counting fake client.
#include <gtest/gtest.h>

#include <typeinfo>

#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "support/compiler_fixture.h"

namespace {

using vxtest::ClientCompiler;
using vxtest::JumpResult;
using vxtest::RunUnderJumpPoint;

TEST(CompilerLifecycle, ConstructionTakesAProvisionalTarget) {
  ClientCompiler box;
  Compiler* c = box.Create();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->resultCode, 0);
  ASSERT_NE(c->target, nullptr);
  // typeid checks the exact class; a pointer to some base or derived target would pass a looser
  // test.
  EXPECT_EQ(typeid(*c->target), typeid(Zentho));
  EXPECT_EQ(c->targetChip, nullptr);
  // The provisional target has no op-table copy; the arenas of construction
  // are gone again.
  EXPECT_EQ(c->target->opTable, nullptr);
  for (Arena* a : c->arenas) EXPECT_EQ(a, nullptr);
  // Live: the Compiler's own storage and the provisional target.
  EXPECT_EQ(box.client.liveBlocks(), 2u);
  EXPECT_TRUE(GetDofFlag(1, c->debugOutputMask));
  // Until a caller sets up a jump point of its own, the error exit uses the buffer inside the
  // Compiler.
  EXPECT_EQ(c->jumpBuffer, &c->jumpBufferStorage);
  // Only allocate and free are ever called.
  EXPECT_EQ(box.client.otherCalls(), 0u);
}

TEST(CompilerLifecycle, SetTargetBuildsOneChipAndOneZentho) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->resultCode, 0);
  ASSERT_NE(c->targetChip, nullptr);
  EXPECT_EQ(typeid(*c->targetChip), typeid(ZenthoChip));
  // The vertex and pixel stages share one target object, and c->target points at it as well.
  // Whatever frees the chip's targets must notice this and free the object once, which the
  // badFrees count checks.
  EXPECT_EQ(c->targetChip->vertexTarget, c->target);
  EXPECT_EQ(c->targetChip->pixelTarget, c->target);
  EXPECT_EQ(c->targetChip->geometryTarget, nullptr);
  EXPECT_EQ(c->targetChip->computeTarget, nullptr);
  EXPECT_EQ(typeid(*c->target), typeid(Zentho));
  EXPECT_TRUE(box.client.IsLive(c->target));
  EXPECT_TRUE(box.client.IsLive(c->targetChip));
  // Compiler, chip, target, the target's op-table copy and its five models
  // (scheduling model, its slot, constant and export models, thread model);
  // the provisional target went back.
  EXPECT_EQ(box.client.liveBlocks(), 9u);
  ASSERT_NE(c->target->opTable, nullptr);
  EXPECT_EQ(box.client.BlockSize(c->target->opTable), 3640u);
  EXPECT_EQ(box.client.badFrees(), 0u);
}

TEST(CompilerLifecycle, ReleaseSpaceKeepsOrReleasesTheTarget) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  ASSERT_EQ(c->resultCode, 0);
  HwLimits* target = c->target;
  HwChip* chip = c->targetChip;
  // Puts an allocation in an arena so that ReleaseSpace has something to give back.
  c->MakeAp(Compiler::kIRArena)->Malloc(100);

  // With false the arenas go but chip and target stay, so another shader can be compiled without
  // choosing the target again. All nine blocks from target selection are still live.
  c->ReleaseSpace(false);
  EXPECT_EQ(c->target, target);
  EXPECT_EQ(c->targetChip, chip);
  for (Arena* a : c->arenas) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(box.client.liveBlocks(), 9u);

  c->ReleaseSpace(true);
  EXPECT_EQ(c->target, nullptr);
  EXPECT_EQ(c->targetChip, nullptr);
  EXPECT_EQ(box.client.liveBlocks(), 1u);  // the Compiler itself

  box.Destroy();
  // Equal counts show that nothing leaked, badFrees that nothing was freed twice or by a wrong
  // pointer, and nullFrees that empty fields are checked before the client is called.
  EXPECT_EQ(box.client.allocations(), box.client.frees());
  EXPECT_EQ(box.client.badFrees(), 0u);
  EXPECT_EQ(box.client.nullFrees(), 0u);
}

TEST(CompilerLifecycle, FreeingTheCompilerGivesEverythingBack) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  ASSERT_EQ(c->resultCode, 0);
  c->InitContextPerApp();
  // All arenas exist at this point and one holds a large allocation. Destroy has to release them
  // along with chip and target, with no ReleaseSpace call before it.
  c->MakeAp(Compiler::kScratchArena)->Malloc(20000);
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
  EXPECT_EQ(box.client.liveBlocks(), 0u);
  EXPECT_EQ(box.client.badFrees(), 0u);
}

TEST(CompilerLifecycle, NoProvisionalTargetGivesResult2) {
  ClientCompiler box;
  box.client.FailNthAllocation(2);  // 1 is the Compiler's own storage
  Compiler* c = box.Create();
  // The Compiler's own storage was obtained, so the caller still gets an object. The failure can
  // be seen only in resultCode, and the object must still be destroyed.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->resultCode, kResultOutOfMemory);
  EXPECT_EQ(c->target, nullptr);
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
}

TEST(CompilerLifecycle, SecondSetTargetReplacesTheChip) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  ASSERT_EQ(c->resultCode, 0);
  JumpResult r = RunUnderJumpPoint(c, [c] { c->SetTarget(kTargetZentho); });
  EXPECT_FALSE(r.jumped);
  // The old chip, target, op table and five models, eight blocks in all, must go back before or
  // after the new eight are made. Keeping them would give 17 live blocks.
  EXPECT_EQ(box.client.liveBlocks(), 9u);
  EXPECT_EQ(c->targetChip->vertexTarget, c->target);
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
  EXPECT_EQ(box.client.badFrees(), 0u);
}

TEST(CompilerLifecycle, OtherTargetTypesLeaveNoTarget) {
  ClientCompiler box;
  Compiler* c = box.Create();
  ASSERT_EQ(c->resultCode, 0);
  // A type with no chip does not raise an error. The provisional target is dropped all the same,
  // so the caller must check c->target for null afterwards.
  JumpResult r = RunUnderJumpPoint(c, [c] { c->SetTarget(static_cast<TargetType>(3)); });
  EXPECT_FALSE(r.jumped);
  EXPECT_EQ(c->target, nullptr);
  EXPECT_EQ(c->targetChip, nullptr);
  EXPECT_EQ(box.client.liveBlocks(), 1u);
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
}

// Every allocation of construction and target selection failing in turn: the
// failure is result 2, and releasing the Compiler gives every block back once.
TEST(CompilerLifecycle, EveryFailingAllocationIsReleased) {
  unsigned long total = 0;
  {
    ClientCompiler probe;
    probe.CreateWithTarget();
    // A run without failures counts the allocation calls, which sets the range for the loop, so
    // the test adapts when construction allocates more or less.
    total = probe.client.allocationCalls();
  }
  ASSERT_GE(total, 11u);  // Compiler, provisional target, 3 arenas, chip, Zentho, 5 models, op table
  // Starts at 2, since a failure of the first allocation would leave no Compiler object to
  // examine.
  for (unsigned long n = 2; n <= total; ++n) {
    ClientCompiler box;
    // A new client and Compiler for each n, so exactly one allocation fails per round and the
    // counts do not mix.
    box.client.FailNthAllocation(n);
    Compiler* c = box.CreateWithTarget();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(box.client.failedAllocations(), 1u) << n;
    EXPECT_EQ(c->resultCode, kResultOutOfMemory) << n;
    box.Destroy();
    EXPECT_EQ(box.client.allocations(), box.client.frees()) << n;
    EXPECT_EQ(box.client.badFrees(), 0u) << n;
    EXPECT_EQ(box.client.nullFrees(), 0u) << n;
  }
}

TEST(CompilerLifecycle, DestroyHwChipFreesTwoDistinctStageTargets) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  ASSERT_EQ(c->resultCode, 0);
  HwLimits* vertex = c->target;
  Zentho* pixel = nullptr;
  JumpResult r =
      RunUnderJumpPoint(c, [&] { pixel = new (c->Malloc(sizeof(Zentho))) Zentho(true, c); });
  ASSERT_FALSE(r.jumped);
  c->targetChip->pixelTarget = pixel;
  c->target = vertex;
  // Compiler, chip, two targets, two op tables, five models per target.
  EXPECT_EQ(box.client.liveBlocks(), 16u);
  HwChip* chip = c->targetChip;
  // Frees the stage targets but not the chip, so 16 - 14 = 2 blocks remain. c->target must be
  // cleared too, because it pointed at one of the freed objects; ReleaseSpace(true) then returns
  // the chip.
  chip->DestroyHwChip(c);
  EXPECT_EQ(chip->vertexTarget, nullptr);
  EXPECT_EQ(chip->pixelTarget, nullptr);
  EXPECT_EQ(c->target, nullptr);
  EXPECT_EQ(box.client.liveBlocks(), 2u);  // Compiler and chip
  c->ReleaseSpace(true);
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
  EXPECT_EQ(box.client.badFrees(), 0u);
}

TEST(CompilerLifecycle, PerShaderReset) {
  ClientCompiler box;
  Compiler* c = box.Create();
  // Each counter gets a value it would not have after a reset, so a field left out of
  // InitContextPerShader makes its check fail.
  c->instIdCounter = 17;
  c->blockIdCounter = 9;
  c->tempCounter = 40;
  c->internalTempCounter = -12;
  c->vnCounter = 100;
  c->knownVnCounter = -100;
  c->whileLoopConstReg = 7;
  c->loopSetCounters[2] = 3;
  c->InitContextPerShader();
  EXPECT_EQ(c->instIdCounter, 0);
  EXPECT_EQ(c->blockIdCounter, 0);
  EXPECT_EQ(c->perShaderWide, 0);
  EXPECT_EQ(c->tempCounter, 1);
  EXPECT_EQ(c->fixedRegCounter, 0);
  EXPECT_EQ(c->regCounter, 0);
  for (int32_t n : c->loopSetCounters) EXPECT_EQ(n, 0);
  // Internal temporaries count down from here, so the first one of the next shader is -1 again.
  EXPECT_EQ(c->internalTempCounter, 0);
  EXPECT_EQ(c->perShaderWord0, 0);
  EXPECT_EQ(c->perShaderWordMinus1, -1);
  // The two value-number counters run in opposite directions from different starts, 4 upwards and
  // -2 downwards, so their numbers never meet.
  EXPECT_EQ(c->vnCounter, 4);
  EXPECT_EQ(c->knownVnCounter, -2);
  EXPECT_EQ(c->perShaderWord0b, 0);
  EXPECT_EQ(c->whileLoopConstReg, -1);
}

TEST(CompilerLifecycle, AttemptStateIsClearedAndArenasCreated) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  c->resultCode = 4;
  // Elements far into the arrays are marked, which would reveal a clear that stops short. The
  // pointer stored in codeBuffers is just any non-null value.
  c->codeSizes[19] = 5;
  c->codeBuffers[0] = c;
  c->statistics[41] = 3;
  c->ResetOptFlag(1);
  c->ifConversionMode = 3;
  JumpResult r = RunUnderJumpPoint(c, [c] { c->InitContextPerApp(); });
  EXPECT_FALSE(r.jumped);
  EXPECT_EQ(c->resultCode, 0);
  EXPECT_EQ(c->codeSizes[19], 0u);
  EXPECT_EQ(c->codeBuffers[0], nullptr);
  EXPECT_EQ(c->statistics[41], 0u);
  EXPECT_TRUE(c->OwnOptFlag(1));
  EXPECT_EQ(c->ifConversionMode, 1);
  for (Arena* a : c->arenas) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Owner(), c);
    // Arenas start with recycling off; SetRecycle is what turns it on.
    EXPECT_FALSE(a->Recycle());
  }
}

TEST(CompilerArenas, MakeApCreatesOnceAndFailsWith2) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  Arena* a = nullptr;
  RunUnderJumpPoint(c, [&] { a = c->MakeAp(1); });
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(c->arenas[1], a);
  // Asking again for an existing arena returns it, so callers can use MakeAp without first testing
  // whether the arena is there.
  EXPECT_EQ(c->MakeAp(1), a);
  EXPECT_EQ(c->arenas[0], nullptr);

  c->retry.retryRequested = 1;
  // The count starts from this call, so the very next allocation fails.
  box.client.FailNthAllocation(1);
  JumpResult r = RunUnderJumpPoint(c, [c] { c->MakeAp(2); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultOutOfMemory);
  EXPECT_EQ(c->retry.retryRequested, 0);
  // The slot must stay null after a failure, as a later release goes by these pointers.
  EXPECT_EQ(c->arenas[2], nullptr);
}

TEST(CompilerArenas, SetRecycleFollowsTheCompilersOwnFlag53) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  RunUnderJumpPoint(c, [c] { c->InitContextPerApp(); });
  // The target's capability does not matter here.
  c->target->ResetOptFlag(53);
  c->SetRecycle();
  for (Arena* a : c->arenas) EXPECT_TRUE(a->Recycle());
  // Now the other way round: off in the Compiler and on in the target. Together with the first
  // half this shows that only the Compiler's own flag decides, and that SetRecycle can also turn
  // recycling off.
  c->ResetOptFlag(53);
  c->target->SetOptFlag(53);
  c->SetRecycle();
  for (Arena* a : c->arenas) EXPECT_FALSE(a->Recycle());
}

TEST(CompilerErrors, ErrorStoresTheCodeAndJumps) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  JumpResult r = RunUnderJumpPoint(c, [c] { c->Error(kResultUnsupportedILOpcode); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 18);
  // Every code but 22 consults the retry record, which clears a stale request.
  c->retry.retryRequested = 1;
  RunUnderJumpPoint(c, [c] { c->Error(kResultInternal); });
  EXPECT_EQ(c->retry.retryRequested, 0);
  c->retry.retryRequested = 1;
  // Code 22 is the exception: it skips the retry record, so the request set just before is still
  // there after the jump.
  r = RunUnderJumpPoint(c, [c] { c->Error(kResultRetryAfterSuccess); });
  EXPECT_EQ(r.code, 22);
  EXPECT_EQ(c->retry.retryRequested, 1);
}

TEST(CompilerErrors, MallocFailureIs2) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  void* p = nullptr;
  JumpResult r = RunUnderJumpPoint(c, [&] { p = c->Malloc(24); });
  EXPECT_FALSE(r.jumped);
  EXPECT_TRUE(box.client.IsLive(p));
  EXPECT_EQ(box.client.BlockSize(p), 24u);
  // Memory from Malloc comes straight from the client and not from an arena, so it has to be given
  // back by hand.
  c->ClientFree(p);
  c->retry.retryRequested = 1;
  box.client.FailNthAllocation(1);
  // A failed Malloc does not return null but leaves through the error jump, so code that calls it
  // needs a jump point and no null check.
  r = RunUnderJumpPoint(c, [c] { c->Malloc(24); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultOutOfMemory);
  EXPECT_EQ(c->retry.retryRequested, 0);
}

TEST(CompilerErrors, DoIEEEFloatMath) {
  ClientCompiler box;
  Compiler* c = box.CreateWithTarget();
  // The Zentho target keeps the default: no IEEE float math.
  EXPECT_FALSE(c->DoIEEEFloatMath());
}

}  // namespace
