// The keyword rows, suffix keywords and import-usage names of the IL assembly
// text, and the per-opcode records built from the keyword rows.
#include "backend/il/il_keywords.h"

#include "backend/il/il_disassembler.h"

namespace {

// This bit lies above the 16 opcode bits, so "sample_ext" is 136 | 0x10000000 = 0x10000088 and its
// low half still reads 0x88, which is 136. It also lies below the sign bit of int32_t, so the word
// stays positive. Such a word fails the range test in ILKeywordsToILOpInfo, which is why a row
// built with it leaves the per-opcode records alone.
constexpr int32_t kExt28 = 1 << 28;  // extended form ("_ext") of the sample family
// The same "_ext" ending stands for another bit here: "sampleinfo_ext" is 200 | 0x4000000 =
// 0x40000c8. The spelling of a keyword does not tell which of the two bits it needs, so a new
// extended row has to be given the one that belongs to its instruction.
constexpr int32_t kExt26 = 1 << 26;  // extended form of sampleinfo and samplepos
// "loop_rep" becomes 62 + 65536 = 65598 and "mova_round" 72 + 65536 = 65608, both far outside the
// per-opcode records. Without the bit, the "loop_rep" row would overwrite the record of "loop",
// because it comes after it, while "mova_round" would be overwritten by the "mova" row that
// follows.
constexpr int32_t kBit16 = 1 << 16;  // "loop_rep", "mova_round"

}  // namespace

