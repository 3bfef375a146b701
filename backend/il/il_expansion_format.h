// The expansion programs: the word format of the small programs that
// translate the IL instructions without a single IR equivalent, the code
// vocabulary with each code's argument count, and the state one IL statement
// keeps while its program runs.
//
// A program is a constant array of 32-bit words. Its first word is EXP_BEGIN
// and its last EXP_END, which occurs nowhere else as a code; in between stand
// codes, each followed by the argument words it takes (0, 1 or 4). Argument
// words are consumed by their code and never read as codes. A program has no
// length field: it ends at its EXP_END.
//
// Argument encodings: the IR opcode of EXP_INST is an OpTables::Op number; a
// swizzle word (EXP_SWIZZLE) has byte i = the source channel 0-3 read into
// channel i (0x03020100 is the identity); a mask word (EXP_MASK) has byte i =
// 0 written, 1 not written, 2 forced 0.0, 3 forced 1.0 (0x01010100 writes x
// only); float constants are IEEE-754 single-precision bit patterns; integer
// constants are 32-bit integers.
#pragma once

#include <cstdint>

#include "backend/ir/arena_stack.h"
#include "backend/ir/swizzle.h"

class Block;
class IRInst;
class VRegInfo;
struct IL2IRState;

// The words are stored unsigned, as the translation records hold them; a
// negative word reads as a value above the last code and stops the program.
using expansion_token = uint32_t;

enum ExpCode : uint32_t {
  EXP_NOP = 1,
  // Operand codes: an operand of the IL statement being translated.
  EXP_DST0 = 2,  // destination, written directly
  EXP_DST0_G1 = 3,
  EXP_DST0_G2 = 4,
  EXP_DST0_G3 = 5,
  EXP_DST0_TEMP = 6,  // destination, through a temporary and a final move
  EXP_SRC0 = 7,
  EXP_SRC0_RAW = 8,  // source 0 without the plain-source bit
  EXP_SRC0_G1 = 9,   // groups 1-3: further rows of a matrix operand
  EXP_SRC0_G2 = 10,
  EXP_SRC0_G3 = 11,
  EXP_SRC1 = 12,
  EXP_SRC1_G1 = 13,
  EXP_SRC1_G2 = 14,
  EXP_SRC1_G3 = 15,
  EXP_SRC2 = 16,
  EXP_SRC3 = 17,
  EXP_SRC0_B = 20,  // same operand as EXP_SRC0
  EXP_ABS = 21,
  EXP_BEGIN = 22,
  EXP_CALL_LOG = 23,
  EXP_CALL_LOGP = 24,
  EXP_CALL_LN = 25,
  EXP_BREAK = 26,
  EXP_BREAK_OUT = 28,
  EXP_SWIZZLE = 35,
  EXP_MASK = 36,
  EXP_CALL_CMP = 37,
  EXP_CMPVAL = 38,
  EXP_CALL_SET_FOR_CMP = 39,
  EXP_CONTINUE = 40,
  EXP_OTHERWISE = 42,
  EXP_ELSE = 43,
  EXP_ENDSELECT = 44,
  EXP_ENDIF = 45,
  EXP_END = 46,
  EXP_TEXLD = 48,
  EXP_TEXLDB_A = 49,
  EXP_TEXLDB_B = 50,
  EXP_TEXLDD = 51,
  EXP_FCONST4 = 52,
  EXP_SELECT = 53,
  EXP_IF = 54,
  EXP_KILL_REG = 56,
  EXP_ENDLOOP = 57,
  EXP_LOOP = 58,
  EXP_INST = 59,
  EXP_IL_MASK_ONLY = 60,
  EXP_SATURATE = 62,
  EXP_NEG = 65,
  EXP_FCONST = 70,
  EXP_CALL_RCP_X = 71,
  EXP_CALL_RCP_Y = 72,
  EXP_CALL_RCP_Z = 73,
  EXP_CALL_RCP_W = 74,
  EXP_CALL_RCP_WX = 75,
  EXP_CALL_RSQ_A = 76,
  EXP_CALL_RSQ_T = 77,
  EXP_CALL_RSQ_T_LOW = 78,
  EXP_CALL_REFLECT = 79,
  EXP_FETCH_BIT24 = 81,
  EXP_CALL_SET = 82,
  EXP_TEXEL_OFFSET_A = 83,
  EXP_TEXEL_OFFSET_B = 84,
  EXP_RESOURCE = 85,
  EXP_KILL_RESOURCE = 86,
  EXP_CALL_SET_GTGE = 87,
  EXP_MOVA = 88,
  EXP_INVARIANT = 89,
  EXP_TEMP0 = 90,  // EXP_TEMP0 + k names temporary tk, k = 0-8
  EXP_TEMP1 = 91,
  EXP_TEMP2 = 92,
  EXP_TEMP3 = 93,
  EXP_TEMP4 = 94,
  EXP_TEMP5 = 95,
  EXP_TEMP6 = 96,
  EXP_TEMP7 = 97,
  EXP_TEMP8 = 98,
  EXP_THEN = 101,
  EXP_UNSUPPORTED = 111,
  EXP_POST_SWIZZLE = 112,
  EXP_ICONST = 113,
  EXP_ENDSWITCH = 115,
  EXP_FETCH_WORD = 116,
  EXP_WAVE_MASK = 119,
  EXP_LDS_SIZE = 120,
  EXP_DECL_BASE = 121,
  EXP_GROUP_ID_X = 123,
  EXP_MAX_TB = 124,
  EXP_LDS_WAVE_SIZE = 125,
  EXP_LDS_MODE = 126,
  EXP_SRC1_CONST_FLAG = 127,
  EXP_LDS = 128,
  EXP_ACMASK = 129,
  EXP_CTRL_ID = 130,
  EXP_GDS = 131,
  EXP_INST_FLAG8 = 133,
  EXP_LDS_DECL_BASE = 134,
  EXP_FIRSTBIT = 135,
  EXP_PHASE = 136,
  EXP_PHASE_ID = 137,
  EXP_ENDPHASE = 138,
  EXP_CALL_NRM = 147,
  EXP_CALL_DIST = 148,
  EXP_CALL_LEN = 149,
};

