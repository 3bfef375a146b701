// The IL usage summary over hand-built streams. Every stream is copied into a
// buffer of exactly its size, so a read past the last token trips ASan.
#include "driver/il_program_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "include/il_opcodes.h"

namespace {

// Builds small token streams by hand, lets ILProgramInfo summarise them and checks what was noted
// about constants, inputs, outputs and declarations. Op and Reg pack single tokens, Def and Cat
// join them into bodies, and Scan adds the two header tokens, copies the result to the heap and
// runs the summary in its constructor. Several tests put a known instruction behind the one under
// test, since a miscounted word makes the walk lose its place and the known effect goes missing.
constexpr uint32_t kLang = 1;
constexpr uint32_t kVersionPixel = 0x10200;
// These bits of a register token announce words behind it, in a fixed order: the modifier, then
// one word for relative mode 1 or two for mode 2, then the offset. A token with kMod | kRel2 |
// kImm is therefore followed by four words.
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t kImm = 1u << 27;

uint32_t Op(uint32_t op, uint32_t control = 0) { return op | control; }
// The number fills the low 16 bits, so it must stay below 0x10000, and the type must end below bit
// 23, where the flags begin.
uint32_t Reg(uint32_t type, uint32_t number, uint32_t flags = 0) {
  return number | (type << 16) | flags;
}

// A summary of `body` behind the two header tokens, from an exact-size stream.
struct Scan {
  explicit Scan(const std::vector<uint32_t>& body, uint32_t chip = 50, bool header = true) {
    std::vector<uint32_t> all;
    if (header) all = {kLang, kVersionPixel};
    all.insert(all.end(), body.begin(), body.end());
    // An empty stream still gets a one-element buffer, so its token pointer is not null and the
    // case differs from a stream without a buffer.
    buffer.reset(new uint32_t[all.size() ? all.size() : 1]);
    if (!all.empty()) std::memcpy(buffer.get(), all.data(), all.size() * 4);
    stream.tokens = buffer.get();
    stream.count = static_cast<uint32_t>(all.size());
    stream.capacity = stream.count;
    info = std::make_unique<ILProgramInfo>(stream, chip);
  }
  // The buffer belongs to the unique_ptr; the stream only borrows it and drops the pointer before
  // the members are destroyed.
  ~Scan() { stream.tokens = nullptr; }
  // A set bit means free. Register 287 is bit 31 of word 8, the last one in the map, so r must
  // stay below 288.
  bool constantFree(uint32_t r) const { return (info->freeConstants[r / 32] >> (r % 32)) & 1; }
  bool intConstantFree(uint32_t r) const { return (info->freeIntConstants[r / 32] >> (r % 32)) & 1; }

