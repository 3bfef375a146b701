// The chip-50 linker-data fillers: code streams and control records,
// attributes, varyings, vertex-fetch patches, samplers, fragment outputs and
// the program words, from small hand-made Zentho records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "driver/kvask_fillers.h"
#include "platform/pvx.h"

namespace {

// Runs the fillers one at a time on zeroed shader records and checks the driver-side data they
// write. A test sets a few record fields, builds an index map in which -1 means no entry, calls a
// filler and compares the output. Fetch patches depend on the attribute filler, since they read
// the registers it stored. Names, code copies and patch arrays come back on the heap and are
// released with os_free. Attributes, varyings and program words report success as 1, the others as
// 0.
struct VsRecord {
  VsRecord() : r(static_cast<_SC_ZENTHOVSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOVSHWSHADER)))) {}
  ~VsRecord() { os_free(r); }
  _SC_ZENTHOVSHWSHADER* r;
};
// Zeroing gives a neutral start: pExternalCode is null and alukillInst is 0, so the kill flag
// stays clear until a test sets that field.
struct PsRecord {
  PsRecord() : r(static_cast<_SC_ZENTHOPSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOPSHWSHADER)))) {}
  ~PsRecord() { os_free(r); }
  _SC_ZENTHOPSHWSHADER* r;
};

HwSemantic Semantic(uint8_t usage, uint8_t index, int8_t reg) {
  HwSemantic s = {};
  s.Usage = usage;
  s.UsageIdx = index;
  s.HwReg = reg;
  return s;
}

std::vector<int32_t> EmptyMap() { return std::vector<int32_t>(kUsageTableEntries, -1); }

// The ilRegister value is the index into the map, not a hardware register; the filler has to find
// the hardware register itself.
ShAttributeInfo Attribute(const char* name, uint32_t ilRegister, int32_t location) {
  ShAttributeInfo a;
  a.name = ShDuplicateText(name);
  a.type = 0x8B52;
  a.ilRegister = ilRegister;
  a.location = location;
  return a;
}

void FreeNames(_sh_attribute_info_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) os_free(a[i].name);
}

// Lengths sit on both sides of the limit: 18431 and 18432 pass unchanged, 18433 loses one byte and
// 60000 is cut to 18432. The filler still returns 0 when it cuts, so stream.size is where the
// shorter length shows.
TEST(DriverEntryKvaskFillers, CodeStreamIsCappedToTheCodeArea) {
  const struct {
    uint32_t length;
    uint32_t size;
  } cases[] = {{0, 0}, {100, 100}, {18431, 18431}, {18432, 18432}, {18433, 18432}, {60000, 18432}};
  for (const auto& c : cases) {
    VsRecord v;
    v.r->common.CodeLenInByte = c.length;
    // Seven is odd, so 256 neighbouring bytes all differ (i = 37 gives 259, stored as 3), and a
    // copy from a nearby wrong offset fails the compare.
    for (uint32_t i = 0; i < SC_CODE_AREA_BYTES; ++i) v.r->common.code[i] = static_cast<uint8_t>(i * 7);
    _sh_code_stream_t stream = {};
    _sh_vertex_cntl_t cntl = {};
    ASSERT_EQ(KvaskSetupVertexStreamAndCntl(&stream, &cntl, v.r, 3), 0) << c.length;
    EXPECT_EQ(stream.size, c.size) << c.length;
    EXPECT_EQ(stream.kind, 3u);
    if (c.size != 0) {
      ASSERT_NE(stream.code, nullptr);
      EXPECT_EQ(std::memcmp(stream.code, v.r->common.code, c.size), 0);
    }
    os_free(stream.code);
  }
}

