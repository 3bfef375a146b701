// Whole compiles of an ES 1.00 vertex and pixel stream in the translator's
// and linker's form, through SCCreate and SCCompileShader on Zentho with the
// default options, down to the hardware shader record and its listing.
// Only properties that hold whatever the optimisations choose are checked;
// on a failed check the IL, the listing and the record dump are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "backend/ir/compile_passes.h"
#include "backend/target/machine_code.h"
#include "driver/client_constant_tables.h"
#include "il_disassemble_shader.h"
#include "sc_interface.h"
#include "tests/support/es100_il_streams.h"
#include "tests/support/fake_client.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/hw_shader_text.h"
#include "tests/support/machine_code_check.h"
#include "tests/support/print_capture.h"
#include "tools/driver_defaults.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One CF word of the listing: its index and its text up to the end of the line.
struct CfLine {
  int index;
  std::string text;
  size_t at;  // position in the listing
};

std::vector<CfLine> CfLines(const std::string& listing) {
  std::vector<CfLine> lines;
  static const std::regex cf("(^|\n)([0-9]{2,}) ([^\n]*)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), cf); it != std::sregex_iterator(); ++it) {
    lines.push_back({std::stoi((*it)[2].str()), (*it)[3].str(), static_cast<size_t>(it->position(2))});
  }
  return lines;
}

bool IsExec(const std::string& cfText) {
  return cfText.rfind("EXEC", 0) == 0 || cfText.rfind("COND_EXEC", 0) == 0 || cfText.rfind("COND_PRED_EXEC", 0) == 0;
}

unsigned ExecCount(const std::string& cfText) {
  const size_t at = cfText.find("CNT(0x");
  return at == std::string::npos ? 0xFFFFFFFFu : static_cast<unsigned>(std::stoul(cfText.substr(at + 6), nullptr, 16));
}

// A stage record with the client's constant tables at the driver layer's
// capacities, zero-filled as the client allocates it.
template <class Record>
struct Stage {
  std::unique_ptr<Record> record = std::make_unique<Record>();
  ClientConstantTables tables;

  Stage() { tables.Attach(&record->common); }
  _SC_HWSHADER* hw() { return &record->common; }
};

// The vertex record as a client presets it: entry 0 the position (usage 0,
// index 0), entry 1 a generic input (usage 6, index 5), registers unknown.
void PresetVertexInputs(_SC_ZENTHOVSHWSHADER* vs) {
  for (uint8_t k = 0; k < SC_VS_IN_SEMANTICS; ++k) vs->vsInSemantics[k] = {0, k, -1, {-1}, {0, 0, 0, 0}};
  vs->vsInSemantics[0].Usage = 0;
  vs->vsInSemantics[0].UsageIdx = 0;
  vs->vsInSemantics[1].Usage = 6;
  vs->vsInSemantics[1].UsageIdx = 5;
}

using vxtest::StreamText;
using vxtest::Listing;
using vxtest::RecordDump;

std::string Context(const std::vector<uint32_t>& il, const _SC_HWSHADER* hw) {
  return "IL:\n" + StreamText(il) + "\nlisting:\n" + Listing(hw) + "\nrecord:\n" + RecordDump(hw);
}

// Two records of one stream agree byte for byte outside the client's
// pointer fields (the table pointers of the head and pExternalCode).
void ExpectSameRecords(const void* a, const void* b, size_t size, size_t externalCode) {
  std::vector<unsigned char> x(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(a) + size);
  std::vector<unsigned char> y(static_cast<const unsigned char*>(b), static_cast<const unsigned char*>(b) + size);
  for (size_t at : {offsetof(_SC_HWSHADER, IntrlFConstants), offsetof(_SC_HWSHADER, IntrlIConstants),
                    offsetof(_SC_HWSHADER, IntrlBConstants), offsetof(_SC_HWSHADER, DefFConstants),
                    offsetof(_SC_HWSHADER, DefIConstants), offsetof(_SC_HWSHADER, DefBConstants), externalCode}) {
    std::memset(x.data() + at, 0, sizeof(void*));
    std::memset(y.data() + at, 0, sizeof(void*));
  }
  const auto diff = std::mismatch(x.begin(), x.end(), y.begin());
  EXPECT_EQ(diff.first, x.end()) << "records differ from byte " << (diff.first - x.begin());
}