// The highest code; 0 and every value above it stop the program, as do the
// codes the vocabulary does not list.
inline constexpr uint32_t kExpLastCode = 149;
inline constexpr uint32_t kExpTemporaries = 9;

// Condition ids of EXP_SELECT; every other id is false.
enum ExpCondition : uint32_t {
  EXP_COND_CONTROL_BIT2 = 67,  // bit 18 of the IL instruction token
  EXP_COND_BIT24 = 100,        // bit 24 of the IL instruction token
  EXP_COND_ALWAYS = 108,
  EXP_COND_LDS_SHARED = 118,
  EXP_COND_LDS_FITS = 122,
  EXP_COND_PIXEL_SHADER = 132,
  EXP_COND_DST_X = 139,  // channel x-w of IL destination 0 is written
  EXP_COND_DST_Y = 140,
  EXP_COND_DST_Z = 141,
  EXP_COND_DST_W = 142,
};

// If kinds of EXP_IF.
enum ExpIfKind : uint32_t {
  EXP_IF_ALWAYS = 103,
  EXP_IF_STATIC = 104,       // source 0 not zero
  EXP_IF_RELATION = 105,     // source 0 against source 1 by the IL relation
  EXP_IF_INT_ZERO = 106,     // integer source 0 equal to zero
  EXP_IF_INT_NONZERO = 107,  // integer source 0 not equal to zero
  EXP_IF_SWITCH_CASE = 114,
  EXP_IF_TARGET_INT = 117,   // integer source 0 tested by the target
};

// Argument words of each code: 1 for EXP_INST, EXP_SWIZZLE, EXP_MASK,
// EXP_FCONST, EXP_ICONST, EXP_SELECT, EXP_IF, EXP_FETCH_WORD and the two
// texel offsets, 4 for EXP_FCONST4, 0 for every other value.
constexpr uint32_t ExpArgCount(uint32_t code) {
  switch (code) {
    case EXP_INST:
    case EXP_SWIZZLE:
    case EXP_MASK:
    case EXP_FCONST:
    case EXP_ICONST:
    case EXP_SELECT:
    case EXP_IF:
    case EXP_FETCH_WORD:
    case EXP_TEXEL_OFFSET_A:
    case EXP_TEXEL_OFFSET_B:
      return 1;
    case EXP_FCONST4:
      return 4;
    default:
      return 0;
  }
}

// Whether the vocabulary lists the code (a listed code runs a handler, an
// unlisted one stops the program).
bool ExpCodeIsListed(uint32_t code);

// Scans the `limit` words of a program as the interpreter reads them,
// stepping over each code's arguments. Ok when word 0 is EXP_BEGIN and the
// one EXP_END read as a code is the last word.
struct ExpProgramScan {
  bool ok;
  uint32_t words;  // the words up to and including the first EXP_END, 0 when none
  uint32_t ends;   // EXP_END codes read before the limit (must be 1)
};
ExpProgramScan ScanExpansionProgram(const expansion_token* program, uint32_t limit);

// A suspended program of the program stack.
struct EXP_DIR {
  const expansion_token* program;
  int position;  // at the calling code
  Block* block;  // the block to resume in; null keeps the block the call ended in
};

// A translation-time conditional of the condition stack; the first byte is
// its truth value.
struct ExpCondRecord {
  uint8_t value;
};

// The state of one IL statement while its program runs. The current block,
// the if, loop and switch stacks and the post list belong to the whole
// translation (IL2IRState).
struct ExpState {
  IL2IRState* tr = nullptr;
  const expansion_token* program = nullptr;
  int position = 0;
  SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(0x03020100u);
  SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u);
  bool ilMaskOnly = false;
  IRInst* inst = nullptr;  // the current instruction, null when none
  int nextOperand = 0;
  VRegInfo* temps[kExpTemporaries] = {};  // t0-t8, null while unbound
  stack<EXP_DIR*>* programs = nullptr;
  stack<ExpCondRecord*>* conditions = nullptr;
  bool stop = false;

  // The argument word k (1 = the first) of the code at the position.
  expansion_token Arg(int k) const { return program[position + k]; }
};

namespace il2ir {

// The temporary tk of the statement, bound on first use.
VRegInfo* ExpTemp(ExpState& e, uint32_t k);

// Appends an instruction to the current block with its registers bound,
// unless the block is a break or continue block.
void ExpAppend(ExpState& e, IRInst* inst);

// Built-in expansions of the texture fetch codes. Each runs with the
// interpreter state of the statement; on return the interpreter goes on with
// the next code word, the current instruction completed or none.
// EXP_TEXLD: the IL texture instruction of the statement as one IR fetch.
void ExpandTextureFetch(ExpState& e);
// EXP_TEXLDB_A / EXP_TEXLDB_B: biased or, with explicitLod (code 50),
// explicit-level fetch.
void ExpandTextureBiasFetch(ExpState& e, bool explicitLod);
// EXP_TEXLDD: gradient fetch.
void ExpandTextureGradientFetch(ExpState& e);

}  // namespace il2ir
