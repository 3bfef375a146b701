/*
 * Decodes the tokens of IL instructions: which channels a destination writes, which channels a
 * source selects or negates, and how many words an opcode or operand takes. The channel accessors
 * read the second word only when the first one flags a modifier, so the defaults of an unmodified
 * operand are set here. The length functions walk the words in stream order, and adding a result
 * to the pointer gives the word after that operand. FoldSrcModifier applies a source modifier to
 * constant values instead of reading tokens. The tables at the end hold one row per opcode and per
 * texture type; nothing here keeps state between calls.
 */
#include "backend/il/il_format.h"

namespace ilfmt {

// Unlisted opcodes answer false. That includes the separate vector forms, such as EXP_VEC, RSQ_VEC
// and SQRT_VEC, which have opcodes of their own.
bool IsOneChannelOp(uint32_t op) {
  switch (op) {
    case IL_OP_ACOS:
    case IL_OP_ASIN:
    case IL_OP_COS:
    case IL_OP_EXN:
    case IL_OP_EXP:
    case IL_OP_LN:
    case IL_OP_LOG:
    case IL_OP_LOGP:
    case IL_OP_POW:
    case IL_OP_RCP:
    case IL_OP_RSQ:
    case IL_OP_SIN:
    case IL_OP_SQRT:
    case IL_OP_TAN:
      return true;
    default:
      return false;
  }
}

// A register type missing from this list counts as not scalar, so a new single-value register type
// has to be added here to be recognised.
bool IsScalarRegType(uint32_t regType) {
  switch (regType) {
    case IL_REGTYPE_OBJECT_INDEX:
    case IL_REGTYPE_SPRITE:
    case IL_REGTYPE_FOG:
    case IL_REGTYPE_FACE:
    case IL_REGTYPE_DEPTH:
    case IL_REGTYPE_STENCIL:
    case IL_REGTYPE_OMASK:
    case IL_REGTYPE_PS_OUT_FOG:
    case IL_REGTYPE_THREAD_ID_IN_GROUP_FLAT:
    case IL_REGTYPE_ABSOLUTE_THREAD_ID_FLAT:
    case IL_REGTYPE_THREAD_GROUP_ID_FLAT:
    case IL_REGTYPE_OUTPUT_CONTROL_POINT_ID:
    case IL_REGTYPE_SHADER_INSTANCE_ID:
    case IL_REGTYPE_EDGEFLAG:
    case IL_REGTYPE_DEPTH_LE:
    case IL_REGTYPE_DEPTH_GE:
      return true;
    default:
      return false;
  }
}

// Computes the value a constant source has after its modifier word. The steps depend on their
// order: select, invert or bias, double, sign, divide, absolute value, negate. False means the
// modifier cannot be folded, and out is then untouched. All of in is read before out is written,
// so both may be the same array.
bool FoldSrcModifier(const float in[4], uint32_t mod, float out[4]) {
  float v[4];
  for (uint32_t c = 0; c < 4; ++c) {
    uint32_t sel = SrcSelect(mod, c);
    if (sel <= 3) {
      v[c] = in[sel];
    } else if (sel == 4) {
      v[c] = 0.0f;
    } else if (sel == 5) {
      v[c] = 1.0f;
    } else {
      // Selects above 5 name neither a channel nor a constant, so the whole fold is refused, even
      // if the other channels are fine.
      return false;
    }
  }
  // divcomp 4 is "unknown" and 5-7 are invalid: nothing to fold them into.
  uint32_t divcomp = SrcDivComp(mod);
  if (divcomp > 3) return false;
  for (uint32_t c = 0; c < 4; ++c) {
    if (SrcInvert(mod)) {
      // With both bits set, bias changes the constant subtracted from instead of being a second
      // step: 0.2 becomes 0.5 - 0.2 = 0.3. Invert alone gives 1.0 - 0.2 = 0.8.
      v[c] = (SrcBias(mod) ? 0.5f : 1.0f) - v[c];
    } else if (SrcBias(mod)) {
      v[c] = v[c] - 0.5f;
    }
    // Doubling comes after the bias, so the pair maps 0..1 onto -1..1: 0.75 becomes 0.25, then
    // 0.5.
    if (SrcX2(mod)) v[c] = v[c] * 2.0f;
    if (SrcSign(mod)) {
      // Zero fails both comparisons and stays zero, and a NaN passes through unchanged for the
      // same reason.
      if (v[c] < 0.0f) {
        v[c] = -1.0f;
      } else if (v[c] > 0.0f) {
        v[c] = 1.0f;
      }
    }
  }
  if (divcomp != 0) {
    // The divisor is copied first because the loop also overwrites its channel. With divcomp 1 and
    // values 2, 4, 6, 2 the result is 0.5, 1, 1.5, 0.5; reading v[1] afresh would divide the last
    // two channels by 1. The divisor is the value after the steps above, not the raw input.
    float d = v[divcomp];
    for (uint32_t c = 0; c < 4; ++c) v[c] = v[c] / d;
  }
  for (uint32_t c = 0; c < 4; ++c) {
    // Negate follows the absolute value, so both together give a result that is not positive: -3
    // becomes 3, then -3.
    if (SrcAbs(mod)) v[c] = v[c] < 0.0f ? -v[c] : v[c];
    if (SrcNegate(mod, c)) v[c] = -v[c];
    out[c] = v[c];
  }
  return true;
}

}  // namespace ilfmt

