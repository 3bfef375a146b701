// Assembly of the linker data from a program set: the uniform lists and the
// active list, samplers, attributes and patches, code streams and flags, the
// transform-feedback request, the taken constant tables and the release on
// every failed allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/linker_data_assembly.h"
#include "driver/stage_il_processing.h"
#include "include/program_binary.h"
#include "link_double.h"
#include "platform/pvx.h"
#include "platform/pvx_test_hooks.h"

namespace {

using linktest::Attribute;
using linktest::ListLinker;
using linktest::Uniform;
using linktest::Varying;

// These are the OpenGL type enumerants; the transform-feedback sizes below follow from them: a
// vec4 is 16 bytes, a vec3 12, a float 4 and a mat4 64.
constexpr uint32_t kVec4 = 0x8B52, kVec3 = 0x8B51, kFloat = 0x1406, kMat4 = 0x8B5C;

// Builds a full-length usage table in which -1 marks a location without an entry, then sets the
// listed pairs. Keys must be below kUsageTableEntries, as nothing checks them. The program that
// receives the array gives it up in ReleaseStageCompileResults.
cmArray<int>* Usage(std::initializer_list<std::pair<int, int>> entries) {
  auto* a = static_cast<cmArray<int>*>(os_malloc(sizeof(cmArray<int>)));
  a->data = static_cast<int*>(os_malloc(kUsageTableEntries * sizeof(int)));
  a->count = kUsageTableEntries;
  for (uint32_t i = 0; i < kUsageTableEntries; ++i) a->data[i] = -1;
  for (const auto& [k, v] : entries) a->data[k] = v;
  return a;
}

// A zeroed table whose registers count up from 100, so a test can recognise an entry after the
// move: entry 1 has register 101.
_sh_constant_info_t* Constants(uint32_t n) {
  auto* t = static_cast<_sh_constant_info_t*>(os_calloc(n, sizeof(_sh_constant_info_t)));
  for (uint32_t i = 0; i < n; ++i) t[i].reg = 100 + i;
  return t;
}

// A compiled chip-50 pair (a main vertex program and its variant 0, and a
// fragment program) over a list linker.
class DriverEntryLinkerData : public ::testing::Test {
 protected:
  // Only vertex_ goes into the set; the variant is reached through nextVariant. The usage maps
  // hold location 0 alone, which is why an attribute at location 1 comes out with location -1.
  DriverEntryLinkerData() {
    vertex_ = NewProgram(SH_VARIANT_VERTEX, true);
    vertex_->nextVariant = NewProgram(SH_VARIANT_VERTEX_BIN_FIRST_PASS, true);
    fragment_ = NewProgram(SH_VARIANT_FRAGMENT, false);
    vertex_->attributeUsage = Usage({{0, 0}});
    vertex_->varyingUsage = Usage({{0, 0}});
    set_.vertex = vertex_;
    set_.fragment = fragment_;
    set_.linker = linker_.handle();
    params_.maxVaryingVectors = 8;
    params_.languageVersion = 100;
  }
  // Disarms the allocation hook first, in case a test left it set. Each program gives up its
  // compile results before it is freed itself.
  ~DriverEntryLinkerData() override {
    pvx::FailNthAllocation(0);
    __free_linker_data(data_);
    // The list is built before the first pass, so vertex_->nextVariant is read while vertex_ still
    // exists.
    for (sclProgram* p : {vertex_->nextVariant, vertex_, fragment_}) {
      ReleaseStageCompileResults(p);
      sclState::freeProgram(p);
    }
  }

