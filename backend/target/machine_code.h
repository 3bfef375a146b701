// The Zentho machine-code image: the layout of its control-flow (CF) and
// instruction words as constexpr field descriptors, and the word builders that
// the assembler writes through and the decoder and disassembler read back with.
//
// The image is the CF program followed directly by the instruction area, with
// no header, little-endian throughout:
// - a CF word is 48 bits stored as 6 bytes, bit k in bit (k % 8) of byte k / 8;
//   CF words follow each other without gaps and a finished image has an even
//   number of them, so the instruction area starts on a 12-byte boundary;
// - an instruction word (ALU or fetch; the exec word that runs it says which)
//   is three 32-bit dwords, dword 0 first. Its fields are numbered here over
//   all 96 bits: bit b of dword d is bit 32 * d + b;
// - instruction addresses in exec words count 12-byte slots from the start of
//   the image; CF targets (jumps, calls, loops) count CF words from index 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/ir/swizzle.h"

namespace zcode {

// A field of a word: its lowest bit and its width in bits (at most 32).
struct BitField {
  uint8_t lo;
  uint8_t width;
  constexpr uint64_t Mask() const { return ((uint64_t{1} << width) - 1) << lo; }
};

inline constexpr size_t kCfWordBytes = 6;
inline constexpr size_t kInstWordBytes = 12;
// The record's code area and the target's code-size limit in slots.
inline constexpr size_t kCodeAreaBytes = 18432;
inline constexpr int kCodeSizeLimit = 1536;
// Words of one exec clause.
inline constexpr int kMaxClauseWords = 6;

// ------------------------------------------------------------------ CF words

enum CfOpcode : uint32_t {
  kCfNop = 0,
  kCfExec = 1,
  kCfExecEnd = 2,
  kCfExecCond = 3,
  kCfCondExecEnd = 4,
  kCfCondPredExec = 5,
  kCfCondPredExecEnd = 6,
  kCfLoop = 7,
  kCfLoopEnd = 8,
  kCfCall = 9,
  kCfRet = 10,
  kCfJump = 11,
  kCfAlloc = 12,
};

// Kinds of an ALLOC word.
enum AllocKind : uint32_t { kAllocPosition = 1, kAllocParamOrPixel = 2, kAllocMemory = 3 };

namespace cf {
inline constexpr BitField kOpcode{44, 4};
// Exec family (opcodes 1-6).
inline constexpr BitField kExecAddr{0, 12};
inline constexpr BitField kExecCount{12, 4};
// Two bits per slot s: bit 2s the slot holds a fetch, bit 2s + 1 it waits.
inline constexpr BitField kExecSerialize{16, 12};
inline constexpr BitField kExecVcache{28, 6};
inline constexpr BitField kExecAddressing{43, 1};
// loop (7).
inline constexpr BitField kLoopJumpAddress{0, 13};
inline constexpr BitField kLoopRepeat{13, 1};
inline constexpr BitField kLoopId{16, 5};
inline constexpr BitField kLoopAddressing{43, 1};
// loop_end (8).
inline constexpr BitField kLoopEndStartAddress{0, 13};
inline constexpr BitField kLoopEndLoopId{16, 5};
inline constexpr BitField kLoopEndPredBreak{21, 1};
inline constexpr BitField kLoopEndPredVector{34, 8};
inline constexpr BitField kLoopEndCond{42, 1};
inline constexpr BitField kLoopEndAddressing{43, 1};
// CCALL (9).
inline constexpr BitField kCallTarget{0, 13};
inline constexpr BitField kCallForce{13, 1};
// JUMP (11).
inline constexpr BitField kJumpAddr{0, 13};
inline constexpr BitField kJumpForce{13, 1};
inline constexpr BitField kJumpFwOnly{33, 1};
inline constexpr BitField kJumpBool{34, 8};
inline constexpr BitField kJumpCond{42, 1};
inline constexpr BitField kJumpAddressing{43, 1};
// ALLOC (12).
inline constexpr BitField kAllocSize{0, 3};
inline constexpr BitField kAllocKindField{41, 2};
inline constexpr BitField kAllocDebug{43, 1};
}  // namespace cf

// One CF word, the 48 bits in the low bits of a 64-bit value.
struct CfWord {
  uint64_t bits = 0;