// Rows grouped by operand-form class. Where two rows name one opcode the later row
// is the one the printer keeps, so their relative order matters: "and"/"iand",
// "invariant_move"/"invariant_mov", "dfrexp"/"frexp", "dldexp"/"ldexp",
// "ubit_reverse"/"ubit_reverser", "f_2_u4"/"f2u4", and "dcl_global_flags", whose
// class-1021 row comes after its class-1015 row.
constexpr ILKeyword keywords[key_word_count] = {
    {"none", 0, 0, 0, 0},
    // 1001: resource access, a destination and no source.
    {"bufinfo", 315, 1001, 0x10010, 0x10},
    {"sampleinfo", 200, 1001, 0x2210, 0x10},
    // 1002: resource access, one source.
    {"load", 134, 1002, 0x1410, 0x10},
    {"getlod", 201, 1002, 0x5410, 0x410},
    {"resinfo", 135, 1002, 0x10210, 0x10},
    {"samplepos", 207, 1002, 0x2210, 0x10},
    {"sample", 136, 1002, 0x5410, 0x410},
    {"fetch4", 199, 1002, 0x5c10, 0x410},
    // 1003: resource access, two sources.
    {"bufinfo_ext", 315 | kExt28, 1003, 0x10010, 0x10},
    {"sampleinfo_ext", 200 | kExt26, 1003, 0x2250, 0x50},
    {"sample_b", 137, 1003, 0x5410, 0x410},
    {"fetch4po", 317, 1003, 0x4c10, 0x410},
    {"fetch4c", 316, 1003, 0x5c10, 0x410},
    {"sample_l", 139, 1003, 0x5410, 0x410},
    {"sample_c_lz", 141, 1003, 0x5410, 0x410},
    {"sample_c", 140, 1003, 0x5410, 0x410},
    // 1004: resource access, three sources.
    {"load_ext", 134 | kExt28, 1004, 0x1450, 0x50},
    {"resinfo_ext", 135 | kExt28, 1004, 0x10250, 0x50},
    {"samplepos_ext", 207 | kExt26, 1004, 0x250, 0x50},
    {"sample_ext", 136 | kExt28, 1004, 0x5450, 0x450},
    {"fetch4_ext", 199 | kExt28, 1004, 0x5c50, 0x450},
    {"fetch4poc", 318, 1004, 0x4c10, 0x410},
    {"sample_g", 138, 1004, 0x5410, 0x410},
    {"sample_c_l", 289, 1004, 0x5410, 0x410},
    {"sample_c_b", 291, 1004, 0x5410, 0x410},
    // 1005: resource access, four sources.
    {"sample_b_ext", 137 | kExt28, 1005, 0x5450, 0x450},
    {"fetch4po_ext", 317 | kExt28, 1005, 0x4c50, 0x450},
    {"fetch4c_ext", 316 | kExt28, 1005, 0x5c50, 0x450},
    {"sample_l_ext", 139 | kExt28, 1005, 0x5450, 0x450},
    {"sample_c_lz_ext", 141 | kExt28, 1005, 0x5450, 0x450},
    {"sample_c_ext", 140 | kExt28, 1005, 0x5450, 0x450},
    {"sample_c_g", 290, 1005, 0x5410, 0x410},
    // 1006, 1007: no generic form.
    {"fetch4poc_ext", 318 | kExt28, 1006, 0x4c50, 0x450},
    {"sample_g_ext", 138 | kExt28, 1006, 0x5450, 0x450},
    {"sample_c_l_ext", 289 | kExt28, 1006, 0x5450, 0x450},
    {"sample_c_b_ext", 291 | kExt28, 1006, 0x5450, 0x450},
    {"sample_c_g_ext", 290 | kExt28, 1007, 0x5450, 0x450},
    // 1008, 1009: macros (forms of their own).
    {"mdef", 342, 1008, 0, 0},
    {"mcall", 344, 1009, 0, 0},
    // 1010: a destination, no source.
    {"append_buf_alloc", 253, 1010, 0x10, 0x10},
    {"append_buf_consume", 254, 1010, 0x10, 0x10},
    // 1011: a destination and one source.
    {"eval_centroid", 336, 1011, 0, 0},
    {"inot", 142, 1011, 0, 0},
    {"inegate", 154, 1011, 0, 0},
    {"icbits", 292, 1011, 0, 0},
    {"ffb", 293, 1011, 0, 0},
    {"ubit_reverse", 298, 1011, 0, 0},
    {"ubit_reverser", 298, 1011, 0, 0},
    {"ftoi", 168, 1011, 0, 0},
    {"ftou", 169, 1011, 0, 0},
    {"itof", 170, 1011, 0, 0},
    {"utof", 171, 1011, 0, 0},
    {"d2f", 194, 1011, 0, 0},
    {"f2d", 195, 1011, 0, 0},
    {"f2f16", 321, 1011, 0, 0},
    {"f162f", 322, 1011, 0, 0},
    {"abs", 1, 1011, 0, 0},
    {"acos", 2, 1011, 0, 0},
    {"asin", 4, 1011, 0, 0},
    {"atan", 5, 1011, 0, 0},
    {"clg", 11, 1011, 0, 0},
    {"colorclamp", 14, 1011, 0, 0},
    {"cos", 18, 1011, 0, 0},
    {"cvt", 348, 1011, 0x20000, 0x0},
    {"det", 30, 1011, 0x8000, 0x8000},
    {"dsx", 37, 1011, 0x4, 0x0},
    {"dsy", 38, 1011, 0x4, 0x0},
    {"exn", 44, 1011, 0, 0},
    {"exp", 45, 1011, 0, 0},
    {"exp_vec", 175, 1011, 0, 0},
    {"expp", 46, 1011, 0, 0},
    {"flr", 48, 1011, 0, 0},
    {"frc", 49, 1011, 0, 0},
    {"fwidth", 51, 1011, 0, 0},
    {"len", 56, 1011, 0, 0},
    {"lit", 57, 1011, 0, 0},
    {"ln", 58, 1011, 0x2, 0x0},
    {"log", 60, 1011, 0x2, 0x0},
    {"log_vec", 177, 1011, 0, 0},
    {"logp", 61, 1011, 0x2, 0x0},
    {"invariant_move", 189, 1011, 0, 0},
    {"invariant_mov", 189, 1011, 0, 0},
    {"mov", 71, 1011, 0, 0},
    {"mova_round", 72 | kBit16, 1011, 0, 0},
    {"mova", 72, 1011, 0, 0},
    {"nrm", 76, 1011, 0xa, 0x0},
    {"pireduce", 77, 1011, 0, 0},
    {"rcp", 81, 1011, 0x2, 0x0},
    {"rnd", 84, 1011, 0, 0},
    {"round_nearest", 180, 1011, 0, 0},
    {"round_neginf", 181, 1011, 0, 0},
    {"round_plusinf", 182, 1011, 0, 0},
    {"round_z", 183, 1011, 0, 0},
    {"rsq_vec", 184, 1011, 0, 0},
    {"rsq", 85, 1011, 0x2, 0x0},
    {"sgn", 87, 1011, 0, 0},
    {"sin", 88, 1011, 0, 0},
    {"sincos", 89, 1011, 0, 0},
    {"sin_vec", 185, 1011, 0, 0},
    {"cos_vec", 186, 1011, 0, 0},
    {"sqrt", 90, 1011, 0, 0},
    {"sqrt_vec", 187, 1011, 0, 0},
    {"tan", 92, 1011, 0, 0},
    {"transpose", 98, 1011, 0x8000, 0x8000},
    {"trc", 99, 1011, 0, 0},
    {"dfrexp", 191, 1011, 0, 0},
    {"frexp", 191, 1011, 0, 0},
    {"dfrac", 197, 1011, 0, 0},
    {"dsqrt", 339, 1011, 0, 0},
    {"drcp", 340, 1011, 0x2, 0x0},
    {"drsq", 341, 1011, 0x2, 0x0},
    {"dmov", 337, 1011, 0, 0},
    {"f_2_u4", 333, 1011, 0, 0},
    {"f2u4", 333, 1011, 0, 0},
    {"unpack3", 326, 1011, 0, 0},
    {"unpack2", 325, 1011, 0, 0},
    {"unpack1", 324, 1011, 0, 0},
    {"unpack0", 323, 1011, 0, 0},
    {"lds_load", 261, 1011, 0x10, 0x10},
    {"uav_load", 224, 1011, 0x10, 0x10},
    {"uav_raw_load", 225, 1011, 0x10, 0x10},
    {"uav_struct_load", 226, 1011, 0x10, 0x10},
    {"srv_raw_load", 257, 1011, 0x10, 0x10},
    {"srv_struct_load", 258, 1011, 0x10, 0x10},
    {"rcp_vec", 347, 1011, 0, 0},
    // 1012: a destination and two sources.
    {"eval_snapped", 334, 1012, 0, 0},
    {"eval_sample_index", 335, 1012, 0, 0},
    {"and", 172, 1012, 0, 0},
    {"iand", 172, 1012, 0, 0},
    {"ior", 143, 1012, 0, 0},
    {"ixor", 144, 1012, 0, 0},
    {"iadd", 145, 1012, 0, 0},
    {"imax", 147, 1012, 0, 0},
    {"imin", 148, 1012, 0, 0},
    {"imul", 149, 1012, 0, 0},
    {"imul_high", 150, 1012, 0, 0},
    {"ieq", 151, 1012, 0, 0},
    {"ige", 152, 1012, 0, 0},
    {"ilt", 153, 1012, 0, 0},
    {"ine", 155, 1012, 0, 0},
    {"ishl", 156, 1012, 0, 0},
    {"ishr", 157, 1012, 0, 0},
    {"icarry", 294, 1012, 0, 0},
    {"iborrow", 295, 1012, 0, 0},
    {"ushr", 158, 1012, 0, 0},
    {"udiv", 159, 1012, 0, 0},
    {"umod", 160, 1012, 0, 0},
    {"umax", 162, 1012, 0, 0},
    {"umin", 163, 1012, 0, 0},
    {"ult", 164, 1012, 0, 0},
    {"uge", 165, 1012, 0, 0},
    {"umul", 166, 1012, 0, 0},
    {"umul_high", 167, 1012, 0, 0},
    {"idiv", 349, 1012, 0, 0},
    {"add", 3, 1012, 0, 0},
    {"cmov", 12, 1012, 0, 0},
    {"crs", 19, 1012, 0, 0},
    {"dist", 31, 1012, 0, 0},
    {"div", 32, 1012, 0x2, 0x0},
    {"dp2", 188, 1012, 0x1, 0x0},
    {"dp3", 34, 1012, 0x1, 0x0},
    {"dp4", 35, 1012, 0x1, 0x0},
    {"dst", 36, 1012, 0, 0},
    {"eq", 174, 1012, 0, 0},
    {"ge", 176, 1012, 0, 0},
    {"lt", 178, 1012, 0, 0},
    {"max", 65, 1012, 0, 0},
    {"min", 68, 1012, 0, 0},
    {"mmul", 69, 1012, 0x8000, 0x8000},
    {"mod", 70, 1012, 0, 0},
    {"mul", 73, 1012, 0x1, 0x0},
    {"ne", 179, 1012, 0, 0},
    {"pow", 78, 1012, 0, 0},
    {"set", 86, 1012, 0x80, 0x80},
    {"sub", 91, 1012, 0, 0},
    {"dne", 203, 1012, 0, 0},
    {"deq", 204, 1012, 0, 0},
    {"dge", 205, 1012, 0, 0},
    {"dlt", 206, 1012, 0, 0},
    {"dadd", 192, 1012, 0, 0},
    {"dmul", 193, 1012, 0, 0},
    {"ddiv", 208, 1012, 0, 0},
    {"dldexp", 196, 1012, 0, 0},
    {"ldexp", 196, 1012, 0, 0},
    {"dmax", 319, 1012, 0, 0},
    {"dmin", 320, 1012, 0, 0},
    {"lds_load_vec", 219, 1012, 0x10, 0x10},
    {"lds_read_add", 274, 1012, 0x10, 0x10},
    {"lds_read_sub", 275, 1012, 0x10, 0x10},
    {"lds_read_rsub", 276, 1012, 0x10, 0x10},
    {"lds_read_min", 277, 1012, 0x10, 0x10},
    {"lds_read_max", 278, 1012, 0x10, 0x10},
    {"lds_read_umin", 279, 1012, 0x10, 0x10},
    {"lds_read_umax", 280, 1012, 0x10, 0x10},
    {"lds_read_and", 281, 1012, 0x10, 0x10},
    {"lds_read_or", 282, 1012, 0x10, 0x10},
    {"lds_read_xor", 283, 1012, 0x10, 0x10},
    {"lds_read_xchg", 284, 1012, 0x10, 0x10},
    {"uav_raw_store", 228, 1012, 0x10, 0x10},
    {"uav_struct_store", 229, 1012, 0x10, 0x10},
    {"uav_read_add", 241, 1012, 0x10, 0x10},
    {"uav_read_sub", 242, 1012, 0x10, 0x10},
    {"uav_read_rsub", 243, 1012, 0x10, 0x10},
    {"uav_read_min", 244, 1012, 0x10, 0x10},
    {"uav_read_max", 245, 1012, 0x10, 0x10},
    {"uav_read_umin", 246, 1012, 0x10, 0x10},
    {"uav_read_umax", 247, 1012, 0x10, 0x10},
    {"uav_read_and", 248, 1012, 0x10, 0x10},
    {"uav_read_or", 249, 1012, 0x10, 0x10},
    {"uav_read_xor", 250, 1012, 0x10, 0x10},
    {"uav_read_xchg", 251, 1012, 0x10, 0x10},
    // 1013: a destination and three sources.
    {"imad", 146, 1013, 0, 0},
    {"ibit_extract", 296, 1013, 0, 0},
    {"umad", 161, 1013, 0, 0},
    {"ubit_extract", 297, 1013, 0, 0},
    {"clamp", 10, 1013, 0, 0},
    {"cmov_logical", 173, 1013, 0, 0},
    {"cmp", 13, 1013, 0x180, 0x180},
    {"dp2add", 33, 1013, 0x1, 0x0},
    {"dxsincos", 100, 1013, 0, 0},
    {"faceforward", 47, 1013, 0, 0},
    {"lrp", 63, 1013, 0, 0},
    {"mad", 64, 1013, 0x1, 0x0},
    {"dmad", 198, 1013, 0, 0},
    {"dmovc", 338, 1013, 0, 0},
    {"bitalign", 327, 1013, 0, 0},
    {"bytealign", 328, 1013, 0, 0},
    {"u4lerp", 329, 1013, 0, 0},
    {"sad", 330, 1013, 0, 0},
    {"sadhi", 331, 1013, 0, 0},
    {"sad4", 332, 1013, 0, 0},
    {"lds_store_vec", 220, 1013, 0x10, 0x10},
    {"lds_read_cmp_xchg", 285, 1013, 0x10, 0x10},
    {"uav_read_cmp_xchg", 252, 1013, 0x10, 0x10},
    // 1014: a destination and four sources.
    {"ubit_insert", 314, 1014, 0, 0},
    // 1015: no destination, no source.
    {"break", 6, 1015, 0, 0},
    {"continue", 16, 1015, 0, 0},
    {"default", 108, 1015, 0, 0},
    {"else", 39, 1015, 0, 0},
    {"endswitch", 109, 1015, 0, 0},
    {"endmain", 43, 1015, 0, 0},
    {"end", 40, 1015, 0, 0},
    {"endfunc", 110, 1015, 0, 0},
    {"endif", 41, 1015, 0, 0},
    {"endloop", 42, 1015, 0, 0},
    {"whileloop", 113, 1015, 0, 0},
    {"ret", 83, 1015, 0, 0},
    {"ret_dyn", 115, 1015, 0, 0},
    {"hs_cp_phase", 302, 1015, 0, 0},
    {"endphase", 305, 1015, 0, 0},
    {"dcl_global_flags", 346, 1015, 0, 0},
    {"cut", 129, 1015, 0, 0},
    {"emit", 132, 1015, 0, 0},
    {"emitcut", 133, 1015, 0, 0},
    {"nop", 75, 1015, 0, 0},
    {"dcl_raw_srv", 255, 1015, 0x10, 0x10},
    {"mend", 343, 1015, 0, 0},
    // 1016: one number token.
    {"call", 8, 1016, 0, 0},
    {"case", 105, 1016, 0, 0},
    {"func", 50, 1016, 0, 0},
    {"dcl_struct_srv", 256, 1016, 0x10, 0x10},
    // 1017: no destination, one source.
    {"break_logicalz", 101, 1017, 0, 0},
    {"break_logicalnz", 102, 1017, 0, 0},
    {"continue_logicalz", 106, 1017, 0, 0},
    {"continue_logicalnz", 107, 1017, 0, 0},
    {"ifnz", 53, 1017, 0, 0},
    {"if_logicalz", 111, 1017, 0, 0},
    {"if_logicalnz", 112, 1017, 0, 0},
    {"loop", 62, 1017, 0, 0},
    {"loop_rep", 62 | kBit16, 1017, 0, 0},
    {"switch", 114, 1017, 0, 0},
    {"ret_logicalz", 116, 1017, 0, 0},
    {"ret_logicalnz", 117, 1017, 0, 0},
    {"dcl_cb", 118, 1017, 0, 0},
    {"discard_logicalz", 130, 1017, 0, 0},
    {"discard_logicalnz", 131, 1017, 0, 0},
    // 1018: one source and one number token.
    {"callnz", 9, 1018, 0, 0},
    {"call_logicalz", 103, 1018, 0, 0},
    {"call_logicalnz", 104, 1018, 0, 0},
    // 1019: no destination, two sources.
    {"breakc", 7, 1019, 0x80, 0x80},
    {"continuec", 17, 1019, 0x80, 0x80},
    {"ifc", 52, 1019, 0x80, 0x80},
    {"dclarray", 20, 1019, 0, 0},
    {"lds_store", 262, 1019, 0x10, 0x10},
    {"lds_add", 263, 1019, 0x10, 0x10},
    {"lds_sub", 264, 1019, 0x10, 0x10},
    {"lds_rsub", 265, 1019, 0x10, 0x10},
    {"lds_min", 266, 1019, 0x10, 0x10},
    {"lds_max", 267, 1019, 0x10, 0x10},
    {"lds_umin", 268, 1019, 0x10, 0x10},
    {"lds_umax", 269, 1019, 0x10, 0x10},
    {"lds_and", 270, 1019, 0x10, 0x10},
    {"lds_or", 271, 1019, 0x10, 0x10},
    {"lds_xor", 272, 1019, 0x10, 0x10},
    {"uav_store", 227, 1019, 0x10, 0x10},
    {"uav_add", 230, 1019, 0x10, 0x10},
    {"uav_sub", 231, 1019, 0x10, 0x10},
    {"uav_rsub", 232, 1019, 0x10, 0x10},
    {"uav_min", 233, 1019, 0x10, 0x10},
    {"uav_max", 234, 1019, 0x10, 0x10},
    {"uav_umin", 235, 1019, 0x10, 0x10},
    {"uav_umax", 236, 1019, 0x10, 0x10},
    {"uav_and", 237, 1019, 0x10, 0x10},
    {"uav_or", 238, 1019, 0x10, 0x10},
    {"uav_xor", 239, 1019, 0x10, 0x10},
    // 1020: no destination, three sources.
    {"lds_cmp", 273, 1020, 0x10, 0x10},
    {"uav_cmp", 240, 1020, 0x10, 0x10},
    // 1021: the control field as a number.
    {"hs_fork_phase", 303, 1021, 0, 0},
    {"hs_join_phase", 304, 1021, 0, 0},
    {"dcl_lds_size_per_thread", 214, 1021, 0, 0},
    {"dcl_num_instances", 301, 1021, 0, 0},
    {"dcl_stream", 345, 1021, 0, 0},
    {"cut_stream", 286, 1021, 0, 0},
    {"emit_stream", 287, 1021, 0, 0},
    {"emit_cut_sream", 288, 1021, 0, 0},
    {"dcl_stream", 345, 1021, 0, 0},
    {"dcl_global_flags", 346, 1021, 0, 0},
    // 1022: resource declaration.
    {"dcl_resource", 128, 1022, 0x70, 0x70},
};

