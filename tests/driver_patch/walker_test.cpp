// The IL token walker: decoding and copying of every instruction form it
// reads, its failures, and the bounds of what it reads. Streams sit in
// exact-size buffers, so a read past the last token trips ASan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cm_containers.h"
#include "driver/compiler_params.h"
#include "driver/il_program_info.h"
#include "driver/il_scanner.h"
#include "driver/precision_patcher.h"
#include "driver/scl_state.h"
#include "driver/vs_il_patcher.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kC = IL_REGTYPE_CONST_FLOAT;

// Operand forms cycled through the instructions of the every-row stream.
Tokens Form(uint32_t i, uint32_t type, uint32_t number) {
  switch (i % 6) {
    case 0: return {Reg(type, number)};
    case 1: return {Reg(type, number, kMod), 0x1234};
    case 2: return {Reg(type, number, kRel1), 7};
    case 3: return {Reg(type, number, kMod | kRel2), 0x3210, Reg(IL_REGTYPE_ADDR, 0, kMod), 0x0000};
    case 4: return {Reg(type, number, kImm), 12};
    default: return {Reg(type, number, kMod | kRel2 | kImm), 0x0123, Reg(kT, 9), 0x4444, 3};
  }
}

struct Row {
  std::vector<uint32_t> opcodes;
  uint32_t sources;
};

// One instruction of every opcode of the walker's dispatch table, grouped as
// its rows are, and the same stream without the forms that are dropped.
struct EveryRow {
  Tokens in;
  Tokens expected;
  void Add(const Tokens& t, bool dropped = false) {
    in.insert(in.end(), t.begin(), t.end());
    if (!dropped) expected.insert(expected.end(), t.begin(), t.end());
  }
};