// The checks of every record: the shared checker, the register count of the
// image's program control, and the listing's fetch and ALU lines.
void CheckRecordAndListing(const _SC_HWSHADER* hw, uint32_t numRegsMinus1, const std::string& why) {
  for (const std::string& problem : vxtest::CheckHwRecord(hw)) ADD_FAILURE() << problem << "\n" << why;
  EXPECT_GE(hw->uNumRegisters, 1u) << why;
  EXPECT_LE(hw->uNumRegisters, 64u) << why;
  EXPECT_EQ(numRegsMinus1, hw->uNumRegisters > 0 ? hw->uNumRegisters - 1 : 0) << why;
  const std::string text = Listing(hw);
  EXPECT_EQ(Count(text, "FETCH:"), hw->uNumVtxFetches + hw->uNumTexFetches) << why;
  EXPECT_EQ(Count(text, "ALU:"), hw->uNumAluInstructions) << why;
}

void ReportCounts(const char* name, const _SC_HWSHADER* hw) {
  std::printf("%s: instructions %u, cf %u, alu %u, vertex fetches %u, texture fetches %u, registers %u\n", name,
              hw->uNumInstructions, hw->uNumCfInstructions, hw->uNumAluInstructions, hw->uNumVtxFetches,
              hw->uNumTexFetches, hw->uNumRegisters);
}

// One handle of kind 4 compiles the streams.
class Es100Compile : public vxtest::ZenthoHandleTest {
 protected:
  void TearDown() override {
    ZenthoHandleTest::TearDown();
    EXPECT_EQ(fake_.allocations(), fake_.frees());
  }

  uint32_t Compile(const std::vector<uint32_t>& il, uint32_t uniformRegisters, _SC_HWSHADER* hw) {
    // The source record: the tokens and their count, the free-constant masks
    // of the default device's stage without the uniforms, no render state and
    // no linkage.
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    const bool pixel = il.size() > 1 && ((il[1] >> 16) & 0xFFu) == IL_SHADER_PIXEL;
    const uint32_t selector = vornix_defaults::kProfileSelector;
    const es100il::FreeConstants free = es100il::FreeConstantsOf(
        uniformRegisters, pixel ? vornix_defaults::FragmentConstantCount(selector)
                                : vornix_defaults::VertexConstantCount(selector));
    std::memcpy(src.fConstantsAvailable, free.f, sizeof free.f);
    std::memcpy(src.iConstantsAvailable, free.i, sizeof free.i);
    std::memcpy(src.bConstantsAvailable, free.b, sizeof free.b);
    return SCCompileShader(handle_, &src, hw);
  }

};