// The relation between names and bits is not one to one. "_nrm4" and "_nrm3" share 0x8, "_id" and
// "_resource" share 0x10, the four "_fmt" names share 0x20, and "_type" and "_resourcetype" share
// 0x40, so a bit alone does not select a spelling. Reading the flags of "sample", 0x5410 is 0x4000
// + 0x1000 + 0x400 + 0x10: "_coordtype", "_aoffimmi", "_sampler" and the shared 0x10. The bits
// 0x100 (on "cmp") and 0x20000 (on "cvt") have no row here, so a search of this table does not
// find them.
constexpr ILModKeyword xlt_mod_keywords[mod_count] = {
    {"_ieee", 0x1},         {"_zeroop", 0x2},       {"_fine", 0x4},         {"_nrm4", 0x8},
    {"_nrm3", 0x8},         {"_id", 0x10},          {"_fmtx", 0x20},        {"_fmty", 0x20},
    {"_fmtz", 0x20},        {"_fmtw", 0x20},        {"_type", 0x40},        {"_resourcetype", 0x40},
    {"_relop", 0x80},       {"_uint", 0x200},       {"_rasterizer", 0x2000}, {"_resource", 0x10},
    {"_sampler", 0x400},    {"_compselect", 0x800}, {"_aoffimmi", 0x1000},  {"_coordtype", 0x4000},
    {"_matrix", 0x8000},    {"_uav", 0x10000},
};

