// The code patchers: register renumbering through the bases and tables,
// samplers and inlining, literal definitions, the opcode classes of both
// languages, the checks on what the function records name, and the
// indexable-temp block.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "il_opcodes.h"
#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::R;
using linkertest::Shape;

// Set in a register token when a modifier token follows it: a write mask after a destination,
// selects after a source.
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kT = IL_REGTYPE_TEMP;

// Patches one function at a time with either linker. The members are public because
// CheckOpcodeTable, a free function, uses them through the fixture. A function's index is the
// order of its Add call, and the base vectors grow with the function list so that they share that
// index.
template <typename Linker>
class PatchFixture : public ::testing::Test {
 public:
  KyvFunction* Add(const std::string& name, std::vector<uint32_t> code, uint32_t parameters = 0) {
    KyvFunction* f = b.Function(name);
    f->code = std::move(code);
    f->parameterCount = parameters;
    functions.push_back(f);
    tempBase.push_back(0);
    constBase.push_back(0);
    loopBase.push_back(0);
    return f;
  }
  // The operand of IL_OP_CALL is an index into this list, so the order of the Call lines in a test
  // has to follow the numbers in the code.
  void Call(KyvFunction* from, int callee) {
    KyvFunction::CallSite site;
    site.position = callee;
    from->callSites.push_back(site);
  }
  int Patch(int index, const std::vector<uint32_t>* source = nullptr) {
    out.clear();
    // A source stream is patched with the tables, bases and call sites of the function at index,
    // whose own code is left alone. out starts empty on each call, while decls and uses keep
    // growing through a test.
    const std::vector<uint32_t>& code = source != nullptr ? *source : functions[static_cast<size_t>(index)]->code;
    if constexpr (std::is_same_v<Linker, TKyvLinkerHalti>) {
      return linker.PatchCodeHalti(functions, code, tempBase, constBase, loopBase, out, index, 0, samplers, decls,
                                   uses, 1, false);
    } else {
      return linker.PatchCode(functions, code, tempBase, constBase, loopBase, out, index, 0, samplers, decls, uses,
                              1, false);
    }
  }

  Linker linker;
  Builder b;
  std::vector<KyvFunction*> functions;
  std::vector<int32_t> tempBase, constBase, loopBase;
  std::vector<uint32_t> out;
  SymbolMapByName samplers;
  std::vector<ConstDecl> decls;
  std::vector<ConstUse> uses;
};

using LinkerAssemblyPatch = PatchFixture<TKyvLinker>;
using LinkerAssemblyPatchHalti = PatchFixture<TKyvLinkerHalti>;

TEST_F(LinkerAssemblyPatch, TemporariesFollowTheirRange) {
  // The moves touch four ranges: 100 stays as it is; 4610 is found in globalRegisterMap and
  // becomes 1030; 4700 is not in the map and moves by a fixed distance, 4700 - 4608 + 1024 = 1116;
  // 8195 takes the function's base, 8195 + 40 - 8192 = 43. That base is negative, so the vector
  // has to be signed.
  KyvFunction* main = Add("main(", {IL_OP_FUNC, 0, IL_OP_MOV, R(kT, 100), R(kT, 4610), IL_OP_MOV, R(kT, 4700),
                                    R(kT, 8195), IL_OP_RET});
  Symbol* merged = b.Sym("g", Shape(SD_VEC4), SF_TEMP, 1030);
  main->globalRegisterMap[4610] = merged;
  tempBase[0] = 40 - 8192;
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  // main has no frame: FUNC and RET are dropped.
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_MOV, R(kT, 100), R(kT, 1030), IL_OP_MOV, R(kT, 1116), R(kT, 43)}));
}

