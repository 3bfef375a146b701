// Instruction forms: the generic forms by class with their suffixes, the
// resource-access family and the opcodes with forms of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_print_fixture.h"

using namespace ilprint;

namespace {

struct FormCase {
  const char* what;
  std::vector<uint32_t> body;
  std::vector<std::string> lines;  // between the version line and `end`
  uint32_t errors;
};

void CheckAll(const FormCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const FormCase& k = cases[i];
    Result r = Print(Program(k.body));
    std::vector<std::string> want = {"il_vs_2_0_gl"};
    want.insert(want.end(), k.lines.begin(), k.lines.end());
    want.push_back("end");
    EXPECT_EQ(r.lines, want) << k.what;
    EXPECT_EQ(r.errors, k.errors) << k.what;
    EXPECT_TRUE(r.allEndInNewline) << k.what;
  }
}

constexpr uint32_t Bit(int b) { return 1u << b; }

TEST(ILPrintForms, GenericSuffixes) {
  const FormCase cases[] = {
      {"set gt", {Op(86, 3), R(0), R(1), R(2)}, {"set_relop(gt) r0, r1, r2"}, 0},
      {"set invalid operator", {Op(86, 6), R(0), R(1), R(2)}, {"set_relop(!!!invalid!!!) r0, r1, r2"}, 1},
      {"rcp control 0", {Op(81), R(0), R(1)}, {"rcp_zeroop(fltmax) r0, r1"}, 0},
      {"rcp control 3", {Op(81, 3), R(0), R(1)}, {"rcp_zeroop(inf_else_max) r0, r1"}, 0},
      {"mul without control", {Op(73), R(0), R(1), R(2)}, {"mul r0, r1, r2"}, 0},
      {"mul with a control bit", {Op(73, 0x2000), R(0), R(1), R(2)}, {"mul_ieee r0, r1, r2"}, 0},
      {"cmp eq 1.0", {Op(13, 1 | (2u << 6)), R(0), R(1), R(2), R(3)}, {"cmp_relop(eq)_cmpval(1.0) r0, r1, r2, r3"}, 0},
      {"cmp invalid value", {Op(13, 5u << 6), R(0), R(1), R(2), R(3)},
       {"cmp_relop(ne)_cmpval(!!!invalidCmpVal!!!) r0, r1, r2, r3"}, 1},
      {"mmul 3x3", {Op(69, 3), R(0), R(1), R(2)}, {"mmul_matrix(3x3) r0, r1, r2"}, 0},
      {"det invalid shape", {Op(30, 5), R(0), R(1)}, {"det_matrix(!!!invalid!!!) r0, r1"}, 1},
      {"cvt f32 to i32", {Op(348, 2u << 4), R(0), R(1)}, {"cvt_f32_to_i32 r0, r1"}, 0},
      {"cvt unknown types",
       {Op(348, 7 | (9u << 4)), R(0), R(1)},
       {"cvt_!!!unknown CVT source type!!!_to_!!!unknown CVT destination type!!! r0, r1"},
       0},
      {"mova with round", {Op(72, 1), R(0), R(1)}, {"mova_round r0, r1"}, 0},
      {"nrm four components", {Op(76, 4), R(0), R(1)}, {"nrm_nrm4_zeroop(fltmax) r0, r1"}, 0},
      {"dsx fine", {Op(37, 0x80), R(0), R(1)}, {"dsx_fine r0, r1"}, 0},
      {"lds_load id", {Op(261, 5), R(0), R(1)}, {"lds_load_id(5) r0, r1"}, 0},
      {"append_buf_alloc, no source", {Op(253, 1), R(0)}, {"append_buf_alloc_id(1) r0"}, 0},
      {"ubit_insert, four sources", {Op(314), R(0), R(1), R(2), R(3), R(4)}, {"ubit_insert r0, r1, r2, r3, r4"}, 0},
      {"kept duplicate keyword", {Op(172), R(0), R(1), R(2)}, {"iand r0, r1, r2"}, 0},
      {"call", {Op(8), 7}, {"call 7"}, 0},
      {"callnz", {Op(9), R(0), 3}, {"callnz r0, 3"}, 0},
      {"dcl_num_instances", {Op(301, 4)}, {"dcl_num_instances 4"}, 0},
      {"dcl_global_flags as a number", {Op(346, 3)}, {"dcl_global_flags 3"}, 0},
      {"breakc", {Op(7, 5), R(0), R(1)}, {"breakc_relop(lt) r0, r1"}, 0},
      {"breakc invalid operator", {Op(7, 6), R(0), R(1)}, {"breakc_relop(!!!invalid!!!) r0, r1"}, 1},
      {"uav_cmp", {Op(240, 2), R(0), R(1), R(2)}, {"uav_cmp_id(2) r0, r1, r2"}, 0},
      {"dcl_resource",
       {Op(128, 2 | (2u << 8)) | Bit(31), (5u << 20) | (4u << 23) | (1u << 26) | (7u << 29)},
       {"dcl_resource_id(2)_type(2d,unnorm)_fmtx(float)_fmty(uint)_fmtz(snorm)_fmtw(mixed)"},
       0},
      {"dcl_resource invalid type", {Op(128, 13u << 8), 0},
       {"dcl_resource_id(0)_type(!!!invalid!!!)_fmtx(unknown)_fmty(unknown)_fmtz(unknown)_fmtw(unknown)"}, 1},
  };
  CheckAll(cases, std::size(cases));
}

