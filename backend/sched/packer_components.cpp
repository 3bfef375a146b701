// The composition table's insertion rule and the IrMix a composition needs
// to place one instruction's channels beside constants.
#include "backend/sched/packer_components.h"

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/required_channels.h"

namespace {

bool Serves(const Compo& e, const Compo& c) {
  for (int k = 0; k < 4; ++k) {
    if (c.source[k] == nullptr) continue;
    int p = -1;
    for (int q = 0; q < 4 && p < 0; ++q)
      if (e.source[q] == c.source[k] && e.sourceChannel[q] == c.sourceChannel[k]) p = q;
    if (p < 0) return false;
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

IRInst* Compo::GenMix(IRInst* inst, float value, bool twoConstants, CFG* cfg, Compiler* compiler) const {
  SwizzleOrMaskInfo m(1, 1, 1, 1);
  SwizzleOrMaskInfo s1(4, 4, 4, 4);
  SwizzleOrMaskInfo s2(4, 4, 4, 4);
  SwizzleOrMaskInfo s3(4, 4, 4, 4);
  for (int k = 0; k < 4; ++k) {
    if (source[k] != inst) continue;
    const int ch = sourceChannel[k] & 3;
    m.Set(ch, 0);
    s1.Set(ch, static_cast<uint32_t>(ch));
  }
  auto takeFree = [&](SwizzleOrMaskInfo& s) {
    for (int c = 0; c < 4; ++c) {
      if (m[c] != 1) continue;
      m.Set(c, 0);
      s.Set(c, static_cast<uint32_t>(c));
      return;
    }
  };
  takeFree(s2);
  if (twoConstants) takeFree(s3);
  IRInst* mix = ::GenMix(twoConstants ? 3 : 2, m, inst, cfg, compiler, value);
  mix->useCount = cfg->useCountBase;
  mix->GetOperand(1)->swizzle = s1;
  mix->GetOperand(2)->swizzle = s2;
  if (twoConstants) mix->GetOperand(3)->swizzle = s3;
  mix->walkChannels = RequiredChannels(m[0] != 1, m[1] != 1, m[2] != 1, m[3] != 1);
  return mix;
}