EveryRow MakeEveryRow(bool withConversion = true) {
  EveryRow r;
  r.Add({kLang, kVertexVersion});
  const Row simple[] = {
      {{1, 2, 4, 5, 11, 18, 44, 45, 48, 49, 51, 56, 58, 60, 61, 71, 72, 74, 77, 81, 85, 87, 88, 90, 92, 99, 142,
        154, 168, 169, 170, 171, 180, 348},
       1},
      {{3, 19, 31, 32, 34, 35, 65, 68, 73, 78, 82, 91, 143, 144, 145, 147, 148, 151, 152, 153, 155, 156, 157,
        158, 159, 160, 162, 163, 164, 165, 166, 172, 176, 178, 349},
       2},
      {{10, 13, 33, 47, 63, 64, 146, 173}, 3},
      {{IL_OP_DSX, IL_OP_DSY, IL_OP_NRM}, 1},
      {{IL_OP_MEMIMPORT}, 1},
  };
  uint32_t k = 0;
  for (const Row& row : simple) {
    for (uint32_t op : row.opcodes) {
      if (op == IL_OP_CVT && !withConversion) continue;
      Tokens t = Cat({{Op(op, k % 3)}, Form(k, kT, k)});
      for (uint32_t s = 0; s < row.sources; ++s) {
        const Tokens src = Form(k + s + 1, kC, s);
        t.insert(t.end(), src.begin(), src.end());
      }
      r.Add(t);
      ++k;
    }
  }
  for (uint32_t op : {6, 16, 25, 39, 40, 41, 42, 83, 108, 109, 110}) r.Add({Op(op)});
  for (uint32_t op : {8, 50, 105, 128}) r.Add({Op(op, 0x103), 0x00FF00FF});
  r.Add({Op(IL_OP_COMMENT), 2, 0x41414141, 0x42424242}, true);
  r.Add({Op(IL_OP_COMMENT), 0}, true);
  r.Add({Op(IL_OP_NOP)}, true);
  r.Add({Op(IL_OP_DCLPI, 0x1FF), Reg(IL_REGTYPE_INTERP, 2)});
  r.Add({Op(IL_OP_OUTPUT, 5), Reg(IL_REGTYPE_OUTPUT, 1)});
  r.Add({Op(IL_OP_INPUT, 3), Reg(IL_REGTYPE_INTERP, 3)});
  r.Add(Cat({{Op(IL_OP_DCLCB)}, {Reg(IL_REGTYPE_BUFF, 0, kImm), 16}}));
  r.Add({Op(IL_OP_DCLV, 0x8000), 0x55, Reg(IL_REGTYPE_VERTEX, 1)});
  r.Add({Op(IL_OP_DCLV, 0x2), Reg(IL_REGTYPE_VERTEX, 2, kMod), 0x15});
  r.Add({Op(IL_OP_DEF), Reg(kC, 9), 1, 2, 3, 4});
  r.Add(Cat({{Op(IL_OP_IFC, 2)}, Form(1, kT, 1), Form(3, kC, 2)}));
  r.Add(Cat({{Op(IL_OP_IF_LOGICALZ)}, Form(2, kT, 1)}));
  r.Add(Cat({{Op(IL_OP_IF_LOGICALNZ)}, Form(5, kT, 1)}));
  r.Add({Op(IL_OP_IFNZ), Reg(IL_REGTYPE_CONST_BOOL, 3)});
  r.Add(Cat({{Op(IL_OP_KILL)}, Form(1, kT, 4)}));
  r.Add(Cat({{Op(IL_OP_SWITCH)}, Form(4, kT, 4)}));
  r.Add(Cat({{Op(IL_OP_LOOP)}, Form(0, IL_REGTYPE_CONST_INT, 0)}));
  r.Add(Cat({{Op(IL_OP_INDEXED_TEMP_ARRAY)}, {Reg(IL_REGTYPE_ITEMP, 0, kImm), 8}}));
  r.Add(Cat({{Op(IL_OP_MEMEXPORT, 2)}, Form(0, IL_REGTYPE_INDEX, 2), Form(1, kT, 3)}));
  // Texture loads: one word per modifier bit 31 and 30.
  const struct {
    uint32_t op, sources, bits;
  } fetches[] = {
      {IL_OP_TEXLD, 1, 0x8}, {IL_OP_TEXLDB, 2, 0x4}, {IL_OP_TEXLDD, 3, 0xC}, {IL_OP_TEXLDMS, 1, 0},
      {IL_OP_LOAD, 1, 0x8},  {IL_OP_RESINFO, 1, 0},  {IL_OP_RESINFO, 1, 0x9},  {IL_OP_SAMPLE, 1, 0x2}, {IL_OP_SAMPLE_B, 2, 0xF},
      {IL_OP_SAMPLE_G, 3, 0x1}, {IL_OP_SAMPLE_L, 2, 0x4}, {IL_OP_SAMPLE_C, 2, 0x8},
      {IL_OP_SAMPLE_C_L, 3, 0x3}, {IL_OP_SAMPLE_C_G, 4, 0x9}, {IL_OP_SAMPLE_C_B, 3, 0},
  };
  for (const auto& f : fetches) {
    const bool sample = f.op != IL_OP_TEXLD && f.op != IL_OP_TEXLDB && f.op != IL_OP_TEXLDD &&
                        f.op != IL_OP_TEXLDMS;
    // Bits 31, 30, then for the sample family 29 (offset word) and 28 (the
    // resource-type word and two more sources).
    Tokens t{f.op | (f.bits << 28) | (0x12u << 16)};
    if (f.bits & 0x8) t.push_back(0xA1);
    if (f.bits & 0x4) t.push_back(0xA2);
    const bool extended = sample && (f.bits & 0x1);
    if (extended) t.push_back(2);
    if (sample && (f.bits & 0x2)) t.push_back(0x00020406);
    const Tokens dst = Form(f.sources, kT, 20);
    t.insert(t.end(), dst.begin(), dst.end());
    const uint32_t sources = f.sources + (extended ? 2 : 0);
    for (uint32_t s = 0; s < sources; ++s) {
      const Tokens src = Form(s + 1, kT, 21 + s);
      t.insert(t.end(), src.begin(), src.end());
    }
    r.Add(t);
  }
  r.Add({Op(IL_OP_ENDMAIN)});
  r.Add({Op(IL_OP_END)});
  return r;
}

// Records what the walker decoded for the simple forms and copies them.
class Recorder : public ILBasePatcher {
 public:
  using ILBasePatcher::ILBasePatcher;
  void TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
    dsts.push_back(*d);
    for (uint32_t i = 0; i < n; ++i) srcs.push_back(s[i]);
    if (warn) SetWarning("simple form seen");
    if (disableOutput) output->enabled = 0;
    CopyInstruction(op, d, n, s);
  }
  std::vector<Destination> dsts;
  std::vector<Source> srcs;
  bool warn = false;
  bool disableOutput = false;
};

struct Walk {
  template <class P>
  bool Run(P* p, const Tokens& t) {
    Stream in(t);
    return ILScanner::Scan(p, in.stream);
  }
};

TEST(DriverPatchWalker, HeaderOnlyStream) {
  const Tokens header = {kLang, kPixelVersion};
  Output out;
  ILBasePatcher base(&out.stream);
  EXPECT_FALSE(Walk().Run(&base, header));
  EXPECT_EQ(out.tokens(), header);
  EXPECT_EQ(base.GetError(), "");

  Output precisionOut;
  ZenthoPrecisionPatcher precision(&precisionOut.stream);
  EXPECT_FALSE(Walk().Run(&precision, header));
  EXPECT_EQ(precisionOut.tokens(), header);
}