// The inline area stays zeroed, so the bytes 1 to 8 can come from the external buffer alone. The
// stream must hold its own copy, because os_free is called on it while the external buffer lives
// on the stack.
TEST(DriverEntryKvaskFillers, ExternalCodeIsReadInsteadOfTheInlineCode) {
  PsRecord p;
  uint8_t external[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  p.r->common.CodeLenInByte = 8;
  p.r->pExternalCode = external;
  _sh_code_stream_t stream = {};
  _sh_fragment_cntl_t cntl = {};
  // Starts at 99 so that the later check for 0 proves the filler writes the flags even when there
  // is no kill.
  uint32_t flags = 99;
  ASSERT_EQ(KvaskSetupFragmentStreamAndCntl(&stream, &cntl, &flags, p.r, 5), 0);
  ASSERT_EQ(stream.size, 8u);
  EXPECT_EQ(std::memcmp(stream.code, external, 8), 0);
  EXPECT_EQ(flags, 0u);
  os_free(stream.code);
}

TEST(DriverEntryKvaskFillers, ControlRecordsTakeTheRecordFields) {
  VsRecord v;
  v.r->num_regs_minus_1 = 11;
  v.r->first_is_fetch_or_alloc = 12;
  v.r->vs_export_count = 13;
  v.r->export_mode = 14;
  v.r->autogen_index = 15;
  _sh_code_stream_t vs = {};
  _sh_vertex_cntl_t vc;
  // With this fill, a word the filler skips reads 0xABABABAB and fails the compare.
  std::memset(&vc, 0xAB, sizeof(vc));
  ASSERT_EQ(KvaskSetupVertexStreamAndCntl(&vs, &vc, v.r, 4), 0);
  const uint32_t vexpected[SH_VERTEX_CNTL_WORDS] = {11, 12, 13, 14, 15};
  for (uint32_t w = 0; w < SH_VERTEX_CNTL_WORDS; ++w) EXPECT_EQ(vc.words[w], vexpected[w]) << w;

  PsRecord p;
  p.r->num_regs_minus_1 = 21;
  p.r->first_is_fetch_or_alloc = 22;
  p.r->parm_gen = 23;
  p.r->parm_gen_pos = 24;
  p.r->export_mode = 25;
  p.r->autogen_index = 26;
  p.r->screen_xy = 27;
  // A count of 5 must turn into SH_FRAGMENT_FLAG_KILL alone, not be copied as a number.
  p.r->alukillInst = 5;
  _sh_code_stream_t fs = {};
  _sh_fragment_cntl_t fc;
  std::memset(&fc, 0xAB, sizeof(fc));
  uint32_t flags = 0;
  ASSERT_EQ(KvaskSetupFragmentStreamAndCntl(&fs, &fc, &flags, p.r, 5), 0);
  const uint32_t fexpected[SH_FRAGMENT_CNTL_WORDS] = {21, 22, 23, 24, 25, 26, 27};
  for (uint32_t w = 0; w < SH_FRAGMENT_CNTL_WORDS; ++w) EXPECT_EQ(fc.words[w], fexpected[w]) << w;
  EXPECT_EQ(flags, uint32_t{SH_FRAGMENT_FLAG_KILL});
  os_free(vs.code);
  os_free(fs.code);
}

// The lookup goes from IL register through the map to an input: "pos" has IL register 1, map[1] is
// 1, and the input of usage index 1 sits in register 7. A mapped attribute without an input loses
// both registers but keeps its location; one without a map entry loses the location too.
TEST(DriverEntryKvaskFillers, AttributesFindTheirInputRegister) {
  VsRecord v;
  // Inputs in record order: usage index 1 in register 7, usage index 0 in
  // register 3, an index past the map (40) in register 9.
  v.r->vsInSemantics[0] = Semantic(0, 1, 7);
  // The inputs are out of index order, so picking them by position instead of by usage index would
  // swap registers 3 and 7.
  v.r->vsInSemantics[1] = Semantic(0, 0, 3);
  v.r->vsInSemantics[2] = Semantic(0, 40, 9);
  v.r->numVsInSemantics = 3;
  std::vector<int32_t> map = EmptyMap();
  map[0] = 0;
  map[1] = 1;
  map[2] = 2;
  map[5] = -7;  // a negative slot other than "none"
  const ShAttributeInfo records[] = {Attribute("pos", 1, 4), Attribute("col", 0, -1),
                                     Attribute("gone", 2, 6), Attribute("unmapped", 3, 2),
                                     Attribute("far", 40, 1), Attribute("neg", 5, 8)};
  _sh_attribute_info_t out[6] = {};
  ASSERT_EQ(KvaskSetAttributeInfos(out, 6, records, v.r, map.data()), 1u);
  const struct {
    const char* name;
    int32_t hw, il, location;
  } expected[] = {{"pos", 7, 1, 4},
                  {"col", 3, 0, -1},
                  // Slot 2 is mapped but no input carries it.
                  {"gone", -1, -1, 6},
                  // No map entry: no registers, no location (never searched as
                  // register 0, which would give register 3).
                  {"unmapped", -1, -1, -1},
                  {"far", -1, -1, -1},
                  {"neg", -1, -1, 8}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(out[i].name, expected[i].name);
    EXPECT_EQ(out[i].type, 0x8B52u);
    EXPECT_EQ(out[i].hw_register, expected[i].hw) << expected[i].name;
    EXPECT_EQ(out[i].il_register, expected[i].il) << expected[i].name;
    EXPECT_EQ(out[i].location, expected[i].location) << expected[i].name;
  }
  FreeNames(out, 6);
}

// The entry with index 200 comes first, so the search has to step over it before it reaches index
// 4 and register 6.
TEST(DriverEntryKvaskFillers, UsageIndexPastTheMapNeverMatches) {
  VsRecord v;
  // An index of 200 would read far past the 33-entry map.
  v.r->vsInSemantics[0] = Semantic(0, 200, 5);
  v.r->vsInSemantics[1] = Semantic(0, 4, 6);
  v.r->numVsInSemantics = 2;
  std::vector<int32_t> map = EmptyMap();
  map[4] = 4;
  const ShAttributeInfo records[] = {Attribute("a", 4, 0)};
  _sh_attribute_info_t out[1] = {};
  ASSERT_EQ(KvaskSetAttributeInfos(out, 1, records, v.r, map.data()), 1u);
  EXPECT_EQ(out[0].hw_register, 6);
  EXPECT_EQ(out[0].il_register, 4);
  FreeNames(out, 1);
}

// The map has valid entries for both attributes, so the -1 registers come from the empty input
// list alone. The two fillers must run in this order on one array, because the second reads the
// hw_register values the first one wrote.
TEST(DriverEntryKvaskFillers, NoInputSemanticsGiveNoRegistersAndDefaultPatches) {
  VsRecord v;
  std::vector<int32_t> map = EmptyMap();
  map[0] = 0;
  map[1] = 1;
  const ShAttributeInfo records[] = {Attribute("a", 0, 0), Attribute("b", 1, 1)};
  _linker_data2_t data = {};
  _sh_attribute_info_t attributes[2] = {};
  data.attributes = attributes;
  data.num_attributes = 2;
  ASSERT_EQ(KvaskSetAttributeInfos(attributes, 2, records, v.r, map.data()), 1u);
  _sh_vertex_patch* patches = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(KvaskSetupVertexPatchInfo(&patches, &count, &data, v.r), 0);
  ASSERT_EQ(count, 2u);
  for (int a = 0; a < 2; ++a) {
    EXPECT_EQ(attributes[a].hw_register, -1);
    EXPECT_EQ(attributes[a].il_register, -1);
    EXPECT_EQ(patches[a].il_register, -1);
    EXPECT_EQ(patches[a].patch_word1, 0u);
    EXPECT_EQ(patches[a].patch_word2, 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(patches[a].swizzle[k], k);
  }
  os_free(patches);
  FreeNames(attributes, 2);
}

// The first attribute (hw_register 1, il_register 2) takes the record whose first field is 2,
// although that record is second in the list. The third has il_register 9, equal to the first
// field of the other record, yet its hw_register of -1 keeps it on the default patch.
TEST(DriverEntryKvaskFillers, FetchPatchesMatchTheInputRegisterAndCapSelectors) {
  VsRecord v;
  v.r->vertexPatches[0] = HwVertexPatch{9, 100, 200, {0, 1, 2, 3}};
  v.r->vertexPatches[1] = HwVertexPatch{2, 40, 8, {7, 6, 5, 12}};
  v.r->numVertexPatches = 2;
  _sh_attribute_info_t attributes[3] = {};
  attributes[0].hw_register = 1;
  attributes[0].il_register = 2;
  attributes[1].hw_register = 0;
  attributes[1].il_register = 3;  // no fetch patch for it
  attributes[2].hw_register = -1;
  attributes[2].il_register = 9;  // inactive: never patched
  _linker_data2_t data = {};
  data.attributes = attributes;
  data.num_attributes = 3;
  _sh_vertex_patch* patches = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(KvaskSetupVertexPatchInfo(&patches, &count, &data, v.r), 0);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(patches[0].il_register, 2);
  EXPECT_EQ(patches[0].patch_word1, 40u);
  EXPECT_EQ(patches[0].patch_word2, 8u);
  // Selectors above 6 come back as 6: the record's 7, 6, 5, 12 turns into 6, 6, 5, 6.
  const uint32_t capped[4] = {6, 6, 5, 6};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(patches[0].swizzle[k], capped[k]);
  for (int a = 1; a < 3; ++a) {
    EXPECT_EQ(patches[a].il_register, -1) << a;
    EXPECT_EQ(patches[a].swizzle[3], 3u) << a;
  }
  os_free(patches);

  _linker_data2_t none = {};
  // The pointer goes in non-null and the count as 5, so with no attributes the filler has to
  // overwrite both. The test does not follow this pointer.
  patches = reinterpret_cast<_sh_vertex_patch*>(&none);
  count = 5;
  ASSERT_EQ(KvaskSetupVertexPatchInfo(&patches, &count, &none, v.r), 0);
  EXPECT_EQ(patches, nullptr);
  EXPECT_EQ(count, 0u);
}

ShVaryingInfo Varying(const char* name, uint32_t ilRegister) {
  ShVaryingInfo v;
  v.name = ShDuplicateText(name);
  v.type = 0x8B51;
  v.elementCount = 2;
  v.ilRegister = ilRegister;
  v.isFlat = 1;
  return v;
}

// Matching needs the usage as well as the index. Position, point size and the output for "b" all
// have index 0, so a match on index alone would give "b" slot 60 instead of 1.
TEST(DriverEntryKvaskFillers, VaryingsFindTheirOutputSlot) {
  VsRecord v;
  v.r->vsOutSemantics[0] = Semantic(0, 0, 60);  // position
  v.r->vsOutSemantics[1] = Semantic(1, 0, 61);  // point size
  v.r->vsOutSemantics[2] = Semantic(6, 3, 2);
  v.r->vsOutSemantics[3] = Semantic(6, 0, 1);
  v.r->vsOutSemantics[4] = Semantic(5, 9, 8);   // another usage
  v.r->numVsOutSemantics = 5;
  std::vector<int32_t> map = EmptyMap();
  map[0] = 0;
  map[3] = 3;
  const ShVaryingInfo records[] = {Varying("a", 3), Varying("b", 0), Varying("c", 7),
                                   Varying("d", 40)};
  _sh_varying_info_t out[4] = {};
  ASSERT_EQ(KvaskSetVaryingInfos(out, 4, records, v.r, nullptr, map.data()), 1u);
  // "a" maps to 3 and meets the generic output of index 3 (slot 2); "b" maps
  // to 0 and meets the generic output of index 0 before the other-usage one;
  // "c" has no map entry and "d" lies past the map.
  const int32_t expected[] = {2, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].vs_output_slot, expected[i]) << i;
    EXPECT_EQ(out[i].type, 0x8B51u);
    EXPECT_EQ(out[i].element_count, 2);
    EXPECT_EQ(out[i].is_flat, 1u);
    os_free(out[i].name);
  }
}