TEST_F(Es100Compile, VertexShaderFetchesItsTwoInputsAndExportsPositionAndOneParameter) {
  const std::vector<uint32_t>& il = es100il::VertexStream();
  Stage<_SC_ZENTHOVSHWSHADER> first, second;
  PresetVertexInputs(first.record.get());
  PresetVertexInputs(second.record.get());
  ASSERT_EQ(Compile(il, es100il::kVertexUniformRegisters, first.hw()), 0u) << Context(il, first.hw());
  const _SC_ZENTHOVSHWSHADER& vs = *first.record;
  const std::string why = Context(il, first.hw());
  CheckRecordAndListing(first.hw(), vs.num_regs_minus_1, why);
  ReportCounts("vertex", first.hw());

  EXPECT_EQ(vs.common.uNumVtxFetches, 2u) << why;
  EXPECT_EQ(vs.common.uNumTexFetches, 0u) << why;

  // Each patch names the fetch constant (the DCLV element) and points at the
  // fetch that writes the register the input semantic of that element gives.
  ASSERT_EQ(vs.numVertexPatches, 2u) << why;
  bool patched[2] = {false, false};
  for (uint32_t p = 0; p < 2; ++p) {
    const HwVertexPatch& patch = vs.vertexPatches[p];
    ASSERT_LE(patch.fetchConst, 1u) << why;
    patched[patch.fetchConst] = true;
    ASSERT_LE(patch.codeOffset + zcode::kInstWordBytes, vs.common.CodeLenInByte) << why;
    const zcode::InstWord w = zcode::InstWord::Load(vs.common.code + patch.codeOffset);
    EXPECT_EQ(w.Get(zcode::fetch::kOpcode), 0u) << why;
    EXPECT_EQ(w.Get(zcode::fetch::kConst), patch.fetchConst) << why;
    const HwSemantic* input = nullptr;
    for (uint32_t k = 0; k < vs.numVsInSemantics && k < SC_VS_IN_SEMANTICS; ++k) {
      if (vs.vsInSemantics[k].LogicalReg == static_cast<int8_t>(patch.fetchConst)) input = &vs.vsInSemantics[k];
    }
    ASSERT_NE(input, nullptr) << "no input semantic for element " << patch.fetchConst << "\n" << why;
    EXPECT_EQ(w.Get(zcode::fetch::kDstReg), static_cast<uint32_t>(input->HwReg)) << why;
    if (patch.fetchConst == 1) {
      EXPECT_EQ(input->Usage, 6u) << why;
      EXPECT_EQ(input->UsageIdx, 5u) << why;
    }
  }
  EXPECT_TRUE(patched[0] && patched[1]) << why;

  ASSERT_EQ(vs.numVsOutSemantics, 2u) << why;
  const HwSemantic* position = nullptr;
  const HwSemantic* generic = nullptr;
  for (uint32_t k = 0; k < 2; ++k) {
    if (vs.vsOutSemantics[k].Usage == 0) position = &vs.vsOutSemantics[k];
    if (vs.vsOutSemantics[k].Usage == 6) generic = &vs.vsOutSemantics[k];
  }
  ASSERT_NE(position, nullptr) << why;
  ASSERT_NE(generic, nullptr) << why;
  EXPECT_EQ(std::vector<uint32_t>(position->Swizzle, position->Swizzle + 4), (std::vector<uint32_t>{0, 1, 2, 3}))
      << why;
  EXPECT_EQ(generic->UsageIdx, 0u) << why;
  EXPECT_EQ(generic->HwReg, 0) << why;  // parameter slot 0
  EXPECT_EQ(generic->Swizzle[0], 0u) << why;
  EXPECT_EQ(generic->Swizzle[1], 1u) << why;
  EXPECT_EQ(vs.vs_export_count, 1u) << why;
  EXPECT_EQ(vs.export_mode, 0u) << why;
  EXPECT_EQ(vs.common.fConstantUsage[0] & 0xFu, 0xFu) << why;  // the matrix
  EXPECT_EQ(vs.common.numDefFConstants, 0u) << why;

  const std::string text = Listing(first.hw());
  EXPECT_EQ(Count(text, "VFETCH"), 2u) << why;
  EXPECT_GE(Count(text, "MULADDv"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC POSITION"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC PARAM/PIXEL"), 1u) << why;
  EXPECT_NE(text.find("export62"), std::string::npos) << why;
  EXPECT_NE(text.find("export0"), std::string::npos) << why;
  EXPECT_EQ(Count(text, "loop"), 0u) << why;
  EXPECT_EQ(Count(text, "JUMP"), 0u) << why;
  const std::vector<CfLine> cf = CfLines(text);
  int lastExec = -1;
  for (size_t k = 0; k < cf.size(); ++k) {
    if (IsExec(cf[k].text)) lastExec = static_cast<int>(k);
  }
  ASSERT_GE(lastExec, 0) << why;
  EXPECT_EQ(cf[static_cast<size_t>(lastExec)].text.rfind("EXEC_END", 0), 0u) << why;
  EXPECT_EQ(Count(text, "EXEC_END"), 1u) << why;

  // The same stream again on the same handle gives the same record.
  ASSERT_EQ(Compile(il, es100il::kVertexUniformRegisters, second.hw()), 0u) << Context(il, second.hw());
  ExpectSameRecords(first.record.get(), second.record.get(), sizeof(_SC_ZENTHOVSHWSHADER),
                    offsetof(_SC_ZENTHOVSHWSHADER, pExternalCode));
  EXPECT_EQ(Listing(second.hw()), text);
}