TEST(ILPrintForms, LoopRepAndBlocks) {
  Result r = Print(Program({Op(62, 1), R(0), Op(42)}));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"il_vs_2_0_gl", "loop_rep r0", "endloop", "end"}));
}

TEST(ILPrintForms, ResourceAccess) {
  const FormCase cases[] = {
      {"sample", {Op(136) | Bit(24), R(0), R(1)}, {"sample_resource(0)_sampler(1) r0, r1"}, 0},
      {"sample_ext with primary modifier",
       {Op(136, 3) | Bit(28) | Bit(31), 0x1 | (1u << 2) | Bit(4), 2, R(0), R(1), R(2), R(3)},
       {"sample_ext_resource(3)_sampler(0)_compselect(y)_coordtype(normalized)_uav_resourcetype(2d) r0, r1, r2, r3"},
       0},
      {"sample address offset", {Op(136) | Bit(29), 0x00FF02, R(0), R(1)},
       {"sample_resource(0)_sampler(0)_aoffimmi(1.0,-1.1,0.0) r0, r1"}, 0},
      {"invalid coordinate type", {Op(136) | Bit(31), 3u << 2, R(0), R(1)},
       {"sample_resource(0)_sampler(0)_coordtype(!!invalid coord type) r0, r1"}, 1},
      {"load", {Op(134, 3) | Bit(24), R(0), R(1)}, {"load_resource(3)_sampler(1) r0, r1"}, 0},
      {"resinfo unsigned", {Op(135, 2) | Bit(24), R(0), R(1)}, {"resinfo_resource(2)_uint r0, r1"}, 0},
      {"resinfo_ext", {Op(135) | Bit(28), 13, R(0), R(1), R(2), R(3)},
       {"resinfo_ext_resource(0)_resourcetype() r0, r1, r2, r3"}, 0},
      {"sampleinfo rasterizer", {Op(200) | Bit(24) | Bit(25), R(0)}, {"sampleinfo_rasterizer_uint r0"}, 0},
      {"samplepos_ext", {Op(207, 1) | Bit(26), 9, R(0), R(1), R(2), R(3)},
       {"samplepos_ext_resource(1)_resourcetype(2darray) r0, r1, r2, r3"}, 0},
      {"bufinfo_ext reads no type token", {Op(315, 4) | Bit(28), R(0), R(1), R(2)},
       {"bufinfo_ext_resource(4) r0, r1, r2"}, 0},
      {"sample_c_g, four sources", {Op(290, 1), R(0), R(1), R(2), R(3), R(4)},
       {"sample_c_g_resource(1)_sampler(0) r0, r1, r2, r3, r4"}, 0},
  };
  CheckAll(cases, std::size(cases));
}

