// The token walker's dispatch table: for each of the 128 IL opcodes it reads,
// which words follow the opcode token and which hook receives the instruction.
// Every other opcode is invalid for the walker.
#pragma once

#include <stdint.h>

#include <array>
#include <initializer_list>

#include "include/il_opcodes.h"

namespace ilwalk {

enum class Form : uint8_t {
  kInvalid,
  kSimple,            // destination and `sources` sources: TokSimpleOp
  kDerivative,        // DSX, DSY: TokDerivativesOp
  kNormalize,         // NRM: TokNormalizeOp
  kOpcodeOnly,        // copied
  kOneWord,           // CALL, FUNC, CASE, RESOURCE: the opcode and one word copied
  kComment,           // a count word and that many text words, dropped
  kNop,               // dropped
  kPixelInterpolator,  // DCLPI: one destination word
  kOutput,            // OUTPUT: one destination word
  kInput,             // INPUT: one destination word
  kConstantBuffer,    // DCLCB: a destination, copied
  kVertexInput,       // DCLV: the primary modifier word with bit 31, a destination
  kDefine,            // DEF: a destination word and four values
  kEndMain,
  kIfCondition,       // IFC (two sources), IF_LOGICALZ and IF_LOGICALNZ (one)
  kIfNonZero,         // IFNZ: one source word
  kKill,
  kSwitch,            // one source, copied
  kLoop,              // one source, copied
  kIndexedTempArray,  // one source
  kMemoryExport,      // two sources
  kMemoryImport,      // a destination and one source
  kTextureLoad,       // fetch words, a destination and `sources` sources
  kSampleLoad,
};

struct Entry {
  Form form = Form::kInvalid;
  uint8_t sources = 0;
};

inline constexpr uint32_t kOpcodes = IL_OP_STREAM_LAST;  // 0-349

constexpr std::array<Entry, kOpcodes> BuildTable() {
  std::array<Entry, kOpcodes> t{};
  auto set = [&t](std::initializer_list<uint32_t> ops, Form form, uint8_t sources) {
    for (uint32_t op : ops) t[op] = Entry{form, sources};
  };
  set({IL_OP_ABS, IL_OP_ACOS, IL_OP_ASIN, IL_OP_ATAN, IL_OP_CLG, IL_OP_COS, IL_OP_EXN, IL_OP_EXP,
       IL_OP_FLR, IL_OP_FRC, IL_OP_FWIDTH, IL_OP_LEN, IL_OP_LN, IL_OP_LOG, IL_OP_LOGP, IL_OP_MOV,
       IL_OP_MOVA, IL_OP_NOISE, IL_OP_PIREDUCE, IL_OP_RCP, IL_OP_RSQ, IL_OP_SGN, IL_OP_SIN,
       IL_OP_SQRT, IL_OP_TAN, IL_OP_TRC, IL_OP_I_NOT, IL_OP_I_NEGATE, IL_OP_FTOI, IL_OP_FTOU,
       IL_OP_ITOF, IL_OP_UTOF, IL_OP_ROUND_NEAR, IL_OP_CVT},
      Form::kSimple, 1);
  set({IL_OP_ADD, IL_OP_CRS, IL_OP_DIST, IL_OP_DIV, IL_OP_DP3, IL_OP_DP4, IL_OP_MAX, IL_OP_MIN,
       IL_OP_MUL, IL_OP_POW, IL_OP_REFLECT, IL_OP_SUB, IL_OP_I_OR, IL_OP_I_XOR, IL_OP_I_ADD,
       IL_OP_I_MAX, IL_OP_I_MIN, IL_OP_I_EQ, IL_OP_I_GE, IL_OP_I_LT, IL_OP_I_NE, IL_OP_I_SHL,
       IL_OP_I_SHR, IL_OP_U_SHR, IL_OP_U_DIV, IL_OP_U_MOD, IL_OP_U_MAX, IL_OP_U_MIN, IL_OP_U_LT,
       IL_OP_U_GE, IL_OP_U_MUL, IL_OP_AND, IL_OP_GE, IL_OP_LT, IL_OP_I_DIV},
      Form::kSimple, 2);
  set({IL_OP_CLAMP, IL_OP_CMP, IL_OP_DP2ADD, IL_OP_FACEFORWARD, IL_OP_LRP, IL_OP_MAD, IL_OP_I_MAD,
       IL_OP_CMOV_LOGICAL},
      Form::kSimple, 3);
  set({IL_OP_BREAK, IL_OP_CONTINUE, IL_OP_DCLPT, IL_OP_ELSE, IL_OP_END, IL_OP_ENDIF, IL_OP_ENDLOOP,
       IL_OP_RET, IL_OP_DEFAULT, IL_OP_ENDSWITCH, IL_OP_ENDFUNC},
      Form::kOpcodeOnly, 0);
  set({IL_OP_CALL, IL_OP_FUNC, IL_OP_CASE, IL_OP_RESOURCE}, Form::kOneWord, 0);
  set({IL_OP_COMMENT}, Form::kComment, 0);
  set({IL_OP_NOP}, Form::kNop, 0);
  set({IL_OP_DCLPI}, Form::kPixelInterpolator, 0);
  set({IL_OP_OUTPUT}, Form::kOutput, 0);
  set({IL_OP_INPUT}, Form::kInput, 0);
  set({IL_OP_DCLCB}, Form::kConstantBuffer, 0);
  set({IL_OP_DCLV}, Form::kVertexInput, 0);
  set({IL_OP_DEF}, Form::kDefine, 0);
  set({IL_OP_DSX, IL_OP_DSY}, Form::kDerivative, 1);
  set({IL_OP_NRM}, Form::kNormalize, 1);
  set({IL_OP_ENDMAIN}, Form::kEndMain, 0);
  set({IL_OP_IFC}, Form::kIfCondition, 2);
  set({IL_OP_IF_LOGICALZ, IL_OP_IF_LOGICALNZ}, Form::kIfCondition, 1);
  set({IL_OP_IFNZ}, Form::kIfNonZero, 0);
  set({IL_OP_KILL}, Form::kKill, 1);
  set({IL_OP_SWITCH}, Form::kSwitch, 1);
  set({IL_OP_LOOP}, Form::kLoop, 1);
  set({IL_OP_INDEXED_TEMP_ARRAY}, Form::kIndexedTempArray, 1);
  set({IL_OP_MEMEXPORT}, Form::kMemoryExport, 2);
  set({IL_OP_MEMIMPORT}, Form::kMemoryImport, 1);
  // The fetch instructions take their source counts from the shared layout rule.
  set({IL_OP_TEXLD, IL_OP_TEXLDB, IL_OP_TEXLDD, IL_OP_TEXLDMS}, Form::kTextureLoad, 0);
  set({IL_OP_LOAD, IL_OP_RESINFO, IL_OP_SAMPLE, IL_OP_SAMPLE_B, IL_OP_SAMPLE_G, IL_OP_SAMPLE_L,
       IL_OP_SAMPLE_C, IL_OP_SAMPLE_C_L, IL_OP_SAMPLE_C_G, IL_OP_SAMPLE_C_B},
      Form::kSampleLoad, 0);
  return t;
}

inline constexpr std::array<Entry, kOpcodes> kTable = BuildTable();

constexpr uint32_t CountKnown() {
  uint32_t n = 0;
  for (const Entry& e : kTable) n += e.form != Form::kInvalid ? 1 : 0;
  return n;
}
static_assert(CountKnown() == 128, "the walker reads 128 opcodes");

constexpr Entry EntryOf(uint32_t opcode) { return opcode < kOpcodes ? kTable[opcode] : Entry{}; }

}  // namespace ilwalk