  // The hardware record is allocated at the full size of its stage's own type, because vsRecord()
  // and psRecord() cast the pointer to that type. A wrong `vertex` flag would make those casts
  // reach past the allocation.
  sclProgram* NewProgram(uint32_t kind, bool vertex) {
    sclProgram* p = new sclProgram(50);
    p->variantKind = kind;
    p->stage = vertex ? 0 : 1;
    const size_t bytes = vertex ? sizeof(_SC_ZENTHOVSHWSHADER) : sizeof(_SC_ZENTHOPSHWSHADER);
    p->hardwareRecord = static_cast<_SC_HWSHADER*>(os_calloc(1, bytes));
    p->hardwareRecord->CodeLenInByte = 24;
    p->usedConstants = Constants(2);
    p->usedConstantCount = 2;
    return p;
  }
  _SC_ZENTHOVSHWSHADER* vsRecord() { return reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(vertex_->hardwareRecord); }
  _SC_ZENTHOPSHWSHADER* psRecord() { return reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(fragment_->hardwareRecord); }

  // Frees the previous result, so a test may call this repeatedly, but pointers read from an
  // earlier data_ are then dead. A successful call also takes the programs' constant tables, so a
  // later call in the same test runs without them unless they are refilled.
  _linker_data2_t* Create() {
    __free_linker_data(data_);
    data_ = __create_linker_data(&set_, params_);
    return data_;
  }
  std::vector<std::string> ActiveNames() const {
    std::vector<std::string> names;
    // A null name is replaced by text because building a std::string from a null pointer is
    // undefined.
    for (uint32_t i = 0; i < data_->num_active_uniforms; ++i)
      names.push_back(data_->active_uniforms[i]->name != nullptr ? data_->active_uniforms[i]->name : "(null)");
    return names;
  }

  ListLinker linker_;
  sclProgram* vertex_;
  sclProgram* fragment_;
  sclProgramSet set_;
  // tfVaryings in here is only a pointer to a request owned by the test body, which must outlive
  // each Create() that uses it.
  sclCompilerParams params_;
  _linker_data2_t* data_ = nullptr;
};

// Seven plain uniforms shrink to three active ones: entries sharing a base name are listed once,
// by the first of them (arr[0] for arr, s.a for s). Of the block members only "inner" is added,
// since "plain" is already listed.
TEST_F(DriverEntryLinkerData, ActiveUniformsOncePerArrayAndName) {
  for (int e = 0; e < 4; ++e) {
    const std::string name = "arr[" + std::to_string(e) + "]";
    // The last argument is the number of elements from this one to the end, 4 for arr[0] down to 1
    // for arr[3]; the test reads it back as array_size 4 on the first.
    linker_.uniforms.push_back(Uniform(name.c_str(), kVec4, e, e, "arr", 1, 4 - e));
  }
  linker_.uniforms.push_back(Uniform("s.a", kFloat, 4, 4, "s", 1, 1));
  linker_.uniforms.push_back(Uniform("s.b", kFloat, 5, 5, "s", 1, 1));
  linker_.uniforms.push_back(Uniform("plain", kMat4, 6, -1));
  linker_.uniforms.back().matrixStride = 4;  // not kept outside a block
  ShUniformBufferInfo block;
  block.name = ShDuplicateText("Block");
  block.members.push_back(Uniform("plain", kVec4, 0, 0));
  block.members.push_back(Uniform("inner", kVec4, 1, 1));
  block.members[1].matrixStride = 4;
  // The copy is made after the matrix stride is set and before the registers change, so both lists
  // carry stride 4 while only the active member gets register 2, component 3.
  block.activeMembers = block.members;
  block.activeMembers[1].vsRegister = 2;
  block.activeMembers[1].vsComponent = 3;
  block.memberCount = block.activeMemberCount = 2;
  ShUniformBufferInfo empty;
  empty.name = ShDuplicateText("Empty");
  empty.members.push_back(Uniform("never", kVec4, 0, 0));
  empty.memberCount = 1;
  // The block without active members comes first on purpose of the index check: it is dropped, and
  // "Block" must then have index 0, its place among the kept blocks and not in the linker's list.
  linker_.blocks = {empty, block};

  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->num_uniforms, 7u);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"arr[0]", "s.a", "plain", "inner"}));
  ASSERT_EQ(data_->num_uniform_buffers, 1u);
  ASSERT_EQ(data_->num_active_uniform_buffers, 1u);
  EXPECT_EQ(data_->active_uniform_buffers[0], &data_->uniform_buffers[0]);
  const _sh_uniform_buffer_info_t& b = data_->uniform_buffers[0];
  EXPECT_STREQ(b.name, "Block");
  // The declared member keeps its register number 1 as it stands; only the active member's
  // register is turned into a component index, 4 * 2 + 3 = 11.
  EXPECT_EQ(b.members[1].vs_register, 1);
  EXPECT_EQ(b.active_members[1].vs_register, 3 + 4 * 2);  // a component index
  EXPECT_EQ(b.members[0].block_index, 0);
  EXPECT_EQ(b.active_members[1].block_index, 0);
  EXPECT_EQ(data_->uniforms[0].block_index, -1);
  EXPECT_EQ(data_->uniforms[0].array_size, 4);
  EXPECT_EQ(data_->uniforms[6].array_size, 0);
  EXPECT_EQ(data_->uniforms[6].matrix_stride, 0);
  EXPECT_EQ(b.members[1].matrix_stride, 4);
  EXPECT_EQ(b.active_members[1].matrix_stride, 4);
  EXPECT_STREQ(data_->uniforms[1].base_name, "arr");
}