TEST(DriverPatchWalker, EveryRowIsCopiedWordForWord) {
  const EveryRow rows = MakeEveryRow();
  {
    Output out;
    ILBasePatcher base(&out.stream);
    EXPECT_FALSE(Walk().Run(&base, rows.in)) << base.GetError();
    EXPECT_EQ(out.tokens(), rows.expected);
  }
  // Patchers copy whatever they have no reason to change: no half types, no
  // CVT, no position or point-size write.
  {
    const EveryRow plain = MakeEveryRow(false);
    Output out;
    ZenthoPrecisionPatcher precision(&out.stream);
    EXPECT_FALSE(Walk().Run(&precision, plain.in)) << precision.GetError();
    EXPECT_EQ(out.tokens(), plain.expected);
  }
  {
    Stream in(rows.in);
    Output out;
    const sclProfile profile{SCL_PROFILE_DEFAULT, 1, 8, 8, 16, 15, -8, 7, 128, 16};
    sclState state(profile);
    ILProgramInfo info(in.stream, 50);
    sclCompilerParams params;
    cmVector<_sclLiteralConst> literals;
    EXPECT_FALSE(patchVSILStream(&state, in.stream, &out.stream, info, literals, params));
    EXPECT_EQ(out.tokens(), rows.expected);
    ASSERT_EQ(literals.size(), 1u);
    EXPECT_EQ(literals[0].reg, 9u);
  }
}

TEST(DriverPatchWalker, InvalidOpcodeStopsBeforeIt) {
  const Tokens before = {kLang, kPixelVersion, Op(IL_OP_MOV), Reg(kT, 1), Reg(kC, 2)};
  const Tokens after = {Op(IL_OP_END)};
  // 0, anything above 349, and opcodes below 350 that are not in the table.
  for (uint32_t op : {0u, 350u, 0xFFFFu, uint32_t{IL_OP_BREAKC}, uint32_t{IL_OP_DCLPIN},
                      uint32_t{IL_OP_DEFB}, uint32_t{IL_OP_SAMPLE_C_LZ}, uint32_t{IL_OP_CALLNZ}}) {
    Output out;
    ILBasePatcher base(&out.stream);
    EXPECT_TRUE(Walk().Run(&base, Cat({before, {op, Reg(kT, 0)}, after}))) << op;
    EXPECT_EQ(base.GetError(), "Invalid IL token\n") << op;
    EXPECT_EQ(out.tokens(), before) << op;
  }
}

TEST(DriverPatchWalker, DisabledInputReadsNothing) {
  __GLKYVILStream in;
  in.enabled = 0;
  in.count = 40;
  in.tokens = nullptr;  // any read would crash
  Output out;
  ILBasePatcher base(&out.stream);
  EXPECT_TRUE(ILScanner::Scan(&base, in));
  EXPECT_EQ(base.GetError(), "Out of memory\n");
  EXPECT_EQ(out.stream.count, 0u);
}

TEST(DriverPatchWalker, DefaultModifiersAreDecodedNotEmitted) {
  const Tokens t = {kLang, kPixelVersion, Op(IL_OP_ADD), Reg(kT, 1), Reg(kC, 2), Reg(kT, 3, kMod), 0x0123};
  Output out;
  Recorder rec(&out.stream);
  EXPECT_FALSE(Walk().Run(&rec, t));
  ASSERT_EQ(rec.dsts.size(), 1u);
  ASSERT_EQ(rec.srcs.size(), 2u);
  EXPECT_EQ(rec.dsts[0].modifier, 0x55u);
  EXPECT_EQ(rec.srcs[0].modifier, 0x3210u);
  EXPECT_EQ(rec.srcs[1].modifier, 0x0123u);
  EXPECT_EQ(rec.dsts[0].addressWord, 0u);
  EXPECT_EQ(rec.dsts[0].offsetWord, 0u);
  EXPECT_EQ(out.tokens(), t);
}

TEST(DriverPatchWalker, RelativeWordsAreConsumed) {
  // Mode 2 takes the index token and its modifier word after the operand's own
  // modifier; mode 1 one address word; bit 27 the offset word last. The
  // following source is only decoded right when each count is right.
  const Tokens t = {kLang, kPixelVersion, Op(IL_OP_MAD),
                    Reg(kT, 1, kMod | kRel1), 0x15, 0x77,
                    Reg(kC, 2, kMod | kRel2 | kImm), 0x3210, Reg(IL_REGTYPE_ADDR, 0, kMod), 0x1111, 40,
                    Reg(kC, 5, kRel1), 0x99,
                    Reg(kT, 6)};
  Output out;
  Recorder rec(&out.stream);
  EXPECT_FALSE(Walk().Run(&rec, t));
  ASSERT_EQ(rec.srcs.size(), 3u);
  EXPECT_EQ(rec.dsts[0].modifier, 0x15u);
  EXPECT_EQ(rec.dsts[0].addressWord, 0x77u);
  EXPECT_EQ(rec.srcs[0].indexToken, Reg(IL_REGTYPE_ADDR, 0, kMod));
  EXPECT_EQ(rec.srcs[0].indexWord, 0x1111u);
  EXPECT_EQ(rec.srcs[0].offsetWord, 40u);
  EXPECT_EQ(rec.srcs[0].addressWord, 0u);
  EXPECT_EQ(rec.srcs[1].addressWord, 0x99u);
  EXPECT_EQ(rec.srcs[1].indexToken, 0u);
  EXPECT_EQ(rec.srcs[2].token, Reg(kT, 6));
  EXPECT_EQ(out.tokens(), t);
}