using namespace ilfmt;

// Returns the write mode of channel c. An operand without a modifier word writes its channels
// plainly, which is mode 1, and a channel number above 3 gets the same answer instead of an error
// value.
uint32_t ILFormatDecode::Mask(const uint32_t* dst, uint32_t c) {
  if (c > 3 || !HasMod(dst[0])) return 1;
  return DstWriteMode(dst[1], c);
}

// Returns the select of channel c: 0-3 for a source channel, 4 for constant 0.0, 5 for constant
// 1.0. Without a modifier word the swizzle is the identity. Unlike Mask, an out-of-range channel
// gives all ones, which matches no select.
uint32_t ILFormatDecode::Swizzle(const uint32_t* src, uint32_t c) {
  if (c > 3) return 0xFFFFFFFFu;
  if (!HasMod(src[0])) return c;
  return SrcSelect(src[1], c);
}

// The negate bits stay where they are in the modifier word, at bits 3, 7, 11 and 15, and are not
// packed into the low four. Test the result against zero, or use Negate for a 0 or 1 answer on one
// channel.
uint32_t ILFormatDecode::AllNegates(const uint32_t* src) {
  return HasMod(src[0]) ? (src[1] & 0x8888u) : 0;
}

uint32_t ILFormatDecode::Negate(const uint32_t* src, uint32_t c) {
  if (c > 3 || !HasMod(src[0])) return 0;
  return SrcNegate(src[1], c) ? 1 : 0;
}

bool ILFormatDecode::HasZeroOrOne(const uint32_t* dst) {
  if (!HasMod(dst[0])) return false;
  for (uint32_t c = 0; c < 4; ++c) {
    // Modes 2 and up force a constant into the channel; 0 and 1 only say whether it is written.
    if (DstWriteMode(dst[1], c) >= 2) return true;
  }
  return false;
}

// True when at least one channel selects constant 0.0 or 1.0. Selects 6 and 7 do not count, though
// FoldSrcModifier refuses them.
bool ILFormatDecode::HasZeroOrOneSrc(const uint32_t* src) {
  if (!HasMod(src[0])) return false;
  for (uint32_t c = 0; c < 4; ++c) {
    uint32_t sel = SrcSelect(src[1], c);
    if (sel == 4 || sel == 5) return true;
  }
  return false;
}

// Counts the opcode word and its modifier words only; the operands that follow are measured by
// SrcTokenLength and DstTokenLength.
uint32_t ILFormatDecode::OpcodeTokenLength(const uint32_t* p) {
  uint32_t tok = p[0];
  uint32_t op = Opcode(tok);
  // For this opcode the modifier bits add no words, so the test must come before they are looked
  // at.
  if (op == IL_OP_OUTPUT) return 1;
  uint32_t n = 1;
  if (HasPrimaryMod(tok)) ++n;
  // DCLPIN can have the secondary bit set without a second modifier word following, so the bit is
  // ignored there.
  if (HasSecondaryMod(tok) && op != IL_OP_DCLPIN) ++n;
  return n;
}