TEST(ILPrintForms, DeclarationsAndConstants) {
  const FormCase cases[] = {
      {"dcl_literal",
       {Op(121), Reg(32, 0), 0x3F800000, 0, 0, 0},
       {"; l0 = (1.000000f, 0.000000f, 0.000000f, 0.000000f, )",
        "dcl_literal l0, 0x3F800000, 0x00000000, 0x00000000, 0x00000000"},
       0},
      {"def float",
       {Op(28), Reg(1, 0), 0x3F800000, 0xBF800000, 0, 0x40490FDB},
       {"def c0, 1.000000(0x3f800000), -1.000000(0xbf800000), 0.000000(0x00000000), 3.141593(0x40490fdb)  "},
       0},
      {"def half: values widened, raw tokens kept",
       {Op(28), Reg(59, 1), 0xABCD3C00, 0xC000, 0x0001, 0x7C00},
       {"def ch1, 1.000000(0xabcd3c00), -2.000000(0x0000c000), 0.000000(0x00000001), inf(0x00007c00)  "},
       0},
      {"def integer", {Op(28), Reg(2, 0), 1, 0xFFFFFFFF, 3, 4}, {"def i0, 1, -1, 3, 4"}, 0},
      {"def other", {Op(28), Reg(0, 0), 1, 0xFFFFFFFF, 3, 4}, {"def b0, 0x1, 0xffffffff, 0x3, 0x4"}, 0},
      {"defb", {Op(29), Reg(0, 2), 1}, {"defb b2, 1"}, 0},
      {"dcl_immed_cb", {Op(118) | Bit(31), 2, 0x10, 0xAB}, {"dcl_immed_cbcount = 2 ", "    0x10 ", "    0xab "}, 0},
      {"dcl_cb", {Op(118), Reg(31, 0)}, {"dcl_cb cb0[0]"}, 0},
      {"comment of count 0", {Op(15), 0}, {}, 0},
      {"comment up to its NUL", {Op(15), 2, 0x64636261, 0x66006665}, {";====abcdef"}, 0},
      {"thread group with blank", {Op(212, 3), 8, 4, 1}, {"dcl_num_thread_per_group 8, 4, 1 "}, 0},
      {"total thread groups", {Op(213, 3), 8, 4, 1}, {"dcl_total_num_thread_group 8, 4, 1"}, 0},
      {"dcl_output with destination", {Op(125, 0), Reg(34, 0)}, {"dcl_output_position o0"}, 0},
      {"dcl_output usage 25", {Op(125, 25), Reg(34, 1)}, {"dcl_output o1"}, 0},
      {"dcl_input", {Op(126, 6 | (2u << 5) | (1u << 8)), Reg(5, 0)}, {"dcl_input_generic_interp(linear)_center v0"}, 0},
      {"dcl_input usage 25", {Op(126, 25), Reg(5, 0)}, {"dcl_input v0"}, 0},
      {"dclpi", {Op(22, 0xE4 | (1u << 8)), Reg(5, 0)}, {"dclpi_x(-)_y(0)_z(1)_w(*)_center v0"}, 0},
      {"dclpin with modifier",
       {Op(23, 2 | (1u << 5)) | Bit(31), 0xFF | Bit(8) | Bit(10), Reg(5, 1)},
       {"dclpin_usage(color)_usageIndex(1)_x(*)_y(*)_z(*)_w(*)_centroid_noperspective v1"},
       0},
      {"dclpin invalid usage", {Op(23, 7), Reg(5, 1)}, {"dclpin_usage(!!!invalid!!!)_usageIndex(0) v1"}, 1},
      {"dcldef", {Op(21, (1u << 2) | (2u << 4) | (3u << 6)), R(0)}, {"dcldef_x(*)_y(0)_z(1)_w(!!!invalid!!!) r0"}, 1},
      {"dclpt", {Op(25, 3 | (2u << 8) | (1u << 11)), }, {"dclpt_type(2d)_coordmode(normalized)_stage(3)"}, 0},
      {"dclpt invalid mode", {Op(25, 3u << 11)}, {"dclpt_type(unknown)_coordmode(!!!invalid!!!)_stage(0)"}, 1},
      {"dclv", {Op(26, 4) | Bit(31), 0x1B, Reg(5, 0)}, {"dclv_elem(4)_x(*)_y(1)_z(0)_w(-) v0"}, 0},
      {"dclvout", {Op(27, 6 | (2u << 5)), Reg(11, 3)}, {"dclvout_usage(generic)_usageIndex(2) o3"}, 0},
      {"dclpp", {Op(24, 7), Reg(5, 0)}, {"dclpp_param(7) v0"}, 0},
      {"dcl_output_topology 5", {Op(124, 5)}, {"dcl_output_topology"}, 0},
      {"dcl_output_topology 2", {Op(124, 2)}, {"dcl_output_topology_triangle_strip"}, 0},
      {"dcl_input_primitive", {Op(120, 4)}, {"dcl_input_primitive_triangle_adj"}, 0},
      {"dcl_max_output_vertex_count", {Op(122, 12)}, {"dcl_max_output_vertex_count(12)"}, 0},
      {"dcl_uav", {Op(221, 1 | (5u << 4) | (2u << 8))}, {"dcl_uav_id(1)_type(2d)_fmtx(float)"}, 0},
      {"dcl_uav invalid", {Op(221, (9u << 4) | (13u << 8))}, {"dcl_uav_id(0)_type(!!!invalid!!!)_fmtx(!!!invalidElemFormat!!!)"}, 2},
      {"dcl_struct_lds", {Op(260, 2), 16, 64}, {"dcl_struct_lds_id(2) 16, 64"}, 0},
      {"dcl_raw_srv", {Op(255, 3)}, {"dcl_raw_srv_id(3)"}, 0},
      {"dcl_struct_srv", {Op(256, 3), 12}, {"dcl_struct_srv_id(3) 12"}, 0},
      {"dcl_lds_sharing_mode", {Op(215, 7)}, {"dcl_lds_sharing_mode Error!"}, 0},
      {"dcl_max_tessfactor", {Op(309), 0x41800000}, {"dcl_max_tessfactor 16.000000f"}, 0},
      {"dcl_ts_partition", {Op(307, 3)}, {"dcl_ts_partition_fractional_even"}, 0},
      {"dcl_num_icp", {Op(299), 3}, {"dcl_num_icp 3"}, 0},
      {"dcl_persistent_array", {Op(202), Reg(37, 0)}, {"dcl_persistent_array  p[0]"}, 0},
      {"dcl_function_body", {Op(310), 6}, {"dcl_function_body 6"}, 0},
      {"dcl_function_table", {Op(311, 1), 2, 10, 11}, {"dcl_function_table_id(1) = { 10, 11 }"}, 0},
      {"dcl_interface_ptr", {Op(312, 3 | (1u << 13)), 4, 5, 1, 7}, {"dcl_interface_ptr_id(3)_dynamic(1)[4][5] = { 7 }"}, 0},
      {"fcall", {Op(313, 2), R(0), 9}, {"fcall_id(2) r0, 9"}, 0},
  };
  CheckAll(cases, std::size(cases));
}

