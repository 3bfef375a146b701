// A target that reaches the periphery of IL input: it places the hull and
// domain driver constants, has no float-constant registers and no result
// clamp, names sample buffers 0-2, has a wavefront of 64, a switchable
// native barrier, distinct vertex offset registers (SI 20 + i, swizzle of
// channel i mod 4), the instance id in SI 7 channel y, the thread registers
// in physical register 1, integer constant registers handed out from 9, and
// lets option flags 104, 137 and 150 take effect.
#pragma once

#include "backend/ir/block.h"
#include "backend/target/zentho.h"
#include "translate_fixture.h"

namespace trt {

class PeripheryTarget : public Zentho {
 public:
  explicit PeripheryTarget(Compiler* c) : Zentho(false, c) {
    for (int f : {104, 137, 150}) SetOptFlag(f);
  }
  // Hull and domain constants: cb 5.
  int GetLsHsConstBuffId(Compiler*) override { return lsHsBuffer; }
  int GetLsStrideConstIndex(Compiler*) override { return 2; }
  int GetLsStrideConstComp(Compiler*) override { return lsStrideComp; }
  int GetHsNumPatchConstIndex(Compiler*) override { return 2; }
  int GetHsNumPatchConstComp(Compiler*) override { return 2; }
  int GetHsCPStrideConstIndex(Compiler*) override { return 3; }
  int GetHsCPStrideConstComp(Compiler*) override { return 0; }
  int GetPatchOutputSizeConstIndex(Compiler*) override { return 3; }
  int GetPatchOutputSizeConstComp(Compiler*) override { return 1; }
  int GetHsOutputBaseConstIndex(Compiler*) override { return 3; }
  int GetHsOutputBaseConstComp(Compiler*) override { return 2; }
  int GetPatchConstSizeConstIndex(Compiler*) override { return 3; }
  int GetPatchConstSizeConstComp(Compiler*) override { return 3; }
  int GetPatchConstBaseConstIndex(Compiler*) override { return 4; }
  int GetPatchConstBaseConstComp(Compiler*) override { return 0; }
  // Float constants from cb 1 (of up to 4).
  bool SupportConstRegs() override { return false; }
  int GetConstRegBuffId(Compiler*) override { return constBuffer; }
  int GetMaxCbForCk() override { return 4; }
  bool SupportResultClamp() override { return false; }
  // Sample info 0 (element 6), palette 1, sampler LOD info 2.
  int GetSampleInfoRTBuffer(int& id, Compiler*) override {
    id = 6;
    return 0;
  }
  int GetSamplePalletBuffer(Compiler*) override { return 1; }
  int GetSamplerLodInfoBuffer(Compiler*) override { return 2; }
  int GetWavefrontSize(Compiler*) const override { return wavefront; }
  bool SupportNativeBarrier() override { return nativeBarrier; }
  int GetPhysicalIndexRegisterNum(int i, Compiler*) override { return 20 + i; }
  SwizzleOrMaskInfo GetPhysicalIndexRegisterSwizzle(int i, Compiler*) override { return ScalarSwizzle[i & 3]; }
  int GetInstanceIDLocation(SwizzleOrMaskInfo& s, Compiler*) override {
    s = ScalarSwizzle[1];
    return 7;
  }

  // The thread registers in physical register 1; integer constant registers
  // from 9 up.
  int GetThreadInfoLocation(SwizzleOrMaskInfo&, OpTables::RegType, Compiler*) override { return 1; }
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail, named_value* named,
                          Compiler* c) override {
    if (type == OpTables::kRegKI) return nextIntConst++;
    return Zentho::NextPhysKonstRegNum(type, kind, proposed, mayFail, named, c);
  }

  bool nativeBarrier = false;
  int nextIntConst = 9;
  int wavefront = 64;
  int lsHsBuffer = 5;
  int lsStrideComp = 1;
  int constBuffer = 1;
};

// TranslateTest whose case bodies may switch the compile to the periphery
// target (sharing the stage target's tables); the stage target is back when
// the test ends.
class PeripheryTest : public TranslateTest {
 protected:
  PeripheryTarget* UsePeriphery() {
    HwLimits* stage = c->target;
    stage_ = stage;
    alignas(PeripheryTarget) static unsigned char storage[sizeof(PeripheryTarget)];
    auto* t = new (storage) PeripheryTarget(c);
    c->target = stage;  // constructing a target makes it the compiler's
    ShareStageTarget(c, t);
    t->expansionTable = stage->expansionTable;
    return t;
  }
  // The entry block's first successor, where code of the shader's start
  // goes (the translation proper makes it; these tests run without it).
  Block* FirstBlock() {
    if (cfg->entryBlock->NumSuccessors() == 0) {
      Block* b = new (IrArena()) Block(c);
      b->cfg = cfg;
      cfg->InsertAfter(*cfg->entryBlock, *b);
      Block::MakePredAndSuccEdge(cfg->entryBlock, b);
    }
    return cfg->entryBlock->GetSuccessor(0);
  }
  void TearDown() override {
    if (stage_ != nullptr) c->target = stage_;
    TranslateTest::TearDown();
  }

 private:
  HwLimits* stage_ = nullptr;
};

}  // namespace trt
