/*
 * Holds the constant data that steers the IL-to-IR translation, together with the small lookups
 * that read it. The driver uses a statement's opcode as a row number: NextDirective says how the
 * statement is to be translated, and the same row supplies the IR opcode that MakeInst starts from
 * or the expansion program to run. The count lookups unpack a row's operand counts, and
 * numNeighbors adds how many further registers a matrix operand covers. The remaining arrays and
 * functions recode small IL field values into the IR's numbering. Nothing here changes at run
 * time, so calls may come in any order; what matters is that each array's positions agree with the
 * IL numbering used to index it.
 */
#include "backend/il/il2ir_table.h"

#include "backend/il/il_expansion_catalogue.h"

namespace {

// IR opcode numbers the table names.
constexpr uint32_t kIrAddFloat = 17;
// MakeInst casts these numbers straight to OpTables::Op, so each has to equal the enumerator of
// the same operation. For MUL, MAD, MAX, MIN, DP3 and DP4 the number in the row is only the
// default: when bit 16 of the opcode token is set, the option that keeps IEEE variants out is off
// and the target supports IEEE math, MakeInst switches the instruction to the IEEE or Dx10
// variant.
constexpr uint32_t kIrMulFloat = 18;
constexpr uint32_t kIrMulAddFloat = 19;
constexpr uint32_t kIrFloorFloat = 20;
constexpr uint32_t kIrFractFloat = 21;
constexpr uint32_t kIrMaxFloat = 22;
constexpr uint32_t kIrMinFloat = 24;
constexpr uint32_t kIrTruncFloat = 25;
constexpr uint32_t kIrDot3 = 27;
constexpr uint32_t kIrDot4 = 28;
// Besides MOV and INITV, the CVT row names this opcode, but there it is only a starting value:
// MakeInst replaces it with the entry of il2ir_cvt_op for the statement's two types. In that table
// it stands for the conversions that leave the bits as they are.
constexpr uint32_t kIrMovFloat = 48;
constexpr uint32_t kIrLit = 49;
constexpr uint32_t kIrExp = 53;
constexpr uint32_t kIrSqrt = 66;
constexpr uint32_t kIrSin = 74;
constexpr uint32_t kIrCos = 75;
// Named by the MEMIMPORT row, whose directive is 1. Such a statement goes to the declaration and
// subroutine handlers, so the one-instruction path in the driver does not build it from this
// number. The same holds for kIrMemInit and INDEXED_TEMP_ARRAY.
constexpr uint32_t kIrFetchVertex = 101;
// The LOD row is the one row with both an IR opcode and an expansion program. Its directive is 6,
// so the driver prepares the operands and runs the program; it does not go through the
// one-instruction path.
constexpr uint32_t kIrGetCompTexLod = 107;
constexpr uint32_t kIrMemInit = 181;
// Used in two places: by the FTOI row, which is translated once per written channel, and by
// il2ir_cvt_op for a CVT from f32 to i32, which takes the one-instruction path.
constexpr uint32_t kIrF2Int = 242;
constexpr uint32_t kIrInt2F = 245;
constexpr uint32_t kIrUInt2F = 246;
// MakeInst compares the entry it finds in il2ir_cvt_op with the OpTables names of this opcode and
// the next one, and builds a plain float move for either. The pair therefore marks f32/f16
// conversions in the table without being emitted by MakeInst for a CVT.
constexpr uint32_t kIrFlt32ToFlt16 = 259;
constexpr uint32_t kIrFlt16ToFlt32 = 260;
constexpr uint32_t kIrF2UInt = 290;
// The numbers from here to kIrFlt16ToInt16 are used by il2ir_cvt_op alone; no row of the
// instruction table names them. A change to one of them affects CVT statements only.
constexpr uint32_t kIrUint16ToFlt32 = 434;
constexpr uint32_t kIrInt16ToFlt32 = 435;
constexpr uint32_t kIrFlt16ToUint32 = 436;
constexpr uint32_t kIrFlt16ToInt32 = 437;
// Serves both 32-bit integer destinations. Widening an unsigned 16-bit value fills the upper half
// with zeros, and the resulting bits are the same whether they are then read as u32 or i32. For a
// signed source kIrInt16ToInt32 plays the same double role: the source's signedness decides, not
// the destination's.
constexpr uint32_t kIrUint16ToInt32 = 438;
constexpr uint32_t kIrInt16ToInt32 = 439;
constexpr uint32_t kIrUint32ToFlt16 = 440;
constexpr uint32_t kIrInt32ToFlt16 = 441;
constexpr uint32_t kIrUint16ToFlt16 = 442;
constexpr uint32_t kIrInt16ToFlt16 = 443;
constexpr uint32_t kIrFlt32ToUint16 = 444;
constexpr uint32_t kIrFlt16ToUint16 = 445;
constexpr uint32_t kIrFlt32ToInt16 = 446;
// Covers four entries of il2ir_cvt_op: u32 and i32 sources, each to u16 and i16. Narrowing between
// integers has no separate opcode for signedness here, unlike narrowing from f32 or f16, where the
// u16 and i16 destinations have opcodes of their own.
constexpr uint32_t kIrInt32ToInt16 = 447;
constexpr uint32_t kIrFlt16ToInt16 = 448;

// The arguments come in the order destinations, sources, additional tokens, which is not the order
// of the fields in the packed word: the lookups below read sources from the low 16 bits,
// destinations from bits 16-19 and additional tokens from bit 20 up. Swapping the first two
// arguments in a row still compiles and gives wrong operand counts.
constexpr uint32_t Counts(uint32_t dst, uint32_t src, uint32_t additional) {
  return IL2IRCounts(dst, src, additional);
}


}  // namespace

