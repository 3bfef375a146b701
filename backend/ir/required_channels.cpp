/*
 * Works out which channels of a source an instruction reads, and uses the answer to loosen
 * swizzles and to check definitions against their uses. MarkRequiredSrcChannels turns a
 * destination mask and the instruction's class into source positions; MarkUsedChannels carries
 * those through the source swizzle to channels of the register read. In a destination mask, 0 is a
 * written channel and 1 an unwritten one. The texture and uav rules look up records in tables held
 * by the CFG and have a fallback for a record that is absent. No state is kept between calls; the
 * only edits are to operand swizzles and masks.
 */
#include "backend/ir/required_channels.h"

#include "backend/il/il_format.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr RequiredChannels kNone(0, 0, 0, 0);
constexpr RequiredChannels kX(1, 0, 0, 0);
constexpr RequiredChannels kY(0, 1, 0, 0);
constexpr RequiredChannels kZ(0, 0, 1, 0);
constexpr RequiredChannels kW(0, 0, 0, 1);
constexpr RequiredChannels kXY(1, 1, 0, 0);
constexpr RequiredChannels kXYZ(1, 1, 1, 0);
constexpr RequiredChannels kXYW(1, 1, 0, 1);
constexpr RequiredChannels kAll(1, 1, 1, 1);

constexpr uint32_t kOpKindFence = 50;
constexpr uint32_t kOpKindProjection = 27;
// Coordinate mask of an unknown texture kind (row 0): x, y, z.
constexpr uint32_t kUnknownCoordMask = 0x7;
// Target flag: a texture-kill fetch honours its channels separately.
constexpr uint32_t kFeatureKillPerChannel = 0x1000;

// Record sizes of the resource and unordered-access tables, in 32-bit words.
constexpr uint32_t kResourceRecordWords = 6;
constexpr uint32_t kUavRecordWords = 12;

// The uav kinds the rules tell apart.
constexpr uint32_t kUavKindAddressX = 1;
constexpr uint32_t kUavKindFourChannelData = 3;

RequiredChannels FromBits(uint32_t bits) {
  return RequiredChannels(bits & 1u, (bits >> 1) & 1u, (bits >> 2) & 1u, (bits >> 3) & 1u);
}

RequiredChannels Or(RequiredChannels a, RequiredChannels b) { return RequiredChannels(a.bits | b.bits); }

RequiredChannels Written(SwizzleOrMaskInfo m) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c) r.Set(c, m[c] == 0 ? 1 : 0);
  return r;
}

// The coordinate channels of a dimension code; an unknown code (negative or
// beyond the table) reads as row 0.
uint32_t CoordMask(int64_t d) {
  if (d < 0 || d >= kILPixTexRows) return kUnknownCoordMask;
  return il_pixtex_props_table[d].coordMask;
}

// Word w of resource record n, or false when the table does not hold it.
bool ResourceWord(const CFG* cfg, int64_t n, uint32_t w, uint32_t& out) {
  if (cfg->resourceTable == nullptr || n < 0 || n >= cfg->resourceRecords) return false;
  out = static_cast<const uint32_t*>(cfg->resourceTable)[n * kResourceRecordWords + w];
  return true;
}

bool UavWord(const CFG* cfg, int64_t n, uint32_t w, uint32_t& out) {
  if (cfg->uavTable == nullptr || n < 0 || n >= cfg->uavRecords) return false;
  out = static_cast<const uint32_t*>(cfg->uavTable)[n * kUavRecordWords + w];
  return true;
}

RequiredChannels TextureChannels(IRInst* inst, int i, CFG* cfg, SwizzleOrMaskInfo m) {
  const OpcodeInfo* info = inst->opInfo;
  uint32_t op = info->opcode;
  if (op >= OpTables::IrDsx && op <= OpTables::IrDsy1) return Written(m);
  if ((info->fetchFlags & kFetchOneExtraInput) != 0 && i == OperationInputCount(inst)) return kX;
  int64_t d = -1;  // unknown
  if ((info->fetchFlags & kFetchTwoExtraInputs) != 0) {
    // The dimension code comes either from the instruction itself or from word 1 of its resource
    // record. Without a record d stays -1, which CoordMask reads as row 0.
    d = inst->kindData[1];
  } else {
    uint32_t code;
    if (ResourceWord(cfg, static_cast<int32_t>(inst->kindData[0]), 1, code)) d = code;
  }
  uint32_t mask = CoordMask(d);
  if ((d == 0 || d < 0 || d >= kILPixTexRows) && cfg->compiler->target->NativeProjTexld()) mask |= 0x8;
  return Or(FromBits(mask), FromBits(info->ReadArgsForFetch() & 0xF));
}

int32_t UavNumber(const IRInst* inst) { return static_cast<int32_t>(inst->kindData[0]); }

}  // namespace

