// The composition table's insertion rule and the IrMix a composition needs
// to place one instruction's channels beside constants.
#include "backend/sched/packer_components.h"

#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/required_channels.h"

namespace {

// True when e holds every source channel of c. An unfixed channel may sit at another slot, because
// GenerateCompos looks it up when it rewrites a reader's swizzle: x.0 and y.2 at slots 0 and 1 of
// c are served by an entry with y.2 at slot 0 and x.0 at slot 3. Empty slots of c ask for nothing.
bool Serves(const Compo& e, const Compo& c) {
  for (int k = 0; k < 4; ++k) {
    if (c.source[k] == nullptr) continue;
    int p = -1;
    for (int q = 0; q < 4 && p < 0; ++q)
      if (e.source[q] == c.source[k] && e.sourceChannel[q] == c.sourceChannel[k]) p = q;
    if (p < 0) return false;
    // A fixed channel is read in place by a partial write, so e must hold it at the same slot,
    // fixed there too; GenerateCompos marks every slot fixed once an entry is realised.
    if (c.fixed[k] != 0 && (p != k || e.fixed[k] == 0)) return false;
  }
  return true;
}

bool Identical(const Compo& e, const Compo& c) {
  for (int k = 0; k < 4; ++k)
    if (e.fixed[k] != c.fixed[k] || e.source[k] != c.source[k] || e.sourceChannel[k] != c.sourceChannel[k])
      return false;
  return true;
}

}  // namespace

Compo* CompoTable::Add(const Compo& c) {
  const uint32_t n = entries.Length();
  // A realised entry wins even over an earlier identical one, since reusing it adds no
  // instructions.
  for (uint32_t i = 0; i < n; ++i) {
    Compo& e = entries[i];
    if (e.realising != nullptr && Serves(e, c)) return &e;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (Identical(entries[i], c)) return &entries[i];
  entries.SetLength(n + 1);
  entries[n] = c;
  return &entries[n];
}

int ConstantChannelHolding(const IRInst* constant, float value) {
  if (constant == nullptr) return -1;
  uint32_t bits;
  // Bits are compared, so 0.0 does not match -0.0.
  std::memcpy(&bits, &value, sizeof bits);
  for (int c = 0; c < 4; ++c) {
    const Konst k = GetKonst(constant, c);
    if (k.kind == kKonstFloat && k.value == bits) return c;
  }
  return -1;
}

IRInst* Compo::GenMix(IRInst* inst, float value, bool twoConstants, CFG* cfg, Compiler* compiler) const {
  SwizzleOrMaskInfo m(1, 1, 1, 1);
  SwizzleOrMaskInfo s1(4, 4, 4, 4);
  SwizzleOrMaskInfo s2(4, 4, 4, 4);
  SwizzleOrMaskInfo s3(4, 4, 4, 4);
  for (int k = 0; k < 4; ++k) {
    if (source[k] != inst) continue;
    // The channel keeps its own position here and the later IrAddFloat moves it to slot k: x.2 at
    // slot 0 clears m[2] and sets s1[2] to 2.
    const int ch = sourceChannel[k] & 3;
    m.Set(ch, 0);
    s1.Set(ch, static_cast<uint32_t>(ch));
  }
  // These stay -1 when no channel is left over, and select then does nothing.
  int free2 = -1, free3 = -1;
  auto takeFree = [&](int& at) {
    for (int c = 0; c < 4; ++c) {
      if (m[c] != 1) continue;
      m.Set(c, 0);
      at = c;
      return;
    }
  };
  takeFree(free2);
  if (twoConstants) takeFree(free3);
  IRInst* mix = ::GenMix(twoConstants ? 3 : 2, m, inst, cfg, compiler, value);
  // Each constant is read from the channel that holds its value, which is
  // not the written channel when the literal is shared.
  auto select = [&](SwizzleOrMaskInfo& s, int at, int k, float v) {
    if (at < 0) return;
    const int held = ConstantChannelHolding(mix->GetParm(k), v);
    s.Set(at, static_cast<uint32_t>(held >= 0 ? held : at));
  };
  select(s2, free2, 2, value);
  if (twoConstants) select(s3, free3, 3, value == 0.0f ? 1.0f : 0.0f);
  mix->useCount = cfg->useCountBase;
  mix->GetOperand(1)->swizzle = s1;
  mix->GetOperand(2)->swizzle = s2;
  if (twoConstants) mix->GetOperand(3)->swizzle = s3;
  mix->walkChannels = RequiredChannels(m[0] != 1, m[1] != 1, m[2] != 1, m[3] != 1);
  return mix;
}