TEST_F(Es100Compile, PixelShaderSamplesKillsLoopsAndExportsTheColour) {
  const std::vector<uint32_t>& il = es100il::PixelStream();
  Stage<_SC_ZENTHOPSHWSHADER> first, second;
  ASSERT_EQ(Compile(il, es100il::kPixelUniformRegisters, first.hw()), 0u) << Context(il, first.hw());
  const _SC_ZENTHOPSHWSHADER& ps = *first.record;
  const std::string why = Context(il, first.hw());
  CheckRecordAndListing(first.hw(), ps.num_regs_minus_1, why);
  ReportCounts("pixel", first.hw());

  const std::string text = Listing(first.hw());
  EXPECT_EQ(ps.common.uNumTexFetches, 1u) << why;
  EXPECT_EQ(Count(text, "SAMPLE"), 1u) << why;
  EXPECT_NE(text.find("CONST(0)"), std::string::npos) << why;
  EXPECT_EQ(ps.common.texResourceUsage[0] & 1u, 1u) << why;
  EXPECT_EQ(ps.common.numFetchesPerTexResource[0], 1u) << why;

  EXPECT_EQ(ps.alukillInst, 1u) << why;
  EXPECT_NE(text.find("KILL"), std::string::npos) << why;
  EXPECT_EQ(ps.export_mode, 2u) << why;
  EXPECT_EQ(ps.parm_gen, 0u) << why;
  EXPECT_EQ(ps.screen_xy, 0u) << why;

  ASSERT_EQ(ps.numPsInSemantics, 1u) << why;
  const HwSemantic& in = ps.psInSemantics[0];
  EXPECT_EQ(in.InputFlags & (HW_SEMANTIC_FLAT_SHADE | HW_SEMANTIC_CENTROID), 0u) << why;
  EXPECT_EQ(in.Swizzle[0], 0u) << why;
  EXPECT_EQ(in.Swizzle[1], 1u) << why;

  // One hardware loop with the loop constant's number, and the loop test's
  // predicate set inside it.
  const std::vector<CfLine> cf = CfLines(text);
  size_t loopAt = std::string::npos, loopEndAt = std::string::npos;
  int loops = 0, loopEnds = 0;
  for (const CfLine& line : cf) {
    if (line.text.rfind("loop ", 0) == 0) {
      ++loops;
      loopAt = line.at;
      EXPECT_NE(line.text.find("loop_id = 3 "), std::string::npos) << line.text << "\n" << why;
    }
    if (line.text.rfind("loop_end ", 0) == 0) {
      ++loopEnds;
      loopEndAt = line.at;
      EXPECT_NE(line.text.find("loop_id = 3 "), std::string::npos) << line.text << "\n" << why;
    }
  }
  EXPECT_EQ(loops, 1) << why;
  EXPECT_EQ(loopEnds, 1) << why;
  ASSERT_NE(loopAt, std::string::npos) << why;
  ASSERT_NE(loopEndAt, std::string::npos) << why;
  ASSERT_LT(loopAt, loopEndAt) << why;
  const std::string body = text.substr(loopAt, loopEndAt - loopAt);
  EXPECT_NE(body.find("PRED_SET"), std::string::npos) << why;

  EXPECT_NE(text.find("export0"), std::string::npos) << why;
  EXPECT_EQ(Count(text, "ALLOC PARAM/PIXEL"), 1u) << why;
  EXPECT_EQ(Count(text, "ALLOC POSITION"), 0u) << why;
  std::vector<const CfLine*> execs;
  for (const CfLine& line : cf) {
    if (IsExec(line.text)) execs.push_back(&line);
  }
  ASSERT_GE(execs.size(), 2u) << why;
  const CfLine& last = *execs.back();
  const CfLine& beforeLast = *execs[execs.size() - 2];
  EXPECT_EQ(last.text.rfind("EXEC_END", 0), 0u) << why;
  EXPECT_EQ(ExecCount(last.text), 0u) << why;
  EXPECT_EQ(beforeLast.text.rfind("EXEC_END", 0), 0u) << why;
  EXPECT_GE(ExecCount(beforeLast.text), 1u) << why;
  for (const CfLine& line : cf) {
    if (line.index > last.index) {
      EXPECT_EQ(line.text.rfind("NOP", 0), 0u) << line.text << "\n" << why;
    }
  }

  // The loop constant and the uniform are reported; the colour and 0.125
  // (values the target does not keep on its pinned constants) reach the
  // record as defined or absolute constants.
  ASSERT_GE(ps.common.numDefIConstants, 1u) << why;
  bool loopConstant = false;
  for (uint32_t k = 0; k < ps.common.numDefIConstants; ++k) {
    const _SC_DEF_CONSTANT& d = first.tables.defI[k];
    if (d.reg == 3) {
      EXPECT_FALSE(loopConstant) << "register 3 reported twice\n" << why;
      loopConstant = true;
      EXPECT_EQ(d.value[0], 65535u) << why;
      EXPECT_EQ(d.value[1], 0u) << why;
      EXPECT_EQ(d.value[2], 1u) << why;
    }
  }
  EXPECT_TRUE(loopConstant) << why;
  EXPECT_EQ(ps.common.iConstantUsage[0] & (1u << 3), 1u << 3) << why;
  EXPECT_EQ(ps.common.fConstantUsage[0] & 1u, 1u) << why;
  std::vector<uint32_t> values;
  for (uint32_t k = 0; k < ps.common.numDefFConstants && k < first.tables.defF.size(); ++k) {
    for (uint32_t v : first.tables.defF[k].value) values.push_back(v);
  }
  for (uint32_t k = 0; k < ps.numAbsConstants && k < SC_ABS_CONSTANTS; ++k) {
    if (ps.AbsConstants[k].type == 1) values.push_back(ps.AbsConstants[k].value);
  }
  for (uint32_t bits : {0x3F4CCCCDu, 0x3F19999Au, 0x3ECCCCCDu, 0x3E000000u}) {
    EXPECT_NE(std::find(values.begin(), values.end(), bits), values.end()) << std::hex << bits << "\n" << why;
  }

  ASSERT_EQ(Compile(il, es100il::kPixelUniformRegisters, second.hw()), 0u) << Context(il, second.hw());
  ExpectSameRecords(first.record.get(), second.record.get(), sizeof(_SC_ZENTHOPSHWSHADER),
                    offsetof(_SC_ZENTHOPSHWSHADER, pExternalCode));
  EXPECT_EQ(Listing(second.hw()), text);
}

