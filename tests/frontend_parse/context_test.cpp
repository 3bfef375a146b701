// The parse context's record set-up, its diagnostics, precision queries,
// extension checks and function lookup.
#include <string>

#include "tests/frontend_parse/parse_fixture.h"

namespace parsetest {
namespace {

using ContextTest = ParseTest;

TEST_F(ContextTest, ErrorLinesAreFormattedWordForWord) {
  context->error(Loc(0, 5), "Syntax error: ", "}", "%s", "syntax error");
  context->error(Loc(2, 0), "reason", "tok", "%s", "extra");
  context->error(Loc(1, 12), "reason", "", "%s", "");
  // Text from a shader passes through "%s": its conversions stay literal.
  context->error(Loc(0, 3), "r", "t", "%s", "100%d %s");
  EXPECT_EQ(Log(),
            "ERROR: 0:5: '}' : Syntax error:  syntax error\n"
            "ERROR: 2:? : 'tok' : reason extra\n"
            "ERROR: 1:12: '' : reason \n"
            "ERROR: 0:3: 't' : r 100%d %s\n");
  EXPECT_TRUE(context->errorFlag);
  EXPECT_EQ(context->errorCount, 4);
}

// The limit applies to the extra text alone: of 500 characters 399 remain, while the prefix,
// token, reason and final newline stay whole.
TEST_F(ContextTest, ErrorCutsTheExtraTextAt399Characters) {
  const std::string longText(500, 'e');
  context->error(Loc(0, 1), "r", "t", "%s", longText.c_str());
  EXPECT_EQ(Log(), "ERROR: 0:1: 't' : r " + std::string(399, 'e') + "\n");
}

// The flag and the count are separate. After recover the count is still 0, so a count of 0 does
// not prove that parsing went well.
TEST_F(ContextTest, RecoverOnlySetsTheFlag) {
  context->recover();
  EXPECT_TRUE(context->errorFlag);
  EXPECT_EQ(context->errorCount, 0);
  EXPECT_EQ(Log(), "");
}

// assignError takes the left type first, but its message names the right one first: int and float
// become "from 'float' to 'int'". binaryOpError keeps the order of its arguments. The percent sign
// in the last call must come out unchanged.
TEST_F(ContextTest, MessageFunctionsPutTheirTextsInOrder) {
  context->assignError(Loc(0, 3), "=", TString("int"), TString("float"));
  context->unaryOpError(Loc(0, 4), "-", TString("bool"));
  context->binaryOpError(Loc(0, 5), "+", TString("int"), TString("float"));
  context->fragdataError(Loc(0, 6), "=", TString("100% done"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:3: '=' :  cannot convert from 'float' to 'int'",
                         "ERROR: 0:4: '-' :  wrong operand type no operation '-' exists that takes an operand of "
                         "type bool (or there is no acceptable conversion)",
                         "ERROR: 0:5: '+' :  wrong operand types  no operation '+' exists that takes a left-hand "
                         "operand of type 'int' and a right operand of type 'float' (or there is no acceptable "
                         "conversion)",
                         "ERROR: 0:6: '=' :  bad assignment 100% done",
                     }));
  EXPECT_EQ(context->errorCount, 4);
}

// Checks the state of a fresh context field by field, so a new field or a changed default should
// be added here.
TEST_F(ContextTest, InitialRecord) {
  // Set before MakeContext, because the extension behaviours are worked out from this table while
  // the context is set up.
  g_glslExtensionSupport[0] = 1;
  g_glslExtensionSupport[7] = 1;
  TCompilerOptions options;
  options.allowDoubleUnderscore = 1;
  // A second context beside the fixture's own, so that the last check can show that the option set
  // here does not reach the other one.
  TParseContext* c = MakeContext(EShLangVertex, options);
  EXPECT_EQ(c->preprocessor, nullptr);
  EXPECT_EQ(c->parser, nullptr);
  EXPECT_EQ(c->atomTable, nullptr);
  EXPECT_EQ(c->treeRoot, nullptr);
  EXPECT_EQ(c->currentFunctionType, nullptr);
  // The context refers to the objects it was given and does not copy them, so these must outlive
  // it.
  EXPECT_EQ(&c->intermediate, intermediate);
  EXPECT_EQ(&c->symbolTable, table);
  EXPECT_EQ(&c->infoSink, &sink);
  EXPECT_EQ(c->language, EShLangVertex);
  EXPECT_TRUE(c->pragmaOptimize);
  EXPECT_FALSE(c->pragmaDebug);
  EXPECT_FALSE(c->flatVaryingPragma);
  EXPECT_TRUE(c->pragmaTable.empty());
  EXPECT_TRUE(c->preprocessorMessage.empty());
  EXPECT_EQ(c->defaultBlockLayout, 1u);
  EXPECT_EQ(c->defaultMatrixLayout, 1u);
  EXPECT_EQ(c->enabledExtensions, 0u);
  EXPECT_EQ(c->structNestingLevel, 0);
  EXPECT_EQ(c->loopNestingLevel, 0);
  EXPECT_EQ(c->switchNestingLevel, 0);
  EXPECT_EQ(c->errorCount, 0);
  // Both label stacks start with one entry, so there is a value to look at even outside a switch.
  ASSERT_EQ(c->caseLabelScopes.size(), 1u);
  EXPECT_FALSE(c->caseLabelScopes.front());
  ASSERT_EQ(c->defaultLabelScopes.size(), 1u);
  EXPECT_FALSE(c->defaultLabelScopes.front());
  // Extensions 0 and 7, the two marked as supported above, start with 4, the others with 0.
  const uint32_t expected[kExtensionCount] = {4, 0, 0, 0, 0, 0, 0, 4, 0};
  for (int i = 0; i < kExtensionCount; ++i) EXPECT_EQ(c->extensionBehavior[i], expected[i]) << i;
  EXPECT_TRUE(c->allowDoubleUnderscore);
  EXPECT_FALSE(c->errorFlag || c->afterType || c->inTypeParen || c->functionReturnsValue || c->endOfInput ||
               c->fragColorWritten || c->fragDataWritten);
  EXPECT_FALSE(context->allowDoubleUnderscore);
}

// Pins the defaults of the options record. Other tests here start from such a record and change
// single fields, so a different default would change what they test.
TEST_F(ContextTest, CompilerOptionsWithoutARecord) {
  const TCompilerOptions o;
  EXPECT_EQ(o.generateCode, 1u);
  EXPECT_EQ(o.optionFlag3, 1);
  EXPECT_EQ(o.allowDoubleUnderscore, 0);
  EXPECT_EQ(o.optionFlag2, 0);
  EXPECT_EQ(o.defaultFragmentPrecision, 3u);
  EXPECT_EQ(o.varyingPrecision, 3u);
  EXPECT_EQ(o.uniformPrecision, 3u);
  EXPECT_EQ(o.builtinPrecision, 3u);
  EXPECT_EQ(o.forceHighPrecision, 0u);
  EXPECT_EQ(o.glslVersion, 0u);
  EXPECT_EQ(o.sourceStringCount, 0);
  EXPECT_EQ(o.sourceStrings[0], nullptr);
  EXPECT_EQ(o.optionPointer, nullptr);
}

// Whatever was set before is lost: a supported extension goes back to 4, an unsupported one to 0,
// and no extension stays enabled.
TEST_F(ContextTest, InitializeExtensionBehaviorResetsEveryExtension) {
  g_glslExtensionSupport[1] = 1;
  TParseContext* c = MakeContext(EShLangFragment, TCompilerOptions());
  c->extensionBehavior[1] = 2;
  c->extensionBehavior[3] = 2;  // not supported: back to 0
  // One bit per extension index: 0x2 is extension 1 and 0x8 is extension 3.
  c->enabledExtensions = 0x2 | 0x8;
  c->initializeExtensionBehavior();
  EXPECT_EQ(c->extensionBehavior[1], 4u);
  EXPECT_EQ(c->extensionBehavior[3], 0u);
  EXPECT_EQ(c->enabledExtensions, 0u);
}

// The default fragment precision sets the first entry of both stacks for fragment shaders only;
// the vertex row ends up high with the same value of 2.
TEST_F(ContextTest, PrecisionStacksAndQueries) {
  struct Case {
    EShLanguage stage;
    uint32_t defaultFragment;
    uint32_t force;
    TPrecision stack;   // initial entry of both stacks
    TPrecision queried; // getFloatPrecision and getIntPrecision
  };
  const Case cases[] = {
      {EShLangVertex, 2, 0, EbpHigh, EbpHigh},
      {EShLangFragment, 2, 0, EbpMedium, EbpMedium},
      {EShLangFragment, 3, 1, EbpHigh, EbpHigh},
      // The force switch wins over the stack.
      {EShLangFragment, 2, 1, EbpMedium, EbpHigh},
  };
  for (const Case& k : cases) {
    TCompilerOptions o;
    o.defaultFragmentPrecision = k.defaultFragment;
    o.forceHighPrecision = k.force;
    TParseContext* c = MakeContext(k.stage, o);
    ASSERT_EQ(c->floatPrecisionStack.size(), 1u);
    ASSERT_EQ(c->intPrecisionStack.size(), 1u);
    // The getDef functions read the stack alone, while getFloatPrecision and getIntPrecision also
    // heed the force switch. The last row tells them apart: medium on the stack, high when
    // queried.
    EXPECT_EQ(c->getDefFloatPrecision(), k.stack);
    EXPECT_EQ(c->getDefIntPrecision(), k.stack);
    EXPECT_EQ(c->getFloatPrecision(), k.queried);
    EXPECT_EQ(c->getIntPrecision(), k.queried);
  }
  // The last entry is the one in force.
  context->floatPrecisionStack.push_back(EbpLow);
  context->intPrecisionStack.push_back(EbpMedium);
  EXPECT_EQ(context->getFloatPrecision(), EbpLow);
  EXPECT_EQ(context->getIntPrecision(), EbpMedium);
}

// The check returns true on failure. An empty mask needs no extension and passes.
TEST_F(ContextTest, ExtensionSupportCheck) {
  struct Case {
    uint32_t mask;
    uint32_t enabled;
    uint32_t behaviour;  // of extension 0
    bool fails;
    const char* log;
  };
  // With its bit enabled the extension passes for behaviours 1 to 3, and 3 adds a warning. The
  // mask 0x200 is bit 9, beyond the known indices 0 to 8, and so is an unknown extension.
  const Case cases[] = {
      {0x0, 0, 0, false, ""},
      {0x1, 0, 4, true,
       "ERROR: 0:4: 'dFdx' : requires extension GL_OES_standard_derivatives to be enabled \n"},
      {0x1, 0x1, 3, false, "WARNING: 0:4: dFdx used from extension GL_OES_standard_derivatives\n"},
      {0x1, 0x1, 2, false, ""},
      {0x1, 0x1, 1, false, ""},
      {0x200, 0, 0, true, "ERROR: 0:4: 'dFdx' : internal error; unknown extension \n"},
      // Another extension's bit being enabled does not help.
      {0x1, 0x2, 2, true,
       "ERROR: 0:4: 'dFdx' : requires extension GL_OES_standard_derivatives to be enabled \n"},
  };
  for (const Case& k : cases) {
    ClearLog();
    // A failed case sets the flag and nothing in the check clears it, so it is reset before each
    // case.
    context->errorFlag = false;
    context->enabledExtensions = k.enabled;
    context->extensionBehavior[0] = k.behaviour;
    EXPECT_EQ(context->extensionSupportCheck(Loc(0, 4), k.mask, "dFdx"), k.fails) << k.mask;
    EXPECT_EQ(Log(), k.log) << k.mask;
    EXPECT_EQ(context->errorFlag, k.fails);
  }
  // The lowest set bit names the extension.
  ClearLog();
  // 0x180 has bits 7 and 8 set, so the message names extension 7.
  EXPECT_TRUE(context->extensionSupportCheck(Loc(0, 1), 0x180, "gl_FragDepthEXT"));
  EXPECT_EQ(Log(), "ERROR: 0:1: 'gl_FragDepthEXT' : requires extension GL_EXT_frag_depth to be enabled \n");
}

TEST_F(ContextTest, ExtensionErrorCheckGatesOnlyFlatVaryings) {
  EXPECT_TRUE(context->extensionErrorCheck(Loc(0, 2), "GL_TVX_flat_varying"));
  EXPECT_EQ(Log(), "ERROR: 0:2: '' : parse error (GL_TVX_flat_varying not enabled) \n");
  ClearLog();
  EXPECT_FALSE(context->extensionErrorCheck(Loc(0, 2), "GL_UKT_array_objects"));
  context->flatVaryingPragma = true;
  EXPECT_FALSE(context->extensionErrorCheck(Loc(0, 2), "GL_TVX_flat_varying"));
  EXPECT_EQ(Log(), "");
}

// Lookup goes by the name and the parameter types. The functions built for the calls return void
// while the declared ones return float, and they still match.
TEST_F(ContextTest, FindFunction) {
  TFunction* declared = Function("foo", Scalar(EbtFloat), {Scalar(EbtFloat)});
  ASSERT_TRUE(table->insert(*declared));
  // A built-in of extension 0 in the built-in level.
  TFunction* derivative = Function("dFdx", Scalar(EbtFloat), {Scalar(EbtFloat)}, EOpDFdx);
  // Ties the function to extension 0, so finding it is not enough: the extension must be enabled
  // too.
  derivative->setExtensionMask(0x1);
  ASSERT_TRUE(table->getLevel(0)->insert(*derivative));
  // A variable that happens to carry a call's mangled name.
  ASSERT_TRUE(table->insert(*new TVariable(NewPoolTString("baz(f1;"), Scalar(EbtFloat))));

  // Starts as true, so the false after the first call shows that the call wrote it.
  bool builtIn = true;
  EXPECT_EQ(context->findFunction(Loc(0, 1), Function("foo", Scalar(EbtVoid), {Scalar(EbtFloat)}), &builtIn),
            declared);
  EXPECT_FALSE(builtIn);
  EXPECT_EQ(Log(), "");

  // An int argument does not match the float parameter, as there is no implicit conversion.
  EXPECT_EQ(context->findFunction(Loc(0, 2), Function("foo", Scalar(EbtVoid), {Scalar(EbtInt)}), &builtIn), nullptr);
  // This call's mangled name is that of the variable inserted above, so the lookup finds a symbol,
  // but not a function.
  EXPECT_EQ(context->findFunction(Loc(0, 3), Function("baz", Scalar(EbtVoid), {Scalar(EbtFloat)}), &builtIn),
            nullptr);
  EXPECT_EQ(context->findFunction(Loc(0, 4), Function("dFdx", Scalar(EbtVoid), {Scalar(EbtFloat)}), &builtIn),
            nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:2: 'foo' : no matching overloaded function found ",
                         "ERROR: 0:3: 'baz' : function name expected ",
                         "ERROR: 0:4: 'dFdx' : requires extension GL_OES_standard_derivatives to be enabled ",
                     }));

  ClearLog();
  // The same call that failed above now succeeds, and builtIn is true because the function sits in
  // level 0.
  context->enabledExtensions = 0x1;
  EXPECT_EQ(context->findFunction(Loc(0, 5), Function("dFdx", Scalar(EbtVoid), {Scalar(EbtFloat)}), &builtIn),
            derivative);
  EXPECT_TRUE(builtIn);
  EXPECT_EQ(Log(), "");
}

// This constructor takes nothing but the sink. The stage is vertex, the precision is high and the
// symbol table has no levels, yet errors can already be reported.
TEST_F(ContextTest, PreprocessorOnlyContext) {
  // Built in memory from the pool, so there is no delete to match it.
  TParseContext* c = new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext))) TParseContext(sink);
  EXPECT_EQ(c->language, EShLangVertex);
  EXPECT_EQ(&c->infoSink, &sink);
  EXPECT_EQ(c->getFloatPrecision(), EbpHigh);
  EXPECT_EQ(c->symbolTable.getLevelCount(), 0);
  c->error(Loc(0, 1), "r", "t", "%s", "x");
  EXPECT_EQ(Log(), "ERROR: 0:1: 't' : r x\n");
}

}  // namespace
}  // namespace parsetest
