// The handle factories and the translation of whole shaders through the
// front-end interface.
#include <gtest/gtest.h>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "translator/il_linker.h"
#include "translator/stage_compilers.h"
#include "translator/translator.h"
#include "support/translator_fixture.h"

namespace {

using vxtest::ExpectIL;
using vxtest::MatchIL;

// Obtains compilers, linkers and uniform maps from their factories, checks which class and
// settings the arguments yield, and returns the objects through the matching delete functions. The
// factories hand out base pointers, so the tests cast down before they look at translator or
// linker state. The second half compiles complete shaders through the fixture and then reads the
// list of translated functions, their tokens and the log. Those results are inspected after a
// failed compile as well, since the object has to stay complete.
TEST(TranslatorCoreFactories, StageAndVersionChooseTheTranslator) {
  EXPECT_EQ(ConstructCompiler(static_cast<EShLanguage>(2), 0), nullptr);
  EXPECT_EQ(ConstructCompiler(static_cast<EShLanguage>(-1), 1), nullptr);
  struct Case {
    EShLanguage stage;
    int version;
    bool halti;
  } cases[] = {
      {EShLangVertex, 0, false},
      {EShLangFragment, 0, false},
      {EShLangVertex, 1, true},
      {EShLangFragment, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << " " << c.version);
    TCompiler* compiler = ConstructCompiler(c.stage, c.version);
    ASSERT_NE(compiler, nullptr);
    TKyvCompiler* translator = static_cast<TKyvCompiler*>(compiler);
    EXPECT_EQ(translator->isHalti(), c.halti);
    EXPECT_EQ(compiler->getLanguage(), c.stage);
    EXPECT_EQ(compiler->getAsCompiler(), compiler);
    // Nothing has been compiled yet; the compile call below is what turns linkable() true.
    EXPECT_FALSE(compiler->linkable());

    // The register queries and compile answer through the handed-out pointer.
    SymbolType vec4;
    vec4.dimension = SD_VEC4;
    vec4.precision = EbpMedium;
    Symbol temp(vec4, SF_IMMEDIATE, 8195, false);
    // Medium precision selects the half register type, while the number is passed on unchanged.
    EXPECT_EQ(translator->GetRegType(&temp), uint32_t{IL_REGTYPE_HALF_TEMP});
    EXPECT_EQ(translator->GetRegNumber(&temp), 8195u);
    // A null argument counts as a successful compile and leaves the object linkable.
    EXPECT_TRUE(compiler->compile(nullptr));
    EXPECT_TRUE(compiler->linkable());
    DeleteCompiler(compiler);
  }
  DeleteCompiler(nullptr);
}

TEST(TranslatorCoreFactories, FragmentHaltiHandsOutItsTranslatorPart) {
  TCompiler* compiler = ConstructCompiler(EShLangFragment, 1);
  TKyvFragmentCompilerHalti* whole = dynamic_cast<TKyvFragmentCompilerHalti*>(compiler);
  ASSERT_NE(whole, nullptr);
  // The comparison converts the left pointer to TKyvCompiler*, so it holds only when both routes
  // reach the same base object. With two copies of that base, state written through one would be
  // missing from the other.
  EXPECT_EQ(static_cast<TKyvCompilerHalti*>(whole), static_cast<TKyvCompiler*>(compiler));
  // The diagnostics land in the stage object's own log.
  static_cast<TKyvCompiler*>(compiler)->internalError("x");
  EXPECT_EQ(compiler->getInfoSink().info.str(), "Internal compiler error: x\n");
  DeleteCompiler(compiler);
}

TEST(TranslatorCoreFactories, LinkerByKindAndVersion) {
  // Kinds 0, 3 and 4 yield a linker, as the table below shows; these yield null.
  for (int kind : {1, 2, 5}) EXPECT_EQ(ConstructLinker(kind, 0, 100), nullptr) << kind;
  struct Case {
    int kind, options, version;
    bool halti, scalarKill;
  } cases[] = {
      {0, 0, 100, false, false},
      {0, 0, 300, true, false},
      {3, 0x10, 100, false, true},
      {4, 0x10 | 0x1, 300, true, true},
      {0, 0x20, 300, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.options << " " << c.version);
    TShHandleBase* handle = ConstructLinker(c.kind, c.options, c.version);
    ASSERT_NE(handle, nullptr);
    TKyvLinker* linker = static_cast<TKyvLinker*>(handle->getAsLinker());
    ASSERT_NE(linker, nullptr);
    // Version 300 gives a halti linker with each of the options tried, and of the option bits
    // tried only 0x10 sets scalarKill.
    EXPECT_EQ(linker->isHalti(), c.halti);
    EXPECT_EQ(linker->scalarKill, c.scalarKill);
    EXPECT_FALSE(linker->usesVertexID);
    DeleteLinker(handle);
  }
  DeleteLinker(nullptr);
  TShHandleBase* map = ConstructUniformMap();
  ASSERT_NE(map->getAsUniformMap(), nullptr);
  // DeleteUniformMap takes what getAsUniformMap() returns, whereas DeleteLinker takes the handle
  // as it came from the factory.
  DeleteUniformMap(map->getAsUniformMap());
  DeleteUniformMap(nullptr);
}

class TranslatorCoreCompile : public vxtest::TranslatorTest {};

TEST_F(TranslatorCoreCompile, EmptyMainIsFuncAndRet) {
  struct Case {
    EShLanguage stage;
    int version;
    const char* source;
  } cases[] = {
      {EShLangVertex, 100, "void main() {}"},
      {EShLangFragment, 100, "void main() {}"},
      {EShLangVertex, 300, "#version 300 es\nvoid main() {}"},
      {EShLangFragment, 300, "#version 300 es\nvoid main() {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SCOPED_TRACE(c.stage);
    ASSERT_EQ(Compile(c.source, c.stage, c.version), 1) << log;
    EXPECT_TRUE(translator().linkable());
    ASSERT_EQ(translator().GetFunctions().size(), 1u);
    const KyvFunction* main = translator().GetFunctions()[0];
    // The name keeps the opening parenthesis of the signature, so a lookup needs "main(" rather
    // than "main".
    EXPECT_EQ(main->name, "main(");
    // The raw words pin the encoding: 50 is func, followed by its operand word 0, and 83 is ret.
    // The match below uses the enum names and would not notice renumbered opcodes.
    EXPECT_EQ(main->code, (std::vector<uint32_t>{50, 0, 83}));
    EXPECT_TRUE(MatchIL(main->code, {ExpectIL(IL_OP_FUNC).Words({0}), ExpectIL(IL_OP_RET)}));
    EXPECT_TRUE(main->literalCode.empty());
    EXPECT_EQ(main->argumentRegisterCount, 0u);
    EXPECT_EQ(main->earlyReturnFlag.symbol, nullptr);
    EXPECT_EQ(main->tempCount, 0u);
    EXPECT_EQ(main->returnType, 0u);
    // Nothing landed in the global-scope function.
    EXPECT_EQ(translator().GetGlobalFunction().returnType, kGlobalScopeMarker);
    EXPECT_TRUE(translator().GetGlobalFunction().code.empty());
    // Once the last definition is done, the translator is back at global scope.
    EXPECT_EQ(&translator().GetCurrentFunction(), &translator().GetGlobalFunction());
  }
}

TEST_F(TranslatorCoreCompile, FunctionsInDefinitionOrder) {
  ASSERT_EQ(Compile("void g() {} void main() {}"), 1) << log;
  ASSERT_EQ(translator().GetFunctions().size(), 2u);
  EXPECT_EQ(translator().GetFunctions()[0]->name, "g(");
  EXPECT_EQ(translator().GetFunctions()[1]->name, "main(");
  for (const KyvFunction* f : translator().GetFunctions()) {
    EXPECT_TRUE(MatchIL(f->code, {ExpectIL(IL_OP_FUNC).Words({0}), ExpectIL(IL_OP_RET)})) << f->name;
  }
}

TEST_F(TranslatorCoreCompile, UntranslatedExpressionFailsTheCompile) {
  // An internal error (here a block without instance name above the size
  // limit, 4096 components for the fixture's 16384 bytes) fails the compile;
  // the object stays complete.
  EXPECT_EQ(Compile("#version 300 es\nprecision highp float; uniform B { vec4 v[1025]; }; out vec4 c;"
                    "void main() { c = v[0]; }",
                    EShLangFragment, 300),
            0);
  // 1025 vec4 elements make 4100 components, four above the limit.
  EXPECT_FALSE(translator().linkable());
  EXPECT_NE(log.find("Internal compiler error: Uniform block is too big\n"), std::string::npos) << log;
  ASSERT_EQ(translator().GetFunctions().size(), 1u);
  const std::vector<uint32_t>& code = translator().GetFunctions()[0]->code;
  ASSERT_FALSE(code.empty());
  // The function is closed with ret although its body failed, and the check below makes sure that
  // the abandoned expression left no operand on the stack.
  EXPECT_EQ(code.back(), uint32_t{IL_OP_RET});
  EXPECT_TRUE(translator().operandStack.empty());
}

}  // namespace