  std::unique_ptr<uint32_t[]> buffer;
  __GLKYVILStream stream;
  std::unique_ptr<ILProgramInfo> info;
};

std::vector<uint32_t> Def(uint32_t type, uint32_t reg, uint32_t flags = 0) {
  return {Op(IL_OP_DEF), Reg(type, reg, flags), 0x3F800000, 0, 0, 0};
}

std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Claims clear bits, so the float map starts full of ones. In the integer map only the first word
// does: registers from 32 up count as not free from the start.
void ExpectStartValues(const ILProgramInfo& i) {
  for (uint32_t w : i.freeConstants) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_EQ(i.freeIntConstants[0], 0xFFFFFFFFu);
  for (int w = 1; w < 9; ++w) EXPECT_EQ(i.freeIntConstants[w], 0u);
  EXPECT_EQ(i.positionInterpolator, -1);
  EXPECT_EQ(i.relativeConstants, 0u);
  for (uint32_t c : i.colorWritten) EXPECT_EQ(c, 0u);
  EXPECT_EQ(i.depthWritten | i.fogWritten | i.windowCoordDeclared | i.pointCoordDeclared |
                i.primCoordDeclared | i.windowCoordUsed | i.windowCoordZWRead |
                i.windowCoordXYRead | i.derivativeConstantUsed | i.halfNormalizeConversion |
                i.vertexExport | i.positionFromInput | i.rotation | i.unsupportedDestination |
                i.unsupportedDeclaration,
            0u);
  for (uint32_t k : i.samplerKind) EXPECT_EQ(k, 0u);
  EXPECT_EQ(i.uniformEnd, 0);
}

TEST(ILSummary, ShortStreamsGiveStartValues) {
  ExpectStartValues(*Scan({}).info);  // the two header tokens only
  ExpectStartValues(*Scan({}, 50, false).info);
  __GLKYVILStream empty;  // no buffer at all
  ExpectStartValues(ILProgramInfo(empty, 50));
}

TEST(ILSummary, DefineFreesNoMoreConstants) {
  const Scan s(Cat({Def(IL_REGTYPE_CONST_FLOAT, 5), Def(IL_REGTYPE_CONST_FLOAT, 300),
                    Def(IL_REGTYPE_CONST_FLOAT, 287), Def(IL_REGTYPE_CONST_HALF, 40),
                    Def(IL_REGTYPE_CONST_FLOAT, 6, kRel1), Def(IL_REGTYPE_TEMP, 7),
                    Def(IL_REGTYPE_CONST_INT, 8)}));
  EXPECT_FALSE(s.constantFree(5));
  EXPECT_FALSE(s.constantFree(287));
  EXPECT_FALSE(s.constantFree(40));
  EXPECT_TRUE(s.constantFree(6));   // relative addressing
  EXPECT_TRUE(s.constantFree(7));   // not a constant
  EXPECT_TRUE(s.intConstantFree(8));  // DEF only claims float constants
  // c300 lies beyond the map: nothing else changes.
  EXPECT_EQ(s.info->freeConstants[0], ~(1u << 5));
  // Half and float constants share one map: half constant 40 is bit 8 of word 1.
  EXPECT_EQ(s.info->freeConstants[1], ~(1u << 8));
  EXPECT_EQ(s.info->freeConstants[8], ~(1u << 31));
  for (int w = 2; w < 8; ++w) EXPECT_EQ(s.info->freeConstants[w], 0xFFFFFFFFu);
}

TEST(ILSummary, SourcesClaimConstantsAndNoteRelativeReads) {
  const Scan s({Op(IL_OP_MAD), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_CONST_FLOAT, 9),
                Reg(IL_REGTYPE_CONST_INT, 3), Reg(IL_REGTYPE_CONST_HALF, 33)});
  EXPECT_FALSE(s.constantFree(9));
  EXPECT_FALSE(s.constantFree(33));
  EXPECT_FALSE(s.intConstantFree(3));
  EXPECT_EQ(s.info->relativeConstants, 0u);

  const Scan r({Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_CONST_INT, 2, kRel1), 0});
  EXPECT_EQ(r.info->relativeConstants, 1u);
}