namespace {

// Writers never nest register-relative indices; a crafted chain deeper than
// this is counted as plain operand tokens instead of recursing once per token.
constexpr int kMaxNesting = 8;

// Counts the words of one source operand, including the operands nested in it as indices. The
// words are taken in the order modifier, relative index, immediate, second index. That order
// matters because p + n must point at the nested operand when the recursion starts. The caller
// must supply the operand's full run of words, since no limit is passed.
uint32_t SrcLength(const uint32_t* p, int depth) {
  uint32_t tok = p[0];
  uint32_t n = 1;
  if (HasMod(tok)) ++n;
  bool nest = depth < kMaxNesting;
  uint32_t mode = RelMode(tok);
  if (mode == 1) {
    ++n;
  } else if (mode == 2 && nest) {
    // A relative index is itself a source operand. With a modifier word and a plain one-word
    // index, the count goes 1, 2, 3, and an immediate makes it 4. A second index operand starts
    // right after the first, which is why n is updated between the calls.
    n += SrcLength(p + n, depth + 1);
    if (HasSecondIndex(tok)) n += SrcLength(p + n, depth + 1);
  }
  if (HasImmediate(tok)) ++n;
  // Without relative addressing the second index comes after the immediate, while in mode 2 it was
  // already counted before it. The mode test keeps it from being counted twice.
  if (mode == 0 && HasSecondIndex(tok) && nest) n += SrcLength(p + n, depth + 1);
  return n;
}

}  // namespace

uint32_t ILFormatDecode::SrcTokenLength(const uint32_t* p) { return SrcLength(p, 0); }

// Follows the source layout for the modifier, relative index and immediate, but a second index
// adds words only in mode 2. Index operands are measured as sources, starting at depth 1 because
// the destination is the outer level.
uint32_t ILFormatDecode::DstTokenLength(const uint32_t* p) {
  uint32_t tok = p[0];
  uint32_t n = 1;
  if (HasMod(tok)) ++n;
  uint32_t mode = RelMode(tok);
  if (mode == 1) {
    ++n;
  } else if (mode == 2) {
    n += SrcLength(p + n, 1);
    if (HasSecondIndex(tok)) n += SrcLength(p + n, 1);
  }
  if (HasImmediate(tok)) ++n;
  return n;
}

