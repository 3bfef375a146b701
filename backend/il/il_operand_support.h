// What the operand translation's sources share: token fields, the failure
// exit, internal temporaries, instruction building by register number and
// type, literal operands, and the bits of the relative-indexing usage word.
#pragma once

#include <cstdint>

#include "backend/il/il_format.h"
#include "backend/il/il_operands.h"
#include "backend/ir/arena_stack.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/swizzle.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/hw_limits.h"
#include "il_opcodes.h"

class LoopHeader;

namespace ilop {

// Bits of the relative-indexing usage word (CFG::rangeFlags).
inline constexpr uint32_t kRangeLoopVertexInputs = 0x4;  // vertex inputs indexed by aL
inline constexpr uint32_t kRangeRegVertexInputs = 0x8;   // vertex inputs indexed by a register
inline constexpr uint32_t kRangeLoopPixelInputs = 0x10;  // pixel inputs (or an output) indexed by aL or a0
inline constexpr uint32_t kRangeRegIndexed = 0x20;       // an output or a non-vertex input indexed by a register
inline constexpr uint32_t kRangeLoopTemps = 0x40;        // indexed temporaries indexed by aL

// Target property bits.
inline constexpr uint32_t kFeatureKeepConstBuffers = 0x8;  // clear: cb operands read constant registers
inline constexpr uint32_t kFeatureFogRegister15 = 0x80;    // the fog input reads register 15

// The counters of Compiler::indexedSetNumbers.
enum IndexedSet : int { kSetCLI = 0, kSetVLI = 1, kSetOLI = 2, kSetTRI = 3, kSetAddr = 4 };

inline constexpr uint32_t kAllWritten = 0u;
inline constexpr uint32_t kNoneWritten = 0x01010101u;
inline constexpr SwizzleOrMaskInfo kIdentity{kIdentitySwizzle};
inline constexpr SwizzleOrMaskInfo kXXXX{0u};
inline constexpr SwizzleOrMaskInfo kWWWW{0x03030303u};

// The IL's operands are untrusted input: a failure here cannot be helped by
// another attempt.
[[noreturn]] inline void Fail(CFG* cfg, int code) { cfg->compiler->FailWithoutRetry(code); }
// The same failure with the construct named for the client's log.
[[noreturn]] inline void Fail(CFG* cfg, int code, const char* detail) {
  cfg->compiler->NoteResultDetail("%s", detail);
  cfg->compiler->FailWithoutRetry(code);
}

// Bits 0-15 as a signed number: internal temporaries are stored by their low
// 16 bits.
inline int32_t RegNumber(uint32_t tok) { return static_cast<int16_t>(tok & 0xFFFFu); }
inline ILRegType RegTypeOf(uint32_t tok) { return static_cast<ILRegType>(ilfmt::RegType(tok)); }
// The token naming (number, type), bits 23-31 kept. A token holds 16 bits
// of the number, read back sign-extended: a number outside that range (more
// temporaries or sets than it can name) would alias another register and
// fails with 13.
inline uint32_t RenameToken(CFG* cfg, uint32_t tok, int32_t number, uint32_t ilType) {
  if (number < -32768 || number > 32767) cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
  return (tok & 0xFF800000u) | ((ilType & 0x7Fu) << 16) | (static_cast<uint32_t>(number) & 0xFFFFu);
}
// An index or source register's number with the fog remap of targets that
// keep the fog input in register 15.
inline int32_t SourceNumber(CFG* cfg, uint32_t tok) {
  if (ilfmt::RegType(tok) == IL_REGTYPE_FOG && (cfg->compiler->target->featureBits & kFeatureFogRegister15) != 0) {
    return 15;
  }
  return RegNumber(tok);
}

inline OpTables::RegType IRType(CFG* cfg, uint32_t ilType) {
  return cfg->IL2IR_RegType(static_cast<ILRegType>(ilType));
}

inline int NextSetNumber(CFG* cfg, IndexedSet s) { return ++cfg->compiler->indexedSetNumbers[s]; }

// A fresh internal temporary (-1, -2, ... per shader).
inline VRegInfo* NewTemp(CFG* cfg) { return NewInternalTemp(cfg); }
inline IRInst* NewInst(CFG* cfg, OpTables::Op op) {
  return new (cfg->compiler->MakeAp(Compiler::kIRArena)) IRInst(op, cfg->compiler);
}

// Operands by register object or by number and type; the registers of the
// latter are bound when the caller appends the instruction to its block.
inline void WriteReg(IRInst* inst, VRegInfo* r, SwizzleOrMaskInfo mask) {
  inst->SetOperandWithVReg(0, r);
  inst->operands[0].swizzle = mask;
}
inline void WriteNum(IRInst* inst, int32_t number, OpTables::RegType type, SwizzleOrMaskInfo mask) {
  // A register bound before would win over the number when the instruction
  // is appended.
  inst->operands[0].reg = nullptr;
  inst->operands[0].regNum = number;
  inst->operands[0].regType = static_cast<uint32_t>(type);
  inst->operands[0].swizzle = mask;
}
inline void ReadReg(IRInst* inst, int i, VRegInfo* r, SwizzleOrMaskInfo swizzle) {
  inst->SetOperandWithVReg(i, r);
  inst->GetOperand(i)->swizzle = swizzle;
}
void ReadNum(IRInst* inst, int i, int32_t number, OpTables::RegType type, SwizzleOrMaskInfo swizzle,
             Compiler* compiler);
// Operand i, its record made (no register, identity swizzle) when a source
// above 5 has none yet.
IRInst::Operand* OperandOf(IRInst* inst, int i, Compiler* compiler);

inline void ReadFloats(IRInst* inst, CFG* cfg, int i, float x, float y, float z, float w) {
  inst->SetConstArg(cfg, i, x, y, z, w);
}
inline void ReadFloat(IRInst* inst, CFG* cfg, int i, float v) { inst->SetConstArg(cfg, i, v, v, v, v); }
inline void ReadInt(IRInst* inst, CFG* cfg, int i, int32_t v) { inst->SetConstArg(cfg, i, v, v, v, v); }

inline void AppendTo(DList* list, IRInst* inst) { list->Append(*inst); }

// The write mask of an IL destination: written where the write mode is not 0;
// all channels without a modifier token.
SwizzleOrMaskInfo ILWriteMask(const uint32_t* dst);

// The innermost open loop; null without a stack or with an empty one.
inline LoopHeader* InnermostLoop(stack<LoopHeader*>* loops) {
  return loops == nullptr || loops->Empty() ? nullptr : loops->Top();
}

// A register-relative index operand as writers give it: no relative
// addressing, second index or immediate of its own. Anything else fails with
// 13, since the reader does not lay out its tokens.
void CheckIndexOperand(CFG* cfg, uint32_t indexToken, const char* detail = nullptr);

// The broadcast swizzle of an index register's first component select
// (x x x x without a modifier); a select above 3 fails with 1.
SwizzleOrMaskInfo IndexSwizzle(CFG* cfg, const uint32_t* indexOperand);

// The next address-indexed set (TBI), its relative offset 0.
VRegInfo* NextIndexSet(CFG* cfg);
// The index operand of a register-relative (mode 2) dimension, checked as
// CheckIndexOperand does; a dimension of another mode fails with 1.
const uint32_t* IndexOperand(CFG* cfg, const DecodeIndex& d);

// A compile of two source records (a merged pair).
bool IsMergedCompile(CFG* cfg);

// The source forms relative to the loop register or an address register
// (relative mode 1): number and type become the register the operand reads
// from then on. For an indexed temporary relative to aL they stay, and the
// loop-indexed set that the indexed-buffer load reads is answered instead
// (null for every other form).
LoopIndexedSet* ExpandRelativeSource(CFG* cfg, DList* list, const uint32_t* src, stack<LoopHeader*>* loops,
                                     int32_t& number, uint32_t& type);

// A float constant read at a register-relative index (the element word
// `number` plus the index operand's first selected channel, an integer),
// as the a0-relative form reads one: the index converted and loaded into
// the address register. Number and type become the indexed-constant set.
// The caller has checked the index operand (CheckIndexOperand).
void ExpandRegisterRelativeConstant(CFG* cfg, DList* list, const uint32_t* indexOperand, int32_t& number,
                                    uint32_t& type);

}  // namespace ilop