TEST(ILSummary, OperandWordsAreSkipped) {
  // Each instruction carries modifier, relative and offset words; the colour
  // write that follows is only found when every one of them was counted.
  const struct {
    const char* what;
    // High control bits of the opcode token can announce words ahead of the operands, and which
    // bits count depends on the opcode. SAMPLE_C_G with 0xF << 28 has four such words, a
    // destination and six sources, two more than its plain form, which makes 12 tokens in all.
    std::vector<uint32_t> instruction;
  } cases[] = {
      {"source modifier", {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1, kMod), 0x3210}},
      {"destination modifier and offset",
       {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0, kMod | kImm), 0x55, 4, Reg(IL_REGTYPE_TEMP, 1)}},
      {"relative mode 1",
       {Op(IL_OP_ADD), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_CONST_FLOAT, 10, kRel1), 0,
        Reg(IL_REGTYPE_TEMP, 2)}},
      {"relative mode 2 with modifier and offset",
       {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0),
        Reg(IL_REGTYPE_CONST_FLOAT, 10, kMod | kRel2 | kImm), 0x3210, Reg(IL_REGTYPE_ADDR, 0), 0x0000, 12}},
      {"IFNZ takes one word", {Op(IL_OP_IFNZ), Reg(IL_REGTYPE_TEMP, 4, kMod)}},
      {"DCLV with modifier", {Op(IL_OP_DCLV, 1u << 31), 0x55, Reg(IL_REGTYPE_VERTEX, 0)}},
      {"DCLV without", {Op(IL_OP_DCLV), Reg(IL_REGTYPE_VERTEX, 0)}},
      {"CALLNZ", {Op(IL_OP_CALLNZ), 3, Reg(IL_REGTYPE_TEMP, 0)}},
      {"CASE", {Op(IL_OP_CASE), 28}},
      {"KILL", {Op(IL_OP_KILL), Reg(IL_REGTYPE_TEMP, 0, kMod), 0x3210}},
      {"IFC", {Op(IL_OP_IFC), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1)}},
      {"TEXLD bit 31",
       {Op(IL_OP_TEXLD, 1u << 31), 28, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1)}},
      {"TEXLDD bits 31 30",
       {Op(IL_OP_TEXLDD, 3u << 30), 28, 28, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1),
        Reg(IL_REGTYPE_TEMP, 2), Reg(IL_REGTYPE_TEMP, 3)}},
      {"LOAD bits 31 29",
       {Op(IL_OP_LOAD, (1u << 31) | (1u << 29)), 28, 28, Reg(IL_REGTYPE_TEMP, 0),
        Reg(IL_REGTYPE_TEMP, 1)}},
      {"RESINFO bit 31", {Op(IL_OP_RESINFO, 1u << 31), 28, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1)}},
      {"RESINFO bit 29 announces nothing",
       {Op(IL_OP_RESINFO, 1u << 29), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1)}},
      {"LOAD extended: resource type and two more sources",
       {Op(IL_OP_LOAD, 1u << 28), 2, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1),
        Reg(IL_REGTYPE_TEMP, 2), Reg(IL_REGTYPE_TEMP, 3)}},
      {"SAMPLE_C_G extended with every extra word",
       {Op(IL_OP_SAMPLE_C_G, 0xFu << 28), 28, 28, 2, 28, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1),
        Reg(IL_REGTYPE_TEMP, 2), Reg(IL_REGTYPE_TEMP, 3), Reg(IL_REGTYPE_TEMP, 4), Reg(IL_REGTYPE_TEMP, 5),
        Reg(IL_REGTYPE_TEMP, 6)}},
      {"SAMPLE bits 31 30 29",
       {Op(IL_OP_SAMPLE, 7u << 29), 28, 28, 28, Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1)}},
      {"SAMPLE_C_G four sources",
       {Op(IL_OP_SAMPLE_C_G), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1), Reg(IL_REGTYPE_TEMP, 2),
        Reg(IL_REGTYPE_TEMP, 3), Reg(IL_REGTYPE_TEMP, 4)}},
      {"SAMPLE_C_B three sources",
       {Op(IL_OP_SAMPLE_C_B), Reg(IL_REGTYPE_TEMP, 0), Reg(IL_REGTYPE_TEMP, 1), Reg(IL_REGTYPE_TEMP, 2),
        Reg(IL_REGTYPE_TEMP, 3)}},
      {"END and ENDMAIN are one word", {Op(IL_OP_ENDMAIN), Op(IL_OP_END)}},
  };
  for (const auto& c : cases) {
    // The write to colour 5 is the marker. If the walk missed the 0x3210 of the first case, it
    // would take that word for an opcode and never reach the marker. The END case shows that END
    // does not stop the walk either: the marker behind it must still be found.
    const Scan s(Cat({c.instruction, {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 5), Reg(IL_REGTYPE_TEMP, 0)}}));
    EXPECT_EQ(s.info->colorWritten[5], 1u) << c.what;
  }
}