TEST_F(LinkerAssemblyPatch, UniformsReadTheirTablesAndFallBackToRegisterZero) {
  const uint32_t c = IL_REGTYPE_CONST_FLOAT;
  KyvFunction* main = Add("main(", {IL_OP_MOV, R(kT, 1), R(c, 0x8003, true), 0x0000, IL_OP_MOV, R(kT, 2),
                                    R(c, 0x8001, true), 0x0010});
  // The bits below 0x8000 index these tables. Entry 1 gives register 9 and field 2, and the field
  // is added to each select digit, so 0x0010 becomes 0x2232. Unlike the attribute and sampler
  // reads tested below, an index past the end does not fail the patch.
  main->uniformIdTable = {5, 9, 7};
  main->uniformFieldTable = {0, 2, 0};
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  // 0x8003 lies past the 3-entry table: register 0, selects unchanged; the
  // second reads register 9 with its selects moved up by the field 2.
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_MOV, R(kT, 1), R(c, 0, true), 0x0000, IL_OP_MOV, R(kT, 2),
                                        R(c, 9, true), 0x2232}));
}

// A position outside its table or a -1 entry fails the patch with a line,
// rather than writing a register nobody linked.
TEST_F(LinkerAssemblyPatch, UnlinkedTableEntriesFailThePatch) {
  struct Case {
    const char* name;
    std::vector<uint32_t> code;
  } cases[] = {
      {"attribute past its table", {IL_OP_MOV, R(kT, 1), R(IL_REGTYPE_VERTEX, 2)}},
      {"varying without a register", {IL_OP_MOV, R(kT, 1), R(IL_REGTYPE_INTERP, 0)}},
      {"sampler past its table", {IL_OP_SAMPLE | 4u << 16, R(kT, 1), R(kT, 2)}},
      {"call without a call site", {IL_OP_CALL, 3}},
      {"instruction past the end", {IL_OP_ADD, R(kT, 1), R(kT, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKyvLinker fresh;
    KyvFunction* main = b.Function("main(");
    main->code = c.code;
    // The tables are the same for all cases and hold one entry each, so attribute 2 and sampler 4
    // lie outside, while varying 0 is inside and meets the -1. The CALL has no call site to index,
    // and the ADD brings two operand tokens where three are needed.
    main->attributeIdTable = {3};
    main->varyingIdTable = {-1};
    main->varyingFieldTable = {-1};
    main->samplerIdTable = {0};
    std::vector<KyvFunction*> list = {main};
    std::vector<int32_t> zero = {0};
    std::vector<uint32_t> output;
    EXPECT_NE(fresh.PatchCode(list, main->code, zero, zero, zero, output, 0, 0, samplers, decls, uses, 1, false), 0);
    EXPECT_EQ(Info(fresh).rfind("Error: ", 0), 0u) << Info(fresh);
  }
}

// Sampler parameter 0 of g, sampled with the parameter's number (bit 7).
std::vector<uint32_t> SamplesParameter(uint32_t index) {
  return {IL_OP_FUNC, index, IL_OP_SAMPLE | 0x80u << 16, R(kT, 8192), R(kT, 8193), IL_OP_RET};
}

TEST_F(LinkerAssemblyPatch, SamplerFunctionsAreInlinedAtEveryCall) {
  KyvFunction* main = Add("main(", {IL_OP_CALL, 0, IL_OP_CALL, 1, IL_OP_CALL, 2});
  KyvFunction* g = Add("g(s21;", SamplesParameter(1), 1);
  Add("h(", {IL_OP_FUNC, 2, IL_OP_MOV, R(kT, 8192), R(kT, 8193), IL_OP_RET});
  Call(main, 1);
  Call(main, 1);
  Call(main, 2);
  Symbol* tex = b.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, 0);
  // The arguments form one list that the calls use up in order: the first call of g takes entry 0,
  // the second takes entry 1, and h, which has no parameters, takes none. The id 0 on these
  // symbols is not what gets written; the name is looked up in samplers, which gives 5.
  main->callArguments = {tex, tex};
  samplers["tex"] = b.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, 5);
  // Inlined code keeps the base of the function it comes from: 8192 and 8193 become 8202 and 8203
  // inside main, whose own base is 0.
  tempBase[1] = 10;
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  const std::vector<uint32_t> sample = {IL_OP_SAMPLE | 5u << 16, R(kT, 8202), R(kT, 8203)};
  std::vector<uint32_t> expected = sample;
  expected.insert(expected.end(), sample.begin(), sample.end());
  expected.insert(expected.end(), {IL_OP_CALL, 2});
  EXPECT_EQ(out, expected);
  // The bindings made for an inlined call are gone once main is patched, so g is left as it was.
  EXPECT_TRUE(g->parameterBindings.empty());
  // g on its own is never emitted; h is a subroutine of its own.
  ASSERT_EQ(Patch(1), 0);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(Patch(2), 0);
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_FUNC, 2, IL_OP_MOV, R(kT, 8192), R(kT, 8193), IL_OP_RET}));
}

