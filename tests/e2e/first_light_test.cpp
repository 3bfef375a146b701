// The first whole compiles: two straight-line IL streams through SCCreate and
// SCCompileShader on Zentho with the default passes, into hardware shader
// records whose machine code the listing shows. Only the properties that do
// not depend on optimisation choices are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/ir/compile_passes.h"
#include "driver/client_constant_tables.h"
#include "il_disassemble_shader.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/hw_shader_text.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/machine_code_check.h"
#include "tests/support/print_capture.h"

namespace {

// Matches may overlap, because the search resumes one character after each hit: "aa" is counted
// twice in "aaa". It counts substrings, not words, so a search for "EXEC" would also count
// "EXEC_END" and "COND_EXEC"; the texts passed in must be specific enough for an exact count.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using vxtest::StreamText;
using vxtest::Listing;
using vxtest::RecordDump;

// One handle of kind 4 (Zentho) compiling both streams, each twice.
class FirstLight : public vxtest::ZenthoHandleTest {
 protected:
  // The base teardown goes first, so the balance is compared after whatever it releases through
  // the fake client. The check also runs for the tests of RenderStateEmuWiring, which inherits
  // this fixture.
  void TearDown() override {
    ZenthoHandleTest::TearDown();
    EXPECT_EQ(fake_.allocations(), fake_.frees());
  }

  uint32_t Compile(const std::vector<uint32_t>& il, _SC_HWSHADER* hw) {
    // The braces zero the whole source record, so this compile runs with no render state, no
    // linkage and empty free-constant masks. CompileWithState and the linkage test fill in the
    // fields they need on top of the same zeroed start.
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    // The size is a count of 32-bit tokens, not of bytes.
    src.ilSize = static_cast<uint32_t>(il.size());
    return SCCompileShader(handle_, &src, hw);
  }

  // The summary line of a shader.
  static void Report(const char* name, const _SC_HWSHADER* hw) {
    std::printf("%s: instructions %u, alu %u, fetches %u, registers %u\n", name, hw->uNumInstructions,
                hw->uNumAluInstructions, hw->uNumVtxFetches + hw->uNumTexFetches, hw->uNumRegisters);
  }

  // Tests stream this straight into the ASSERT on the compile result, where it is evaluated on
  // failure alone. After a successful compile they build it once as `why` and attach that string
  // to the later checks.
  static std::string Context(const std::vector<uint32_t>& il, const _SC_HWSHADER* hw) {
    return "IL:\n" + StreamText(il) + "\nlisting:\n" + Listing(hw) + "\nrecord:\n" + RecordDump(hw);
  }

};

// Two records compiled from one stream agree byte for byte outside the
// client's pointer fields.
void ExpectSameRecords(const void* a, const void* b, size_t size, std::initializer_list<size_t> pointerOffsets) {
  // The comparison works on copies, since the records are const and some of their bytes have to be
  // blanked first.
  std::vector<unsigned char> x(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(a) + size);
  std::vector<unsigned char> y(static_cast<const unsigned char*>(b), static_cast<const unsigned char*>(b) + size);
  for (size_t at : pointerOffsets) {
    // Both records were attached to tables of their own, so these pointers differ even when the
    // compiles agree. Zeroing them on both sides takes them out of the comparison; an offset must
    // leave room for a whole pointer before `size`.
    std::memset(x.data() + at, 0, sizeof(void*));
    std::memset(y.data() + at, 0, sizeof(void*));
  }
  // `size` stands for "no difference": if the loop finds none, `first` keeps it and the check
  // passes. Otherwise it holds the offset of the first differing byte, which the message prints
  // and which can be looked up against the record's layout. Padding bytes take part in the
  // comparison too.
  size_t first = size;
  for (size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) {
      first = i;
      break;
    }
  }
  EXPECT_EQ(first, size) << "records differ from byte " << first;
}

// These offsets are measured from the start of _SC_HWSHADER but are applied to whole vertex and
// pixel records. That holds as long as `common` is the first member of both.
constexpr size_t kHeadPointers[] = {offsetof(_SC_HWSHADER, IntrlFConstants), offsetof(_SC_HWSHADER, IntrlIConstants),
                                    offsetof(_SC_HWSHADER, IntrlBConstants), offsetof(_SC_HWSHADER, DefFConstants),
                                    offsetof(_SC_HWSHADER, DefIConstants),   offsetof(_SC_HWSHADER, DefBConstants)};