// Skipping the operand by its length would be enough for the table above; here it must also be
// treated as a source and claim its constant.
TEST(ILSummary, IfNonZeroSourceIsUsed) {
  const Scan s({Op(IL_OP_IFNZ), Reg(IL_REGTYPE_CONST_FLOAT, 12)});
  EXPECT_FALSE(s.constantFree(12));
}

// The modifier holds one hex digit per component, lowest first. Digits 0 to 3 pick x, y, z and w,
// 4 and 5 give the constants 0.0 and 1.0, and adding 8 negates. So 0xBABA is z and w negated, and
// 0x4448 reads only x. Without a modifier word the register is read whole, which sets both flags.
TEST(ILSummary, WindowCoordinateSelects) {
  const struct {
    const char* what;
    bool withModifier;
    uint32_t modifier;
    bool xy, zw;
  } cases[] = {
      {"x y x y", true, 0x1010, true, false},
      {"z w z w", true, 0x3232, false, true},
      {"negated z w", true, 0xBABA, false, true},
      {"negated x", true, 0x4448, true, false},
      {"0.0 and 1.0", true, 0x4545, false, false},
      {"no modifier word", false, 0, true, true},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> body = {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0),
                                  Reg(IL_REGTYPE_WINCOORD, 0, c.withModifier ? kMod : 0)};
    if (c.withModifier) body.push_back(c.modifier);
    const Scan s(body);
    EXPECT_EQ(s.info->windowCoordXYRead, c.xy ? 1u : 0u) << c.what;
    EXPECT_EQ(s.info->windowCoordZWRead, c.zw ? 1u : 0u) << c.what;
    // Naming the register is enough to mark it as declared, even when the selects read none of its
    // components.
    EXPECT_EQ(s.info->windowCoordDeclared, 1u) << c.what;
  }
}

TEST(ILSummary, OutputsWritten) {
  const Scan s({Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 3), Reg(IL_REGTYPE_TEMP, 0),
                Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 8), Reg(IL_REGTYPE_TEMP, 0),
                Op(IL_OP_MOV), Reg(IL_REGTYPE_HALF_PCOLOR, 7), Reg(IL_REGTYPE_TEMP, 0),
                Op(IL_OP_MOV), Reg(IL_REGTYPE_DEPTH_VEC4, 0), Reg(IL_REGTYPE_TEMP, 0),
                Op(IL_OP_MOV), Reg(IL_REGTYPE_PS_OUT_FOG, 0), Reg(IL_REGTYPE_TEMP, 0)});
  // Full and half colours mark the same eight entries. Colour 8 is written too but lies past the
  // last entry, so it must leave no trace.
  const uint32_t expected[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  for (int m = 0; m < 8; ++m) EXPECT_EQ(s.info->colorWritten[m], expected[m]) << m;
  EXPECT_EQ(s.info->depthWritten, 1u);
  EXPECT_EQ(s.info->fogWritten, 1u);

  const Scan d({Op(IL_OP_MOV), Reg(IL_REGTYPE_DEPTH, 0), Reg(IL_REGTYPE_TEMP, 0)});
  EXPECT_EQ(d.info->depthWritten, 1u);
  EXPECT_EQ(d.info->fogWritten, 0u);
}

TEST(ILSummary, RelativeDestinationsAndPassedOverOperands) {
  const Scan rel({Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0, kRel1), 0, Reg(IL_REGTYPE_TEMP, 1)});
  EXPECT_EQ(rel.info->unsupportedDestination, 1u);

  // Indexed temporaries and constant buffers are passed over with their words.
  const Scan over(Cat({{Op(IL_OP_MOV), Reg(IL_REGTYPE_ITEMP, 0, kRel1 | kImm), 0, 3,
                        Reg(IL_REGTYPE_BUFF, 5, kRel2), Reg(IL_REGTYPE_ADDR, 0), 0},
                       Def(IL_REGTYPE_CONST_FLOAT, 1)}));
  // A relative destination is refused for a plain temporary but not for an indexed one. The DEF of
  // constant 1 is found only if the four extra words were counted, and constant buffer 5 must not
  // claim float constant 5.
  EXPECT_EQ(over.info->unsupportedDestination, 0u);
  EXPECT_FALSE(over.constantFree(1));
  EXPECT_TRUE(over.constantFree(5));
}