TEST_F(LinkerAssemblyPatch, ASamplerPassedDownTwoLevelsReachesTheCallersSampler) {
  KyvFunction* main = Add("main(", {IL_OP_CALL, 0});
  KyvFunction* g = Add("g(s21;", {IL_OP_FUNC, 1, IL_OP_CALL, 0, IL_OP_RET}, 1);
  Add("k(s21;", SamplesParameter(2), 1);
  Call(main, 1);
  // Patching main inlines g, and k inside it. k's parameter 0 is bound to g's argument, whose id
  // 0x80 names g's own parameter 0, and that one is bound to main's tex, which samplers puts at 6.
  // Both frames are dropped, so the SAMPLE alone remains.
  Call(g, 2);
  main->callArguments = {b.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, 0)};
  // g passes its own parameter 0 on.
  g->callArguments = {b.Sym("s", Shape(SD_SAMPLER2D), SF_UNIFORM, 0x80)};
  samplers["tex"] = b.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, 6);
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_SAMPLE | 6u << 16, R(kT, 8192), R(kT, 8193)}));
}

// A long name is looked up whole; an element of a sampler array adds its
// index to the array's id.
TEST_F(LinkerAssemblyPatch, SamplerNamesAreCutOnlyAtTheirIndex) {
  const std::string name(70, 'a');
  KyvFunction* main = Add("main(", {IL_OP_CALL, 0});
  Add("g(s21;", SamplesParameter(1), 1);
  Call(main, 1);
  Symbol* element = b.Sym(name + "[1]", Shape(SD_SAMPLER2D), SF_UNIFORM, 0);
  // The name is cut at the bracket and found with id 8, and the element index 1 is added to give
  // sampler 9.
  element->SetElementIndex(1);
  main->callArguments = {element};
  samplers[name] = b.Sym(name, Shape(SD_SAMPLER2D, EbpHigh, 3), SF_UNIFORM, 8);
  // A decoy under the first 64 characters: a lookup with a shortened name would find it and not
  // the sampler at 8.
  samplers[name.substr(0, 64)] = b.Sym(name.substr(0, 64), Shape(SD_SAMPLER2D), SF_UNIFORM, 2);
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_SAMPLE | 9u << 16, R(kT, 8192), R(kT, 8193)}));
}

TEST_F(LinkerAssemblyPatch, MissingBindingsFailTheLink) {
  struct Case {
    const char* name;
    std::vector<uint32_t> argumentIds;  // of main's call arguments
    int calls;
  } cases[] = {
      {"two calls, one argument", {0}, 2},
      {"a parameter of main that has no binding", {0x83}, 1},
  };
  // The first case runs out of arguments at its second call. In the second case 0x83 asks for
  // parameter 3 of main, which nothing has bound.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKyvLinker fresh;
    Builder own;
    KyvFunction* main = own.Function("main(");
    KyvFunction* g = own.Function("g(s21;");
    g->code = SamplesParameter(1);
    g->parameterCount = 1;
    for (int k = 0; k < c.calls; ++k) {
      main->code.insert(main->code.end(), {IL_OP_CALL, static_cast<uint32_t>(k)});
      KyvFunction::CallSite site;
      site.position = 1;
      main->callSites.push_back(site);
    }
    for (uint32_t id : c.argumentIds) main->callArguments.push_back(own.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, id));
    samplers["tex"] = own.Sym("tex", Shape(SD_SAMPLER2D), SF_UNIFORM, 1);
    std::vector<KyvFunction*> list = {main, g};
    std::vector<int32_t> zero = {0, 0};
    std::vector<uint32_t> output;
    EXPECT_NE(fresh.PatchCode(list, main->code, zero, zero, zero, output, 0, 0, samplers, decls, uses, 1, false), 0);
    EXPECT_EQ(Info(fresh).rfind("Error: ", 0), 0u) << Info(fresh);
    // The map belongs to the fixture but the symbol came from this round's own builder, so the
    // entry is removed before that builder goes out of scope.
    samplers.clear();
  }
}