// The row's position is its IL opcode, and the number in the trailing comment repeats it, so a row
// inserted or dropped in the middle shifts every later opcode. The fields are IR opcode, packed
// counts, directive and expansion program, and they must fit together. Directives 5 and 8 build an
// instruction from the first field, so it has to name a real operation, as in ADD with 17.
// Directive 6 needs a program, because ProgramOperands fails the compile on a null one. Rows
// missing at the end would be zero-filled by the language and so read as directive 0.
const IL2IR_INST IL2IR_InstTable[kIL2IRRecords] = {
    {0, Counts(0, 0, 0), 2, nullptr},  // 0 UNKNOWN
    {0, Counts(1, 1, 0), 6, ABS_IL_EXPANSION},  // 1 ABS
    {0, Counts(1, 1, 0), 6, ACOS_IL_EXPANSION},  // 2 ACOS
    {kIrAddFloat, Counts(1, 2, 0), 5, nullptr},  // 3 ADD
    {0, Counts(1, 1, 0), 6, ASIN_IL_EXPANSION},  // 4 ASIN
    {0, Counts(1, 1, 0), 6, ATAN_IL_EXPANSION},  // 5 ATAN
    {0, Counts(0, 0, 0), 6, BREAK_SUPPORT_IL_EXPANSION},  // 6 BREAK
    {0, Counts(0, 2, 0), 6, BREAKC_IL_EXPANSION},  // 7 BREAKC
    {0, Counts(0, 0, 1), 1, nullptr},  // 8 CALL
    {0, Counts(0, 1, 1), 4, nullptr},  // 9 CALLNZ
    {0, Counts(1, 3, 0), 6, CLAMP_IL_EXPANSION},  // 10 CLAMP
    {0, Counts(1, 1, 0), 6, CLG_IL_EXPANSION},  // 11 CLG
    {0, Counts(1, 2, 0), 6, CMOV_IL_EXPANSION},  // 12 CMOV
    {0, Counts(1, 3, 0), 6, CMP_IL_EXPANSION_WITH_CND},  // 13 CMP
    {0, Counts(1, 1, 0), 6, COLORCLAMP_IL_EXPANSION},  // 14 COLORCLAMP
    {0, Counts(0, 0, 1), 4, nullptr},  // 15 COMMENT
    {0, Counts(0, 0, 0), 6, CONTINUE_IL_EXPANSION},  // 16 CONTINUE
    {0, Counts(0, 2, 0), 6, CONTINUEC_IL_EXPANSION},  // 17 CONTINUEC
    {kIrCos, Counts(1, 1, 0), 5, nullptr},  // 18 COS
    {0, Counts(1, 2, 0), 6, CRS_IL_EXPANSION},  // 19 CRS
    {0, Counts(0, 2, 0), 1, nullptr},  // 20 DCLARRAY
    {0, Counts(1, 0, 0), 1, nullptr},  // 21 DCLDEF
    {0, Counts(1, 0, 0), 1, nullptr},  // 22 DCLPI
    {0, Counts(1, 0, 0), 1, nullptr},  // 23 DCLPIN
    {0, Counts(1, 0, 0), 1, nullptr},  // 24 DCLPP
    {0, Counts(0, 0, 0), 1, nullptr},  // 25 DCLPT
    {0, Counts(1, 0, 0), 1, nullptr},  // 26 DCLV
    {0, Counts(1, 0, 0), 1, nullptr},  // 27 DCLVOUT
    {0, Counts(1, 0, 4), 1, nullptr},  // 28 DEF
    {0, Counts(1, 0, 1), 1, nullptr},  // 29 DEFB
    {0, Counts(1, 1, 0), 6, DET_IL_EXPANSION},  // 30 DET
    {0, Counts(1, 2, 0), 6, DIST_IL_EXPANSION},  // 31 DIST
    {0, Counts(1, 2, 0), 6, DIV_IL_EXPANSION},  // 32 DIV
    {0, Counts(1, 3, 0), 6, DP2ADD_IL_EXPANSION},  // 33 DP2ADD
    {kIrDot3, Counts(1, 2, 0), 5, nullptr},  // 34 DP3
    {kIrDot4, Counts(1, 2, 0), 5, nullptr},  // 35 DP4
    {0, Counts(1, 2, 0), 6, DST_IL_EXPANSION},  // 36 DST
    {0, Counts(1, 1, 0), 6, DSX_IL_TEXTURE_EXPANSION},  // 37 DSX
    {0, Counts(1, 1, 0), 6, DSY_IL_TEXTURE_EXPANSION},  // 38 DSY
    {0, Counts(0, 0, 0), 6, ELSE_IL_EXPANSION},  // 39 ELSE
    {0, Counts(0, 0, 0), 4, nullptr},  // 40 END
    {0, Counts(0, 0, 0), 6, ENDIF_IL_EXPANSION},  // 41 ENDIF
    {0, Counts(0, 0, 0), 6, LOOPEND_IL_EXPANSION},  // 42 ENDLOOP
    {0, Counts(0, 0, 0), 1, nullptr},  // 43 ENDMAIN
    {0, Counts(1, 1, 0), 6, EXN_IL_EXPANSION},  // 44 EXN
    {kIrExp, Counts(1, 1, 0), 5, nullptr},  // 45 EXP
    {0, Counts(1, 1, 0), 6, EXPP_IL_EXPANSION},  // 46 EXPP
    {0, Counts(1, 3, 0), 6, FACEFORWARD_IL_EXPANSION_WITH_CNDGE},  // 47 FACEFORWARD
    {kIrFloorFloat, Counts(1, 1, 0), 5, nullptr},  // 48 FLR
    {kIrFractFloat, Counts(1, 1, 0), 5, nullptr},  // 49 FRC
    {0, Counts(0, 0, 1), 1, nullptr},  // 50 FUNC
    {0, Counts(1, 1, 0), 6, FWIDTH_IL_EXPANSION},  // 51 FWIDTH
    {0, Counts(0, 2, 0), 6, IFC_IL_EXPANSION},  // 52 IFC
    {0, Counts(0, 1, 0), 6, IFNZ_IL_EXPANSION},  // 53 IFNZ
    {kIrMovFloat, Counts(1, 1, 0), 5, nullptr},  // 54 INITV
    {0, Counts(0, 1, 0), 6, KILL_IL_EXPANSION},  // 55 KILL
    {0, Counts(1, 1, 0), 6, LEN_IL_EXPANSION},  // 56 LEN
    {kIrLit, Counts(1, 1, 0), 5, nullptr},  // 57 LIT
    {0, Counts(1, 1, 0), 6, LN_IL_EXPANSION},  // 58 LN
    {kIrGetCompTexLod, Counts(1, 1, 0), 6, LOD_IL_EXPANSION},  // 59 LOD
    {0, Counts(1, 1, 0), 6, LOG_IL_EXPANSION},  // 60 LOG
    {0, Counts(1, 1, 0), 6, LOGP_IL_EXPANSION},  // 61 LOGP
    {0, Counts(0, 1, 0), 6, LOOP_IL_EXPANSION},  // 62 LOOP
    {0, Counts(1, 3, 0), 6, LRP_IL_EXPANSION},  // 63 LRP
    {kIrMulAddFloat, Counts(1, 3, 0), 5, nullptr},  // 64 MAD
    {kIrMaxFloat, Counts(1, 2, 0), 5, nullptr},  // 65 MAX
    {0, Counts(0, 2, 0), 1, nullptr},  // 66 MEMEXPORT
    {kIrFetchVertex, Counts(1, 1, 0), 1, nullptr},  // 67 MEMIMPORT
    {kIrMinFloat, Counts(1, 2, 0), 5, nullptr},  // 68 MIN
    {0, Counts(1, 2, 0), 7, nullptr /* MMUL_IL_EXPANSION: the reader replaces MMUL, so it is not carried */},  // 69 MMUL
    {0, Counts(1, 2, 0), 6, MOD_IL_EXPANSION},  // 70 MOD
    {kIrMovFloat, Counts(1, 1, 0), 5, nullptr},  // 71 MOV
    {0, Counts(1, 1, 0), 6, MOVA_IL_EXPANSION},  // 72 MOVA
    {kIrMulFloat, Counts(1, 2, 0), 5, nullptr},  // 73 MUL
    {0, Counts(1, 1, 0), 6, ERROR_UNSUPPORTED_EXPANSION},  // 74 NOISE
    {0, Counts(0, 0, 0), 6, NOP_IL_EXPANSION},  // 75 NOP
    {0, Counts(1, 1, 0), 6, NRM_IL_EXPANSION},  // 76 NRM
    {0, Counts(1, 1, 0), 6, PIREDUCE_IL_EXPANSION},  // 77 PIREDUCE
    {0, Counts(1, 2, 0), 6, POW_IL_EXPANSION},  // 78 POW
    {0, Counts(0, 0, 1), 0, nullptr},  // 79 PRECOMP
    {0, Counts(1, 1, 0), 6, PROJECT_IL_EXPANSION},  // 80 PROJECT
    {0, Counts(1, 1, 0), 6, RCP_IL_EXPANSION},  // 81 RCP
    {0, Counts(1, 2, 0), 6, REFLECT_IL_EXPANSION},  // 82 REFLECT
    {0, Counts(0, 0, 0), 1, nullptr},  // 83 RET
    {0, Counts(1, 1, 0), 6, RND_IL_EXPANSION},  // 84 RND
    {0, Counts(1, 1, 0), 6, RSQ_IL_EXPANSION},  // 85 RSQ
    {0, Counts(1, 2, 0), 6, SET_IL_EXPANSION},  // 86 SET
    {0, Counts(1, 1, 0), 6, SGN_IL_EXPANSION},  // 87 SGN
    {kIrSin, Counts(1, 1, 0), 5, nullptr},  // 88 SIN
    {0, Counts(1, 1, 0), 6, SINCOS_IL_EXPANSION_USE_HWSINCOS},  // 89 SINCOS
    {kIrSqrt, Counts(1, 1, 0), 5, nullptr},  // 90 SQRT
    {0, Counts(1, 2, 0), 6, SUB_IL_EXPANSION},  // 91 SUB
    {0, Counts(1, 1, 0), 6, TAN_IL_EXPANSION_USE_HWSINCOS},  // 92 TAN
    {0, Counts(1, 1, 0), 6, TEXLD_IL_EXPANSION_FELK},  // 93 TEXLD
    {0, Counts(1, 2, 0), 6, TEXLD_IL_EXPANSION_FELK},  // 94 TEXLDB
    {0, Counts(1, 3, 0), 6, TEXLD_IL_EXPANSION_FELK},  // 95 TEXLDD
    {0, Counts(1, 1, 0), 6, TEXLD_IL_EXPANSION_FELK},  // 96 TEXLDMS
    {0, Counts(1, 1, 0), 6, TEXLD_IL_EXPANSION_FELK},  // 97 TEXWEIGHT
    {0, Counts(1, 1, 0), 6, TRANSPOSE_IL_EXPANSION},  // 98 TRANSPOSE
    {kIrTruncFloat, Counts(1, 1, 0), 5, nullptr},  // 99 TRC
    {0, Counts(1, 3, 0), 6, SINCOS_IL_EXPANSION_USE_HWSINCOS},  // 100 DXSINCOS
    {0, Counts(0, 0, 0), 2, nullptr},  // 101 BREAK_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 102 BREAK_LOGICALNZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 103 CALL_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 104 CALL_LOGICALNZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 105 CASE
    {0, Counts(0, 0, 0), 2, nullptr},  // 106 CONTINUE_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 107 CONTINUE_LOGICALNZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 108 DEFAULT
    {0, Counts(0, 0, 0), 2, nullptr},  // 109 ENDSWITCH
    {0, Counts(0, 0, 0), 2, nullptr},  // 110 ENDFUNC
    {0, Counts(0, 0, 0), 2, nullptr},  // 111 IF_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 112 IF_LOGICALNZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 113 WHILE
    {0, Counts(0, 0, 0), 2, nullptr},  // 114 SWITCH
    {0, Counts(0, 0, 0), 1, nullptr},  // 115 RET_DYN
    {0, Counts(0, 0, 0), 2, nullptr},  // 116 RET_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 117 RET_LOGICALNZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 118 DCLCB
    {kIrMemInit, Counts(0, 1, 0), 1, nullptr},  // 119 INDEXED_TEMP_ARRAY
    {0, Counts(0, 0, 0), 2, nullptr},  // 120 INPUT_PRIMITIVE
    {0, Counts(0, 0, 0), 2, nullptr},  // 121 LITERAL
    {0, Counts(0, 0, 0), 1, nullptr},  // 122 MAX_OUTPUT_VERTEX_COUNT
    {0, Counts(0, 0, 0), 2, nullptr},  // 123 ODEPTH
    {0, Counts(0, 0, 0), 2, nullptr},  // 124 OUTPUT_TOPOLOGY
    {0, Counts(0, 0, 0), 2, nullptr},  // 125 OUTPUT
    {0, Counts(0, 0, 0), 2, nullptr},  // 126 INPUT
    {0, Counts(0, 0, 0), 2, nullptr},  // 127 VPRIM
    {0, Counts(0, 0, 0), 2, nullptr},  // 128 RESOURCE
    {0, Counts(0, 0, 0), 2, nullptr},  // 129 CUT
    {0, Counts(0, 0, 0), 2, nullptr},  // 130 DISCARD_LOGICALZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 131 DISCARD_LOGICALNZ
    {0, Counts(0, 0, 0), 1, nullptr},  // 132 EMIT
    {0, Counts(0, 0, 0), 2, nullptr},  // 133 EMIT_THEN_CUT
    {0, Counts(0, 0, 0), 2, nullptr},  // 134 LOAD
    {0, Counts(0, 0, 0), 2, nullptr},  // 135 RESINFO
    {0, Counts(0, 0, 0), 2, nullptr},  // 136 SAMPLE
    {0, Counts(0, 0, 0), 2, nullptr},  // 137 SAMPLE_B
    {0, Counts(0, 0, 0), 2, nullptr},  // 138 SAMPLE_G
    {0, Counts(0, 0, 0), 2, nullptr},  // 139 SAMPLE_L
    {0, Counts(0, 0, 0), 2, nullptr},  // 140 SAMPLE_C
    {0, Counts(0, 0, 0), 2, nullptr},  // 141 SAMPLE_C_LZ
    {0, Counts(0, 0, 0), 2, nullptr},  // 142 I_NOT
    {0, Counts(0, 0, 0), 2, nullptr},  // 143 I_OR
    {0, Counts(0, 0, 0), 2, nullptr},  // 144 I_XOR
    {0, Counts(0, 0, 0), 2, nullptr},  // 145 I_ADD
    {0, Counts(0, 0, 0), 2, nullptr},  // 146 I_MAD
    {0, Counts(0, 0, 0), 2, nullptr},  // 147 I_MAX
    {0, Counts(0, 0, 0), 2, nullptr},  // 148 I_MIN
    {0, Counts(0, 0, 0), 2, nullptr},  // 149 I_MUL
    {0, Counts(0, 0, 0), 2, nullptr},  // 150 I_MUL_HIGH
    {0, Counts(0, 0, 0), 2, nullptr},  // 151 I_EQ
    {0, Counts(0, 0, 0), 2, nullptr},  // 152 I_GE
    {0, Counts(0, 0, 0), 2, nullptr},  // 153 I_LT
    {0, Counts(0, 0, 0), 2, nullptr},  // 154 I_NEGATE
    {0, Counts(0, 0, 0), 2, nullptr},  // 155 I_NE
    {0, Counts(0, 0, 0), 2, nullptr},  // 156 I_SHL
    {0, Counts(0, 0, 0), 2, nullptr},  // 157 I_SHR
    {0, Counts(0, 0, 0), 2, nullptr},  // 158 U_SHR
    {0, Counts(0, 0, 0), 2, nullptr},  // 159 U_DIV
    {0, Counts(0, 0, 0), 2, nullptr},  // 160 U_MOD
    {0, Counts(0, 0, 0), 2, nullptr},  // 161 U_MAD
    {0, Counts(0, 0, 0), 2, nullptr},  // 162 U_MAX
    {0, Counts(0, 0, 0), 2, nullptr},  // 163 U_MIN
    {0, Counts(0, 0, 0), 2, nullptr},  // 164 U_LT
    {0, Counts(0, 0, 0), 2, nullptr},  // 165 U_GE
    {0, Counts(0, 0, 0), 2, nullptr},  // 166 U_MUL
    {0, Counts(0, 0, 0), 2, nullptr},  // 167 U_MUL_HIGH
    {kIrF2Int, Counts(1, 1, 0), 8, nullptr},  // 168 FTOI
    {0, Counts(0, 0, 0), 2, nullptr},  // 169 FTOU
    {0, Counts(0, 0, 0), 2, nullptr},  // 170 ITOF
    {0, Counts(0, 0, 0), 2, nullptr},  // 171 UTOF
    {0, Counts(0, 0, 0), 2, nullptr},  // 172 AND
    {0, Counts(0, 0, 0), 2, nullptr},  // 173 CMOV_LOGICAL
    {0, Counts(0, 0, 0), 2, nullptr},  // 174 EQ
    {0, Counts(0, 0, 0), 2, nullptr},  // 175 EXP_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 176 GE
    {0, Counts(0, 0, 0), 2, nullptr},  // 177 LOG_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 178 LT
    {0, Counts(0, 0, 0), 2, nullptr},  // 179 NE
    {0, Counts(0, 0, 0), 2, nullptr},  // 180 ROUND_NEAR
    {0, Counts(0, 0, 0), 2, nullptr},  // 181 ROUND_NEG_INF
    {0, Counts(0, 0, 0), 2, nullptr},  // 182 ROUND_PLUS_INF
    {0, Counts(0, 0, 0), 2, nullptr},  // 183 ROUND_ZERO
    {0, Counts(0, 0, 0), 2, nullptr},  // 184 RSQ_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 185 SIN_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 186 COS_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 187 SQRT_VEC
    {0, Counts(0, 0, 0), 2, nullptr},  // 188 Dp2
    {0, Counts(1, 1, 0), 6, INV_MOV_IL_EXPANSION},  // 189 Invariant Move
    {0, Counts(0, 0, 0), 2, nullptr},  // 190 scatter
    {0, Counts(0, 0, 0), 2, nullptr},  // 191 D_FREXP
    {0, Counts(0, 0, 0), 2, nullptr},  // 192 D_ADD
    {0, Counts(0, 0, 0), 2, nullptr},  // 193 D_MUL
    {0, Counts(0, 0, 0), 2, nullptr},  // 194 D_2_F
    {0, Counts(0, 0, 0), 2, nullptr},  // 195 F_2_D
    {0, Counts(0, 0, 0), 2, nullptr},  // 196 D_LDEXP
    {0, Counts(0, 0, 0), 2, nullptr},  // 197 D_FRAC
    {0, Counts(0, 0, 0), 2, nullptr},  // 198 D_MULADD
    {0, Counts(0, 0, 0), 2, nullptr},  // 199 FETCH4
    {0, Counts(0, 0, 0), 2, nullptr},  // 200 SAMPLEINFO
    {0, Counts(0, 0, 0), 2, nullptr},  // 201 GETLOD
    {0, Counts(0, 0, 0), 2, nullptr},  // 202 persistant_array
    {0, Counts(0, 0, 0), 2, nullptr},  // 203 dne
    {0, Counts(0, 0, 0), 2, nullptr},  // 204 deq
    {0, Counts(0, 0, 0), 2, nullptr},  // 205 dge
    {0, Counts(0, 0, 0), 2, nullptr},  // 206 dlt
    {0, Counts(0, 0, 0), 2, nullptr},  // 207 SAMPLEPOS
    {0, Counts(0, 0, 0), 2, nullptr},  // 208 D_DIV
    {0, Counts(0, 0, 0), 2, nullptr},  // 209 dcl_shared_temp
    {0, Counts(0, 0, 0), 2, nullptr},  // 210 init_shared_registers
    {0, Counts(0, 0, 0), 2, nullptr},  // 211 init_shared_registers
    {0, Counts(0, 0, 0), 2, nullptr},  // 212 dcl_num_thread_per_group
    {0, Counts(0, 0, 0), 2, nullptr},  // 213 dcl_total_num_thread_group
    {0, Counts(0, 0, 0), 2, nullptr},  // 214 dcl_lds_size_per_thread
    {0, Counts(0, 0, 0), 2, nullptr},  // 215 dcl_lds_sharing_mode
    {0, Counts(0, 0, 0), 2, nullptr},  // 216 lds_read_vec
    {0, Counts(0, 0, 0), 2, nullptr},  // 217 lds_write_vec
    {0, Counts(0, 0, 0), 2, nullptr},  // 218 fence
    {0, Counts(0, 0, 0), 2, nullptr},  // 219 lds_load_vec
    {0, Counts(0, 0, 0), 2, nullptr},  // 220 lds_store_vec
    {0, Counts(0, 0, 0), 2, nullptr},  // 221 dcl_uav
    {0, Counts(0, 0, 0), 2, nullptr},  // 222 dcl_raw_uav
    {0, Counts(0, 0, 0), 2, nullptr},  // 223 dcl_struct_uav
    {0, Counts(0, 0, 0), 2, nullptr},  // 224 uav_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 225 uav_raw_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 226 uav_struct_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 227 uav_store
    {0, Counts(0, 0, 0), 2, nullptr},  // 228 uav_raw_store
    {0, Counts(0, 0, 0), 2, nullptr},  // 229 uav_struct_store
    {0, Counts(0, 0, 0), 2, nullptr},  // 230 uav_add
    {0, Counts(0, 0, 0), 2, nullptr},  // 231 uav_sub
    {0, Counts(0, 0, 0), 2, nullptr},  // 232 uav_rsub
    {0, Counts(0, 0, 0), 2, nullptr},  // 233 uav_min
    {0, Counts(0, 0, 0), 2, nullptr},  // 234 uav_max
    {0, Counts(0, 0, 0), 2, nullptr},  // 235 uav_umin
    {0, Counts(0, 0, 0), 2, nullptr},  // 236 uav_umax
    {0, Counts(0, 0, 0), 2, nullptr},  // 237 uav_and
    {0, Counts(0, 0, 0), 2, nullptr},  // 238 uav_or
    {0, Counts(0, 0, 0), 2, nullptr},  // 239 uav_xor
    {0, Counts(0, 0, 0), 2, nullptr},  // 240 uav_cmp
    {0, Counts(0, 0, 0), 2, nullptr},  // 241 uav_read_add
    {0, Counts(0, 0, 0), 2, nullptr},  // 242 uav_read_sub
    {0, Counts(0, 0, 0), 2, nullptr},  // 243 uav_read_rsub
    {0, Counts(0, 0, 0), 2, nullptr},  // 244 uav_read_min
    {0, Counts(0, 0, 0), 2, nullptr},  // 245 uav_read_max
    {0, Counts(0, 0, 0), 2, nullptr},  // 246 uav_read_umin
    {0, Counts(0, 0, 0), 2, nullptr},  // 247 uav_read_umax
    {0, Counts(0, 0, 0), 2, nullptr},  // 248 uav_read_and
    {0, Counts(0, 0, 0), 2, nullptr},  // 249 uav_read_or
    {0, Counts(0, 0, 0), 2, nullptr},  // 250 uav_read_xor
    {0, Counts(0, 0, 0), 2, nullptr},  // 251 uav_read_xchg
    {0, Counts(0, 0, 0), 2, nullptr},  // 252 uav_read_cmp_xchg
    {0, Counts(0, 0, 0), 2, nullptr},  // 253 append_buf_alloc
    {0, Counts(0, 0, 0), 2, nullptr},  // 254 append_buf_consume
    {0, Counts(0, 0, 0), 2, nullptr},  // 255 dcl_raw_srv
    {0, Counts(0, 0, 0), 2, nullptr},  // 256 dcl_struct_srv
    {0, Counts(0, 0, 0), 2, nullptr},  // 257 srv_raw_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 258 srv_struct_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 259 dcl_lds
    {0, Counts(0, 0, 0), 2, nullptr},  // 260 dcl_struct_lds
    {0, Counts(0, 0, 0), 2, nullptr},  // 261 lds_load
    {0, Counts(0, 0, 0), 2, nullptr},  // 262 lds_store
    {0, Counts(0, 0, 0), 2, nullptr},  // 263 lds_add
    {0, Counts(0, 0, 0), 2, nullptr},  // 264 lds_sub
    {0, Counts(0, 0, 0), 2, nullptr},  // 265 lds_rsub
    {0, Counts(0, 0, 0), 2, nullptr},  // 266 lds_min
    {0, Counts(0, 0, 0), 2, nullptr},  // 267 lds_max
    {0, Counts(0, 0, 0), 2, nullptr},  // 268 lds_umin
    {0, Counts(0, 0, 0), 2, nullptr},  // 269 lds_umax
    {0, Counts(0, 0, 0), 2, nullptr},  // 270 lds_and
    {0, Counts(0, 0, 0), 2, nullptr},  // 271 lds_or
    {0, Counts(0, 0, 0), 2, nullptr},  // 272 lds_xor
    {0, Counts(0, 0, 0), 2, nullptr},  // 273 lds_cmp
    {0, Counts(0, 0, 0), 2, nullptr},  // 274 lds_read_add
    {0, Counts(0, 0, 0), 2, nullptr},  // 275 lds_read_sub
    {0, Counts(0, 0, 0), 2, nullptr},  // 276 lds_read_rsub
    {0, Counts(0, 0, 0), 2, nullptr},  // 277 lds_read_min
    {0, Counts(0, 0, 0), 2, nullptr},  // 278 lds_read_max
    {0, Counts(0, 0, 0), 2, nullptr},  // 279 lds_read_umin
    {0, Counts(0, 0, 0), 2, nullptr},  // 280 lds_read_umax
    {0, Counts(0, 0, 0), 2, nullptr},  // 281 lds_read_and
    {0, Counts(0, 0, 0), 2, nullptr},  // 282 lds_read_or
    {0, Counts(0, 0, 0), 2, nullptr},  // 283 lds_read_xor
    {0, Counts(0, 0, 0), 2, nullptr},  // 284 lds_read_xchg
    {0, Counts(0, 0, 0), 2, nullptr},  // 285 lds_read_cmp_xchg
    {0, Counts(0, 0, 0), 2, nullptr},  // 286 CUT_STREAM
    {0, Counts(0, 0, 0), 2, nullptr},  // 287 EMIT_STREAM
    {0, Counts(0, 0, 0), 2, nullptr},  // 288 EMIT_THEN_CUT_STREAM
    {0, Counts(0, 0, 0), 2, nullptr},  // 289 SAMPLE_C_L
    {0, Counts(0, 0, 0), 2, nullptr},  // 290 SAMPLE_C_G
    {0, Counts(0, 0, 0), 2, nullptr},  // 291 SAMPLE_C_B
    {0, Counts(0, 0, 0), 2, nullptr},  // 292 icountbits
    {0, Counts(0, 0, 0), 2, nullptr},  // 293 ifirstbit
    {0, Counts(0, 0, 0), 2, nullptr},  // 294 icarry
    {0, Counts(0, 0, 0), 2, nullptr},  // 295 iborrow
    {0, Counts(0, 0, 0), 2, nullptr},  // 296 ibit_extract
    {0, Counts(0, 0, 0), 2, nullptr},  // 297 ubit_extract
    {0, Counts(0, 0, 0), 2, nullptr},  // 298 ubit_reverse
    {0, Counts(0, 0, 0), 2, nullptr},  // 299 dcl_num_icp
    {0, Counts(0, 0, 0), 2, nullptr},  // 300 dcl_num_ocp
    {0, Counts(0, 0, 0), 2, nullptr},  // 301 dcl_num_instances
    {0, Counts(0, 0, 0), 2, nullptr},  // 302 hs_cp_phase
    {0, Counts(0, 0, 0), 2, nullptr},  // 303 hs_fork_phase
    {0, Counts(0, 0, 0), 2, nullptr},  // 304 hs_join_phase
    {0, Counts(0, 0, 0), 2, nullptr},  // 305 endphase
    {0, Counts(0, 0, 0), 2, nullptr},  // 306 dcl_ts_domain
    {0, Counts(0, 0, 0), 2, nullptr},  // 307 dcl_ts_partition
    {0, Counts(0, 0, 0), 2, nullptr},  // 308 dcl_ts_output_primitive
    {0, Counts(0, 0, 0), 2, nullptr},  // 309 dcl_max_tessfactor
    {0, Counts(0, 0, 0), 2, nullptr},  // 310 dcl_function_body
    {0, Counts(0, 0, 0), 2, nullptr},  // 311 dcl_function_table
    {0, Counts(0, 0, 0), 2, nullptr},  // 312 dcl_interface_ptr
    {0, Counts(0, 0, 0), 2, nullptr},  // 313 fcall
    {0, Counts(0, 0, 0), 2, nullptr},  // 314 ubit_insert
    {0, Counts(0, 0, 0), 2, nullptr},  // 315 bufinfo
    {0, Counts(0, 0, 0), 2, nullptr},  // 316 fetch4_c
    {0, Counts(0, 0, 0), 2, nullptr},  // 317 fetch4_po
    {0, Counts(0, 0, 0), 2, nullptr},  // 318 fetch4_po_c
    {0, Counts(0, 0, 0), 2, nullptr},  // 319 dmax
    {0, Counts(0, 0, 0), 2, nullptr},  // 320 dmin
    {0, Counts(0, 0, 0), 2, nullptr},  // 321 f_2_f16
    {0, Counts(0, 0, 0), 2, nullptr},  // 322 f16_2_f
    {0, Counts(0, 0, 0), 2, nullptr},  // 323 unpack0
    {0, Counts(0, 0, 0), 2, nullptr},  // 324 unpack1
    {0, Counts(0, 0, 0), 2, nullptr},  // 325 unpack2
    {0, Counts(0, 0, 0), 2, nullptr},  // 326 unpack3
    {0, Counts(0, 0, 0), 2, nullptr},  // 327 bit_align
    {0, Counts(0, 0, 0), 2, nullptr},  // 328 byte_align
    {0, Counts(0, 0, 0), 2, nullptr},  // 329 u4lerp
    {0, Counts(0, 0, 0), 2, nullptr},  // 330 sad
    {0, Counts(0, 0, 0), 2, nullptr},  // 331 sad_hi
    {0, Counts(0, 0, 0), 2, nullptr},  // 332 sad_4
    {0, Counts(0, 0, 0), 2, nullptr},  // 333 f_2_u4
    {0, Counts(0, 0, 0), 2, nullptr},  // 334 eval_snapped
    {0, Counts(0, 0, 0), 2, nullptr},  // 335 eval_sample_index
    {0, Counts(0, 0, 0), 2, nullptr},  // 336 eval_centroid
    {0, Counts(0, 0, 0), 2, nullptr},  // 337 d_mov
    {0, Counts(0, 0, 0), 2, nullptr},  // 338 d_movc
    {0, Counts(0, 0, 0), 2, nullptr},  // 339 d_sqrt
    {0, Counts(0, 0, 0), 2, nullptr},  // 340 d_rcp
    {0, Counts(0, 0, 0), 2, nullptr},  // 341 d_rsq
    {0, Counts(0, 0, 0), 2, nullptr},  // 342 mdef
    {0, Counts(0, 0, 0), 2, nullptr},  // 343 mend
    {0, Counts(0, 0, 0), 2, nullptr},  // 344 mcall
    {0, Counts(0, 0, 0), 2, nullptr},  // 345 dcl_stream
    {0, Counts(0, 0, 0), 2, nullptr},  // 346 dcl_global_flags
    {0, Counts(0, 0, 0), 2, nullptr},  // 347 RCP_VEC
    {kIrMovFloat, Counts(1, 1, 0), 5, nullptr},  // 348 CVT
    {0, Counts(0, 0, 0), 2, nullptr},  // 349 I_DIV
    {0, Counts(0, 0, 1), 4, nullptr},  // 350 JMP
    {0, Counts(0, 1, 1), 4, nullptr},  // 351 JNZ
    {0, Counts(1, 2, 0), 6, M4X4_IL_EXT_EXPANSION},  // 352 M4X4
    {0, Counts(1, 2, 0), 6, M4X3_IL_EXT_EXPANSION},  // 353 M4X3
    {0, Counts(1, 2, 0), 6, M3X4_IL_EXT_EXPANSION},  // 354 M3X4
    {0, Counts(1, 2, 0), 6, M3X3_IL_EXT_EXPANSION},  // 355 M3X3
    {0, Counts(1, 2, 0), 6, M3X2_IL_EXT_EXPANSION},  // 356 M3X2
    {0, Counts(0, 0, 1), 4, nullptr},  // 357 TARGET
    {0, Counts(0, 0, 0), 1, nullptr},  // 358 BREAK-FROM-SWITCH
};