// A name is tied to its usage number only by its position: "_position" is 0, "_generic" 6,
// "_undefined" 19 and "_density_tessfactor" 24. Inserting or sorting entries would silently rename
// every usage after the change. The array size is fixed by kILImportUsageCount, so one name too
// many does not compile, but one too few leaves a null pointer at the end without an error.
const char* const ILDisassembler::m_ILImportUsageStr[kILImportUsageCount] = {
    "_position",
    "_pointsize",
    "_color",
    "_backcolor",
    "_fog",
    "_sample_coverage",
    "_generic",
    "_clipdistance",
    "_culldistance",
    "_primitiveid",
    "_vertexid",
    "_instanceid",
    "_isfrontface",
    "_lod",
    "_coloring",
    "_node_coloring",
    "_normal",
    "_rendertarget_array_index",
    "_viewport_array_index",
    "_undefined",
    "_sampleindex",
    "_edge_tessfactor",
    "_inside_tessfactor",
    "_detail_tessfactor",
    "_density_tessfactor",
};

namespace {

// Builds the per-opcode records: every opcode starts without a class; every
// keyword row after "none" whose opcode word has no control bits (it is then at
// most 349) copies its keyword, class and suffix flags into its opcode's record,
// a later row overwriting an earlier one; block openers and closers get their
// indentation changes.
constexpr ILOpInfoTable ILKeywordsToILOpInfo() {
  // The empty braces zero the whole table, names included. An opcode that no row describes, such
  // as 15, therefore ends with an empty string as its name instead of indeterminate characters,
  // which a compile-time constant may not contain.
  ILOpInfoTable t{};
  for (ILOpInfo& r : t.rows) {
    // The marker has to be set before the rows are read, because zeroed memory would give class 0,
    // which differs from kILFormNone. Afterwards a class of -1 is the sign that no row reached the
    // opcode.
    r.opClass = kILFormNone;
    r.suffixFlags = 0;
    r.indentBefore = 0;
    r.indentAfter = 0;
  }
  // Starting at 1 skips "none", whose opcode word and class are both 0. Reading it would give
  // record 0 the name "none" and class 0 in place of kILFormNone. The loop must run forward, since
  // the last row written wins: record 172 is first "and" and ends as "iand".
  for (int i = 1; i < key_word_count; ++i) {
    const ILKeyword& k = keywords[i];
    // The test comes before the word is used as an index. "sample_ext" is 268435592 and is dropped
    // here, while "sample" is 136 and passes. The check for negative values covers a word with bit
    // 31 set, as the field is signed. An opcode of 350 or more would also be dropped without a
    // message, so kILOpInfoCount has to grow along with the opcodes.
    if (k.opcodeWord < 0 || k.opcodeWord >= kILOpInfoCount) continue;
    ILOpInfo& r = t.rows[k.opcodeWord];
    int n = 0;
    // Copying stops at 63 characters, which leaves at least one place for the terminator, so a
    // longer keyword would be cut short and not overrun the array. The loop is written out because
    // strcpy cannot be used in constant evaluation.
    for (; n < 63 && k.keyword[n] != '\0'; ++n) r.name[n] = k.keyword[n];
    // Filling the whole tail matters when a shorter keyword replaces a longer one. Record 333
    // first holds "f_2_u4"; writing only the four characters of "f2u4" over it would leave
    // "f2u4u4".
    for (; n < 64; ++n) r.name[n] = '\0';
    // Class and flags are replaced together with the name, so a record never mixes two rows.
    // Record 346 gets class 1015 from the first "dcl_global_flags" row and ends with 1021 from the
    // second. The second mask of the row is not carried over.
    r.opClass = k.opClass;
    r.suffixFlags = k.suffixFlags;
    // The indentation is chosen by opcode number and not by keyword or class, so two rows for one
    // opcode set the same values and their order does not matter here. A new block instruction
    // needs a case of its own besides its keyword row.
    switch (k.opcodeWord) {
      // The two changes cancel out: with a body at depth 2, "else" steps back to 1 and what
      // follows it is at 2 again.
      case 39:   // else
      case 50:   // func
        r.indentBefore = -1;
        r.indentAfter = 1;
        break;
      // These step back and do not step forward again, so the lower depth also holds for what
      // follows. An "ifnz" with its "endif" gives +1 and -1, which returns to the starting depth.
      case 41:   // endif
      case 42:   // endloop
      case 83:   // ret
      case 110:  // endfunc
      case 305:  // endphase
        r.indentBefore = -1;
        break;
      // Each opener here needs a closer in the group above, or the depth would drift with every
      // block. "loop_rep" does not arrive at this switch, but its low 16 bits are 62, so a lookup
      // by those bits finds the record made from "loop".
      case 52:   // ifc
      case 53:   // ifnz
      case 62:   // loop
      case 111:  // if_logicalz
      case 112:  // if_logicalnz
      case 113:  // whileloop
        r.indentAfter = 1;
        break;
      // Opcodes not listed keep the zeros from the first loop. That includes both "switch" (114)
      // and "endswitch" (109), so the pair stays balanced.
      default:
        break;
    }
  }
  return t;
}

}  // namespace

// constinit makes the build fail if the table cannot be computed at compile time, for instance
// when a row has a null keyword or an index leaves the array. It also means that the table is
// filled before any dynamic initializer runs, so static constructors elsewhere may read it. The
// definition has to stay below both the keyword rows and the function, because constant evaluation
// needs their definitions first. The header's extern declaration gives this const object external
// linkage. With 80 bytes per record, the table takes 350 * 80 = 28000 bytes.
constinit const ILOpInfoTable il_op_info = ILKeywordsToILOpInfo();
