// The later generation's linker-data fillers on hand-built hardware records:
// constant ranges, attribute columns, varying elements, the varying vectors
// with their linkage corrections, samplers split per stage, code streams and
// control words, statistics, the bypass queries and the record release.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/tolvi_generation.h"
#include "include/program_binary.h"
#include "tests/driver_entry/link_double.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint32_t kVec4 = 0x8B52;
constexpr uint32_t kMat3 = 0x8B5B;
// Marks a selector slot that carries no channel, so a selector such as {0, 1, N, N} describes a
// two-channel element.
constexpr uint32_t N = SC_TOLVI_SELECTOR_NONE;

// Both texts are compared whole with the captured log lines, so a change in wording or punctuation
// on either side fails the selector test.
constexpr char kMismatch[] =
    "Shader VS-FS varying linkage mismatch detected. Programming FS to read from uninitialized data.";
constexpr char kSwizzle[] = "Shader illegal FS varying swizzle detected. Overriding FS to default swizzle.";

// Packs a semantic the way the record arrays hold it: usage in the low byte, index from bit 8,
// special kind from bit 24. Semantic(6, 2) is 0x206 and Semantic(0, 1, 1) is 0x1000100. The parts
// are not masked, so usage and index must each fit in eight bits.
uint32_t Semantic(uint32_t usage, uint32_t index, uint32_t special = 0) {
  return usage | index << 8 | special << 24;
}

// Hand-built records with arrays of the room a compile gives them; the
// records free their arrays on destruction.
struct VsRecord {
  // The record only borrows the two arrays; the vectors own the memory. The pointers are set once
  // in the constructor, so a holder has to stay where it was built: a copy's pointers would still
  // lead to the first holder's vectors.
  _SC_TOLVI_VSHWSHADER r = {};
  std::vector<_SC_TOLVI_INPUT> inputs = std::vector<_SC_TOLVI_INPUT>(SC_TOLVI_VS_INPUTS);
  std::vector<_SC_TOLVI_VS_OUTPUT> outputs = std::vector<_SC_TOLVI_VS_OUTPUT>(SC_TOLVI_VS_OUTPUTS);
  VsRecord() {
    r.inputs = inputs.data();
    r.outputs = outputs.data();
  }
  // Appends at the current count and raises it, so the order of calls is the order in which the
  // fillers meet the inputs. The array is sized once and not grown here, so a test must stay
  // within SC_TOLVI_VS_INPUTS entries.
  void Input(uint32_t semantic, uint32_t reg, std::array<uint32_t, 4> sel, uint32_t mode = 0) {
    inputs[r.num_inputs++] = {semantic, reg, {sel[0], sel[1], sel[2], sel[3]}, mode};
  }
  // A nonzero bypass marks an output that forwards an attribute. Both trailing values default to
  // 0, which gives an ordinary output with mode 0.
  void Output(uint32_t semantic, uint32_t reg, std::array<uint32_t, 4> sel, uint32_t bypass = 0,
              uint32_t mode = 0) {
    outputs[r.num_outputs++] = {semantic, reg, {sel[0], sel[1], sel[2], sel[3]}, bypass, mode};
  }
  // The fillers take the common header type and reach the vertex or pixel layout behind it, so the
  // pointer has to come from the record kind that the called filler expects.
  _SC_HWSHADER* hw() { return reinterpret_cast<_SC_HWSHADER*>(&r); }
  _SC_HWSHADER* head() { return reinterpret_cast<_SC_HWSHADER*>(r.head); }
};

// Pixel counterpart of the vertex holder, with the same rule that the record points into its own
// vectors. There is no helper for outputs: tests write those entries directly and set
// num_ps_outputs themselves.
struct PsRecord {
  _SC_TOLVI_PSHWSHADER r = {};
  std::vector<_SC_TOLVI_INPUT> inputs = std::vector<_SC_TOLVI_INPUT>(SC_TOLVI_PS_INPUTS);
  std::vector<_SC_TOLVI_PS_OUTPUT> outputs = std::vector<_SC_TOLVI_PS_OUTPUT>(SC_TOLVI_PS_OUTPUTS);
  PsRecord() {
    r.inputs = inputs.data();
    r.outputs = outputs.data();
  }
  void Input(uint32_t semantic, uint32_t reg, std::array<uint32_t, 4> sel, uint32_t mode = 0) {
    inputs[r.num_inputs++] = {semantic, reg, {sel[0], sel[1], sel[2], sel[3]}, mode};
  }
  _SC_HWSHADER* hw() { return reinterpret_cast<_SC_HWSHADER*>(&r); }
};

// Sets one bit in the usage map inside the raw header bytes. The map is copied out, changed and
// copied back because head is addressed as bytes, not as a typed header. Register 200 sets bit 8
// of word 6; nine words hold registers 0 to 287.
void SetConstant(_SC_TOLVI_VSHWSHADER* r, uint32_t reg) {
  uint32_t usage[9];
  std::memcpy(usage, r->head + offsetof(_SC_HWSHADER, fConstantUsage), sizeof(usage));
  usage[reg / 32] |= 1u << (reg % 32);
  std::memcpy(r->head + offsetof(_SC_HWSHADER, fConstantUsage), usage, sizeof(usage));
}