TEST(ILSummary, SpecialInputsDeclared) {
  const Scan s({Op(IL_OP_DCLPI), Reg(IL_REGTYPE_SPRITECOORD, 0), Op(IL_OP_INPUT),
                Reg(IL_REGTYPE_PRIMCOORD, 0)});
  EXPECT_EQ(s.info->pointCoordDeclared, 1u);
  EXPECT_EQ(s.info->primCoordDeclared, 1u);
  EXPECT_EQ(s.info->windowCoordDeclared, 0u);

  // An OUTPUT declares the window coordinate without reading it, whereas a MOV source without a
  // modifier would set both read flags.
  const Scan o({Op(IL_OP_OUTPUT), Reg(IL_REGTYPE_WINCOORD, 0)});
  EXPECT_EQ(o.info->windowCoordDeclared, 1u);
  EXPECT_EQ(o.info->windowCoordXYRead, 0u);
}

// The kind has three bits, 24 to 26, before the sub field begins at 27, so a kind of 8 or more
// would spill into it.
uint32_t Dclpt(uint32_t unit, uint32_t kind, uint32_t sub = 0) {
  return IL_OP_DCLPT | (unit << 16) | (kind << 24) | (sub << 27);
}

TEST(ILSummary, TextureDeclarations) {
  // Chip 50 accepts unit 19 but refuses unit 20, which chip 55 takes. The refused declaration
  // stores no kind and does not end the walk: unit 19 comes after it and is still recorded.
  const Scan chip50({Dclpt(20, 3), Dclpt(19, 3)}, 50);
  EXPECT_EQ(chip50.info->unsupportedDeclaration, 1u);
  EXPECT_EQ(chip50.info->samplerKind[20], 0u);
  EXPECT_EQ(chip50.info->samplerKind[19], 3u);

  const Scan chip55({Dclpt(20, 3)}, 55);
  EXPECT_EQ(chip55.info->unsupportedDeclaration, 0u);
  EXPECT_EQ(chip55.info->samplerKind[20], 3u);

  for (uint32_t chip : {50u, 55u, 100u}) {
    const Scan s({Dclpt(32, 1)}, chip);
    EXPECT_EQ(s.info->unsupportedDeclaration, 1u) << "chip " << chip;
  }

  const Scan kinds({Dclpt(0, 4), Dclpt(1, 2, 1), Dclpt(2, 2, 2), Dclpt(3, 2, 0), Dclpt(4, 4),
                    Dclpt(4, 1), Dclpt(5, 3), Dclpt(5, 0)},
                   55);
  // Kind 2 is stored as 1 when its sub field is 1, and as 2 for sub fields 0 and 2. Units 4 and 5
  // are declared twice: a later kind 1 turns the stored 4 into 0, while a later kind 0 leaves the
  // 3 in place.
  const uint32_t expected[6] = {4, 1, 2, 2, 0, 3};
  for (int u = 0; u < 6; ++u) EXPECT_EQ(kinds.info->samplerKind[u], expected[u]) << "unit " << u;
}

TEST(ILSummary, ResourceDeclarations) {
  auto res = [](uint32_t unit, uint32_t kind, bool bit31) {
    return IL_OP_RESOURCE | (unit << 16) | (kind << 24) | (bit31 ? 1u << 31 : 0);
  };
  // Each declaration has a second word, here 0. Kind 2 is stored as 2 with bit 31 set and as 1
  // without it. Unit 25 is accepted on chip 50, so the limit that refuses unit 20 in DCLPT does
  // not apply here.
  const Scan s({res(3, 2, true), 0, res(4, 2, false), 0, res(5, 3, false), 0, res(6, 4, false), 0,
                res(25, 1, false), 0},
               50);
  EXPECT_EQ(s.info->samplerKind[3], 2u);
  EXPECT_EQ(s.info->samplerKind[4], 1u);
  EXPECT_EQ(s.info->samplerKind[5], 3u);
  EXPECT_EQ(s.info->samplerKind[6], 4u);
  EXPECT_EQ(s.info->unsupportedDeclaration, 0u);

  const Scan high({res(40, 1, false), 0});
  EXPECT_EQ(high.info->unsupportedDeclaration, 1u);
}

