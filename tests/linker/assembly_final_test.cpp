// The final IL stream of a stage: the order of its parts, the declarations
// and prologue of the inputs, the end-of-main block and the dummy outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "il_disassemble_shader.h"
#include "il_opcodes.h"
#include "linker_builder.h"
#include "support/il_eval.h"
#include "support/il_token_match.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::R;
using linkertest::Shape;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
// Each vector is one whole MOV: opcode, destination, write mask, source, selects. The mask has two
// bits per component, so 0x55 covers all four, while 0x05 is x and y and 0x50 is z and w.
const std::vector<uint32_t> kDummyColour = {IL_OP_MOV, 0x00BF0000u, 0x55, 0x00BC0000u, 0x4444};
const std::vector<uint32_t> kDummyPosition = {IL_OP_MOV, 0x008E0000u, 0x55, 0x00840000u, 0x5444};

// The stream as IL text, for the failure message.
std::string Text(const std::vector<uint32_t>& tokens) {
  std::string text;
  ILPrintCallback print = [](void* user, const char*, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    *static_cast<std::string*>(user) += line;
  };
  ILDisassembleShader(&text, tokens.data(), static_cast<uint32_t>(tokens.size()), &print);
  return text;
}

// Runs generateFinalCode on function records built by hand. A function's index is the order of its
// Add call. These tests add the global-scope function, with its empty name, first and main second,
// and the constant 1 in Assemble relies on that. Flags set on the linker carry over from one
// Assemble to the next within a test.
class LinkerAssemblyFinal : public ::testing::Test {
 protected:
  KyvFunction* Add(const std::string& name, std::vector<uint32_t> code, std::vector<uint32_t> literals = {}) {
    KyvFunction* f = b.Function(name);
    f->code = std::move(code);
    f->literalCode = std::move(literals);
    functions.push_back(f);
    tempBase.push_back(0);
    constBase.push_back(0);
    loopBase.push_back(0);
    return f;
  }
  int Assemble(int shaderType, bool outputWritten, Symbol* kill = nullptr) {
    out.clear();
    return linker.generateFinalCode(out, functions, 1, tempBase, constBase, loopBase, shaderType, declarations,
                                    prologue, samplers, outputWritten, outputs, globals, temps, constArrays, kill);
  }
  // The tokens before ENDMAIN that the footer wrote.
  std::vector<uint32_t> BeforeEndMain(size_t count) {
    // Searches for the token value without decoding instructions and returns the count tokens
    // before it. The k >= count test keeps the start iterator from falling before begin(). With
    // two header tokens and a 15-token footer, ENDMAIN is at index 17 and tokens 2 to 16 come
    // back.
    for (size_t k = 0; k < out.size(); ++k) {
      if (out[k] == IL_OP_ENDMAIN && k >= count) return std::vector<uint32_t>(out.begin() + static_cast<long>(k - count), out.begin() + static_cast<long>(k));
    }
    // A fatal ASSERT needs a function returning void, so the failure is recorded without leaving,
    // and the empty result then fails the caller's comparison too.
    ADD_FAILURE() << "no ENDMAIN";
    return {};
  }

  TKyvLinker linker;
  Builder b;
  std::vector<KyvFunction*> functions;
  std::vector<int32_t> tempBase, constBase, loopBase;
  std::vector<uint32_t> out, declarations, prologue;
  SymbolMapByName samplers, outputs, globals;
  SymbolMapById temps, constArrays;
};