// Registers 0-9 and 200 are marked, which leaves one gap. The low count is therefore 10, the
// length of the run from 0; the total is 201, one past the highest register; and the high part
// starts at 200. A limit of 150 lowers the total alone, not the base.
TEST(DriverLaterGenFillers, ConstantRangesFromTheUsageMaps) {
  VsRecord vs;
  for (uint32_t r = 0; r < 10; ++r) SetConstant(&vs.r, r);
  SetConstant(&vs.r, 200);
  const struct {
    uint32_t relative, limit;
    uint32_t low, num, base;
  } cases[] = {
      {0, 256, 10, 201, 200},  // high 201, first 201
      {0, 150, 10, 150, 200},  // the limit caps the count
      {1, 256, 272, 256, 0},   // relative addressing: every register may be read
      {1, 300, 272, 272, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    sclProgram vertex(55), fragment(55);
    vertex.hardwareRecord = vs.hw();
    vertex.relativeConstants = c.relative;
    // The point coordinate flag in the program words comes from this field of the fragment
    // program, not from a hardware record.
    fragment.pointCoordRead = 1;
    _linker_data2_t d = {};
    d.program_words[SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS] = 99;  // cleared first
    EXPECT_EQ(TolviSetProgramLinkerData(&d, c.limit, 64, &vertex, &fragment), 1u);
    EXPECT_EQ(d.kind, uint32_t{SH_LINKER_DATA_KIND_TOLVI});
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_VS_LOW_CONSTANTS], c.low);
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_VS_NUM_CONSTANTS], c.num);
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_VS_HIGH_CONSTANT_BASE], c.base);
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS], 0u);
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_FS_NUM_CONSTANTS], 0u);
    EXPECT_EQ(d.program_words[SH_PROGWORD_TOLVI_PROGRAM_FLAGS], uint32_t{SH_PROGRAM_FLAG_POINT_COORD});
    // The record belongs to vs and serves the next case as well, so the program lets go of it
    // before it is destroyed at the end of the pass. The checks above are EXPECTs, so this line is
    // reached even when one fails.
    vertex.hardwareRecord = nullptr;
  }
}

// The usage table: IL register r maps to usage index r (registers 0-4).
std::vector<int32_t> Map(std::initializer_list<std::pair<uint32_t, int32_t>> entries) {
  // An entry left at -1 means that the program has no mapping for that IL register. The table
  // covers registers 0 to 32, and a larger key in the list would write past it.
  std::vector<int32_t> map(33, -1);
  for (auto [r, m] : entries) map[r] = m;
  return map;
}

// A matrix expands into one element per column. Varying m sits at register 4, which maps to index
// 2, so its three columns look for usage 6 with indices 2, 3 and 4 and find registers 10, 11 and
// 12. With one element each for v and w the count is 5.
TEST(DriverLaterGenFillers, VaryingElementsTakeConsecutiveMappedSlots) {
  VsRecord vs;
  vs.Output(Semantic(0, 0), 0, {0, 1, 2, 3});  // position never matches
  for (uint32_t k = 0; k < 3; ++k) vs.Output(Semantic(6, 2 + k), 10 + k, {0, 1, 2, N});
  vs.Output(Semantic(6, 7), 20, {0, 1, 2, 3});
  std::vector<ShVaryingInfo> records;
  records.push_back(linktest::Varying("m", kMat3, 4));
  // The unmapped varying still gets its element, with slot -1, so the elements after it keep their
  // places: w is element 4, not 3.
  records.push_back(linktest::Varying("v", kVec4, 9));  // register 9 has no map entry
  records.push_back(linktest::Varying("w", kVec4, 1));
  const std::vector<int32_t> map = Map({{4, 2}, {1, 7}});
  std::vector<_sh_varying_info_t> varyings(3);
  _sh_varying_info_t* elements = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(TolviSetVaryingInfos(varyings.data(), &elements, 3, &count, records.data(), vs.hw(),
                                 nullptr, map.data()),
            1u);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(varyings[0].vs_output_slot, 10);
  EXPECT_EQ(varyings[1].vs_output_slot, -1);  // not the slot of the varying at register 0
  EXPECT_EQ(varyings[2].vs_output_slot, 20);
  const int32_t slots[] = {10, 11, 12, -1, 20};
  for (uint32_t e = 0; e < 5; ++e) {
    EXPECT_EQ(elements[e].vs_output_slot, slots[e]) << e;
    ASSERT_NE(elements[e].name, nullptr);
  }
  // Element 2 is the last column of m. It carries the name and the whole matrix type of its
  // varying, not a column type.
  EXPECT_STREQ(elements[2].name, "m");
  EXPECT_EQ(elements[2].type, kMat3);
  // Varyings and elements hold separate copies of the names, so each is freed on its own. The
  // element array was allocated by the call and also goes back through os_free.
  for (auto& v : varyings) os_free(v.name);
  for (uint32_t e = 0; e < count; ++e) os_free(elements[e].name);
  os_free(elements);
}