TEST(DriverPatchWalker, WarningsDoNotStopTheWalk) {
  const Tokens t = {kLang, kPixelVersion, Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2),
                    Op(IL_OP_MOV), Reg(kT, 3), Reg(kT, 4), Op(IL_OP_END)};
  Output out;
  Recorder rec(&out.stream);
  rec.warn = true;
  rec.SetError("left from before");
  EXPECT_FALSE(Walk().Run(&rec, t));  // the walk starts with a clear error text
  EXPECT_EQ(rec.GetWarning(), "simple form seen\nsimple form seen\n");
  EXPECT_EQ(out.tokens(), t);
  rec.SetError("one");
  rec.SetError("two");
  EXPECT_EQ(rec.GetError(), "one\ntwo\n");
  rec.SetError("");
  EXPECT_EQ(rec.GetError(), "");
  rec.SetWarning("");
  EXPECT_EQ(rec.GetWarning(), "");
}

TEST(DriverPatchWalker, LostOutputFailsTheWalk) {
  // An output stream that stopped taking tokens has lost part of the program.
  const Tokens t = {kLang, kPixelVersion, Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2), Op(IL_OP_END)};
  Output out;
  Recorder rec(&out.stream);
  rec.disableOutput = true;
  EXPECT_TRUE(Walk().Run(&rec, t));
  EXPECT_EQ(rec.GetError(), "Out of memory\n");
}

TEST(DriverPatchWalker, NothingPastTheEndIsRead) {
  const Tokens header = {kLang, kPixelVersion};
  const Tokens good = {Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2)};
  const struct {
    const char* what;
    Tokens tail;
  } cases[] = {
      {"destination missing", {Op(IL_OP_MOV)}},
      {"source missing", {Op(IL_OP_ADD), Reg(kT, 1), Reg(kT, 2)}},
      {"modifier word missing", {Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2, kMod)}},
      {"mode 2 index word missing", {Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2, kRel2), Reg(kT, 3)}},
      {"mode 1 address word missing", {Op(IL_OP_MOV), Reg(kT, 1, kRel1)}},
      {"offset word missing", {Op(IL_OP_MOV), Reg(kT, 1), Reg(kT, 2, kImm)}},
      {"comment longer than the stream", {Op(IL_OP_COMMENT), 3, 0x20202020, 0x20202020}},
      {"comment without its count", {Op(IL_OP_COMMENT)}},
      {"DEF cut short", {Op(IL_OP_DEF), Reg(kC, 1), 0, 0, 0}},
      {"CALL without its word", {Op(IL_OP_CALL)}},
      {"IFNZ without its word", {Op(IL_OP_IFNZ)}},
      {"DCLPI without its word", {Op(IL_OP_DCLPI)}},
      {"DCLV modifier without destination", {Op(IL_OP_DCLV, 0x8000), 0x55}},
      {"texture modifier words missing", {Op(IL_OP_TEXLDD, 0xC000), 1}},
      {"extended sample without its last two sources",
       {Op(IL_OP_SAMPLE, 0x1000), 2, Reg(kT, 0), Reg(kT, 1)}},
      {"IFC with one source", {Op(IL_OP_IFC), Reg(kT, 1)}},
  };
  for (const auto& c : cases) {
    Output out;
    ILBasePatcher base(&out.stream);
    EXPECT_TRUE(Walk().Run(&base, Cat({header, good, c.tail}))) << c.what;
    EXPECT_EQ(base.GetError(), "Invalid IL token\n") << c.what;
    EXPECT_EQ(out.tokens(), Cat({header, good})) << c.what;
  }
  // A stream shorter than its two header tokens.
  for (const Tokens& t : {Tokens{}, Tokens{kLang}}) {
    Output out;
    ILBasePatcher base(&out.stream);
    EXPECT_TRUE(Walk().Run(&base, t));
    EXPECT_EQ(base.GetError(), "Invalid IL token\n");
    EXPECT_EQ(out.stream.count, 0u);
  }
}

}  // namespace
