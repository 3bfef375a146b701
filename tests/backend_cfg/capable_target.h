// A target on which the opcode classes' shared rewrites and the system-value
// registers take effect: the Zentho target with the capability bits of the
// option flags that Zentho lacks set, and switchable answers to the
// questions the rewrites and the register kinds ask. It shares the op table of
// the target it replaces, which keeps owning it.
#pragma once

#include "tests/backend_cfg/rewrite_fixture.h"

namespace cfgtest {

// Option flags whose capability bits Zentho does not set.
inline constexpr int kFlagsZenthoLacks[] = {74, 125, 126, 129, 130, 132, 135, 142, 143, 146};

struct CapableTarget : Zentho {
  CapableTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    for (int f : kFlagsZenthoLacks) SetOptFlag(f);
  }
  bool SupportResultClamp() override { return resultClamp; }
  bool SupportArgModAbs() override { return argAbs; }
  bool SupportIEEEFloatMath() override { return ieee; }
  bool IsOpcodeSupported(OpTables::Op op, Compiler*) override { return op >= 0 && op < OpTables::kNumOps && supported[op]; }
  int GetThreadInfoLocation(SwizzleOrMaskInfo&, OpTables::RegType, Compiler*) override { return threadInfo; }
  int GetWavefrontSize(Compiler*) const override { return wavefront; }
  bool Support3DThreadInfo() override { return threeD; }
  int GetBufferIdForNumThreadGroups() override { return groupCountBuffer; }
  int GetPrimIDLocation(SwizzleOrMaskInfo& s, Compiler*) override { return Answer(prim, s); }
  int GetInstanceIDLocation(SwizzleOrMaskInfo& s, Compiler*) override { return Answer(instance, s); }
  int GetDomainPointLocation(SwizzleOrMaskInfo& s, Compiler*) override { return Answer(domain, s); }
  int GetOutputCPIDLocation(SwizzleOrMaskInfo& s, Compiler*) override { return Answer(cpid, s); }

  // A location answer: the physical register and the swizzle written.
  struct Location {
    int reg = 0;
    SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  };
  static int Answer(const Location& l, SwizzleOrMaskInfo& s) {
    s = l.swizzle;
    return l.reg;
  }

  bool resultClamp = true;
  bool argAbs = true;
  bool ieee = false;
  bool supported[OpTables::kNumOps] = {};
  int threadInfo = 5;
  int wavefront = 64;
  bool threeD = false;
  int groupCountBuffer = 7;
  Location prim, instance, domain, cpid;
};

// Installs a CapableTarget in a fixture until its test ends (the fixture's
// tear-down puts the real target back). Like the fixture's other targets it is
// never destroyed: the op table it shares belongs to the real target.
template <class Fixture>
struct WithCapableTarget : Fixture {
  CapableTarget* Capable() {
    if (capable == nullptr) {
      if (this->realTarget == nullptr) this->realTarget = this->compiler->target;
      capable = new (storage) CapableTarget(this->compiler, this->realTarget);
    }
    this->compiler->target = capable;
    return capable;
  }
  CapableTarget* capable = nullptr;
  alignas(CapableTarget) unsigned char storage[sizeof(CapableTarget)] = {};
};

}  // namespace cfgtest