  constexpr uint32_t Get(BitField f) const {
    return static_cast<uint32_t>((bits & f.Mask()) >> f.lo);
  }
  // Writes the low f.width bits of v; the other bits stay.
  constexpr void Set(BitField f, uint64_t v) { bits = (bits & ~f.Mask()) | ((v << f.lo) & f.Mask()); }
  constexpr uint32_t Opcode() const { return Get(cf::kOpcode); }

  constexpr void Store(uint8_t* out) const {
    for (size_t i = 0; i < kCfWordBytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  static constexpr CfWord Load(const uint8_t* in) {
    CfWord w;
    for (size_t i = 0; i < kCfWordBytes; ++i) w.bits |= uint64_t{in[i]} << (8 * i);
    return w;
  }
};

// Exec-family word (EXEC, EXEC_END, ...): clause at slot addr, count words.
constexpr CfWord MakeExecCf(CfOpcode op, uint32_t addr, uint32_t count, uint32_t serialize) {
  CfWord w;
  w.Set(cf::kOpcode, op);
  w.Set(cf::kExecAddr, addr);
  w.Set(cf::kExecCount, count);
  w.Set(cf::kExecSerialize, serialize);
  return w;
}
// Loop start; repeat marks a REP loop.
constexpr CfWord MakeLoopCf(uint32_t jumpAddress, bool repeat, uint32_t loopId) {
  CfWord w;
  w.Set(cf::kOpcode, kCfLoop);
  w.Set(cf::kLoopJumpAddress, jumpAddress);
  w.Set(cf::kLoopRepeat, repeat ? 1 : 0);
  w.Set(cf::kLoopId, loopId);
  return w;
}
constexpr CfWord MakeLoopEndCf(uint32_t startAddress, uint32_t loopId, bool predBreak, bool cond) {
  CfWord w;
  w.Set(cf::kOpcode, kCfLoopEnd);
  w.Set(cf::kLoopEndStartAddress, startAddress);
  w.Set(cf::kLoopEndLoopId, loopId);
  w.Set(cf::kLoopEndPredBreak, predBreak ? 1 : 0);
  w.Set(cf::kLoopEndCond, cond ? 1 : 0);
  return w;
}
// Unconditional subroutine call.
constexpr CfWord MakeCallCf(uint32_t target) {
  CfWord w;
  w.Set(cf::kOpcode, kCfCall);
  w.Set(cf::kCallTarget, target);
  w.Set(cf::kCallForce, 1);
  return w;
}
constexpr CfWord MakeRetCf() {
  CfWord w;
  w.Set(cf::kOpcode, kCfRet);
  return w;
}
// A jump; an unconditional one tests no boolean and leaves COND 0.
constexpr CfWord MakeJumpCf(uint32_t addr, bool force, uint32_t boolReg, bool cond) {
  CfWord w;
  w.Set(cf::kOpcode, kCfJump);
  w.Set(cf::kJumpAddr, addr);
  w.Set(cf::kJumpForce, force ? 1 : 0);
  w.Set(cf::kJumpFwOnly, 1);
  if (!force) {
    w.Set(cf::kJumpBool, boolReg);
    w.Set(cf::kJumpCond, cond ? 1 : 0);
  }
  return w;
}
constexpr CfWord MakeAllocCf(uint32_t size, AllocKind kind) {
  CfWord w;
  w.Set(cf::kOpcode, kCfAlloc);
  w.Set(cf::kAllocSize, size);
  w.Set(cf::kAllocKindField, kind);
  return w;
}

constexpr bool IsExecFamily(uint32_t cfOpcode) { return cfOpcode >= 1 && cfOpcode <= 6; }

// --------------------------------------------------------- instruction words

// The NOP ALU word, also the start value of every instruction word: scalar
// opcode 5 (MAXs), vector opcode 2 (MAXv), all three register bits set.
inline constexpr uint32_t kNopDword0 = 0x14000000u;
inline constexpr uint32_t kNopDword1 = 0;
inline constexpr uint32_t kNopDword2 = 0xE2000000u;

struct InstWord {
  uint32_t dw[3] = {kNopDword0, kNopDword1, kNopDword2};

  constexpr uint32_t Get(BitField f) const {
    const unsigned i = f.lo / 32;
    const unsigned shift = f.lo % 32;
    uint64_t window = dw[i];
    if (i < 2) window |= uint64_t{dw[i + 1]} << 32;
    return static_cast<uint32_t>((window >> shift) & ((uint64_t{1} << f.width) - 1));
  }
  // Writes the low f.width bits of v; the other bits stay.
  constexpr void Set(BitField f, uint32_t v) {
    const unsigned i = f.lo / 32;
    const unsigned shift = f.lo % 32;
    const uint64_t mask = ((uint64_t{1} << f.width) - 1) << shift;
    uint64_t window = dw[i];
    if (i < 2) window |= uint64_t{dw[i + 1]} << 32;
    window = (window & ~mask) | ((uint64_t{v} << shift) & mask);
    dw[i] = static_cast<uint32_t>(window);
    if (i < 2) dw[i + 1] = static_cast<uint32_t>(window >> 32);
  }

  constexpr void Store(uint8_t* out) const {
    for (size_t i = 0; i < kInstWordBytes; ++i) out[i] = static_cast<uint8_t>(dw[i / 4] >> (8 * (i % 4)));
  }
  static constexpr InstWord Load(const uint8_t* in) {
    InstWord w;
    for (int d = 0; d < 3; ++d) {
      w.dw[d] = uint32_t{in[4 * d]} | uint32_t{in[4 * d + 1]} << 8 |
                uint32_t{in[4 * d + 2]} << 16 | uint32_t{in[4 * d + 3]} << 24;
    }
    return w;
  }
};

// ALU word fields.
namespace alu {
inline constexpr BitField kVecDst{0, 6};
inline constexpr BitField kVecDstRel{6, 1};
inline constexpr BitField kLowPower{7, 1};
inline constexpr BitField kSclDst{8, 6};
// Scalar destination relative; in an export word the fill bit.
inline constexpr BitField kSclDstRel{14, 1};
inline constexpr BitField kExport{15, 1};
inline constexpr BitField kVecMask{16, 4};
inline constexpr BitField kSclMask{20, 4};
inline constexpr BitField kVecClamp{24, 1};
inline constexpr BitField kSclClamp{25, 1};
inline constexpr BitField kSclOpcode{26, 6};
// Dword 1.
inline constexpr BitField kSrc3Swizzle{32, 8};
inline constexpr BitField kSrc2Swizzle{40, 8};
inline constexpr BitField kSrc1Swizzle{48, 8};
inline constexpr BitField kSrc3Negate{56, 1};
inline constexpr BitField kSrc2Negate{57, 1};
inline constexpr BitField kSrc1Negate{58, 1};
inline constexpr BitField kPredSense{59, 1};
inline constexpr BitField kPredicated{60, 1};
// Constant addressing: dword 1 bits 29, 30 and 31.
inline constexpr BitField kConstAddr29{61, 1};
inline constexpr BitField kConstAddr30{62, 1};
inline constexpr BitField kConstAddr31{63, 1};
// Dword 2.
inline constexpr BitField kSrc3{64, 8};
inline constexpr BitField kSrc2{72, 8};
inline constexpr BitField kSrc1{80, 8};
inline constexpr BitField kVecOpcode{88, 5};
inline constexpr BitField kSrc3IsReg{93, 1};
inline constexpr BitField kSrc2IsReg{94, 1};
inline constexpr BitField kSrc1IsReg{95, 1};
// The two channels of the source 3 swizzle that scalar operations read
// separately: x (the second operand's channel) and w.
inline constexpr BitField kSrc3SwizzleX{32, 2};
inline constexpr BitField kSrc3SwizzleW{38, 2};
// The temporary of a scalar constant form: number bits 2-5 (bit 1 is the
// source 3 register bit, bit 0 the opcode's low bit).
inline constexpr BitField kConstFormTempHigh{34, 4};

// Per source 1-3 (index 0 unused): field, register bit, negate, swizzle.
inline constexpr BitField kSrcField[4] = {{0, 0}, kSrc1, kSrc2, kSrc3};
inline constexpr BitField kSrcIsReg[4] = {{0, 0}, kSrc1IsReg, kSrc2IsReg, kSrc3IsReg};
inline constexpr BitField kSrcNegate[4] = {{0, 0}, kSrc1Negate, kSrc2Negate, kSrc3Negate};
inline constexpr BitField kSrcSwizzle[4] = {{0, 0}, kSrc1Swizzle, kSrc2Swizzle, kSrc3Swizzle};

// Bits of a register source field.
inline constexpr uint32_t kSrcRegNumberMask = 0x3F;
inline constexpr uint32_t kSrcRelative = 0x40;
inline constexpr uint32_t kSrcAbsolute = 0x80;
}  // namespace alu

// Vector opcodes (5 bits; 30 and 31 unused).
enum VectorOpcode : uint32_t {
  kVecADD = 0,
  kVecMUL = 1,
  kVecMAX = 2,
  kVecMULADD = 11,
  kVecDOT2ADD = 17,
  kVecMOVA = 29,
  kNumVectorOpcodes = 30,
};
// Scalar opcodes (6 bits; 0-49 named, 63 the unsupported constant form).
enum ScalarOpcode : uint32_t {
  kSclADD = 0,
  kSclMUL = 2,
  kSclMAX = 5,
  kSclSUB = 25,
  kSclPRED_SET_CLR = 33,
  kSclMUL_CONST_0 = 42,
  kSclADD_CONST_0 = 44,
  kSclSUB_CONST_0 = 46,
  kSclSUB_CONST_1 = 47,
  kSclUnsupportedConstForm = 63,
  kNumScalarOpcodes = 50,
};
constexpr bool IsScalarConstantForm(uint32_t sclOpcode) { return sclOpcode >= 42 && sclOpcode <= 47; }

// Swizzle field of a source: channel c (bits 2c, 2c+1) holds (selected channel
// - c) mod 4, so the identity encodes as 0; a channel whose selector is any
// (or not a channel) encodes as 0.
constexpr uint8_t EncodeSwizzle(SwizzleOrMaskInfo swizzle) {
  uint32_t code = 0;
  for (int c = 0; c < 4; ++c) {
    int sel = swizzle[c];
    if (sel < 0 || sel > 3) continue;
    code |= static_cast<uint32_t>((sel - c) & 3) << (2 * c);
  }
  return static_cast<uint8_t>(code);
}
// The source channel that 2-bit swizzle code selects for channel c.
constexpr uint32_t SwizzleChannel(uint32_t code, uint32_t channel) { return (code + channel) & 3; }

// One ALU source operand as the word encodes it.
struct AluSource {
  bool isRegister = true;
  // Register number (6 bits) or constant number (8 bits); for an operand
  // with a non-zero indexing mode, its indexing offset.
  uint32_t number = 0;
  int indexingMode = 0;  // low four bits of the register type's indexing mode
  bool absolute = false;
  bool negate = false;
  bool literal = false;  // a constant of register type K (literal constant)
};

// Writes source `source` (1-3) of an ALU word: the source field, its register
// bit, its negate bit and, for a constant, the constant-addressing bits, which
// depend on how many sources already are constants (the word starts with
// all three register bits set).
constexpr void SetAluSource(InstWord& word, int source, const AluSource& s) {
  if (source < 1 || source > 3) return;
  uint32_t field = s.number & 0xFF;
  if (s.isRegister) {
    field = s.number & alu::kSrcRegNumberMask;
    if ((s.indexingMode & 0xF) == 1) field |= alu::kSrcRelative;
    if (s.absolute) field |= alu::kSrcAbsolute;
  }
  word.Set(alu::kSrcField[source], field);
  word.Set(alu::kSrcIsReg[source], s.isRegister ? 1 : 0);
  word.Set(alu::kSrcNegate[source], s.negate ? 1 : 0);
  if (s.isRegister) return;
  int constants = 0;
  for (int i = 1; i <= 3; ++i) constants += word.Get(alu::kSrcIsReg[i]) == 0;
  if (constants != 1 && constants != 2) return;
  const int mode = s.indexingMode & 0xF;
  if (mode == 1 || mode == 2) {
    word.Set(constants == 1 ? alu::kConstAddr31 : alu::kConstAddr30, 1);
    word.Set(alu::kConstAddr29, mode == 2 ? 1 : 0);
  } else if (constants == 1) {
    word.Set(alu::kConstAddr29, s.literal ? 1 : 0);
    word.Set(alu::kConstAddr30, 0);
    word.Set(alu::kConstAddr31, 0);
  } else if (!s.literal) {
    word.Set(alu::kConstAddr30, 0);
  }
}

// The scalar constant forms (MUL/ADD/SUB_CONST_0s/_1s): baseOpcode 42, 44 or
// 46; the temporary's number is spread over the opcode's bit 0, the source 3
// register bit (number bit 1) and dword 1 bits 2-5 (number bits 2-5).
constexpr void SetScalarConstantForm(InstWord& word, uint32_t baseOpcode, uint32_t tempReg) {
  word.Set(alu::kSclOpcode, (baseOpcode & ~1u) | (tempReg & 1));
  word.Set(alu::kSrc3IsReg, (tempReg >> 1) & 1);
  word.Set(alu::kConstFormTempHigh, (tempReg >> 2) & 0xF);
}
// The temporary register of a scalar constant form.
constexpr uint32_t ScalarConstantFormTemp(const InstWord& word) {
  return (word.Get(alu::kSclOpcode) & 1) | word.Get(alu::kSrc3IsReg) << 1 |
         word.Get(alu::kConstFormTempHigh) << 2;
}

// Predicate states of an instruction: 0 not predicated, 2 executed where the
// predicate is false, 3 where it is true.
constexpr void SetAluPredicate(InstWord& word, int state) {
  word.Set(alu::kPredicated, state == 2 || state == 3 ? 1 : 0);
  word.Set(alu::kPredSense, state == 3 ? 1 : 0);
}

// Export words: per channel x, y, z, w the write-mask value (0 written, 1 not
// written, 2 forced zero, 3 forced one) sets the unit's mask bit (written),
// both mask bits (forced one), or neither with the fill bit cleared (not
// written) or set (forced zero); the last such channel decides the fill bit.
constexpr void SetExportWriteMask(InstWord& word, SwizzleOrMaskInfo mask, bool scalarUnit) {
  uint32_t vec = word.Get(alu::kVecMask);
  uint32_t scl = word.Get(alu::kSclMask);
  for (int c = 0; c < 4; ++c) {
    switch (mask[c]) {
      case 0:
        (scalarUnit ? scl : vec) |= 1u << c;
        break;
      case 3:
        vec |= 1u << c;
        scl |= 1u << c;
        break;
      case 1:
        word.Set(alu::kSclDstRel, 0);
        break;
      case 2:
        word.Set(alu::kSclDstRel, 1);
        break;
      default:
        break;
    }
  }
  word.Set(alu::kVecMask, vec);
  word.Set(alu::kSclMask, scl);
  word.Set(alu::kExport, 1);
}

// Export targets of the destination field for the fixed export registers.
inline constexpr uint32_t kExportPosition = 62;   // EP
inline constexpr uint32_t kExportPointSize = 63;  // ES
inline constexpr uint32_t kExportDepth = 61;      // EZ, EZVEC4
inline constexpr uint32_t kExportAddress = 32;    // ADDR
inline constexpr uint32_t kExportMemory = 33;     // MEM

// Fetch word fields (shared by vertex and texture fetches).
namespace fetch {
inline constexpr BitField kOpcode{0, 5};
inline constexpr BitField kSrcReg{5, 6};
inline constexpr BitField kSrcRel{11, 1};
inline constexpr BitField kDstReg{12, 6};
inline constexpr BitField kDstRel{18, 1};
inline constexpr BitField kFetchValid{19, 1};
inline constexpr BitField kConst{20, 5};
inline constexpr BitField kDstSelects{32, 12};  // three bits per channel x, y, z, w
inline constexpr BitField kPredicated{63, 1};
inline constexpr BitField kPredSense{95, 1};
// Vertex fetch (opcode 0).
inline constexpr BitField kVtxConstSelect{25, 2};
inline constexpr BitField kVtxMomCount{27, 3};
inline constexpr BitField kVtxSrcSelect{30, 2};
inline constexpr BitField kVtxFormatCompAll{44, 1};
inline constexpr BitField kVtxNumFormatAll{45, 1};
inline constexpr BitField kVtxMode{46, 1};
inline constexpr BitField kVtxIndexRound{47, 1};
inline constexpr BitField kVtxDataFormat{48, 6};
inline constexpr BitField kVtxExpAdjustAll{56, 6};
inline constexpr BitField kVtxBaby{62, 1};
inline constexpr BitField kVtxStride{64, 8};
inline constexpr BitField kVtxOffset{72, 23};
// Texture fetch (opcodes 1-4, 16-19, 24-27).
inline constexpr BitField kTexCoordNorm{25, 1};
inline constexpr BitField kTexSrcSelect[3] = {{26, 2}, {28, 2}, {30, 2}};
inline constexpr BitField kTexMagFilter{44, 2};
inline constexpr BitField kTexMinFilter{46, 2};
inline constexpr BitField kTexMipFilter{48, 2};
inline constexpr BitField kTexAnisoFilter{50, 3};
inline constexpr BitField kTexArbFilter{53, 3};
inline constexpr BitField kTexVolMagFilter{56, 2};
inline constexpr BitField kTexVolMinFilter{58, 2};
inline constexpr BitField kTexComputedLod{60, 1};
inline constexpr BitField kTexRegLod{61, 2};
inline constexpr BitField kTexRegGradients{64, 1};
inline constexpr BitField kTexCentroidOff{65, 1};
inline constexpr BitField kTexLodBias{66, 14};
inline constexpr BitField kTexOffsetX{80, 5};
inline constexpr BitField kTexOffsetY{85, 5};
inline constexpr BitField kTexOffsetZ{90, 5};
}  // namespace fetch

// Destination-select values of a fetch.
inline constexpr uint32_t kSelZero = 4;
inline constexpr uint32_t kSelOne = 5;
inline constexpr uint32_t kSelUnwritten = 7;
inline constexpr uint32_t kAllSelectsUnwritten = 0xFFF;

constexpr bool IsTextureFetchOpcode(uint32_t op) {
  return (op >= 1 && op <= 4) || (op >= 16 && op <= 19) || (op >= 24 && op <= 27);
}
// The state-setting texture fetches, which write no register.
constexpr bool IsTextureStateOpcode(uint32_t op) { return op >= 24 && op <= 27; }

// The destination selects of a fetch from the instruction's write mask and
// its channel-select codes (one byte per channel, 1-6): an unwritten channel
// gets 7, a written one its code mapped 1->1, 2->2, 3->3, 4->0, 5->4, 6->5
// (0 for any other code), a forced one 0.
constexpr uint32_t FetchDestSelects(SwizzleOrMaskInfo mask, SwizzleOrMaskInfo selectCodes) {
  uint32_t selects = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t sel = 0;
    if (mask[c] == 1) {
      sel = kSelUnwritten;
    } else if (mask[c] == 0) {
      switch (selectCodes[c]) {
        case 1: sel = 1; break;
        case 2: sel = 2; break;
        case 3: sel = 3; break;
        case 5: sel = kSelZero; break;
        case 6: sel = kSelOne; break;
        default: sel = 0; break;
      }
    }
    selects |= sel << (3 * c);
  }
  return selects;
}

// Fetch predicate: state 3 sets both bits, state 2 only the predicated bit,
// anything else (or an instruction that is not predicable) clears both.
constexpr void SetFetchPredicate(InstWord& word, int state) {
  word.Set(fetch::kPredicated, state == 2 || state == 3 ? 1 : 0);
  word.Set(fetch::kPredSense, state == 3 ? 1 : 0);
}

// The fields of a vertex fetch word.
struct VertexFetchFields {
  uint32_t srcReg = 0;
  uint32_t srcSelect = 0;  // selector of the index's x channel (0 when any)
  uint32_t dstReg = 0;
  uint32_t dstSelects = kAllSelectsUnwritten;
  uint32_t fetchConst = 0;
  // A group leader writes MOM_COUNT (the group's fetch count - 1) and BABY 0;
  // another fetch writes BABY 1 and keeps MOM_COUNT's start value 2.
  bool groupLeader = true;
  uint32_t groupCount = 1;
  // From the vertex-format record: words 1-6 and the stride and offset
  // fields already divided by 4.
  uint32_t formatCompAll = 0;
  uint32_t numFormatAll = 0;
  uint32_t mode = 0;
  uint32_t indexRound = 0;
  uint32_t dataFormat = 0;
  uint32_t expAdjust = 0;
  uint32_t stride = 0;
  uint32_t offset = 0;
  int predicateState = 0;
};

// The fields every fetch word writes in dword 0 and its destination selects.
constexpr void SetFetchCommon(InstWord& w, uint32_t opcode, uint32_t srcReg, bool srcRelative,
                              uint32_t dstReg, bool dstRelative, bool valid, uint32_t fetchConst,
                              uint32_t dstSelects) {
  w.Set(fetch::kOpcode, opcode);
  w.Set(fetch::kSrcReg, srcReg);
  w.Set(fetch::kSrcRel, srcRelative ? 1 : 0);
  w.Set(fetch::kDstReg, dstReg);
  w.Set(fetch::kDstRel, dstRelative ? 1 : 0);
  w.Set(fetch::kFetchValid, valid ? 1 : 0);
  w.Set(fetch::kConst, fetchConst);
  w.Set(fetch::kDstSelects, dstSelects);
}

constexpr InstWord MakeVertexFetch(const VertexFetchFields& f) {
  InstWord w;
  SetFetchCommon(w, 0, f.srcReg, false, f.dstReg, false, true, f.fetchConst, f.dstSelects);
  w.Set(fetch::kVtxConstSelect, f.fetchConst & 3);
  if (f.groupLeader) w.Set(fetch::kVtxMomCount, f.groupCount - 1);
  w.Set(fetch::kVtxSrcSelect, f.srcSelect);
  w.Set(fetch::kVtxFormatCompAll, f.formatCompAll);
  w.Set(fetch::kVtxNumFormatAll, f.numFormatAll);
  w.Set(fetch::kVtxMode, f.mode);
  w.Set(fetch::kVtxIndexRound, f.indexRound);
  w.Set(fetch::kVtxDataFormat, f.dataFormat);
  w.Set({54, 2}, 0);
  w.Set(fetch::kVtxExpAdjustAll, f.expAdjust);
  w.Set(fetch::kVtxBaby, f.groupLeader ? 0 : 1);
  w.Set(fetch::kVtxStride, f.stride);
  w.Set(fetch::kVtxOffset, f.offset);
  SetFetchPredicate(w, f.predicateState);
  return w;
}

// The fields of a texture fetch word.
struct TextureFetchFields {
  uint32_t opcode = 1;
  uint32_t srcReg = 0;
  bool srcRelative = false;
  uint32_t srcSelect[3] = {0, 1, 2};
  uint32_t dstReg = 0;
  bool dstRelative = false;
  uint32_t dstSelects = 0;
  uint32_t fetchConst = 0;
  bool unnormalizedCoords = false;
  // Sampler-state fields 0-8 and 12-14.
  uint32_t magFilter = 0;
  uint32_t minFilter = 0;
  uint32_t mipFilter = 0;
  uint32_t anisoFilter = 0;
  uint32_t arbFilter = 0;
  uint32_t volMagFilter = 0;
  uint32_t volMinFilter = 0;
  uint32_t computedLod = 0;
  uint32_t regLod = 0;
  uint32_t offset[3] = {0, 0, 0};
  bool regGradients = false;
  int predicateState = 0;
};

// A texture fetch; the state-setting opcodes (24-27) write no register: their
// selects are all unwritten, bits 60-62 are 0b001 and dword 2 holds only the
// centroid-off bit and the predicate sense.
constexpr InstWord MakeTextureFetch(const TextureFetchFields& f) {
  InstWord w;
  const bool state = IsTextureStateOpcode(f.opcode);
  SetFetchCommon(w, f.opcode, f.srcReg, f.srcRelative, f.dstReg, f.dstRelative, false, f.fetchConst,
                 state ? kAllSelectsUnwritten : f.dstSelects);
  if (f.unnormalizedCoords) w.Set(fetch::kTexCoordNorm, 1);
  for (int c = 0; c < 3; ++c) w.Set(fetch::kTexSrcSelect[c], f.srcSelect[c]);
  w.Set(fetch::kTexMagFilter, f.magFilter);
  w.Set(fetch::kTexMinFilter, f.minFilter);
  w.Set(fetch::kTexMipFilter, f.mipFilter);
  w.Set(fetch::kTexAnisoFilter, f.anisoFilter);
  w.Set(fetch::kTexArbFilter, f.arbFilter);
  w.Set(fetch::kTexVolMagFilter, f.volMagFilter);
  w.Set(fetch::kTexVolMinFilter, f.volMinFilter);
  w.Set(fetch::kTexComputedLod, state ? 1 : f.computedLod);
  w.Set(fetch::kTexRegLod, state ? 0 : f.regLod);
  w.Set(fetch::kTexRegGradients, !state && f.regGradients ? 1 : 0);
  w.Set(fetch::kTexCentroidOff, 1);
  w.Set(fetch::kTexLodBias, 0);
  w.Set(fetch::kTexOffsetX, state ? 0 : f.offset[0]);
  w.Set(fetch::kTexOffsetY, state ? 0 : f.offset[1]);
  w.Set(fetch::kTexOffsetZ, state ? 0 : f.offset[2]);
  SetFetchPredicate(w, f.predicateState);
  return w;
}

// ------------------------------------------------------------ image sizes

// Size in bytes of an image of iw instruction words and cf CF words.
constexpr uint64_t ImageBytes(uint64_t iw, uint64_t cf) {
  return iw * kInstWordBytes + cf * kCfWordBytes;
}
// The size reported in dwords: (bytes / 12) * 3; with an even CF count this
// is bytes / 4.
constexpr uint64_t ImageDwords(uint64_t iw, uint64_t cf) { return ImageBytes(iw, cf) / 12 * 3; }
// The image fits when iw + cf / 2 is not above the code-size limit.
constexpr bool ImageFits(uint64_t iw, uint64_t cf, uint64_t limit) { return iw + cf / 2 <= limit; }

}  // namespace zcode