TEST_F(DriverEntryLinkerData, SamplersAttributesAndPatches) {
  auto sampler = [](const char* name, uint32_t type) {
    ShSamplerInfo s;
    s.name = ShDuplicateText(name);
    s.type = type;
    s.usedInFragment = 1;
    s.vsExternalIndex = -1;
    return s;
  };
  linker_.samplers = {sampler("a", 0x8B5E), sampler("c", 0x8D66), sampler("b", 0x8B5E)};
  linker_.attributes = {Attribute("pos", kVec4, 0, 0), Attribute("other", kVec4, 1, 1)};
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->kind, 10u);
  ASSERT_EQ(data_->num_samplers, 3u);
  // The sampler of type 0x8D66 starts at unit 1 and the next one at unit 4, so it takes up three
  // units where the others take one. Code that numbered units by list position would give 2 for
  // the last.
  const uint32_t units[3] = {0, 1, 4};
  for (int s = 0; s < 3; ++s) EXPECT_EQ(data_->samplers[s].unit, units[s]);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"a", "c", "b"}));
  // The vertex record has no input semantics.
  ASSERT_EQ(data_->num_attributes, 2u);
  for (int a = 0; a < 2; ++a) {
    EXPECT_EQ(data_->attributes[a].hw_register, -1);
    EXPECT_EQ(data_->attributes[a].il_register, -1);
  }
  EXPECT_EQ(data_->attributes[0].location, 0);
  EXPECT_EQ(data_->attributes[1].location, -1);  // not in the map
  for (const _sh_attribute_variant_t& v : data_->attributes[0].variants)
    for (int32_t r : v.hw_register) EXPECT_EQ(r, -1);
  for (uint32_t i = 0; i < 2; ++i) {
    // Each of the two patch lists has one entry per attribute. With no input semantics to match,
    // an entry stays neutral: register -1 and the identity swizzle 0 to 3.
    ASSERT_EQ(data_->num_vertex_patches[i], 2u);
    const _sh_vertex_patch& p = data_->vertex_patches[i][0];
    EXPECT_EQ(p.il_register, -1);
    EXPECT_EQ(p.patch_word1, 0u);
    EXPECT_EQ(p.swizzle[0], 0u);
    EXPECT_EQ(p.swizzle[3], 3u);
  }
}