// In the chip profiles that sample an external image plane by plane, the
// planes of a sampler bound to a parameter have no numbers of their own.
TEST_F(LinkerAssemblyPatch, APlanarSamplerPassedToAFunctionFailsWherePlanesAreSampledApart) {
  for (int profile : {0, 2, 3}) {
    SCOPED_TRACE(profile);
    TKyvLinker fresh;
    ShLinkerOptions options = {};
    options.profileSelector = profile;
    fresh.options = &options;
    Builder own;
    KyvFunction* main = own.Function("main(");
    KyvFunction* g = own.Function("g(sE1;");
    main->code = {IL_OP_CALL, 0};
    KyvFunction::CallSite site;
    site.position = 1;
    main->callSites.push_back(site);
    g->code = SamplesParameter(1);
    g->parameterCount = 1;
    main->callArguments = {own.Sym("yuv", Shape(SD_SAMPLER_EXTERNAL_YV12), SF_UNIFORM, 0)};
    SymbolMapByName map;
    map["yuv"] = own.Sym("yuv", Shape(SD_SAMPLER_EXTERNAL_YV12), SF_UNIFORM, 4);
    std::vector<KyvFunction*> list = {main, g};
    std::vector<int32_t> zero = {0, 0};
    std::vector<uint32_t> output;
    const int status = fresh.PatchCode(list, main->code, zero, zero, zero, output, 0, 0, map, decls, uses, 1, false);
    // Profiles 0 and 2 refuse the three-plane sampler and name the called function in the log;
    // profile 3 accepts the same code.
    if (profile <= 2) {
      EXPECT_NE(status, 0);
      EXPECT_NE(Info(fresh).find("g(sE1;"), std::string::npos) << Info(fresh);
    } else {
      EXPECT_EQ(status, 0) << Info(fresh);
    }
  }
}