TEST_F(LinkerAssemblyFinal, TheElevenPartsComeInOrder) {
  const uint32_t c = IL_REGTYPE_CONST_FLOAT;
  Add("", {IL_OP_FUNC, 0, IL_OP_MOV, R(kT, 4608), R(c, 0), IL_OP_RET}, {IL_OP_DEF, R(c, 0), 1, 2, 3, 4});
  // The 0 after CALL is an index into main's call sites, not a function number. Site 0 has
  // position 1, the one global-scope function is added to it, and CALL 2 comes out, which matches
  // the FUNC 2 of f.
  Add("main(", {IL_OP_FUNC, 1, IL_OP_CALL, 0, IL_OP_RET});
  Add("f(", {IL_OP_FUNC, 2, IL_OP_MOV, R(kT, 8192), R(kT, 4608), IL_OP_RET});
  KyvFunction::CallSite site;
  site.position = 1;  // f, counted after the one global-scope function
  functions[1]->callSites.push_back(site);
  declarations = {0xD1, 0xD2};
  prologue = {0xB1};
  ASSERT_EQ(Assemble(1, true), 0) << Info(linker);
  const std::vector<uint32_t> expected = {
      1, 0x10200,                                        // language, fragment version
      IL_OP_DEF, R(c, 0), 1, 2, 3, 4,                    // literal definitions
      0xD1, 0xD2,                                        // declarations
      0xB1,                                              // prologue
      IL_OP_MOV, R(kT, 1024), R(c, 0),                   // the global-scope function, no frame
      IL_OP_CALL, 2,                                     // main, no frame
      IL_OP_ENDMAIN,                                     // (no footer: nothing to copy)
      IL_OP_FUNC, 2, IL_OP_MOV, R(kT, 8192), R(kT, 1024), IL_OP_RET,  // the subroutine
      IL_OP_END};
  EXPECT_EQ(out, expected) << Text(out);
}

TEST_F(LinkerAssemblyFinal, StagesWithoutAnOutputGetADummyOne) {
  Add("", {});
  Add("main(", {});
  Symbol* kill = b.Sym("__killReg", Shape(SD_SCALAR, EbpMedium), SF_TEMP, 1030);
  struct Case {
    const char* name;
    int shaderType;
    bool written;
    bool writesPosition;
    bool withKill;
    bool scalarKill;
    std::vector<uint32_t> footer;
  } cases[] = {
      {"vertex without position", 0, true, false, false, false, kDummyPosition},
      {"vertex with position", 0, true, true, false, false, {}},
      {"fragment without colour", 1, false, true, false, false, kDummyColour},
      {"fragment with colour", 1, true, true, false, false, {}},
      {"kill of all four, then the dummy", 1, false, true, true, false,
       {IL_OP_KILL, R(IL_REGTYPE_HALF_TEMP, 1030, true), 0x3210, IL_OP_MOV, 0x00BF0000u, 0x55, 0x00BC0000u, 0x4444}},
      {"scalar kill", 1, true, true, true, true, {IL_OP_KILL, R(IL_REGTYPE_HALF_TEMP, 1030, true), 0x0000}},
  };
  // The vertex dummy depends on writesPosition and the fragment dummy on the outputWritten
  // argument: the first case passes written as true and the third has writesPosition set, and both
  // still get their dummy. A kill comes before the dummy, testing all four components with selects
  // 0x3210, or x alone with 0x0000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linker.writesPosition = c.writesPosition;
    linker.scalarKill = c.scalarKill;
    ASSERT_EQ(Assemble(c.shaderType, c.written, c.withKill ? kill : nullptr), 0);
    std::vector<uint32_t> expected = {1, c.shaderType == 0 ? 0x200u : 0x10200u};
    expected.insert(expected.end(), c.footer.begin(), c.footer.end());
    expected.insert(expected.end(), {IL_OP_ENDMAIN, IL_OP_END});
    EXPECT_EQ(out, expected) << Text(out);
  }
}

TEST_F(LinkerAssemblyFinal, OutputsAreCopiedFromTheirShadowsIntoTheirFields) {
  Add("", {});
  Add("main(", {});
  // A vec2 varying output at field 2 of register 5, shadowed by global 1040.
  Symbol* v = outputs["v"] = b.Sym("v", Shape(SD_VEC2), SF_VARYING, 5);
  // Field 2 puts the pair in z and w, so the mask is 0x50 and the selects are 0x1032. Read one hex
  // digit per component from the right: z takes 0 (x) and w takes 1 (y) of the shadow.
  v->SetField(2);
  globals["v"] = b.Sym("v", Shape(SD_VEC2), SF_TEMP, 1040);
  // A mat2 output: each column from its own shadow register.
  outputs["w"] = b.Sym("w", Shape(SD_MAT2X2), SF_VARYING, 6);
  globals["w"] = b.Sym("w", Shape(SD_MAT2X2), SF_TEMP, 1041);
  // Without this the dummy position would follow the copies, and the last 15 tokens, three MOVs of
  // five, would no longer be the copies alone.
  linker.writesPosition = true;
  ASSERT_EQ(Assemble(0, true), 0);
  const uint32_t interp = IL_REGTYPE_INTERP;
  EXPECT_EQ(BeforeEndMain(15), (std::vector<uint32_t>{IL_OP_MOV, R(interp, 5, true), 0x50, R(kT, 1040, true), 0x1032,
                                                     IL_OP_MOV, R(interp, 6, true), 0x05, R(kT, 1041, true), 0x3210,
                                                     IL_OP_MOV, R(interp, 7, true), 0x05, R(kT, 1042, true), 0x3210}))
      << Text(out);
}