// The vertex stream with the matrix product's first factor read from the
// undeclared vertex input register `input` instead of v0.
std::vector<uint32_t> VertexStreamReading(uint32_t input) {
  std::vector<uint32_t> s = es100il::VertexStream();
  const auto v0 = std::find(s.begin(), s.end(), es100il::R(IL_REGTYPE_VERTEX, 0));
  *v0 = es100il::R(IL_REGTYPE_VERTEX, input);
  return s;
}

// A fetch constant has five bits: input 31 is fetched and patched as 31;
// inputs 32 and 63 are refused as an unsupported operand (4) instead of
// fetching input & 31 under a patch that names the input.
TEST_F(Es100Compile, VertexInputsBeyondTheFetchConstantFieldAreRefused) {
  struct Case {
    uint32_t input;
    uint32_t result;
  };
  for (const Case& c : {Case{31, 0}, Case{32, 4}, Case{63, 4}}) {
    SCOPED_TRACE(c.input);
    const std::vector<uint32_t> il = VertexStreamReading(c.input);
    Stage<_SC_ZENTHOVSHWSHADER> stage;
    PresetVertexInputs(stage.record.get());
    ASSERT_EQ(Compile(il, es100il::kVertexUniformRegisters, stage.hw()), c.result) << Context(il, stage.hw());
    if (c.result != 0) continue;
    const std::string why = Context(il, stage.hw());
    for (const std::string& problem : vxtest::CheckHwRecord(stage.hw())) ADD_FAILURE() << problem << "\n" << why;
    bool found = false;
    for (uint32_t p = 0; p < stage.record->numVertexPatches && p < SC_VERTEX_PATCHES; ++p) {
      found |= stage.record->vertexPatches[p].fetchConst == c.input;
    }
    EXPECT_TRUE(found) << why;
  }
}