TEST(ILPrintForms, TexturesAndOthers) {
  const uint32_t priMod = 2 | (1u << 3) | (3u << 12) | (4u << 15) | (0x70u << 18) | Bit(25);
  const FormCase cases[] = {
      {"texld", {Op(93, 2 | (1u << 8)), R(0), R(1)}, {"texld_stage(2)_centroid r0, r1"}, 0},
      {"texldb with quality bias",
       {Op(94) | Bit(31), priMod, R(0), R(1), R(2)},
       {"texldb_stage(0)_mag(linear)_min(point)_volmag(unknown)_volmin(unknown)_mip(base)_aniso(4)"
        "_lodbias(-1.000000)_qualitybias r0, r1, r2"},
       0},
      {"texld ignores quality bias", {Op(93) | Bit(31), Bit(25) | (0x0Fu << 18), R(0), R(1)},
       {"texld_stage(0)_mag(unknown)_min(unknown)_volmag(unknown)_volmin(unknown)_mip(unknown)_aniso(unknown)"
        "_lodbias(0.937500) r0, r1"}, 0},
      {"texld secondary", {Op(93) | Bit(30), 0x00FE03, R(0), R(1)},
       {"texld_stage(0)_xoffset(1.500000)_yoffset(-1.000000)_zoffset(0.000000) r0, r1"}, 0},
      {"texldd invalid filters", {Op(95, 1u << 10) | Bit(31), 4 | (7u << 15), R(0), R(1), R(2), R(3)},
       {"texldd_stage(0)_shadowmode_mag(!!invalid!!)_min(unknown)_volmag(unknown)_volmin(unknown)_mip(unknown)"
        "_aniso(!!invalid!!)_lodbias(0.000000) r0, r1, r2, r3"}, 2},
      {"texld invalid mip filter", {Op(93) | Bit(31), 5u << 12, R(0), R(1)},
       {"texld_stage(0)_mag(unknown)_min(unknown)_volmag(unknown)_volmin(unknown)_mip(!!invalid!!)"
        "_aniso(unknown)_lodbias(0.000000) r0, r1"}, 1},
      {"texldms", {Op(96, 1) | Bit(31) | Bit(30), 1 | (2u << 3) | (6u << 15), 0xFF01, R(0), R(1)},
       {"texldms_stage(1)_mag(point)_min(linear)_aniso(16)_xoffset(0.500000)_yoffset(-0.500000) r0, r1"}, 0},
      {"texweight", {Op(97, 1u << 8), R(0), R(1)}, {"texweight_stage(0)_centroid r0, r1"}, 0},
      {"kill", {Op(55, 2 | (1u << 8)), R(0)}, {"kill_stage(2)_sample r0"}, 0},
      {"lod", {Op(59, 1), R(0), R(1)}, {"lod_stage(1) r0, r1"}, 0},
      {"memexport", {Op(66, 1 | (2u << 7)), R(0), R(1)}, {"memexport_exportStream(1)_elemOffset(2) r0, r1"}, 0},
      {"memimport", {Op(67, 3), R(0), R(1)}, {"memimport_elem(3) r0, r1"}, 0},
      {"reflect", {Op(82, 1), R(0), R(1), R(2)}, {"reflect_normalize r0, r1, r2"}, 0},
      {"ffb", {Op(293, 1), R(0), R(1)}, {"ffb_hi r0, r1"}, 0},
      {"ffb other value", {Op(293, 3), R(0), R(1)}, {"ffb r0, r1"}, 0},
      {"scatter", {Op(190, 1), R(0)}, {"scatter_quad r0"}, 0},
      {"fence", {Op(218, 0xF)}, {"fence_threads_lds_memory_sr"}, 0},
      {"lds_read_vec", {Op(216, 4 | 1), R(0), R(1)}, {"lds_read_vec_neighborExch_sharingMode(abs) r0, r1"}, 0},
      {"lds_write_vec", {Op(217, 3u << 2), R(0), R(1)}, {"lds_write_vec_lOffset(3) r0, r1"}, 0},
      {"init_shared_registers", {Op(211)}, {"init_shared_registers"}, 0},
      {"mcall", {Op(344, 3), (2u << 16) | 1, R(0), R(1), R(2)}, {"mcall(3)( r0, r1),(r2)"}, 0},
  };
  CheckAll(cases, std::size(cases));
}

TEST(ILPrintNumbers, InlineFloat) {
  struct Case {
    uint32_t code;
    float value;
  } cases[] = {
      {0x00, 0.0009765625f}, {0x03, 0.005859375f}, {0x38, 1.0f}, {0x44, 3.0f}, {0x7F, 480.0f}, {0x08, 0.015625f},
  };
  for (const Case& k : cases) EXPECT_EQ(ConvertInlineToFp32(k.code), k.value) << k.code;
}

}  // namespace