// An attribute register and an input index meet through the map. Attribute a at register 0 and the
// input with index 0 both lead to 3, so a gets hardware register 5. The IL register reported is
// the mapped value 3, not the original 0.
TEST(DriverLaterGenFillers, AttributeColumnsFromInputsAndMap) {
  VsRecord vs;
  vs.Input(Semantic(0, 40), 6, {0, 1, N, N});    // index past the table: never matches
  vs.Input(Semantic(0, 0), 5, {0, 1, 2, 3}, 3);  // map[0] = 3
  vs.Input(Semantic(0, 1, 1), 7, {0, N, N, N});  // special input is skipped
  vs.Input(Semantic(0, 1), 8, {0, 1, N, N});     // map[1] = 4
  // This input maps to 0 on purpose. If the unmapped attribute c were looked up as 0 it would
  // wrongly receive register 9 instead of -1.
  vs.Input(Semantic(0, 3), 9, {0, N, N, N});     // map[3] = 0
  std::vector<ShAttributeInfo> records;
  records.push_back(linktest::Attribute("a", kVec4, 0, 3));
  records.back().registerCount = 1;
  records.push_back(linktest::Attribute("b", 0x8B5A, 1, 5));  // mat2 in registers 1-2
  records.back().registerCount = 2;
  records.push_back(linktest::Attribute("c", kVec4, 6, 1));  // not in the map
  records.back().registerCount = 1;
  const std::vector<int32_t> map = Map({{0, 3}, {1, 4}, {2, 40}, {3, 0}});
  std::vector<_sh_attribute_info_t> attributes(3);
  // The fourth argument picks the variant to fill, which is why the checks read variants[1]. No
  // varying vectors are passed, and a count of 0 goes with the null pointer.
  ASSERT_EQ(TolviSetAttributeInfos(attributes.data(), nullptr, 0, 1, 3, records.data(), vs.hw(),
                                   map.data(), 4),
            1u);
  const _sh_attribute_info_t& a = attributes[0];
  EXPECT_STREQ(a.name, "a");
  EXPECT_EQ(a.hw_register, 5);
  EXPECT_EQ(a.il_register, 3);
  EXPECT_EQ(a.location, 3);
  EXPECT_EQ(a.variants[1].hw_register[0], 5);
  // The mask has one bit per selector in use: four channels give 15, and the two channels of b
  // give 3.
  EXPECT_EQ(a.variants[1].channel_mask[0], 15);
  // The flag follows the mode of the matched input: mode 3 gives 1 here, and the mode 0 input
  // behind b gives 0.
  EXPECT_EQ(a.variants[1].flag, 1u);
  const _sh_attribute_info_t& b = attributes[1];
  EXPECT_EQ(b.hw_register, 8);
  EXPECT_EQ(b.il_register, 4);
  EXPECT_EQ(b.variants[1].hw_register[0], 8);
  EXPECT_EQ(b.variants[1].channel_mask[0], 3);
  EXPECT_EQ(b.variants[1].flag, 0u);
  EXPECT_EQ(b.variants[1].hw_register[1], -1);  // map value 40 matches no input
  EXPECT_EQ(b.location, 5);
  // An attribute the program does not hold is not searched as IL register 0.
  const _sh_attribute_info_t& c = attributes[2];
  EXPECT_EQ(c.hw_register, -1);
  EXPECT_EQ(c.il_register, -1);
  EXPECT_EQ(c.location, -1);
  EXPECT_EQ(c.variants[1].hw_register[0], -1);
  for (auto& x : attributes) os_free(x.name);
}

// One linkage case: the selectors on both sides, the fragment selectors expected after the call,
// the log text with its number of lines (null and 0 when nothing is corrected), and the channel
// mask of the resulting vector.
struct VectorCase {
  const char* name;
  std::array<uint32_t, 4> vsSel, fsSel, corrected;
  const char* line;
  size_t lines;
  uint32_t mask;
};

// One line is logged per corrected selector, so the count follows from the case. Reading xyzw from
// an xy output turns z and w into N and logs two mismatch lines; reading yx replaces both
// selectors and logs two swizzle lines.
TEST(DriverLaterGenFillers, VaryingVectorSelectorsAreCorrectedInTheRecord) {
  const VectorCase cases[] = {
      {"xyzw from xy", {0, 1, N, N}, {0, 1, 2, 3}, {0, 1, N, N}, kMismatch, 2, 3},
      {"yx from xy", {0, 1, N, N}, {1, 0, N, N}, {0, 1, N, N}, kSwizzle, 2, 3},
      {"xy from xy", {0, 1, N, N}, {0, 1, N, N}, {0, 1, N, N}, nullptr, 0, 3},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records are rebuilt for each case because the call rewrites the fragment selectors in
    // place; a reused record would start out corrected.
    VsRecord vs;
    vs.Output(Semantic(6, 1), 12, c.vsSel, 0, 3);
    PsRecord ps;
    ps.Input(Semantic(6, 1), 2, c.fsSel);
    ps.Input(Semantic(5, 0), 3, {0, 1, N, N});  // neither usage 6 nor 25
    // With no output to match, the vector is still produced. Selectors {0, N, 2, N} give mask 1 +
    // 4 = 5, all of it is reported as unwritten, and the vertex register is 0.
    ps.Input(Semantic(25, 9), 4, {0, N, 2, N});  // no vertex output
    std::vector<_sh_varying_vector_info_t> vectors(8);
    uint32_t count = 0;
    // The capture has to exist before the call, since the lines are logged during it.
    vxtest::LogCapture log;
    ASSERT_EQ(TolviSetVaryingVectorInfos(vectors.data(), 8, &count, vs.hw(), ps.hw(), 0), 1u);
    ASSERT_EQ(count, 2u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ps.inputs[0].selector[k], c.corrected[k]) << k;
    ASSERT_EQ(log.lines().size(), c.lines);
    for (const auto& l : log.lines()) {
      EXPECT_EQ(l.level, 2);
      EXPECT_EQ(l.tag, "Vornix-SC");
      EXPECT_EQ(l.function, "TolviSetVaryingVectorInfos");
      EXPECT_EQ(l.message, c.line);
    }
    EXPECT_EQ(vectors[0].vs_register, 12u);
    // In both vectors the fragment register is eight above that of the input: 2 becomes 10 here
    // and 4 becomes 12 below.
    EXPECT_EQ(vectors[0].fs_register, 10u);
    EXPECT_EQ(vectors[0].mask, c.mask);
    EXPECT_EQ(vectors[0].mode_flag, 1u);
    EXPECT_EQ(vectors[1].vs_register, 0u);
    EXPECT_EQ(vectors[1].fs_register, 12u);
    EXPECT_EQ(vectors[1].mask, 5u);
    EXPECT_EQ(vectors[1].unwritten_mask, 5u);
  }
}