#undef IL_EXPANSION

// Counts source operands, not registers: M4X4 answers 2 although its second source covers four
// registers, which numNeighbors reports. An opcode past the table answers 0, as in the two lookups
// that follow, so a caller cannot tell it from an operation without sources; NextDirective is the
// lookup that separates them. The table is a parameter because the driver asks ILCurrentTable for
// the one in force.
uint32_t numSourceRegisters(uint32_t op, const IL2IR_INST* table) {
  return op < kIL2IRRecords ? (table[op].counts & 0xFFFFu) : 0;
}

// The mask is needed because the additional-token count sits directly above this field. For DEF,
// with one destination and four additional tokens, the word is 0x00410000; shifted by 16 it is
// 0x41, and only the mask reduces that to 1. The field is four bits wide, so a row can state at
// most 15 destinations.
uint32_t numDestinationRegisters(uint32_t op, const IL2IR_INST* table) {
  return op < kIL2IRRecords ? ((table[op].counts >> 16) & 0xFu) : 0;
}

// This is the topmost field, so the unsigned shift alone isolates it: 0x00410000 for DEF gives 4.
// DEF carries four such tokens and DEFB one, in addition to the operand tokens that the other two
// lookups count.
uint32_t numAdditionalTokens(uint32_t op, const IL2IR_INST* table) {
  return op < kIL2IRRecords ? (table[op].counts >> 20) : 0;
}