// Without a record the answer is x, y and z; with one, x is always included. A kind other than 1
// with a coordinate mask of 0x3 gives x and y.
RequiredChannels UavAddrRequiredChan(CFG* cfg, int uav) {
  uint32_t kind;
  uint32_t d;
  if (!UavWord(cfg, uav, 0, kind) || !UavWord(cfg, uav, 1, d)) return kXYZ;
  if (kind == kUavKindAddressX) return kX;
  // Beyond the known dimension codes nothing is added to x.
  uint32_t mask = d < static_cast<uint32_t>(kILPixTexRows) ? il_pixtex_props_table[d].coordMask : 0u;
  return Or(kX, FromBits(mask));
}

RequiredChannels UavDataRequiredChan(CFG* cfg, IRInst* inst) {
  uint32_t op = inst->opInfo->opcode;
  if (op == OpTables::IrUavStore) {
    uint32_t kind;
    if (!UavWord(cfg, UavNumber(inst), 0, kind)) return kAll;
    return kind == kUavKindFourChannelData ? kAll : kX;
  }
  RequiredChannels r;
  // Among the operations other than the store, IrUavCmpSt with a nonzero kindData[1] needs x, y
  // and w, while IrUavReadNop with a zero one needs nothing.
  if (op != OpTables::IrUavReadNop) r = Or(r, kX);
  if (inst->kindData[1] != 0) r = Or(r, kY);
  if (op == OpTables::IrUavCmpSt) r = Or(r, kW);
  return r;
}

// The result counts positions in source i before its swizzle is applied, and m is the destination
// mask, which the caller may have narrowed. Inputs count from 1; operand 0 is the destination.
RequiredChannels MarkRequiredSrcChannels(IRInst* inst, int i, CFG* cfg, SwizzleOrMaskInfo m) {
  if (i >= 1) {
    uint32_t t = OperandRegType(inst, i);
    if (t == OpTables::kRegTPL || t == OpTables::kRegSMB) return kX;
  }
  uint32_t op = inst->opInfo->opcode;
  switch (inst->opInfo->ClassifyInst(inst, cfg)) {
    case 0:
    case 18:
      return Written(m);
    case 1:
      return i == 1 ? kW : i == 2 ? kX : i == 3 ? kZ : kNone;
    case 2:
      return kXYW;
    case 3:
      return i == 3 ? kZ : kXY;
    case 4:
      return kXYZ;
    case 5:
      if (op == OpTables::IrDot4_8S || op == OpTables::IrDot4IEEE_8S) {
        // Eight scalar inputs form four pairs, one per channel: inputs 5 and 6 both need z only.
        switch (i) {
          case 1: case 2: return kX;
          case 3: case 4: return kY;
          case 5: case 6: return kZ;
          case 7: case 8: return kW;
          default: return kNone;
        }
      }
      return kAll;
    case 6:
      if (i == 1) return MarkUnmaskedChannels(inst->operands[0].swizzle);
      return kAll;
    case 7:
      return i <= 2 ? kXYZ : kW;
    case 8:
      return (cfg->compiler->target->featureBits & kFeatureKillPerChannel) != 0 ? Written(m) : kAll;
    case 9:
      return TextureChannels(inst, i, cfg, m);
    case 10:
      return kAll;
    case 11:
    case 25:
      return kX;
    case 12: {
      RequiredChannels r;
      const IRInst::Operand* src = inst->GetOperand(i);
      for (int c = 0; c < 4; ++c) {
        if (m[c] == 0 && src != nullptr && src->swizzle[c] != kAnyChannel) r.Set(c, 1);
      }
      return r;
    }
    case 13:
      return i == 2 ? kX : kAll;
    case 14:
      return i == 3 ? kAll : i == 2 ? kX : i == 1 ? Written(m) : kNone;
    case 16:
      // A 64-bit value takes two channels, x and y; the second input of IrLDEXP64 and the 32-bit
      // source of IrFlt32To64 take one.
      if (op == OpTables::IrLDEXP64) return i == 1 ? kXY : kX;
      if (op == OpTables::IrFlt32To64) return kX;
      return kXY;
    case 17:
      return i == 2 ? kXY : kAll;
    case 19:
      if (inst->opInfo->opKind == kOpKindFence && inst->kindData[0] != 0) {
        if (i == 1) return kXYZ;
        if (i == 2) return kX;
      }
      return kAll;
    case 20:
      return i == 1 ? kAll : UavAddrRequiredChan(cfg, UavNumber(inst));
    case 21:
      return i == 1 ? UavDataRequiredChan(cfg, inst) : UavAddrRequiredChan(cfg, UavNumber(inst));
    case 22:
      return i == 2 ? kX : kAll;
    case 23: {
      RequiredChannels r;
      // Channels are read in pairs: a mask that writes only y needs both x and y.
      if (m[0] == 0 || m[1] == 0) r = Or(r, kXY);
      if (m[2] == 0 || m[3] == 0) r = Or(r, RequiredChannels(0, 0, 1, 1));
      return r;
    }
    case 24:
      return op == OpTables::IrGdsAlloc || op == OpTables::IrGdsConsume ? kY : kXY;
    case 26:
      if (op == OpTables::IrScatter) {
        switch (i) {
          case 1: return kXY;
          case 2: return kZ;
          case 3: return kW;
          case 4: return kAll;
          default: return kNone;
        }
      }
      return kAll;
    default:
      return kAll;
  }
}