// A read the tables cannot resolve fails the stage, so the link fails.
TEST_F(LinkerAssemblyFinal, AnUnresolvedReadFailsTheStage) {
  Add("", {});
  Add("main(", {IL_OP_MOV, R(kT, 8192), R(IL_REGTYPE_VERTEX, 0)});
  EXPECT_NE(Assemble(0, true), 0);
  // rfind with start 0 can match only at the beginning, so this is a prefix test on the log.
  EXPECT_EQ(Info(linker).rfind("Error: ", 0), 0u) << Info(linker);
}

class LinkerAssemblyDeclarations : public ::testing::Test {
 protected:
  // The declarations of the fragment stage after AddRegisterDeclarations.
  std::vector<uint32_t> Declare(int32_t limit) {
    // Zeroed options leave just the varying limit to choose. A limit of 0 selects the default,
    // under which a varying at register 16 gets no declaration.
    ShLinkerOptions options = {};
    options.maxVaryingVectors = limit;
    linker.options = &options;
    linker.AddRegisterDeclarations(prologues, declarations, attributes, varyings, false, nullptr, nullptr, nullptr);
    // options is a local variable, so the linker must not keep its address after this call.
    linker.options = nullptr;
    return declarations[1];
  }
  Symbol* Varying(const char* name, uint32_t dimension, uint32_t id, uint32_t field = 0, uint32_t arraySize = 1) {
    Symbol* s = varyings[1][name] = b.Sym(name, Shape(dimension, EbpHigh, arraySize), SF_VARYING, id);
    s->SetField(field);
    return s;
  }

  TKyvLinker linker;
  Builder b;
  std::vector<uint32_t> prologues[2], declarations[2];
  SymbolMapByName attributes, varyings[2];
};

TEST_F(LinkerAssemblyDeclarations, VaryingsDeclareTheComponentsTheyImport) {
  const uint32_t interp = IL_REGTYPE_INTERP << 16;
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<uint32_t> expected;
  };
  // Each case on a fresh set of varyings.
  std::vector<Case> cases;
  // The component mask sits at bit 16, here with both bits of a component set: x and y give 0x0F,
  // and z alone gives 0x30. The top byte is 0x10 for the flat varying, 0x00 for the centroid one
  // and 0x01 for the plain ones below.
  cases.push_back({"flat vec2 at register 3", [&] { Varying("a", SD_VEC2, 3)->SetFlatFlag(1); },
                   {0x100F0016u, interp | 3}});
  cases.push_back({"centroid scalar at field 2", [&] { Varying("a", SD_SCALAR, 1, 2)->SetCentroidFlag(1); },
                   {0x00300016u, interp | 1}});
  cases.push_back({"two scalars sharing a register",
                   [&] {
                     Varying("a", SD_SCALAR, 2, 0);
                     Varying("b", SD_SCALAR, 2, 1);
                   },
                   {0x010F0016u, interp | 2}});
  cases.push_back({"array of 4 using 0 and 2",
                   [&] {
                     // The elements are marked as 2, then 0, and are still declared in register
                     // order. Registers 5 and 7, of the unused elements, get nothing.
                     Symbol* s = Varying("a", SD_VEC4, 4, 0, 4);
                     s->AddArrayElementUsed(2);
                     s->AddArrayElementUsed(0);
                   },
                   {0x01FF0016u, interp | 4, 0x01FF0016u, interp | 6}});
  cases.push_back({"register 16 with the default limit", [&] { Varying("a", SD_VEC4, 16); }, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's setup is a function so that it runs after this clear. A leftover b from the
    // shared-register case would otherwise add a declaration to later cases.
    varyings[1].clear();
    declarations[1].clear();
    c.setUp();
    EXPECT_EQ(Declare(0), c.expected);
  }
}