// Five inputs meet room for four. The call fails with 0 but leaves the count at 4, the number that
// fits. The vector has exactly four elements, so a fifth write would leave its allocation.
TEST(DriverLaterGenFillers, VaryingVectorsNeverPassTheirRoom) {
  VsRecord vs;
  PsRecord ps;
  for (uint32_t i = 0; i < 5; ++i) ps.Input(Semantic(6, i), i, {0, 1, 2, 3});
  std::vector<_sh_varying_vector_info_t> vectors(4);
  // The starting value 99 shows that the count is set by the call and not added to.
  uint32_t count = 99;
  EXPECT_EQ(TolviSetVaryingVectorInfos(vectors.data(), 4, &count, vs.hw(), ps.hw(), 0), 0u);
  EXPECT_EQ(count, 4u);
  // Exactly as many inputs as there is room is the boundary that must still succeed.
  ps.r.num_inputs = 4;
  EXPECT_EQ(TolviSetVaryingVectorInfos(vectors.data(), 4, &count, vs.hw(), ps.hw(), 0), 1u);
  EXPECT_EQ(count, 4u);
}

// The input index 3 matches neither output, so the register is found by fit: at least two channels
// and the same mode. The mask starts as 3 and moves to the channels the output has, 6 for yz and
// 12 for zw. Without a fit the register is 0 and the mask stays 3.
TEST(DriverLaterGenFillers, PointCoordinateIsPlacedOnAFittingOutput) {
  const struct {
    const char* name;
    uint32_t inMode;
    std::array<uint32_t, 4> outSel;
    uint32_t outMode;
    uint32_t reg, mask;
  } cases[] = {
      {"xy output", 0, {0, 1, N, N}, 0, 30, 3},
      {"zw output", 0, {N, N, 2, 3}, 0, 30, 12},  // no x and no y: shifted twice
      {"yz output", 0, {N, 1, 2, N}, 0, 30, 6},   // no x: shifted once
      {"mode differs", 1, {0, 1, N, N}, 0, 0, 3},
      {"mode matches", 1, {0, 1, N, N}, 1, 30, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VsRecord vs;
    vs.Output(Semantic(6, 9), 29, {0, N, N, N}, 0, c.outMode);  // one channel: too few
    vs.Output(Semantic(6, 8), 30, c.outSel, 0, c.outMode);
    PsRecord ps;
    ps.Input(Semantic(6, 3), 1, {6, 7, N, N}, c.inMode);
    std::vector<_sh_varying_vector_info_t> vectors(4);
    uint32_t count = 0;
    ASSERT_EQ(TolviSetVaryingVectorInfos(vectors.data(), 4, &count, vs.hw(), ps.hw(), 0), 1u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(vectors[0].is_point_coord, 1u);
    EXPECT_EQ(vectors[0].vs_register, c.reg);
    EXPECT_EQ(vectors[0].mask, c.mask);
  }
}

// Units are counted separately per stage. s0 takes unit 0 in both, then s1 gets vertex unit 1 and
// s2 gets fragment unit 1, although s1 alone spans three units. The split of s0 puts the vertex
// entry ahead of the fragment one.
TEST(DriverLaterGenFillers, SamplerUsedByBothStagesGivesTwoEntriesAndOneUniform) {
  std::vector<ShSamplerInfo> records(3);
  const uint32_t types[] = {0x8B5E, 0x8BD0, 0x8BCF};  // 2D, then 3 and 2 units
  const char* names[] = {"s0", "s1", "s2"};
  for (int i = 0; i < 3; ++i) {
    records[i].name = ShDuplicateText(names[i]);
    records[i].type = types[i];
    records[i].usedInVertex = 1;
    records[i].usedInFragment = i == 0 ? 1 : 0;
    records[i].vsExternalIndex = static_cast<int16_t>(i);
    records[i].fsExternalIndex = static_cast<int16_t>(10 + i);
  }
  records[2].usedInVertex = 0;
  records[2].usedInFragment = 1;
  // The structure and its arrays come from os_calloc because __free_linker_data at the end
  // releases all of them.
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  d->samplers = static_cast<_sh_sampler_info_t*>(os_calloc(3, sizeof(_sh_sampler_info_t)));
  d->sampler_uniforms = static_cast<_sh_uniform_info_t*>(os_calloc(3, sizeof(_sh_uniform_info_t)));
  d->num_samplers = 3;
  // The sampler array is passed by address since four entries do not fit in the three allocated,
  // so it must be read through d->samplers afterwards. Success is 0 here, whereas the attribute
  // and varying fillers return 1.
  ASSERT_EQ(TolviSetSamplerInfos(&d->samplers, d->sampler_uniforms, &d->num_samplers, records.data()), 0);
  ASSERT_EQ(d->num_samplers, 4u);
  const struct {
    const char* name;
    uint8_t inVertex, inFragment;
    uint32_t unit;
  } want[] = {{"s0", 1, 0, 0}, {"s0", 0, 1, 0}, {"s1", 1, 0, 1}, {"s2", 0, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(d->samplers[i].name, want[i].name);
    EXPECT_EQ(d->samplers[i].in_vertex, want[i].inVertex);
    EXPECT_EQ(d->samplers[i].in_fragment, want[i].inFragment);
    EXPECT_EQ(d->samplers[i].unit, want[i].unit);
  }
  // One uniform per sampler, vertex and fragment indices in the shared one.
  EXPECT_STREQ(d->sampler_uniforms[0].name, "s0");
  EXPECT_EQ(d->sampler_uniforms[0].vs_register, 0);
  // The indices 10 and up for the fragment side differ from the vertex ones, so a mix-up of the
  // two stages would show.
  EXPECT_EQ(d->sampler_uniforms[0].fs_register, 10);
  EXPECT_EQ(d->sampler_uniforms[0].vs_component, 0x7FFFFFFF);
  EXPECT_EQ(d->sampler_uniforms[0].block_index, -1);
  EXPECT_STREQ(d->sampler_uniforms[1].name, "s1");
  EXPECT_STREQ(d->sampler_uniforms[2].name, "s2");
  // The release counts the split entry once; ASan checks nothing is left.
  __free_linker_data(d);
}

// The counter goes in and out: the entry takes its old value and the counter then moves on by the
// units of the type. From 5, type 0x8BD0 yields entry unit 5 and a counter of 8. The uniform may
// be null.
TEST(DriverLaterGenFillers, SamplerUnitsFollowTheType) {
  const struct {
    uint32_t type, units;
  } cases[] = {{0x8BD0, 3}, {0x8BE3, 3}, {0x8BE4, 3}, {0x8BE7, 3}, {0x8D66, 3},
               {0x8BCF, 2}, {0x8BD1, 2}, {0x8FBA, 2}, {0x8B5E, 1}, {0x8B60, 1}};
  for (const auto& c : cases) {
    ShSamplerInfo record;
    record.type = c.type;
    _sh_sampler_info_t entry = {};
    uint32_t unit = 5;
    ASSERT_EQ(TolviSetSamplerInfo(&entry, nullptr, record, true, false, &unit, false), 0);
    EXPECT_EQ(entry.unit, 5u);
    EXPECT_EQ(unit, 5 + c.units) << std::hex << c.type;
  }
}

// Code bytes with the holder that points to them; the object must outlive the filler call that
// copies from it.
struct CodeHolder {
  _SC_TOLVI_CODE_HOLDER holder = {};
  std::vector<uint8_t> bytes;
  explicit CodeHolder(uint32_t n) : bytes(n) {
    // The bytes run 1, 2, 3 and so on, so for the lengths used here none is zero and code can be
    // told from zero padding.
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    holder.code = bytes.data();
  }
};

// Writes the length into the raw header. It must not exceed the bytes in the code holder, because
// the fillers copy that many.
void SetCodeLength(uint8_t* head, uint32_t length) {
  std::memcpy(head + offsetof(_SC_HWSHADER, CodeLenInByte), &length, sizeof(length));
}

TEST(DriverLaterGenFillers, VertexStreamAndControlWords) {
  VsRecord vs;
  CodeHolder code(100);
  vs.r.code_holder = &code.holder;
  SetCodeLength(vs.r.head, 100);
  vs.r.hw_word0 = 0xA0;
  vs.r.hw_word1 = 0xA1;
  vs.r.hw_word2 = 0xA2;
  vs.r.hw_word3 = 0xA3;
  vs.Input(Semantic(0, 1), 3, {0, 1, 2, N});
  vs.Input(Semantic(0, 2, 4), 4, {0, N, N, N});  // kind above 3 counts as ordinary
  vs.Input(Semantic(0, 3, 1), 9, {0, 1, 2, 3});
  vs.Input(Semantic(0, 3, 2), 10, {0, 1, 2, 3});
  vs.Output(Semantic(0, 0), 1, {0, 1, 2, 3}, 5);
  vs.Output(Semantic(1, 0), 2, {0, N, N, N}, 6);
  std::vector<_sh_varying_vector_info_t> vectors = {
      {0, 0, 0xF, 0, 1, 8, 0, 0},   // 4 channels with the mode flag
      {0, 0, 0x3, 0, 0, 9, 0, 0},   // 2 without
      {1, 0, 0x7, 0, 0, 10, 0, 0},  // bypassed: 3
  };
  _sh_code_stream_t stream = {};
  _sh_vertex_cntl_t cntl;
  // A word that the filler does not write would keep the pattern 0xEEEEEEEE and fail the
  // comparison below, so the words expected to be 0 are really tested.
  std::memset(&cntl, 0xEE, sizeof(cntl));
  ASSERT_EQ(TolviSetupVertexStreamAndCntl(&stream, &cntl, vectors.data(), 3, vs.hw(),
                                          SH_VARIANT_VERTEX, 4),
            0);
  ASSERT_EQ(stream.size, 128u);
  EXPECT_EQ(stream.kind, uint32_t{SH_VARIANT_VERTEX});
  EXPECT_EQ(std::memcmp(stream.code, code.bytes.data(), 100), 0);
  for (uint32_t i = 100; i < 128; ++i) EXPECT_EQ(stream.code[i], 0) << i;
  // The hardware words do not keep their order: hw_word1 goes to word 1, hw_word0 to word 2,
  // hw_word2 to word 4 and hw_word3 to the last word.
  const uint32_t want[SH_VERTEX_CNTL_WORDS] = {0,    0xA1, 0xA0, 0, 0xA2, 4, 1, 6, 2,
                                               6,    2,    4,    2, 3,    9, 0xFC, 10, 0xA3};
  for (uint32_t w = 0; w < SH_VERTEX_CNTL_WORDS; ++w) EXPECT_EQ(cntl.words[w], want[w]) << "word " << w;
  // Each call stores a newly allocated buffer in the stream, so the old one has to be freed before
  // the structure is used again.
  os_free(stream.code);

  // The first pass of a binning shader ignores the vectors; other targets
  // round the stream to 32 bytes.
  ASSERT_EQ(TolviSetupVertexStreamAndCntl(&stream, &cntl, vectors.data(), 3, vs.hw(),
                                          SH_VARIANT_VERTEX_BIN_FIRST_PASS, 3),
            0);
  EXPECT_EQ(stream.size, 128u);  // 100 rounded up to a multiple of 32
  EXPECT_EQ(cntl.words[SH_VCNTL_TOLVI_UNBYPASSED_VECTORS], 0u);
  EXPECT_EQ(cntl.words[SH_VCNTL_TOLVI_BYPASSED_CHANNELS], 0u);
  os_free(stream.code);
  // A length below one 32-byte step still takes a whole one: 20 becomes 32.
  SetCodeLength(vs.r.head, 20);
  ASSERT_EQ(TolviSetupVertexStreamAndCntl(&stream, &cntl, nullptr, 0, vs.hw(), SH_VARIANT_VERTEX, 3), 0);
  EXPECT_EQ(stream.size, 32u);
  os_free(stream.code);
}

// The input sits in register 7, and only known selector shapes count. Shapes that begin with x put
// 7 in the xy word; when z is present too, the zw word is 7 + 2 = 9. A zw-only input puts 7 itself
// in the zw word, and the swapped order {1, 0} gives zeros throughout.
TEST(DriverLaterGenFillers, FragmentPositionShapesSetTheirMasks) {
  const struct {
    std::array<uint32_t, 4> sel;
    uint32_t mask, xy, zw;
  } cases[] = {{{0, 1, 2, 3}, 15, 7, 9}, {{0, 1, 2, 8}, 7, 7, 9}, {{0, 1, 8, 8}, 3, 7, 0},
               {{0, 8, 8, 8}, 1, 7, 0},  {{2, 3, 8, 8}, 12, 0, 7}, {{1, 0, 8, 8}, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    PsRecord ps;
    ps.Input(Semantic(0, 0), 7, c.sel);
    _sh_code_stream_t stream = {};
    _sh_fragment_cntl_t cntl;
    // The flags start with bits set, so the 0 expected below shows that the call clears them when
    // the record has nothing to report.
    uint32_t flags = 7;
    ASSERT_EQ(TolviSetupFragmentStreamAndCntl(&stream, &cntl, &flags, 0, nullptr, 0, ps.hw(), nullptr,
                                              SH_VARIANT_FRAGMENT, 4),
              0);
    EXPECT_EQ(cntl.words[SH_FCNTL_TOLVI_FRAG_POS_MASK], c.mask);
    EXPECT_EQ(cntl.words[SH_FCNTL_TOLVI_FRAG_POS_REGISTER_XY], c.xy);
    EXPECT_EQ(cntl.words[SH_FCNTL_TOLVI_FRAG_POS_REGISTER_ZW], c.zw);
    EXPECT_EQ(flags, 0u);
    os_free(stream.code);
  }
}

TEST(DriverLaterGenFillers, FragmentControlWords) {
  PsRecord ps;
  CodeHolder code(40);
  ps.r.code_holder = &code.holder;
  SetCodeLength(ps.r.head, 40);
  ps.r.hw_word0 = 0xB0;
  ps.r.hw_word1 = 0xB1;
  ps.r.hw_word2 = 0xB2;
  ps.r.hw_word3 = 0xB3;
  ps.r.kill_word = 1;
  // Each set bit among the low four stands for two channels. Bit 4 is also set but adds nothing to
  // that count, while word 10 keeps the value whole.
  ps.r.input_bits = 0x15;  // bits 0 and 2 of bits 0-3: four channels
  // The low bytes of these four words are packed into one control word, the first lowest. The
  // extra high digit in 0x111 must be dropped, which gives 0x44332211.
  ps.r.byte_words[0] = 0x111;
  ps.r.byte_words[1] = 0x22;
  ps.r.byte_words[2] = 0x33;
  ps.r.byte_words[3] = 0x44;
  ps.r.num_ps_outputs = 2;
  ps.r.output_mask = 0x2;
  ps.r.ps_word_a = 0xA;
  ps.r.ps_word_b = 0xB;
  ps.r.ps_word_c = 0xC;
  ps.r.ps_word_e = 1;
  ps.r.ps_word_f = 0x17;
  ps.r.ps_word_g = 0x44;
  ps.r.ps_word_h = 0x55;
  // Only bit 0 of the middle value 3 survives. The value kind 2 is shifted to bits 1-2 as 4, and 4
  // + 1 gives the expected 5.
  ps.outputs[0] = {0x70, 3, 0x72};
  ps.outputs[1] = {0x80, 0, 0x82};
  ps.Input(Semantic(12, 0), 6, {0, N, N, N});
  ps.Input(Semantic(0, 0), 1, {0, 1, N, N});
  // The candidates for word 5 are registers 20 and 15, whose effective mode is 1. The minimum is
  // 15; register 4 is lower but has mode 2.
  ps.Input(Semantic(6, 1), 20, {0, 1, N, N}, 0);  // vertex out_mode 1 decides
  ps.Input(Semantic(6, 2), 15, {0, 1, N, N}, 1);  // no vertex output: its own mode 1
  ps.Input(Semantic(6, 3), 4, {0, 1, N, N}, 2);   // mode 2 never lowers
  VsRecord vs;
  vs.Output(Semantic(6, 1), 3, {0, 1, N, N}, 0, 1);
  std::vector<ShOutputInfo> outputs(2);
  outputs[0].drawBuffer = 0;  // bit 0 clear: compared with 0
  outputs[0].valueKind = 2;
  outputs[1].drawBuffer = 1;  // bit 1 set: compared with 1
  outputs[1].valueKind = 1;
  _sh_code_stream_t stream = {};
  _sh_fragment_cntl_t cntl;
  uint32_t flags = 0;
  ASSERT_EQ(TolviSetupFragmentStreamAndCntl(&stream, &cntl, &flags, 6, outputs.data(), 2, ps.hw(),
                                            vs.hw(), SH_VARIANT_FRAGMENT, 3),
            0);
  EXPECT_EQ(stream.size, 64u);
  EXPECT_EQ(flags, uint32_t{SH_FRAGMENT_FLAG_KILL});
  const uint32_t* w = cntl.words;
  EXPECT_EQ(w[0], 0xB1u);
  EXPECT_EQ(w[1], 0xB2u);
  EXPECT_EQ(w[2], 1u);
  EXPECT_EQ(w[3], 0xB0u);
  EXPECT_EQ(w[4], 2u + 4u + 1u);  // position channels, input bits, front facing
  EXPECT_EQ(w[5], 15u);           // lowest register of a mode other than 0 and 2
  EXPECT_EQ(w[6], 6u);
  EXPECT_EQ(w[7], 0xAu);
  EXPECT_EQ(w[8], 0xBu);
  EXPECT_EQ(w[9], 0xCu);
  EXPECT_EQ(w[10], 0x15u);
  EXPECT_EQ(w[11], 0x44332211u);
  EXPECT_EQ(w[12], 3u);
  EXPECT_EQ(w[13], 1u);
  EXPECT_EQ(w[15], 1u);
  EXPECT_EQ(w[17], 6u);
  EXPECT_EQ(w[21], 1u);
  EXPECT_EQ(w[23], 5u);
  EXPECT_EQ(w[24], 3u);
  EXPECT_EQ(w[25], 1u);
  EXPECT_EQ(w[26], 0x55u);
  EXPECT_EQ(w[27], 0x44u);
  EXPECT_EQ(w[28], 2u);
  EXPECT_EQ(w[29], 2u);
  // Each pixel output fills three consecutive words, so output k starts at word 30 + 3k and the
  // second one begins at 33.
  EXPECT_EQ(w[30], 0x70u);
  EXPECT_EQ(w[31], 5u);  // bit 0 from word 1; draw buffer 0 (mask bit 0 clear) gives kind 2 in bits 1-2
  EXPECT_EQ(w[32], 0x72u);
  EXPECT_EQ(w[33], 0x80u);
  EXPECT_EQ(w[34], 2u);  // kind 1 in bits 1-2
  EXPECT_EQ(w[35], 0x82u);
  EXPECT_EQ(w[54], 0xB3u);
  os_free(stream.code);
}

// Each source word holds 100 plus its index, so an expected value names its origin: 106 comes from
// word 6. Words 4 and 5 are not carried over, word 3 moves to the end, and the leading 3 does not
// come from the record.
TEST(DriverLaterGenFillers, StatisticsWordsAreMapped) {
  VsRecord vs;
  for (uint32_t k = 0; k < SC_TOLVI_STATS_WORDS; ++k) vs.r.stats.words[k] = 100 + k;
  _sh_stats_t stats = {};
  ASSERT_EQ(TolviSetShaderStats(&stats, vs.hw()), 1u);
  const uint32_t want[SH_STATS_WORDS] = {3,   100, 101, 102, 106, 107, 108, 109, 110,
                                         111, 112, 113, 114, 115, 116, 117, 118, 103};
  for (uint32_t w = 0; w < SH_STATS_WORDS; ++w) EXPECT_EQ(stats.words[w], want[w]) << w;
  EXPECT_EQ(TolviSetShaderStats(&stats, nullptr), 0u);
  EXPECT_EQ(TolviSetShaderStats(nullptr, vs.hw()), 0u);
}

// The query looks for an output with a nonzero bypass value and is true only on target 4. The
// first output alone is not enough; adding the second one changes the answer.
TEST(DriverLaterGenFillers, BypassNeedsTargetFourAndAForwardingOutput) {
  VsRecord vs;
  vs.Output(Semantic(6, 1), 4, {0, 1, 2, 3}, 0);
  EXPECT_FALSE(isShaderVSBypassable(vs.hw(), 4));
  vs.Output(Semantic(6, 2), 5, {0, 1, 2, 3}, 1);
  EXPECT_TRUE(isShaderVSBypassable(vs.hw(), 4));
  EXPECT_FALSE(isShaderVSBypassable(vs.hw(), 3));
  EXPECT_FALSE(isShaderVSBypassable(nullptr, 4));

  std::vector<_sh_varying_vector_info_t> vectors = {
      {0, 5, 0xF, 0, 0, 20, 0, 0},   // not bypassed
      {1, 5, 0x13, 0, 0, 21, 0, 0},  // the first match; mask keeps its low four bits
      {1, 5, 0x1, 0, 0, 22, 0, 0},
  };
  _sh_attribute_info_t attribute = {};
  // Looks for vertex register 5 among three vectors and fills variant 2, column 1. The first
  // vector has the register but not the bypass flag, so the second one wins with register 21 and
  // mask 0x13 & 0xF = 3.
  FillVSBypass(&attribute, vs.hw(), vectors.data(), 5, 3, 2, 1);
  EXPECT_EQ(attribute.variants[2].bypass_mask[1], 3);
  EXPECT_EQ(attribute.variants[2].bypass_register[1], 21);
  _sh_attribute_info_t untouched = {};
  FillVSBypass(&untouched, vs.hw(), vectors.data(), 4, 3, 2, 1);  // output at 4 does not forward
  EXPECT_EQ(untouched.variants[2].bypass_register[1], 0);
}

// Kinds 5 and 6 select the pixel layout, 0 and 4 the vertex one. The record and its arrays come
// from new, while the code holder and the code come from the os_ allocators, and the release has
// to pair each with its own counterpart.
TEST(DriverLaterGenFillers, ReleaseUsesTheLayoutOfTheVariantKind) {
  for (uint32_t kind : {0u, 4u, 5u, 6u}) {
    const bool pixel = kind == 5 || kind == 6;
    _SC_HWSHADER* record;
    auto* holder = static_cast<_SC_TOLVI_CODE_HOLDER*>(os_calloc(1, sizeof(_SC_TOLVI_CODE_HOLDER)));
    holder->code = os_malloc(64);
    if (pixel) {
      auto* r = new _SC_TOLVI_PSHWSHADER{};
      r->inputs = new _SC_TOLVI_INPUT[SC_TOLVI_PS_INPUTS];
      r->outputs = new _SC_TOLVI_PS_OUTPUT[SC_TOLVI_PS_OUTPUTS];
      r->code_holder = holder;
      record = reinterpret_cast<_SC_HWSHADER*>(r);
    } else {
      auto* r = new _SC_TOLVI_VSHWSHADER{};
      r->inputs = new _SC_TOLVI_INPUT[SC_TOLVI_VS_INPUTS];
      r->outputs = new _SC_TOLVI_VS_OUTPUT[SC_TOLVI_VS_OUTPUTS];
      r->code_holder = holder;
      record = reinterpret_cast<_SC_HWSHADER*>(r);
    }
    // The call takes over the record with everything it points to, so nothing is freed here
    // afterwards.
    TolviFreeHardwareShader(record, kind);  // ASan reports a mismatched or missed release
  }
  TolviFreeHardwareShader(nullptr, 4);
}

}  // namespace

namespace {

TEST(DriverLaterGenFillers, AttributeBypassColumnsNeedTargetFour) {
  VsRecord vs;
  vs.Input(Semantic(0, 0), 2, {0, 1, 2, 3});
  vs.Output(Semantic(6, 1), 5, {0, 1, N, N}, 1);  // forwards the attribute at mapped register 5
  std::vector<_sh_varying_vector_info_t> vectors = {{1, 5, 0x3, 0, 0, 17, 0, 0}};
  std::vector<ShAttributeInfo> records;
  records.push_back(linktest::Attribute("a", kVec4, 0, 0));
  records.back().registerCount = 1;
  // The bypass search uses the mapped value 5, which equals the register of the forwarding output
  // and of the vector. The hardware input register 2 plays no part in it.
  const std::vector<int32_t> map = Map({{0, 5}});
  for (uint32_t target : {4u, 3u}) {
    SCOPED_TRACE(target);
    std::vector<_sh_attribute_info_t> attributes(1);
    // On target 3 the value 99 must become 0, so a column left from earlier use cannot pass for a
    // bypass. On target 4 it is replaced by register 17.
    attributes[0].variants[0].bypass_register[0] = 99;  // cleared when not bypassed
    ASSERT_EQ(TolviSetAttributeInfos(attributes.data(), vectors.data(), 1, 0, 1, records.data(), vs.hw(),
                                     map.data(), target),
              1u);
    EXPECT_EQ(attributes[0].variants[0].bypass_mask[0], target == 4 ? 3 : 0);
    EXPECT_EQ(attributes[0].variants[0].bypass_register[0], target == 4 ? 17 : 0);
    os_free(attributes[0].name);
  }
}

}  // namespace