TEST_F(DriverEntryLinkerData, VariantsStreamsFlagsAndTakenTables) {
  psRecord()->alukillInst = 1;
  fragment_->fogWritten = 1;
  fragment_->depthWritten = 1;
  fragment_->viewportBiasYEntry = 3;
  fragment_->viewportBias[1] = 9;
  vertex_->depthRangeUsed = 1;
  vertex_->depthRangeRegisters[2] = 17;
  vsRecord()->num_regs_minus_1 = 6;
  vertex_->tfConstantMetadata.words[0] = 42;
  // Saved before Create() clears the program's pointer. Finding the same address in
  // vs_constants[0] afterwards shows that the table was handed over and not copied.
  _sh_constant_info_t* vsTable = vertex_->usedConstants;
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->num_vertex_variants, 2u);
  EXPECT_EQ(data_->num_fragment_variants, 1u);
  EXPECT_EQ(data_->vertex_code[0].kind, 4u);
  EXPECT_EQ(data_->vertex_code[1].kind, 0u);
  EXPECT_EQ(data_->fragment_code[0].kind, 5u);
  EXPECT_EQ(data_->vertex_code[0].size, 24u);
  EXPECT_EQ(data_->vertex_cntl[0].words[0], 6u);
  // Alpha kill, fog and depth, all set above, contribute one bit each, 7 together. The test does
  // not tell which bit belongs to which.
  EXPECT_EQ(data_->fragment_flags[0], 1u | 2u | 4u);
  EXPECT_EQ(data_->fs_viewport_bias_entry, 3u);
  EXPECT_EQ(data_->fs_viewport_bias_bytes[1], 9);
  EXPECT_EQ(data_->uses_depth_range, 1u);
  EXPECT_EQ(data_->vs_depth_range_far, 17);
  EXPECT_EQ(data_->vs_tf_metadata[0].words[0], 42);
  EXPECT_EQ(data_->varying_vectors[0] != nullptr, true);  // room for 4 x 8 vectors
  EXPECT_EQ(data_->num_varying_vectors[0], 0u);
  // The constant tables moved to the linker data; the programs keep the rest.
  EXPECT_EQ(data_->vs_constants[0], vsTable);
  EXPECT_EQ(data_->num_vs_constants[1], 2u);
  EXPECT_EQ(data_->fs_constants[0][1].reg, 101u);
  // The hardware record has to stay with the program, whose release frees it; the cleared constant
  // pointer keeps the same table from being freed twice.
  for (sclProgram* p : {vertex_, vertex_->nextVariant, fragment_}) {
    EXPECT_EQ(p->usedConstants, nullptr);
    EXPECT_NE(p->hardwareRecord, nullptr);
  }
}

TEST_F(DriverEntryLinkerData, ShadingLanguageAndOtherChips) {
  const struct {
    int32_t version;
    uint32_t language;
  } cases[] = {{0, 0}, {100, 0}, {300, 1}, {310, 2}, {-1, 2}};
  // Versions 0 and 100 give language 0 and 300 gives 1; the other values tried, even -1, give 2.
  for (const auto& c : cases) {
    params_.languageVersion = c.version;
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(data_->shading_language, c.language) << c.version;
  }
  // A chip without fillers: lists still built, no code, kind 0.
  for (sclProgram* p : {vertex_, vertex_->nextVariant, fragment_}) p->chipId = 7;
  linker_.uniforms.push_back(Uniform("u", kVec4, 0, 0));
  linker_.attributes = {Attribute("pos", kVec4, 0, 0)};
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->kind, 0u);
  EXPECT_EQ(data_->num_uniforms, 1u);
  EXPECT_EQ(data_->num_active_uniforms, 1u);
  // The attribute array exists, but its entry is left blank on such a chip, so readers must expect
  // a null name here.
  EXPECT_EQ(data_->attributes[0].name, nullptr);
  EXPECT_EQ(data_->vertex_code[0].code, nullptr);
  EXPECT_EQ(data_->vertex_cntl[0].words[0], 0u);
  EXPECT_EQ(data_->num_vertex_variants, 2u);
}