TEST_F(LinkerAssemblyDeclarations, AttributesAndTheKillRegister) {
  // A mat2 takes two registers with one declaration each, and the number from bit 16 up repeats
  // the register number. q has medium precision, hence the half register type at 3.
  attributes["p"] = b.Sym("p", Shape(SD_MAT2X2), SF_ATTRIBUTE, 1);
  attributes["q"] = b.Sym("q", Shape(SD_VEC4, EbpMedium), SF_ATTRIBUTE, 3);
  Symbol* kill = b.Sym("__killReg", Shape(SD_SCALAR, EbpHigh), SF_TEMP, 1030);
  linker.AddRegisterDeclarations(prologues, declarations, attributes, varyings, true, kill, nullptr, nullptr);
  EXPECT_EQ(declarations[0], (std::vector<uint32_t>{IL_OP_DCLV | 1u << 16, R(IL_REGTYPE_VERTEX, 1),
                                                    IL_OP_DCLV | 2u << 16, R(IL_REGTYPE_VERTEX, 2),
                                                    IL_OP_DCLV | 3u << 16, R(IL_REGTYPE_HALF_VERTEX, 3)}));
  EXPECT_EQ(declarations[1], (std::vector<uint32_t>{0x01FF0016u, R(IL_REGTYPE_WINCOORD, 0)}));
  EXPECT_EQ(prologues[1], (std::vector<uint32_t>{IL_OP_MOV, R(kT, 1030, true), 0x55, R(kT, 1030, true), 0x4444}));
}

// gl_FrontFacing holds 1.0 on a front face and 0.0 on a back face in every
// component the prologue writes, like every other boolean, whatever the
// register field and shape; no other component changes.
TEST_F(LinkerAssemblyDeclarations, FrontFacingIsOneOnFrontFacesAndZeroOnBackFaces) {
  struct Case {
    const char* name;
    uint32_t dimension;
    uint32_t field;
    std::vector<int> written;
  } cases[] = {
      {"scalar at x", SD_SCALAR, 0, {0}}, {"scalar at y", SD_SCALAR, 1, {1}}, {"scalar at z", SD_SCALAR, 2, {2}},
      {"scalar at w", SD_SCALAR, 3, {3}}, {"two at x", SD_VEC2, 0, {0, 1}},   {"two at z", SD_VEC2, 2, {2, 3}},
      {"three at x", SD_VEC3, 0, {0, 1, 2}}, {"three at y", SD_VEC3, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prologues[1].clear();
    Symbol* ff = b.Sym("gl_FrontFacing", Shape(c.dimension, EbpHigh), SF_TEMP, 1050);
    ff->SetField(c.field);
    linker.AddRegisterDeclarations(prologues, declarations, attributes, varyings, false, nullptr, ff, nullptr);
    for (float face : {1.0f, -1.0f}) {
      vxtest::ILEvaluator eval;
      // The 7s in y, z and w of the face register and the 9s in the target expose a wrong source
      // component or a stray write, since a correct result is 1, 0 or an untouched 9.
      eval.Set(IL_REGTYPE_FACE, 0, face, 7.0f, 7.0f, 7.0f);
      eval.Set(kT, 1050, 9.0f, 9.0f, 9.0f, 9.0f);
      std::string error;
      ASSERT_TRUE(eval.Run({}, prologues[1], error)) << error << "\n" << vxtest::ILText(prologues[1]);
      for (int k = 0; k < 4; ++k) {
        const bool written = std::find(c.written.begin(), c.written.end(), k) != c.written.end();
        // The scalar at y with face -1 must leave 9, 0, 9, 9, and the pair at z with face 1 must
        // leave 9, 9, 1, 1.
        EXPECT_EQ(eval.Get(kT, 1050, k), written ? (face > 0 ? 1.0f : 0.0f) : 9.0f) << "face " << face << " component " << k;
      }
    }
  }
}

}  // namespace