// Streams that the whole-compile fuzz target found: each compile must end,
// with 0 and a record the checker accepts or with a result code.
TEST_F(Es100Compile, MutatedStreamsEndWithAResultOrACheckedRecord) {
  struct Case {
    const char* name;
    std::vector<uint32_t> il;
  };
  // The last mad's third source made a register-indexed, two-dimensional
  // operand of register type 54 with an immediate: the tokens after it are
  // read as its index operands. One of its nodes never issued, and the
  // block's scheduling loop never ended.
  std::vector<uint32_t> indexed = es100il::VertexStream();
  indexed[40] = 0x1EB66F6Au;
  const Case cases[] = {{"indexed third source", indexed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage<_SC_ZENTHOVSHWSHADER> stage;
    PresetVertexInputs(stage.record.get());
    if (Compile(c.il, es100il::kVertexUniformRegisters, stage.hw()) != 0) continue;
    for (const std::string& problem : vxtest::CheckHwRecord(stage.hw())) ADD_FAILURE() << problem;
  }
}

// The pixel stream with the discard's test reading 0.0 instead of c.w - 0.5:
// the if is decided (never taken) while SSA is built, and its region goes.
std::vector<uint32_t> PixelStreamWithADecidedDiscard() {
  std::vector<uint32_t> s = es100il::PixelStream();
  // The first cmp: opcode, destination and its mask, then the first source
  // and its selects.
  const auto cmp = std::find(s.begin(), s.end(), es100il::Op(IL_OP_CMP, 5));
  cmp[4] = es100il::kZero;
  return s;
}

// Variants of the pixel stream that must compile whatever the optimisations
// decide: the loop to the literal 4.0 (the unroller may remove the loop),
// and a discard whose condition is known (its if is removed while the
// renaming walk folds it; the removal once read the translation's returns
// list after the scratch arena holding it had been wiped).
TEST_F(Es100Compile, PixelShaderVariantsCompileWhateverTheOptimisationsDecide) {
  struct Case {
    const char* name;
    std::vector<uint32_t> il;
    bool killKept;
  };
  const Case cases[] = {
      {"literal loop bound", es100il::PixelStreamWithConstantBound(), true},
      {"decided discard", PixelStreamWithADecidedDiscard(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage<_SC_ZENTHOPSHWSHADER> stage;
    ASSERT_EQ(Compile(c.il, es100il::kPixelUniformRegisters, stage.hw()), 0u) << Context(c.il, stage.hw());
    const std::string why = Context(c.il, stage.hw());
    for (const std::string& problem : vxtest::CheckHwRecord(stage.hw())) ADD_FAILURE() << problem << "\n" << why;
    const std::string text = Listing(stage.hw());
    EXPECT_EQ(Count(text, "SAMPLE"), 1u) << why;
    if (c.killKept) {
      EXPECT_NE(text.find("KILL"), std::string::npos) << why;
      EXPECT_EQ(stage.record->alukillInst, 1u) << why;
    }
  }
}

}  // namespace