// Works in two steps: the result channels still wanted narrow the destination mask, then the
// source positions that mask needs go through the swizzle. If only result x is wanted from a
// channel-by-channel operation, a source swizzle of (2, 1, 0, 3) gives z.
RequiredChannels MarkUsedChannels(IRInst* inst, int i, RequiredChannels required, CFG* cfg) {
  SwizzleOrMaskInfo m = MaskUnrequiredChannels(inst->operands[0].swizzle, required);
  RequiredChannels q = MarkRequiredSrcChannels(inst, i, cfg, m);
  const IRInst::Operand* src = inst->GetOperand(i);
  RequiredChannels used;
  if (src == nullptr) return used;
  for (int c = 0; c < 4; ++c) {
    int s = src->swizzle[c];
    if (q[c] != 0 && SrcChannelHasData(s)) used.Set(s, 1);
  }
  return used;
}

// Positions the instruction does not read become wildcards, judged by the destination mask as it
// stands now; a channel added to the mask later would have lost its selector.
void WildCardSwizzle(IRInst* inst, int i, CFG* cfg) {
  RequiredChannels q = MarkRequiredSrcChannels(inst, i, cfg, inst->operands[0].swizzle);
  if (IRInst::Operand* src = inst->GetOperand(i)) src->swizzle = WildcardUnrequiredSwizzle(src->swizzle, q);
}

// Valid only where result channel c depends on nothing but channel c of each input, since an
// unwritten channel frees that position in every source.
void OptSwizzlesOfParallelOpToAny(IRInst* inst) {
  int n = OperationInputCount(inst);
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 1) continue;
    for (int k = 1; k <= n; ++k) {
      if (IRInst::Operand* src = inst->GetOperand(k)) src->swizzle.Set(c, kAnyChannel);
    }
  }
}

void CopyMaskInverted(IRInst* to, const IRInst* from) {
  for (int c = 0; c < 4; ++c) to->operands[0].swizzle.Set(c, from->operands[0].swizzle[c] != 1 ? 0 : 1);
}

// Where b writes, its entry wins; elsewhere a's entry is kept. With a (1, 0, 1, 1) and b (0, 1, 1,
// 1) the result is (0, 0, 1, 1).
void CopyMaskBlended(IRInst* to, const IRInst* a, IRInst* b) {
  for (int c = 0; c < 4; ++c) {
    int v = b->operands[0].swizzle[c];
    to->operands[0].swizzle.Set(c, v != 1 ? v : a->operands[0].swizzle[c]);
  }
}

namespace {

// Whether every channel source i's swizzle names has, in its definition's
// mask, an entry that satisfies keep.
template <class Keep>
bool EveryNamedChannel(IRInst* inst, int i, Keep keep) {
  IRInst* d = inst->GetParm(i);
  const IRInst::Operand* src = inst->GetOperand(i);
  // A missing definition or operand fails, but a source whose swizzle names no register channel
  // passes, as nothing contradicts the test.
  if (d == nullptr || src == nullptr) return false;
  for (int c = 0; c < 4; ++c) {
    int s = src->swizzle[c];
    if (SrcChannelHasData(s) && !keep(d->operands[0].swizzle[s])) return false;
  }
  return true;
}

}  // namespace

bool AllInputChannelsArePW(IRInst* inst, int i) {
  return EveryNamedChannel(inst, i, [](int m) { return m == 1; });
}

bool AllInputChannelsAreWritten(IRInst* inst, int i) {
  return EveryNamedChannel(inst, i, [](int m) { return m != 1; });
}

// The definition is passed in and need not be the one the source has now. All four result channels
// count as wanted, though the instruction's own mask still narrows them.
bool AllRequiredInputChannelsAreWritten(IRInst* inst, int i, IRInst* def, CFG* cfg) {
  if (def == nullptr) return false;
  RequiredChannels used = MarkUsedChannels(inst, i, kAll, cfg);
  for (int c = 0; c < 4; ++c) {
    if (used[c] != 0 && def->operands[0].swizzle[c] == 1) return false;
  }
  return true;
}

bool DefIntersectPWUse(IRInst* def, IRInst* user) {
  bool outputProjection = false;
  if (user->opInfo->opKind == kOpKindProjection) {
    uint32_t t = OperandRegType(user, 1);
    outputProjection = t == OpTables::kRegOLI || t == OpTables::kRegORI;
  }
  for (int c = 0; c < 4; ++c) {
    bool written = def->operands[0].swizzle[c] != 1;
    // An entry of 1 normally means the previous value passes through, so a def that writes x meets
    // a user masked (1, 0, 0, 0). For a projection from OLI or ORI the other entries count
    // instead.
    bool fromPW = outputProjection ? user->operands[0].swizzle[c] != 1 : user->operands[0].swizzle[c] == 1;
    if (written && fromPW) return true;
  }
  return false;
}