// With no usage 6 output present, a mapped value of 0 gives slot 0, not the register 8 of the
// usage 5 entry. A mapped value of 6 gives -1. The first varying has IL register 4, which shows
// that the mapped value decides.
TEST(DriverEntryKvaskFillers, OtherUsageGivesSlotZeroOnlyForMappedZero) {
  VsRecord v;
  v.r->vsOutSemantics[0] = Semantic(0, 0, 60);
  v.r->vsOutSemantics[1] = Semantic(1, 0, 61);
  v.r->vsOutSemantics[2] = Semantic(5, 9, 8);
  v.r->numVsOutSemantics = 3;
  std::vector<int32_t> map = EmptyMap();
  map[4] = 0;
  map[6] = 6;
  const ShVaryingInfo records[] = {Varying("zero", 4), Varying("six", 6)};
  _sh_varying_info_t out[2] = {};
  ASSERT_EQ(KvaskSetVaryingInfos(out, 2, records, v.r, nullptr, map.data()), 1u);
  EXPECT_EQ(out[0].vs_output_slot, 0);
  EXPECT_EQ(out[1].vs_output_slot, -1);
  for (auto& o : out) os_free(o.name);
}

// A negative index marks a stage that does not use the sampler: 1 and -1 mean used in the vertex
// stage and unused in the fragment stage.
ShSamplerInfo Sampler(const char* name, uint32_t type, int16_t vs, int16_t fs) {
  ShSamplerInfo s;
  s.name = ShDuplicateText(name);
  s.type = type;
  s.usedInVertex = vs >= 0;
  s.usedInFragment = fs >= 0;
  s.vsExternalIndex = vs;
  s.fsExternalIndex = fs;
  return s;
}