// Sizes come from the type and array size: v is a vec3[2], 12 * 2 = 24 bytes. The two built-ins
// have sizes without being in vsOutputs, and an unknown name counts 0 instead of failing.
// gl_PositionX is a float of 4 bytes, so matching gl_Position by prefix alone would wrongly give
// 16.
TEST_F(DriverEntryLinkerData, TransformFeedbackSizes) {
  ShOutputInfo v;
  v.name = ShDuplicateText("v");
  v.type = kVec3;
  v.arraySize = 2;
  ShOutputInfo plain;
  plain.name = ShDuplicateText("plain");
  plain.type = kMat4;
  ShOutputInfo longer;
  longer.name = ShDuplicateText("gl_PositionX");
  longer.type = kFloat;
  linker_.vsOutputs = {longer, v, plain};
  const char* names[] = {"gl_Position", "gl_PointSize", "v", "unknown", "plain", "gl_PositionX"};
  const uint32_t lengths[] = {11, 13, 1, 7, 5, 12};  // one counts its NUL
  const uint32_t sizes[] = {16, 4, 24, 0, 64, 4};
  _tf_varyings_t tf = {names, lengths, 6, SH_TF_INTERLEAVED};
  params_.tfVaryings = &tf;
  ASSERT_NE(Create(), nullptr);
  // Interleaved capture puts everything into buffer 0: 112 bytes in all.
  EXPECT_EQ(data_->tf_buffer_size[0], 16u + 4 + 24 + 0 + 64 + 4);
  EXPECT_EQ(data_->tf_buffer_size[1], 0u);
  EXPECT_EQ(data_->num_tf_varyings, 6u);
  EXPECT_EQ(data_->tf_buffer_mode, uint32_t{SH_TF_INTERLEAVED});
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(data_->tf_varying_names[i], names[i]);  // NUL-terminated copies
    EXPECT_EQ(data_->tf_varying_name_lengths[i], lengths[i]);
  }

  // params_ still points at tf, so assigning to it changes the next request. In separate mode each
  // name has its own buffer, and four is the largest count accepted.
  tf = {names, lengths, 4, SH_TF_SEPARATE};
  ASSERT_NE(Create(), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data_->tf_buffer_size[i], sizes[i]) << i;

  // An empty request is valid but leaves no trace: the mode reads 0 although separate was asked
  // for.
  tf = {nullptr, nullptr, 0, SH_TF_SEPARATE};
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->tf_varying_names, nullptr);
  EXPECT_EQ(data_->tf_buffer_mode, 0u);
}