TEST_F(LinkerAssemblyPatch, DefinitionsAreRebasedAndRecorded) {
  const uint32_t f = IL_REGTYPE_CONST_FLOAT, h = IL_REGTYPE_CONST_HALF, i = IL_REGTYPE_CONST_INT;
  // Float and half literals move by constBase: float 5 becomes 17, and half 1 becomes float 13.
  // Register 210 is reserved and stays where it is, and integer 0 moves by loopBase to 3. The four
  // values after each register are copied unchanged.
  Add("main(", {IL_OP_DEF, R(f, 5), 1, 2, 3, 4, IL_OP_DEF, R(f, 210), 5, 6, 7, 8, IL_OP_DEF, R(h, 1), 9, 9, 9, 9,
                IL_OP_DEF, R(i, 0), 65535, 0, 1, 0});
  constBase[0] = 12;
  loopBase[0] = 3;
  ASSERT_EQ(Patch(0), 0) << Info(linker);
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_DEF, R(f, 17), 1, 2, 3, 4, IL_OP_DEF, R(f, 210), 5, 6, 7, 8,
                                        IL_OP_DEF, R(f, 13), 9, 9, 9, 9, IL_OP_DEF, R(i, 3), 65535, 0, 1, 0}));
  ASSERT_EQ(decls.size(), 4u);
  EXPECT_EQ(decls[0].number, 17u);
  EXPECT_EQ(decls[0].position, 1u);
  EXPECT_EQ(decls[1].number, 210u);
  // The emitted token says float, but the record keeps the half type that the literal was written
  // with.
  EXPECT_EQ(decls[2].regType, static_cast<uint32_t>(h));
  EXPECT_EQ(decls[2].number, 13u);
  EXPECT_EQ(decls[3].regType, static_cast<uint32_t>(i));
  // Reads: a literal and a loop constant are rebased and recorded, a
  // reserved register is kept and not recorded.
  const std::vector<uint32_t> reads = {IL_OP_MOV, R(kT, 1), R(f, 5, true), 0x0000, IL_OP_MOV, R(kT, 2), R(f, 210),
                                       IL_OP_LOOP, R(i, 0)};
  ASSERT_EQ(Patch(0, &reads), 0);
  EXPECT_EQ(out, (std::vector<uint32_t>{IL_OP_MOV, R(kT, 1), R(f, 17, true), 0x0000, IL_OP_MOV, R(kT, 2), R(f, 210),
                                        IL_OP_LOOP, R(i, 3)}));
  ASSERT_EQ(uses.size(), 2u);
  // Positions are token indices in out: the first read is token 2 with its modifier at 3, and the
  // loop constant is token 8. The read of register 210 at token 6 left no record.
  EXPECT_EQ(uses[0].position, 2u);
  EXPECT_EQ(uses[0].modifierPosition, 3u);
  EXPECT_EQ(uses[1].position, 8u);
}

// Every opcode a translator can write, with register operands, goes through
// its language's patcher with each operand renumbered and no operand read as
// an instruction.
template <typename Fixture>
void CheckOpcodeTable(Fixture& t, const std::vector<std::pair<uint32_t, int>>& opcodes, bool withDestination) {
  for (const auto& [op, sources] : opcodes) {
    SCOPED_TRACE(op);
    std::vector<uint32_t> code = {op};
    std::vector<uint32_t> expected = {op};
    uint32_t n = 8192;
    for (int k = 0; k < sources + (withDestination ? 1 : 0); ++k, ++n) {
      code.push_back(R(kT, n));
      expected.push_back(R(kT, n + 100));
    }
    // The NOP guards the end of the instruction: a patcher that counts too many operands would
    // swallow it as one, and a patcher that counts too few would read a register token as an
    // opcode.
    code.push_back(IL_OP_NOP);
    expected.push_back(IL_OP_NOP);
    ASSERT_EQ(t.Patch(0, &code), 0);
    EXPECT_EQ(t.out, expected);
  }
}

// Each pair is an opcode and its number of source operands; the destination is added by
// withDestination.
const std::vector<std::pair<uint32_t, int>> kSharedOpcodes = {
    {IL_OP_MOV, 1}, {61, 1}, {142, 1}, {154, 1}, {180, 1}, {348, 1}, {IL_OP_ADD, 2}, {149, 2}, {143, 2},
    {144, 2}, {145, 2}, {148, 2}, {156, 2}, {158, 2}, {159, 2}, {163, 2}, {166, 2}, {172, 2}, {349, 2},
    {IL_OP_MAD, 3}, {173, 3}, {IL_OP_CMP, 3}};

TEST_F(LinkerAssemblyPatch, EveryOpcodeTheTranslatorWritesIsRenumbered) {
  Add("main(", {});
  tempBase[0] = 100;
  CheckOpcodeTable(*this, kSharedOpcodes, true);
  CheckOpcodeTable(*this, {{IL_OP_IFC, 2}, {53, 1}, {IL_OP_LOOP, 1}}, false);
}

TEST_F(LinkerAssemblyPatchHalti, EveryOpcodeTheTranslatorWritesIsRenumbered) {
  Add("main(", {});
  tempBase[0] = 100;
  CheckOpcodeTable(*this, kSharedOpcodes, true);
  CheckOpcodeTable(*this, {{IL_OP_IFC, 2}, {114, 1}, {111, 1}}, false);
}