TEST_F(FirstLight, VertexStreamBecomesPositionAndParameterExports) {
  const std::vector<uint32_t>& il = firstlight::VertexStream();
  auto first = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto second = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  ClientConstantTables t1, t2;
  // The tables are attached before the compile, because the record refers to them by pointer and
  // the compile's constants are read back from them. They must live as long as the record is in
  // use.
  t1.Attach(&first->common);
  t2.Attach(&second->common);
  ASSERT_EQ(Compile(il, &first->common), 0u) << Context(il, &first->common);
  const std::string why = Context(il, &first->common);
  for (const std::string& problem : vxtest::CheckHwRecord(&first->common)) ADD_FAILURE() << problem << "\n" << why;

  const std::string text = Listing(&first->common);
  EXPECT_EQ(Count(text, "VFETCH"), 2u) << why;
  EXPECT_EQ(Count(text, "ALLOC POSITION"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC PARAM/PIXEL"), 1u) << why;
  EXPECT_NE(text.find("export62"), std::string::npos) << why;  // the position
  EXPECT_NE(text.find("export0"), std::string::npos) << why;   // the first parameter
  // The last EXEC_END must also be the last exec of the program. The search for a further one
  // starts 8 characters on, the length of "EXEC_END", since a search from `end` itself would find
  // the same word again. Looking for plain "EXEC" covers the conditional forms as well.
  const size_t end = text.rfind("EXEC_END");
  ASSERT_NE(end, std::string::npos) << why;
  EXPECT_EQ(text.find("EXEC", end + 8), std::string::npos) << why;

  // Each fetch writes a register of the shader's register count (a group
  // leader once wrote its register number mapped a second time).
  for (size_t at = text.find("VFETCH R"); at != std::string::npos; at = text.find("VFETCH R", at + 1)) {
    // "VFETCH R" is 8 characters long, so the substring starts at the register number, and stoul
    // stops at the first character that is not a digit. With a register count of 2, R1 passes and
    // R2 fails.
    const unsigned long reg = std::stoul(text.substr(at + 8));
    EXPECT_LT(reg, first->common.uNumRegisters) << why;
  }
  EXPECT_EQ(first->common.uNumVtxFetches, 2u);
  EXPECT_EQ(first->common.uNumTexFetches, 0u);
  // The position is not part of this count: the shader has two output semantics, position and
  // generic, but one parameter export.
  EXPECT_EQ(first->vs_export_count, 1u);
  ASSERT_EQ(first->numVsOutSemantics, 2u) << why;
  bool position = false, generic = false;
  for (uint32_t k = 0; k < first->numVsOutSemantics; ++k) {
    // Usage 0 is the position and usage 6 a generic output. The flags accept the two in either
    // order, so the test doesn't depend on how the outputs are sorted.
    position |= first->vsOutSemantics[k].Usage == 0;
    generic |= first->vsOutSemantics[k].Usage == 6;
  }
  EXPECT_TRUE(position) << why;
  EXPECT_TRUE(generic) << why;
  // The usage mask has one bit per constant register, so 0xF asks for registers 0 to 3. Masking
  // first lets further constants be in use without failing the check.
  EXPECT_EQ(first->common.fConstantUsage[0] & 0xFu, 0xFu) << why;
  Report("vertex", &first->common);

  // The second compile runs on the handle that has just done the first, so state carried over
  // between compiles would show up as a byte or listing difference.
  ASSERT_EQ(Compile(il, &second->common), 0u);
  // The offsets are spelled out one by one because an initializer_list cannot be made from an
  // array. pExternalCode lies in the stage record rather than in the head, so it is added per
  // stage.
  ExpectSameRecords(first.get(), second.get(), sizeof(_SC_ZENTHOVSHWSHADER),
                    {kHeadPointers[0], kHeadPointers[1], kHeadPointers[2], kHeadPointers[3], kHeadPointers[4],
                     kHeadPointers[5], offsetof(_SC_ZENTHOVSHWSHADER, pExternalCode)});
  EXPECT_EQ(Listing(&second->common), text);
}

TEST_F(FirstLight, PixelStreamBecomesAColourExportWithItsConstant) {
  const std::vector<uint32_t>& il = firstlight::PixelStream();
  auto first = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  auto second = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ClientConstantTables t1, t2;
  t1.Attach(&first->common);
  t2.Attach(&second->common);
  ASSERT_EQ(Compile(il, &first->common), 0u) << Context(il, &first->common);
  const std::string why = Context(il, &first->common);
  for (const std::string& problem : vxtest::CheckHwRecord(&first->common)) ADD_FAILURE() << problem << "\n" << why;

  const std::string text = Listing(&first->common);
  EXPECT_EQ(Count(text, "ALLOC PARAM/PIXEL"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC POSITION"), 0u) << why;
  EXPECT_NE(text.find("export0"), std::string::npos) << why;  // the colour
  EXPECT_EQ(first->numPsInSemantics, 1u) << why;

  // 0.8, 0.6 and 0.4 reach the record as defined or absolute constants.
  std::vector<uint32_t> values;
  // A literal may end up in either table, depending on the passes, so the values of both are
  // pooled and the check asks merely that each bit pattern turns up somewhere.
  for (uint32_t k = 0; k < first->common.numDefFConstants; ++k) {
    for (uint32_t v : t1.defF[k].value) values.push_back(v);
  }
  for (uint32_t k = 0; k < first->numAbsConstants && k < SC_ABS_CONSTANTS; ++k) {
    // Entries of other types are skipped; type 1 is the one whose `value` is compared as a float's
    // bits.
    if (first->AbsConstants[k].type == 1) values.push_back(first->AbsConstants[k].value);
  }
  // The constants are compared as IEEE 754 bit patterns, which needs no tolerance. For example
  // 0x3ECCCCCD has exponent 125 - 127 = -2 and mantissa 1.6, giving 1.6 / 4 = 0.4.
  for (uint32_t bits : {0x3F4CCCCDu, 0x3F19999Au, 0x3ECCCCCDu}) {
    EXPECT_NE(std::find(values.begin(), values.end(), bits), values.end()) << std::hex << bits << "\n" << why;
  }
  Report("pixel", &first->common);

  ASSERT_EQ(Compile(il, &second->common), 0u);
  ExpectSameRecords(first.get(), second.get(), sizeof(_SC_ZENTHOPSHWSHADER),
                    {kHeadPointers[0], kHeadPointers[1], kHeadPointers[2], kHeadPointers[3], kHeadPointers[4],
                     kHeadPointers[5], offsetof(_SC_ZENTHOPSHWSHADER, pExternalCode)});
  EXPECT_EQ(Listing(&second->common), text);
}

// The vertex stream with a render-state block in its source record that
// asks for vertex fog: the shader writes no fog, so the emulation exports
// the default fog factor, which takes the last output slot.
class RenderStateEmuWiring : public FirstLight {
 protected:
  uint32_t CompileWithState(const std::vector<uint32_t>& il, _SC_HWSHADER* hw, const _SC_RENDERSTATE* state) {
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    // The state is handed over by pointer, and it points to its block in turn, so both must
    // outlive this call. The tests keep them as locals of the test body.
    src.renderState = state;
    return SCCompileShader(handle_, &src, hw);
  }
};

TEST_F(RenderStateEmuWiring, VertexFogAddsTheFogOutput) {
  const std::vector<uint32_t>& il = firstlight::VertexStream();
  auto plain = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto fogged = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  ClientConstantTables t1, t2;
  t1.Attach(&plain->common);
  t2.Attach(&fogged->common);
  _SC_RENDERSTATE_BLOCK block = {};
  block.flags[0] = 1u << 3;  // byte 56 bit 3: vertex fog
  _SC_RENDERSTATE state = {&block};
  // The plain compile is the baseline: the checks below ask for one output more than it has,
  // rather than for fixed numbers, so they survive a change of the stream.
  ASSERT_EQ(Compile(il, &plain->common), 0u) << Context(il, &plain->common);
  ASSERT_EQ(CompileWithState(il, &fogged->common, &state), 0u) << Context(il, &fogged->common);
  const std::string why = Context(il, &fogged->common);
  for (const std::string& problem : vxtest::CheckHwRecord(&fogged->common)) ADD_FAILURE() << problem << "\n" << why;

  EXPECT_EQ(fogged->vs_export_count, plain->vs_export_count + 1) << why;
  ASSERT_EQ(fogged->numVsOutSemantics, plain->numVsOutSemantics + 1) << why;
  // The added semantic is expected at the end of the list. With two plain outputs the fogged
  // shader has three, `last` is 2 and the dump line looked up below starts with "; OUTPUT2 :".
  const uint32_t last = fogged->numVsOutSemantics - 1;
  const HwSemantic& fog = fogged->vsOutSemantics[last];
  EXPECT_EQ(fog.Usage, 4u) << why;
  int highest = -1;
  // Starting from -1 lets register 0 count as a highest slot. The explicit int converts HwReg
  // before the comparison.
  for (uint32_t k = 0; k < fogged->numVsOutSemantics; ++k) highest = std::max<int>(highest, fogged->vsOutSemantics[k].HwReg);
  EXPECT_EQ(fog.HwReg, highest) << why;
  const std::string dump = RecordDump(&fogged->common);
  const std::string line = "; OUTPUT" + std::to_string(last) + " :";
  const size_t at = dump.find(line);
  ASSERT_NE(at, std::string::npos) << dump;
  // Cutting out this one line ties "fog" and the swizzle to this output; elsewhere in the dump
  // they would prove nothing. If the line is the last and has no newline, the huge length is
  // clamped and substr runs to the end.
  const std::string text = dump.substr(at, dump.find('\n', at) - at);
  EXPECT_NE(text.find("fog"), std::string::npos) << text;
  EXPECT_NE(text.find("Swizzle=xxxx"), std::string::npos) << text;
}

TEST_F(RenderStateEmuWiring, VertexFogReachesThePixelShaderAsAFogInput) {
  const std::vector<uint32_t>& il = firstlight::PixelStream();
  auto plain = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  auto fogged = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ClientConstantTables t1, t2;
  t1.Attach(&plain->common);
  t2.Attach(&fogged->common);
  _SC_RENDERSTATE_BLOCK block = {};
  block.flags[0] = 1u << 3;  // byte 56 bit 3: vertex fog
  _SC_RENDERSTATE state = {&block};
  ASSERT_EQ(Compile(il, &plain->common), 0u) << Context(il, &plain->common);
  ASSERT_EQ(CompileWithState(il, &fogged->common, &state), 0u) << Context(il, &fogged->common);
  const std::string why = Context(il, &fogged->common);
  for (const std::string& problem : vxtest::CheckHwRecord(&fogged->common)) ADD_FAILURE() << problem << "\n" << why;
  // The fog value is interpolated in, and leaves with the colour through the
  // one colour export.
  ASSERT_EQ(fogged->numPsInSemantics, plain->numPsInSemantics + 1) << why;
  bool fog = false;
  // Usage 4 is the same fog usage the vertex test expects on its output. Here it may sit at any
  // index of the inputs.
  for (uint32_t k = 0; k < fogged->numPsInSemantics; ++k) fog |= fogged->psInSemantics[k].Usage == 4;
  EXPECT_TRUE(fog) << why;
  const std::string text = Listing(&fogged->common);
  EXPECT_EQ(Count(text, "export0"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC PARAM/PIXEL"), 1u) << why;
}

// The linkage record of a paired pixel shader: the outputs take its slots
// and a missing input gets its default; a binning pass writes the screen
// position to memory.
TEST_F(RenderStateEmuWiring, LinkageAndBinningThroughAWholeCompile) {
  const std::vector<uint32_t>& il = firstlight::VertexStream();
  _SC_RENDERSTATE_BLOCK block = {};
  // The block is all zero, so no fog or point bit is set and what differs from a plain compile
  // comes from the linkage record.
  _SC_RENDERSTATE state = {&block};
  {
    auto hw = std::make_unique<_SC_ZENTHOVSHWSHADER>();
    ClientConstantTables t;
    t.Attach(&hw->common);
    PsLinkage link = {};
    link.mode = 1;
    link.addMissingInputs = 1;
    // An entry packs four bytes: usage in bits 0 to 7, usage index from bit 8, slot from bit 16
    // and the selector of the default value from bit 24. This one is 0x00030006, the next
    // 0x03050106. The stream writes generic 0 but not generic 1, so the second entry is the
    // missing input.
    link.entries[0][0] = 6u | 0u << 8 | 3u << 16;            // generic 0 at slot 3
    link.entries[1][0] = 6u | 1u << 8 | 5u << 16 | 3u << 24;  // generic 1 at slot 5, (1, 1, 1, 1)
    link.numEntries = 2;
    // The record is filled in by hand because neither compile helper sets pairedPixelInputs.
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    src.renderState = &state;
    src.pairedPixelInputs = &link;
    ASSERT_EQ(SCCompileShader(handle_, &src, &hw->common), 0u) << Context(il, &hw->common);
    const std::string why = Context(il, &hw->common);
    for (const std::string& problem : vxtest::CheckHwRecord(&hw->common)) ADD_FAILURE() << problem << "\n" << why;
    const std::string text = Listing(&hw->common);
    EXPECT_NE(text.find("export3."), std::string::npos) << why;
    EXPECT_NE(text.find("export5."), std::string::npos) << why;
    // Without linkage the generic output goes to export0, so its absence shows that the output
    // moved instead of being written twice. The dot in these searches keeps "export3." from
    // matching export32 or export33.
    EXPECT_EQ(text.find("export0."), std::string::npos) << why;
    // Slots 0 to 3 count as four although 0 to 2 are not written, and the added input makes five;
    // the gap at slot 4 is not counted.
    EXPECT_EQ(hw->vs_export_count, 5u) << why;  // slots up to 3, then the added one
  }
  {
    auto hw = std::make_unique<_SC_ZENTHOVSHWSHADER>();
    ClientConstantTables t;
    t.Attach(&hw->common);
    // A fresh linkage record with mode, entries and missing-input handling left at zero, so that
    // the binning pass is tested on its own.
    PsLinkage link = {};
    link.binningPass = 1;
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    src.renderState = &state;
    src.pairedPixelInputs = &link;
    ASSERT_EQ(SCCompileShader(handle_, &src, &hw->common), 0u) << Context(il, &hw->common);
    const std::string why = Context(il, &hw->common);
    for (const std::string& problem : vxtest::CheckHwRecord(&hw->common)) ADD_FAILURE() << problem << "\n" << why;
    const std::string text = Listing(&hw->common);
    EXPECT_NE(text.find("export32."), std::string::npos) << why;  // the address
    EXPECT_NE(text.find("export33.xyz_"), std::string::npos) << why;  // the memory write
    EXPECT_EQ(hw->export_mode, 7u) << why;
    EXPECT_EQ(hw->autogen_index, 1u) << why;
  }
}

}  // namespace

namespace {

// Point anti-aliasing and stipple on the pixel stream: two ifs the
// emulation adds before the exit, the anti-aliasing one testing P.y < 0,
// which the assembler writes as -P.y > 0.
TEST_F(RenderStateEmuWiring, PointAntiAliasingAndStippleAssemble) {
  const std::vector<uint32_t>& il = firstlight::PixelStream();
  for (bool stipple : {false, true}) {
    SCOPED_TRACE(stipple ? "point AA and stipple" : "point AA");
    // Record, tables and render state are made anew in each round, so the stipple round inherits
    // nothing from the one before.
    auto hw = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    ClientConstantTables t;
    t.Attach(&hw->common);
    _SC_RENDERSTATE_BLOCK block = {};
    block.flags[0] = 1u << 4;  // byte 56 bit 4: point anti-aliasing
    // Stipple is requested through the stage bits, not through `flags`, and comes on top of point
    // anti-aliasing, which stays on in both rounds.
    if (stipple) block.stageBits[2] = 1u;
    _SC_RENDERSTATE state = {&block};
    ASSERT_EQ(CompileWithState(il, &hw->common, &state), 0u) << Context(il, &hw->common);
    const std::string why = Context(il, &hw->common);
    for (const std::string& problem : vxtest::CheckHwRecord(&hw->common)) ADD_FAILURE() << problem << "\n" << why;
    const std::string text = Listing(&hw->common);
    // With P.y = -0.25 the test -P.y > 0 reads 0.25 > 0 and holds, just as P.y < 0 does. The lower
    // bound leaves room for further greater-than tests, while no less-than form may appear in the
    // listing at all.
    EXPECT_GE(Count(text, "PRED_SETGT"), 1u) << why;
    EXPECT_EQ(Count(text, "PRED_SETLT"), 0u) << why;
    // The added ifs must not duplicate the colour export, with or without stipple.
    EXPECT_EQ(Count(text, "export0"), 1u) << why;
  }
}

}  // namespace