// Units are handed out along the list: the first sampler starts at 0, the second at 1, and the
// third at 4 because the 0x8D66 type takes three units. The third has fragment index 2, so unit
// and external index are separate numbers.
TEST(DriverEntryKvaskFillers, SamplersTakeUnitsByType) {
  ShSamplerInfo records[3] = {Sampler("a", 0x8B5E, -1, 0), Sampler("cube", 0x8D66, 1, -1),
                              Sampler("arr[1]", 0x8B5E, -1, 2)};
  records[2].isArray = 1;
  records[2].arraySize = 3;
  records[2].baseName = ShDuplicateText("arr");
  _sh_sampler_info_t samplers[3] = {};
  _sh_uniform_info_t uniforms[3] = {};
  ASSERT_EQ(KvaskSetSamplerInfos(samplers, uniforms, 3, records), 0);
  const uint32_t units[3] = {0, 1, 4};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(samplers[s].unit, units[s]) << s;
    EXPECT_STREQ(samplers[s].name, records[s].name);
    EXPECT_STREQ(uniforms[s].name, records[s].name);
    // The cleanup frees both names, so a shared pointer would be freed twice.
    EXPECT_NE(samplers[s].name, uniforms[s].name);  // one copy each
    EXPECT_EQ(uniforms[s].vs_register, records[s].vsExternalIndex);
    EXPECT_EQ(uniforms[s].fs_register, records[s].fsExternalIndex);
    EXPECT_EQ(uniforms[s].vs_component, 0x7FFFFFFF);
    EXPECT_EQ(uniforms[s].fs_component, 0x7FFFFFFF);
    EXPECT_EQ(uniforms[s].block_index, -1);
  }
  EXPECT_EQ(samplers[0].in_fragment, 1);
  EXPECT_EQ(samplers[0].in_vertex, 0);
  EXPECT_EQ(samplers[1].vs_external_index, 1);
  EXPECT_EQ(samplers[0].array_size, 0);
  EXPECT_EQ(samplers[2].array_size, 3);
  EXPECT_EQ(uniforms[2].array_size_copy, 3);
  EXPECT_STREQ(samplers[2].base_name, "arr");
  EXPECT_STREQ(uniforms[2].base_name, "arr");
  EXPECT_EQ(samplers[0].base_name, nullptr);
  for (int s = 0; s < 3; ++s) {
    os_free(samplers[s].name);
    os_free(samplers[s].base_name);
    os_free(uniforms[s].name);
    os_free(uniforms[s].base_name);
  }
}