// The ES 3.00 translator writes the sampler also in bits 24-27 of the
// sampling token; both copies name the linked sampler. `load` keeps them.
TEST_F(LinkerAssemblyPatchHalti, SamplingRenumbersBothSamplerFields) {
  KyvFunction* main = Add("main(", {});
  // Entry 2 is 7, so sampler 2 becomes 7 at bit 16 in both instructions. In bits 24 to 27 the
  // sample follows with 7 while the load keeps its 2. Each instruction is three tokens long, which
  // makes out[3] the second opcode.
  main->samplerIdTable = {0, 0, 7};
  const std::vector<uint32_t> code = {IL_OP_SAMPLE | 2u << 16 | 2u << 24, R(kT, 1), R(kT, 2),
                                      IL_OP_LOAD | 2u << 16 | 2u << 24, R(kT, 1), R(kT, 2)};
  ASSERT_EQ(Patch(0, &code), 0) << Info(linker);
  EXPECT_EQ(out[0], IL_OP_SAMPLE | 7u << 16 | 7u << 24);
  EXPECT_EQ(out[3], IL_OP_LOAD | 7u << 16 | 2u << 24);
}

TEST(LinkerAssemblyIndexableTemps, VaryingTemporariesAreFilledInTheFragmentStage) {
  Builder b;
  Symbol* v = b.Sym("v", Shape(SD_VEC2, EbpHigh, 3), SF_VARYING, 4);
  v->SetITempAssociation(2, 0, 3);
  v->SetField(2);
  SymbolMapById temps;
  temps[2] = v;
  ASSERT_EQ(v->GetRegType(), static_cast<uint32_t>(IL_REGTYPE_INTERP));
  const std::vector<uint32_t> declarations = {IL_OP_INDEXED_TEMP_ARRAY, 2 | 0x81E0000u, 3,
                                              IL_OP_INDEXED_TEMP_ARRAY, 2 | 0x8400000u, 3};
  std::vector<uint32_t> vertex;
  TKyvLinker::SetupIndexableTempsIL(vertex, temps, false, false);
  EXPECT_EQ(vertex, declarations);

  std::vector<uint32_t> fragment;
  TKyvLinker::SetupIndexableTempsIL(fragment, temps, false, true);
  std::vector<uint32_t> expected = declarations;
  // The destination is followed by two extra tokens: kMod brings the mask 0x05, and bit 27 brings
  // the element number r.
  for (uint32_t r = 0; r < 3; ++r) {
    // mov x2[r].xy, v(4 + r).zwzz: the pair packed into z and w lands in
    // x and y of the temp.
    expected.insert(expected.end(), {IL_OP_MOV, 2 | IL_REGTYPE_ITEMP << 16 | kMod | 1u << 27, 0x05, r,
                                     (4 + r) | IL_REGTYPE_INTERP << 16 | kMod, 0x2232});
  }
  EXPECT_EQ(fragment, expected);

  // An integer varying in ES 3.00 is copied with a same-format conversion.
  v->SetBasicType(EbtInt);
  std::vector<uint32_t> halti;
  TKyvLinker::SetupIndexableTempsIL(halti, temps, true, true);
  ASSERT_GT(halti.size(), 6u);
  // Token 6 is the opcode of the first copy, after two declarations of three tokens each. Its low
  // half is 0x15C, which is opcode 348 of the shared table, and the bits above it hold the format:
  // 0x22 here and 0x55 for the medium varying.
  EXPECT_EQ(halti[6], 0x22015Cu);
  // ... and a medium one, read from the half interpolant, in the 16-bit format.
  v->GetType().precision = EbpMedium;
  halti.clear();
  TKyvLinker::SetupIndexableTempsIL(halti, temps, true, true);
  ASSERT_GT(halti.size(), 6u);
  EXPECT_EQ(halti[6], 0x55015Cu);
}

}  // namespace