// An opcode past the table is reported as unsupported, so Dispatch fails the compile for it.
// MakeInst relies on this: it indexes the table with the opcode from the token and does no range
// check of its own. RunIL2IR substitutes row 0 for the record of such an opcode, but the directive
// still comes from here, so that row is not acted on.
uint32_t NextDirective(uint32_t op, const IL2IR_INST* table) {
  return op < kIL2IRRecords ? table[op].directive : IL2IR_UNSUPPORTED;
}

// Answers how many registers beyond the first an operand covers. Operand 0 is the destination and
// operand i + 1 is source i, the numbering ProgramOperands uses. Its loops run from row 0 up to
// and including the answer, so 0 means one register and 3 means four. Too small an answer would
// leave the later rows of a matrix without their modifiers expanded; too large a one would make
// the loop ask the iterator for rows that the operand does not have.
uint32_t numNeighbors(uint32_t op, uint32_t i) {
  switch (op) {
    case IL_OP_DET:
      // Only the source is a matrix, in four registers; the destination is a single register and
      // falls to 0.
      return i == 1 ? 3 : 0;
    case IL_OP_TRANSPOSE:
      // Here the destination is a matrix as well, so operands 0 and 1 both answer 3 and
      // ProgramOperands expands four destination rows and four source rows.
      return i <= 1 ? 3 : 0;
    case IL_OP_M4X4:
    case IL_OP_M3X4:
      // In the matrix products the vector is operand 1 and the matrix is operand 2, so only the
      // latter has further rows. The number of rows follows the second digit of the opcode's name,
      // not the first: M3X4 has four rows just as M4X4 does, which is why the two share a case.
      return i == 2 ? 3 : 0;
    case IL_OP_M4X3:
    case IL_OP_M3X3:
      // Three rows: for M4X3 the driver's loop visits Src(0, 1), Src(1, 1) and Src(2, 1).
      return i == 2 ? 2 : 0;
    case IL_OP_M3X2:
      return i == 2 ? 1 : 0;
    default:
      // Takes in opcodes past the table too, so no range check is needed before the call.
      return 0;
  }
}