// The second record gets a base name and a size of 2, but the test sets no array flag on it and
// still expects is_array to be 1. The first gets no base name and must come out as 0.
TEST(DriverEntryKvaskFillers, FragmentOutputs) {
  ShOutputInfo records[2];
  records[0].name = ShDuplicateText("color");
  records[0].type = 0x8B52;
  records[0].drawBuffer = 0;
  records[1].name = ShDuplicateText("data[0]");
  records[1].baseName = ShDuplicateText("data");
  records[1].type = 0x8B55;
  records[1].arraySize = 2;
  records[1].drawBuffer = 1;
  records[1].valueKind = 1;
  _sh_output_info_t out[2] = {};
  ASSERT_EQ(KvaskSetFsOutputInfos(out, 2, records), 0);
  EXPECT_STREQ(out[0].name, "color");
  EXPECT_EQ(out[0].base_name, nullptr);
  EXPECT_EQ(out[0].is_array, 0u);
  EXPECT_EQ(out[1].is_array, 1u);
  EXPECT_EQ(out[1].array_size, 2);
  EXPECT_EQ(out[1].draw_buffer, 1);
  EXPECT_EQ(out[1].value_kind, 1u);
  EXPECT_STREQ(out[1].base_name, "data");
  for (auto& o : out) {
    EXPECT_EQ(o.flag0, 0);
    EXPECT_EQ(o.flag1, 1);
    os_free(o.name);
    os_free(o.base_name);
  }
}

TEST(DriverEntryKvaskFillers, ProgramWords) {
  sclProgram vertex(50), fragment(50);
  vertex.binning = 1;
  fragment.windowCoordVarying = 1;
  fragment.pointCoordRead = 1;
  fragment.derivativesUsed = 1;
  _linker_data2_t data = {};
  data.program_words[SH_PROGWORD_ZENTHO_PROGRAM_FLAGS] = 1;  // kept
  EXPECT_EQ(KvaskSetProgramLinkerData(&data, &vertex, &fragment), 1u);
  EXPECT_EQ(data.kind, 10u);
  EXPECT_EQ(data.program_words[0], 1u);
  EXPECT_EQ(data.program_words[1], 1u);
  // The sum is 13, and the exact compare also fails if a further bit such as 2 is set.
  EXPECT_EQ(data.program_words[2], 1u | 4u | 8u);
}

}  // namespace