TEST(ILSummary, CommentTextIsNotRead) {
  const std::vector<uint32_t> def = Def(IL_REGTYPE_CONST_FLOAT, 5);
  // The word after the opcode counts the text words, here the six tokens of a complete DEF. If the
  // walk stepped into the text, it would run that DEF and claim constant 5.
  std::vector<uint32_t> body = {Op(IL_OP_COMMENT), static_cast<uint32_t>(def.size())};
  body.insert(body.end(), def.begin(), def.end());
  const Scan s(body);
  EXPECT_TRUE(s.constantFree(5));
}

TEST(ILSummary, UnknownOpcodeEndsTheWalk) {
  // An opcode the walk does not handle has no known length, so the next instruction cannot be
  // located and the DEF behind it must stay unseen. This holds for two named opcodes as well as
  // for plain numbers.
  for (uint32_t op : {300u, 0u, 350u, uint32_t{IL_OP_DCLPIN}, uint32_t{IL_OP_I_MUL}}) {
    const Scan s(Cat({{op}, Def(IL_REGTYPE_CONST_FLOAT, 5)}));
    EXPECT_TRUE(s.constantFree(5)) << "opcode " << op;
  }
}

TEST(ILSummary, NothingPastTheEndIsRead) {
  const struct {
    const char* what;
    std::vector<uint32_t> body;
  } cases[] = {
      {"stream ending in END", {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 2), Reg(IL_REGTYPE_TEMP, 0), Op(IL_OP_END)}},
      {"DEF cut after its register", {Op(IL_OP_DEF), Reg(IL_REGTYPE_CONST_FLOAT, 5)}},
      {"source modifier word missing",
       {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 3), Reg(IL_REGTYPE_CONST_FLOAT, 9, kMod)}},
      {"source missing", {Op(IL_OP_ADD), Reg(IL_REGTYPE_PCOLOR, 3), Reg(IL_REGTYPE_CONST_FLOAT, 9)}},
      {"relative words missing", {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 3), Reg(IL_REGTYPE_CONST_FLOAT, 9, kRel2), 0}},
      {"comment longer than the stream", {Op(IL_OP_COMMENT), 40, 0x20202020}},
      {"comment without its count", {Op(IL_OP_COMMENT)}},
      {"sample modifier words missing", {Op(IL_OP_SAMPLE, 7u << 29), 28}},
      {"IFNZ without its source", {Op(IL_OP_IFNZ)}},
      {"RESOURCE without its second word", {IL_OP_RESOURCE | (3u << 16) | (3u << 24)}},
      {"DCLV without its third word", {Op(IL_OP_DCLV, 1u << 31), 0x55}},
      {"declaration without its operand", {Op(IL_OP_DCLPI)}},
  };
  // A cut instruction must have no effect at all, not even through operands that are present. In
  // the ADD with a missing source, colour 3 and constant 9 are both in the stream, yet neither may
  // be noted, so the whole length has to be known to fit first.
  for (const auto& c : cases) {
    const Scan s(c.body);
    // Only the first case is complete: it ends in END and is the one that writes colour 2.
    const bool endsInEnd = c.body.back() == Op(IL_OP_END);
    EXPECT_EQ(s.info->colorWritten[2], endsInEnd ? 1u : 0u) << c.what;
    EXPECT_EQ(s.info->colorWritten[3], 0u) << c.what;
    EXPECT_TRUE(s.constantFree(5)) << c.what;
    EXPECT_TRUE(s.constantFree(9)) << c.what;
    EXPECT_EQ(s.info->samplerKind[3], 0u) << c.what;
  }
}

}  // namespace