// The limits are 64 interleaved or 4 separate names. A length must equal the name's length, with
// or without its NUL: for gl_Position 11 or 12 pass, while 3 and 40 are refused. Each case breaks
// one rule, and both the check and the assembly must refuse it.
TEST_F(DriverEntryLinkerData, RequestsTheRecordCannotHoldAreRefused) {
  const char* names[70];
  uint32_t lengths[70];
  for (int i = 0; i < 70; ++i) {
    names[i] = "gl_Position";
    lengths[i] = 11;
  }
  const char* withNull[] = {"gl_Position", nullptr};
  const uint32_t badLength[] = {11, 40};
  const uint32_t shortLength[] = {3};
  const struct {
    const char* what;
    _tf_varyings_t tf;
  } cases[] = {
      {"65 names", {names, lengths, 65, SH_TF_INTERLEAVED}},
      {"5 separate names", {names, lengths, 5, SH_TF_SEPARATE}},
      {"a null name", {withNull, lengths, 2, SH_TF_INTERLEAVED}},
      {"no length array", {names, nullptr, 2, SH_TF_INTERLEAVED}},
      {"a length past the name", {names, badLength, 2, SH_TF_INTERLEAVED}},
      {"a length short of the name", {names, shortLength, 1, SH_TF_INTERLEAVED}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(IsValidTfRequest(&c.tf)) << c.what;
    params_.tfVaryings = &c.tf;
    EXPECT_EQ(Create(), nullptr) << c.what;
  }
  // Exactly at the limit: 64 names of 16 bytes each, 1024 bytes in buffer 0.
  const _tf_varyings_t full = {names, lengths, 64, SH_TF_INTERLEAVED};
  EXPECT_TRUE(IsValidTfRequest(&full));
  params_.tfVaryings = &full;
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(data_->tf_buffer_size[0], 64u * 16);
}

// Fills the uniform, attribute, varying, sampler, output and block lists and adds a feedback
// request, so that the counted run passes through their allocations. Then the assembly is repeated
// once per counted allocation, with that one failing.
TEST_F(DriverEntryLinkerData, EveryFailedAllocationGivesNull) {
  linker_.uniforms.push_back(Uniform("arr[0]", kVec4, 0, 0, "arr", 1, 2));
  linker_.uniforms.push_back(Uniform("u", kVec4, 2, 2));
  linker_.attributes = {Attribute("pos", kVec4, 0, 0)};
  linker_.varyings = {Varying("v", kVec4, 0)};
  ShSamplerInfo s;
  s.name = ShDuplicateText("tex");
  s.baseName = ShDuplicateText("tex");
  s.type = 0x8B5E;
  linker_.samplers = {s};
  ShOutputInfo o;
  o.name = ShDuplicateText("color");
  o.baseName = ShDuplicateText("color");
  linker_.fsOutputs = {o};
  ShUniformBufferInfo block;
  block.name = ShDuplicateText("B");
  block.baseName = ShDuplicateText("b");
  block.members.push_back(Uniform("m", kVec4, 0, 0, "m"));
  block.activeMembers = block.members;
  block.memberCount = block.activeMemberCount = 1;
  linker_.blocks = {block};
  const char* names[] = {"gl_Position"};
  const uint32_t lengths[] = {12};
  const _tf_varyings_t tf = {names, lengths, 1, SH_TF_INTERLEAVED};
  params_.tfVaryings = &tf;

  // Read after the lists are filled, so the difference covers the assembly alone.
  const unsigned long before = pvx::AllocationCalls();
  ASSERT_NE(Create(), nullptr);
  const unsigned long calls = pvx::AllocationCalls() - before;
  ASSERT_GT(calls, 20u);
  // Cleared after the free, otherwise the destructor would free the same data again.
  __free_linker_data(data_);
  data_ = nullptr;
  // Taking the tables is undone by hand: every run starts from full programs.
  for (unsigned long n = 1; n <= calls; ++n) {
    // A run that got as far as taking a table leaves the program without one. Refilling comes
    // before the hook is armed, so these allocations cannot use up its count.
    for (sclProgram* p : {vertex_, vertex_->nextVariant, fragment_})
      if (p->usedConstants == nullptr) {
        p->usedConstants = Constants(2);
        p->usedConstantCount = 2;
      }
    pvx::FailNthAllocation(n);
    _linker_data2_t* d = __create_linker_data(&set_, params_);
    // Disarmed before the check, so that a failure message or the cleanup does not meet a failing
    // allocation.
    pvx::FailNthAllocation(0);
    EXPECT_EQ(d, nullptr) << "allocation " << n;
    // Normally null; if a run succeeds against expectation, its data is still released.
    __free_linker_data(d);
  }
}

TEST_F(DriverEntryLinkerData, ProgramResultsNotTakenAreReleasedOnce) {
  // Without linker data every table, record and usage array goes with the
  // program; a second release finds nothing left.
  for (sclProgram* p : {vertex_, vertex_->nextVariant, fragment_}) {
    ReleaseStageCompileResults(p);
    EXPECT_EQ(p->usedConstants, nullptr);
    EXPECT_EQ(p->hardwareRecord, nullptr);
    EXPECT_EQ(p->attributeUsage, nullptr);
    ReleaseStageCompileResults(p);
  }
  ReleaseStageCompileResults(nullptr);
}

}  // namespace