// Rows are in opcode order without gaps, and the first column repeats the row's index, so an
// insertion or removal in the middle shifts the rows after it. Names are not unique: 210 and 211
// share one, so a name does not identify a row.
const ILPropsRow il_props_table[kILPropsRows] = {
    {0, "UNKNOWN", 0},
    {1, "ABS", 0},
    {2, "ACOS", 0},
    {3, "ADD", 0},
    {4, "ASIN", 0},
    {5, "ATAN", 0},
    {6, "BREAK", 7},
    {7, "BREAKC", 0},
    {8, "CALL", 7},
    {9, "CALLNZ", 7},
    {10, "CLAMP", 0},
    {11, "CLG", 0},
    {12, "CMOV", 0},
    {13, "CMP", 0},
    {14, "COLORCLAMP", 0},
    {15, "COMMENT", 3},
    {16, "CONTINUE", 7},
    {17, "CONTINUEC", 0},
    {18, "COS", 0},
    {19, "CRS", 0},
    {20, "DCLARRAY", 0},
    {21, "DCLDEF", 0},
    {22, "DCLPI", 0},
    {23, "DCLPIN", 0},
    {24, "DCLPP", 0},
    {25, "DCLPT", 0},
    {26, "DCLV", 0},
    {27, "DCLVOUT", 0},
    {28, "DEF", 0},
    {29, "DEFB", 5},
    {30, "DET", 0},
    {31, "DIST", 0},
    {32, "DIV", 0},
    {33, "DP2ADD", 0},
    {34, "DP3", 0},
    {35, "DP4", 0},
    {36, "DST", 0},
    {37, "DSX", 0},
    {38, "DSY", 0},
    {39, "ELSE", 7},
    {40, "END", 3},
    {41, "ENDIF", 7},
    {42, "ENDLOOP", 7},
    {43, "ENDMAIN", 3},
    {44, "EXN", 0},
    {45, "EXP", 0},
    {46, "EXPP", 0},
    {47, "FACEFORWARD", 0},
    {48, "FLR", 0},
    {49, "FRC", 0},
    {50, "FUNC", 0},
    {51, "FWIDTH", 0},
    {52, "IFC", 7},
    {53, "IFNZ", 7},
    {54, "INITV", 0},
    {55, "KILL", 0},
    {56, "LEN", 0},
    {57, "LIT", 0},
    {58, "LN", 0},
    {59, "LOD", 0},
    {60, "LOG", 0},
    {61, "LOGP", 0},
    {62, "LOOP", 7},
    {63, "LRP", 0},
    {64, "MAD", 0},
    {65, "MAX", 0},
    {66, "MEMEXPORT", 0},
    {67, "MEMIMPORT", 0},
    {68, "MIN", 0},
    {69, "MMUL", 0},
    {70, "MOD", 0},
    {71, "MOV", 0},
    {72, "MOVA", 0},
    {73, "MUL", 0},
    {74, "NOISE", 0},
    {75, "NOP", 0},
    {76, "NRM", 0},
    {77, "PIREDUCE", 0},
    {78, "POW", 0},
    {79, "PRECOMP", 0},
    {80, "PROJECT", 0},
    {81, "RCP", 0},
    {82, "REFLECT", 0},
    {83, "RET", 7},
    {84, "RND", 0},
    {85, "RSQ", 0},
    {86, "SET", 0},
    {87, "SGN", 0},
    {88, "SIN", 0},
    {89, "SINCOS", 0},
    {90, "SQRT", 0},
    {91, "SUB", 0},
    {92, "TAN", 0},
    {93, "TEXLD", 0},
    {94, "TEXLDB", 0},
    {95, "TEXLDD", 0},
    {96, "TEXLDMS", 0},
    {97, "TEXWEIGHT", 0},
    {98, "TRANSPOSE", 0},
    {99, "TRC", 0},
    {100, "DXSINCOS", 0},
    {101, "BREAK_LOGICALZ", 0},
    {102, "BREAK_LOGICALNZ", 0},
    {103, "CALL_LOGICALZ", 7},
    {104, "CALL_LOGICALNZ", 7},
    {105, "CASE", 7},
    {106, "CONTINUE_LOGICALZ", 0},
    {107, "CONTINUE_LOGICALNZ", 0},
    {108, "DEFAULT", 7},
    {109, "ENDSWITCH", 7},
    {110, "ENDFUNC", 0},
    {111, "IF_LOGICALZ", 7},
    {112, "IF_LOGICALNZ", 7},
    {113, "WHILE", 7},
    {114, "SWITCH", 7},
    {115, "RET_DYN", 3},
    {116, "RET_LOGICALZ", 1},
    {117, "RET_LOGICALNZ", 1},
    {118, "DCLCB", 0},
    {119, "INDEXED_TEMP_ARRAY", 0},
    {120, "INPUT_PRIMITIVE", 0},
    {121, "LITERAL", 0},
    {122, "MAX_OUTPUT_VERTEX_COUNT", 0},
    {123, "ODEPTH", 0},
    {124, "OUTPUT_TOPOLOGY", 0},
    {125, "OUTPUT", 0},
    {126, "INPUT", 0},
    {127, "VPRIM", 0},
    {128, "RESOURCE", 0},
    {129, "CUT", 0},
    {130, "DISCARD_LOGICALZ", 0},
    {131, "DISCARD_LOGICALNZ", 0},
    {132, "EMIT", 0},
    {133, "EMIT_THEN_CUT", 0},
    {134, "LOAD", 0},
    {135, "RESINFO", 0},
    {136, "SAMPLE", 0},
    {137, "SAMPLE_B", 0},
    {138, "SAMPLE_G", 0},
    {139, "SAMPLE_L", 0},
    {140, "SAMPLE_C", 0},
    {141, "SAMPLE_C_LZ", 0},
    {142, "I_NOT", 0},
    {143, "I_OR", 0},
    {144, "I_XOR", 0},
    {145, "I_ADD", 0},
    {146, "I_MAD", 0},
    {147, "I_MAX", 0},
    {148, "I_MIN", 0},
    {149, "I_MUL", 0},
    {150, "I_MUL_HIGH", 0},
    {151, "I_EQ", 0},
    {152, "I_GE", 0},
    {153, "I_LT", 0},
    {154, "I_NEGATE", 0},
    {155, "I_NE", 0},
    {156, "I_SHL", 0},
    {157, "I_SHR", 0},
    {158, "U_SHR", 0},
    {159, "U_DIV", 0},
    {160, "U_MOD", 0},
    {161, "U_MAD", 0},
    {162, "U_MAX", 0},
    {163, "U_MIN", 0},
    {164, "U_LT", 0},
    {165, "U_GE", 0},
    {166, "U_MUL", 0},
    {167, "U_MUL_HIGH", 0},
    {168, "FTOI", 0},
    {169, "FTOU", 0},
    {170, "ITOF", 0},
    {171, "UTOF", 0},
    {172, "AND", 0},
    {173, "CMOV_LOGICAL", 0},
    {174, "EQ", 0},
    {175, "EXP_VEC", 0},
    {176, "GE", 0},
    {177, "LOG_VEC", 0},
    {178, "LT", 0},
    {179, "NE", 0},
    {180, "ROUND_NEAR", 0},
    {181, "ROUND_NEG_INF", 0},
    {182, "ROUND_PLUS_INF", 0},
    {183, "ROUND_ZERO", 0},
    {184, "RSQ_VEC", 0},
    {185, "SIN_VEC", 0},
    {186, "COS_VEC", 0},
    {187, "SQRT_VEC", 0},
    {188, "Dp2", 0},
    {189, "Invariant Move", 0},
    {190, "scatter", 0},
    {191, "D_FREXP", 0},
    {192, "D_ADD", 0},
    {193, "D_MUL", 0},
    {194, "D_2_F", 0},
    {195, "F_2_D", 0},
    {196, "D_LDEXP", 0},
    {197, "D_FRAC", 0},
    {198, "D_MULADD", 0},
    {199, "FETCH4", 0},
    {200, "SAMPLEINFO", 0},
    {201, "GETLOD", 0},
    {202, "persistant_array", 0},
    {203, "dne", 0},
    {204, "deq", 0},
    {205, "dge", 0},
    {206, "dlt", 0},
    {207, "SAMPLEPOS", 0},
    {208, "D_DIV", 0},
    {209, "dcl_shared_temp", 0},
    {210, "init_shared_registers", 0},
    {211, "init_shared_registers", 0},
    {212, "dcl_num_thread_per_group", 0},
    {213, "dcl_total_num_thread_group", 0},
    {214, "dcl_lds_size_per_thread", 0},
    {215, "dcl_lds_sharing_mode", 0},
    {216, "lds_read_vec", 0},
    {217, "lds_write_vec", 0},
    {218, "fence", 0},
    {219, "lds_load_vec", 0},
    {220, "lds_store_vec", 0},
    {221, "dcl_uav", 0},
    {222, "dcl_raw_uav", 0},
    {223, "dcl_struct_uav", 0},
    {224, "uav_load", 0},
    {225, "uav_raw_load", 0},
    {226, "uav_struct_load", 0},
    {227, "uav_store", 0},
    {228, "uav_raw_store", 0},
    {229, "uav_struct_store", 0},
    {230, "uav_add", 0},
    {231, "uav_sub", 0},
    {232, "uav_rsub", 0},
    {233, "uav_min", 0},
    {234, "uav_max", 0},
    {235, "uav_umin", 0},
    {236, "uav_umax", 0},
    {237, "uav_and", 0},
    {238, "uav_or", 0},
    {239, "uav_xor", 0},
    {240, "uav_cmp", 0},
    {241, "uav_read_add", 0},
    {242, "uav_read_sub", 0},
    {243, "uav_read_rsub", 0},
    {244, "uav_read_min", 0},
    {245, "uav_read_max", 0},
    {246, "uav_read_umin", 0},
    {247, "uav_read_umax", 0},
    {248, "uav_read_and", 0},
    {249, "uav_read_or", 0},
    {250, "uav_read_xor", 0},
    {251, "uav_read_xchg", 0},
    {252, "uav_read_cmp_xchg", 0},
    {253, "append_buf_alloc", 0},
    {254, "append_buf_consume", 0},
    {255, "dcl_raw_srv", 0},
    {256, "dcl_struct_srv", 0},
    {257, "srv_raw_load", 0},
    {258, "srv_struct_load", 0},
    {259, "dcl_lds", 0},
    {260, "dcl_struct_lds", 0},
    {261, "lds_load", 0},
    {262, "lds_store", 0},
    {263, "lds_add", 0},
    {264, "lds_sub", 0},
    {265, "lds_rsub", 0},
    {266, "lds_min", 0},
    {267, "lds_max", 0},
    {268, "lds_umin", 0},
    {269, "lds_umax", 0},
    {270, "lds_and", 0},
    {271, "lds_or", 0},
    {272, "lds_xor", 0},
    {273, "lds_cmp", 0},
    {274, "lds_read_add", 0},
    {275, "lds_read_sub", 0},
    {276, "lds_read_rsub", 0},
    {277, "lds_read_min", 0},
    {278, "lds_read_max", 0},
    {279, "lds_read_umin", 0},
    {280, "lds_read_umax", 0},
    {281, "lds_read_and", 0},
    {282, "lds_read_or", 0},
    {283, "lds_read_xor", 0},
    {284, "lds_read_xchg", 0},
    {285, "lds_read_cmp_xchg", 0},
    {286, "CUT_STREAM", 0},
    {287, "EMIT_STREAM", 0},
    {288, "EMIT_THEN_CUT_STREAM", 0},
    {289, "SAMPLE_C_L", 0},
    {290, "SAMPLE_C_G", 0},
    {291, "SAMPLE_C_B", 0},
    {292, "icountbits", 0},
    {293, "ifirstbit", 0},
    {294, "icarry", 0},
    {295, "iborrow", 0},
    {296, "ibit_extract", 0},
    {297, "ubit_extract", 0},
    {298, "ubit_reverse", 0},
    {299, "dcl_num_icp", 0},
    {300, "dcl_num_ocp", 0},
    {301, "dcl_num_instances", 0},
    {302, "hs_cp_phase", 0},
    {303, "hs_fork_phase", 0},
    {304, "hs_join_phase", 0},
    {305, "endphase", 0},
    {306, "dcl_ts_domain", 0},
    {307, "dcl_ts_partition", 0},
    {308, "dcl_ts_output_primitive", 0},
    {309, "dcl_max_tessfactor", 0},
    {310, "dcl_function_body", 0},
    {311, "dcl_function_table", 0},
    {312, "dcl_interface_ptr", 0},
    {313, "fcall", 0},
    {314, "ubit_insert", 0},
    {315, "bufinfo", 0},
    {316, "fetch4_c", 0},
    {317, "fetch4_po", 0},
    {318, "fetch4_po_c", 0},
    {319, "dmax", 0},
    {320, "dmin", 0},
    {321, "f_2_f16", 0},
    {322, "f16_2_f", 0},
    {323, "unpack0", 0},
    {324, "unpack1", 0},
    {325, "unpack2", 0},
    {326, "unpack3", 0},
    {327, "bit_align", 0},
    {328, "byte_align", 0},
    {329, "u4lerp", 0},
    {330, "sad", 0},
    {331, "sad_hi", 0},
    {332, "sad_4", 0},
    {333, "f_2_u4", 0},
    {334, "eval_snapped", 0},
    {335, "eval_sample_index", 0},
    {336, "eval_centroid", 0},
    {337, "d_mov", 0},
    {338, "d_movc", 0},
    {339, "d_sqrt", 0},
    {340, "d_rcp", 0},
    {341, "d_rsq", 0},
    {342, "mdef", 0},
    {343, "mend", 0},
    {344, "mcall", 0},
    {345, "dcl_stream", 0},
    {346, "dcl_global_flags", 0},
    {347, "RCP_VEC", 0},
    {348, "CVT", 0},
    {349, "I_DIV", 0},
    {350, "JMP", 7},
    {351, "JNZ", 7},
    {352, "M4X4", 0},
    {353, "M4X3", 0},
    {354, "M3X4", 0},
    {355, "M3X3", 0},
    {356, "M3X2", 0},
    {357, "TARGET", 7},
    {358, "BREAK-FROM-SWITCH", 0},
};

// Rows are in texture type order, with the index repeated in the first column. The third column is
// a bit mask, not a count, and can have holes: 1darray has 0x5, bits 0 and 2, and 2d_plus_w has
// 0xb, bits 0, 1 and 3.
const ILPixTexPropsRow il_pixtex_props_table[kILPixTexRows] = {
    {0, "unknown", 0x7, 0},   {1, "1d", 0x1, 0},        {2, "2d", 0x3, 0},
    {3, "3d", 0x7, 0},        {4, "cubemap", 0x7, 0},   {5, "2dmsaa", 0x3, 0},
    {6, "4c", 0xf, 0},        {7, "buffer", 0x1, 0},    {8, "1darray", 0x5, 0},
    {9, "2darray", 0x7, 0},   {10, "2d_plus_w", 0xb, 0}, {11, "cubemap_plus_w", 0xf, 0},
    {12, "cubemaparray", 0x7, 0},
};