// Exchanges the two members of each pair 0/1, 2/3 and 4/5, so applying it twice gives back the
// starting value.
const uint32_t IL2IR_RelOpTable[6] = {1, 0, 3, 2, 5, 4};

// The check keeps a larger value from reading past the six entries. The answer 8 lies outside the
// 0-5 that the table yields, so a caller can recognise it: 2 gives 3, while 6 gives 8.
uint32_t IL2IR_RelOp(uint32_t relop) { return relop <= 5 ? IL2IR_RelOpTable[relop] : 8; }

// Selects 0-3 keep their value, while 4 and 5 become 5 and 6, so the value 4 does not occur in the
// result. The array has six entries and no checking function in front of it, so an index has to be
// below 6 before it is used.
const uint32_t IL2IR_SwizzleTable[6] = {0, 1, 2, 3, 5, 6};
// Swaps 0 and 1 and keeps 2 and 3. The two sides count oppositely, as the driver shows:
// ilfmt::DstWriteMode gives 1 for a channel the statement writes, while a 1 in an IR operand's
// mask marks a channel that is left out. Write modes 1, 1, 0, 0 for a destination that takes x and
// y thus become 0, 0, 1, 1.
const uint32_t IL2IR_MaskTable[4] = {1, 0, 2, 3};

// Indexed by the IL import usage; the result is the IR's usage number. Usages without a
// counterpart of their own become 6, generic. The numbers diverge after the first seven: clip
// distance is 7 in the IL and 14 in the IR, and the render-target array index goes from 17 to 12.
// An entry missing at the end would be zero-filled and so mean position instead of generic, so a
// new IL usage needs its entry written out.
const uint32_t IL2IR_IMPORTUSAGE[kILImportUsages] = {
    0, 1, 2, 3, 4, 5, 6,  // position .. generic: unchanged
    14, 15, 16,           // clip distance, cull distance, primitive id
    6, 6,                 // vertex id, instance id
    17,                   // is-front-face
    6, 6, 6, 6,           // lod, coloring, node coloring, normal
    12, 13,               // render-target array index, viewport array index
    6,                    // undefined
    18,                   // sample index
    6, 6, 6, 6,           // tessellation factors
};

// Usage 6 (generic) for every type but these.
const uint32_t ILREGTYPE2IRIMPORTUSAGE[kILRegTypeUsages] = {
    6, 6, 6, 6, 6, 6, 6, 21, 6, 6,     // 0-9: 7 gives 21
    6, 6, 6, 1, 0, 6, 4, 6, 7, 8,      // 10-19: 13 gives 1, 14 gives 0, 16 gives 4, 18 gives 7, 19 gives 8
    10, 9, 10, 19, 20, 6, 6, 6, 6, 6,  // 20-29
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,      // 30-39
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,      // 40-49
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,      // 50-59
    6, 6, 6, 6, 6, 6, 6,               // 60-66
};

// Modes 1 and 2 become 0 and 1, and all other values, 0 among them, share the answer 2. No input
// is rejected, so a caller cannot tell an unknown mode from 0.
uint32_t IL2IR_TexCoordMode(uint32_t m) { return m == 1 ? 0 : m == 2 ? 1 : 2; }
// Differs from the coordinate mode above only in the fallback, which is 3 here. The value 2 is not
// produced, so the two functions cannot stand in for each other.
uint32_t IL2IR_TexFilterMode(uint32_t m) { return m == 1 ? 0 : m == 2 ? 1 : 3; }

// The destination type picks the row and the source type the column, and MakeInst reads it as
// [to][from]. It takes the source from bits 16-19 of the token and the destination from bits
// 20-23, and fails the compile for a type past the last row or column. With source 0 (f32) and
// destination 2 (i32) it finds kIrF2Int; with the indices reversed it would find kIrInt2F. Equal
// types, and integers of equal width that differ only in sign, are plain moves because their bits
// do not change.
const uint32_t il2ir_cvt_op[kCvtTypes][kCvtTypes] = {
    // source:  f32, u32, i32, f16, u16, i16
    {kIrMovFloat, kIrUInt2F, kIrInt2F, kIrFlt16ToFlt32, kIrUint16ToFlt32, kIrInt16ToFlt32},  // f32
    {kIrF2UInt, kIrMovFloat, kIrMovFloat, kIrFlt16ToUint32, kIrUint16ToInt32, kIrInt16ToInt32},  // u32
    {kIrF2Int, kIrMovFloat, kIrMovFloat, kIrFlt16ToInt32, kIrUint16ToInt32, kIrInt16ToInt32},  // i32
    {kIrFlt32ToFlt16, kIrUint32ToFlt16, kIrInt32ToFlt16, kIrMovFloat, kIrUint16ToFlt16, kIrInt16ToFlt16},  // f16
    {kIrFlt32ToUint16, kIrInt32ToInt16, kIrInt32ToInt16, kIrFlt16ToUint16, kIrMovFloat, kIrMovFloat},  // u16
    {kIrFlt32ToInt16, kIrInt32ToInt16, kIrInt32ToInt16, kIrFlt16ToInt16, kIrMovFloat, kIrMovFloat},  // i16
};
