// The Sh entry points: compile results and their summary lines, the options
// copy, handles and their kinds, the link refusals, the info log and the
// sentinels of the linker queries.
#include <string>

#include "compile_fixture.h"
#include "frontend/compiler_options.h"
#include "frontend/interm_node.h"
#include "frontend/shader_handles.h"
#include "platform/pvx_test_hooks.h"
#include "translator/il_linker.h"

namespace compiletest {
namespace {

using FrontEndInterface = FrontEndTest;

// A compiler of the tests' own: compile answers what it is told and marks
// itself linkable accordingly.
class ScriptedCompiler : public TCompiler {
 public:
  // The base constructor runs before sink is constructed, so TCompiler may bind a reference to it
  // there but must not write into it yet.
  explicit ScriptedCompiler(bool answer) : TCompiler(EShLangFragment, sink), answer(answer) {}
  bool compile(TIntermNode*) override {
    setValid(answer);
    return answer;
  }
  // Sets the same state as compile does, so a test can have a linkable compiler without running a
  // compile.
  void MakeLinkable(bool b) { setValid(b); }
  // Public so that a test can put text straight into the log that ShGetInfoLog reads through the
  // handle.
  TInfoSink sink;

 private:
  bool answer;
};

// The parameter type converts a derived object to TShHandleBase* before its type is lost in the
// handle. The static_casts from a handle back to TShHandleBase* rely on that; a handle made
// directly from a derived pointer could hold a different address.
ShHandle AsHandle(TShHandleBase* object) { return object; }
TCompiler* AsCompilerForTest(ShHandle handle) { return static_cast<TShHandleBase*>(handle)->getAsCompiler(); }

TEST_F(FrontEndInterface, CompileSummaries) {
  // No string at all: success, and the log of an earlier compile is gone.
  ShHandle handle = ShConstructCompiler(EShLangFragment, 0);
  ShCompilerOptions options = CheckOnly(100);
  const char* bad[] = {"void main() { int a = ; }"};
  // The failing compile leaves text in the log. The next call passes the same bad array with a
  // count of 0 and still succeeds with an empty log, so the count alone decides that nothing is
  // parsed.
  EXPECT_EQ(ShCompile(handle, bad, 1, &options), 0);
  EXPECT_EQ(ShCompile(handle, bad, 0, &options), 1);
  EXPECT_STREQ(ShGetInfoLog(handle), "");
  ShDestruct(handle);

  const Compiled empty = Compile("");
  // One empty string is not the same as no string: a count of 0 succeeds silently, while a count
  // of 1 with "" fails with only a warning in the log.
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.log, "WARNING: 0 Empty shader. No code generated.\n\n");

  // Neither directive stops the compile, so both are reported, each on its own line number, and
  // the summary counts 2. The summary of errors takes the place of the empty-shader warning,
  // although the source has no ordinary token here either.
  const Compiled twoErrors = Compile("#extension all : enable\n#extension GL_FOO_bar : require\n");
  EXPECT_EQ(twoErrors.result, 0);
  EXPECT_EQ(twoErrors.log,
            "ERROR: 0:1: '' :     GLSL error: extension 'all' cannot have 'require' or 'enable' behavior\n"
            "ERROR: 0:2: '' :     GLSL error: extension 'GL_FOO_bar' is not supported\n"
            "ERROR: 2 compilation errors.  No code generated.\n\n");

  // Input the caller cannot have meant: no array, a negative count.
  for (int count : {1, -1}) {
    handle = ShConstructCompiler(EShLangVertex, 0);
    // Only one argument is bad in each pass: count 1 goes with a null array, count -1 with a real
    // one. Both fail with a summary of 0 errors, so a caller must go by the result and not by the
    // number in the log.
    EXPECT_EQ(ShCompile(handle, count > 0 ? nullptr : bad, count, &options), 0);
    EXPECT_STREQ(ShGetInfoLog(handle), "ERROR: 0 compilation errors.  No code generated.\n\n");
    ShDestruct(handle);
  }
}

// The language version picks the grammar: "switch" is reserved in ES 1.00.
TEST_F(FrontEndInterface, VersionChoosesTheGrammar) {
  // The source has no #version line, so the grammar follows from the version given to Compile
  // alone. In ES 1.00 the one word costs two errors, the reserved-word report and the syntax error
  // after it, hence the count of 2.
  const char* source = "void main() { switch (1) { default: break; } }";
  EXPECT_EQ(Compile(source, EShLangFragment, 300).log, "No errors.  No code generation or linking was requested.\n");
  EXPECT_EQ(Compile(source, EShLangVertex, 100).log,
            "ERROR: 0:1: 'switch' : Reserved word. \n"
            "ERROR: 0:1: 'switch' : Syntax error:  syntax error\n"
            "ERROR: 2 compilation errors.  No code generated.\n\n");
}

// Every compile ends with the pool back at its base and no current context,
// without options too; the options are kept in the handle.
TEST_F(FrontEndInterface, CompileLeavesNothingBehind) {
  ShHandle handle = ShConstructCompiler(EShLangVertex, 1);
  // M expands to "a b", so the declaration reads "int a b;" and the parse fails on a token that
  // comes out of a macro expansion. The checks below therefore cover the clean-up after a failure,
  // not after a finished compile.
  const char* source[] = {"#define M a b\nint M;"};
  EXPECT_EQ(ShCompile(handle, source, 1, nullptr), 0);
  EXPECT_EQ(GetGlobalPoolAllocator().getUsedPageCount(), 0u);
  EXPECT_EQ(GetGlobalPoolAllocator().getMarkCount(), 1u);
  EXPECT_EQ(GlobalParseContext, nullptr);
  // This is a reference into the compiler object, so it must be read before ShDestruct. The null
  // options were replaced by defaults, which is why generateCode is 1 here.
  const TCompilerOptions& kept = AsCompilerForTest(handle)->getCompilerOptions();
  EXPECT_EQ(kept.generateCode, 1u);
  EXPECT_EQ(kept.builtinPrecision, static_cast<uint32_t>(EbpHigh));
  ShDestruct(handle);
}

// Every function definition takes a heap copy of the pragma table. A compile
// that stops part way, whatever stops it, gives back every copy it made, as a
// clean one does.
TEST_F(FrontEndInterface, StoppedCompilesGiveBackTheirPragmaCopies) {
  // Every open parenthesis stays on the parser's stack until it is closed, so 12000 of them
  // exhaust it inside main, after f has been completed.
  const std::string deep = "void f(){}\nvoid main(){ float x = " + std::string(12000, '(') + "1.0;}";
  struct Case {
    const char* name;
    std::string source;
    int version;
    int result;
  };
  const Case cases[] = {
      {"syntax error after a definition, ES 1.00", "#pragma optimize(off)\nvoid f(){}\nvoid main(){ float x = ; }",
       100, 0},
      {"syntax error after a definition, ES 3.00",
       "#version 300 es\n#pragma debug(on)\nvoid f(){}\nvoid main(){ float x = ; }", 300, 0},
      {"a stray brace right after the only definition", "void f(){} }", 100, 0},
      {"a second definition left open", "void f(){}\nvoid g(){ f(); ", 100, 0},
      {"stack exhausted inside main", deep, 100, 0},
      {"a reserved word after a definition", "void f(){}\nvoid main(){ goto; }", 100, 0},
      {"a name too long for the preprocessor", "void f(){}\nvoid main(){ float " + std::string(9000, 'a') + "; }", 100, 0},
      {"semantic error in a later definition", "void f(){}\nvoid main(){ f(1); }", 100, 0},
      {"a clean compile", "void f(){}\nvoid main(){ f(); }", 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter is shared by the whole process, so it is compared with its value before the
    // compile and not with 0. Compile destroys its handle before returning, so the comparison
    // covers the compile and the destruction together.
    const int before = TIntermAggregate::livePragmaTables();
    const Compiled out = Compile(c.source.c_str(), EShLangFragment, c.version);
    EXPECT_EQ(out.result, c.result) << out.log;
    EXPECT_EQ(TIntermAggregate::livePragmaTables(), before);
  }
}

TEST_F(FrontEndInterface, OptionsCopy) {
  const TCompilerOptions none = CompilerOptionsFrom(nullptr);
  EXPECT_EQ(none.generateCode, 1u);
  EXPECT_EQ(none.optionFlag2, 0);
  EXPECT_EQ(none.optionFlag3, 1);
  EXPECT_EQ(none.defaultFragmentPrecision, 3u);
  EXPECT_EQ(none.varyingPrecision, 3u);
  EXPECT_EQ(none.uniformPrecision, 3u);
  EXPECT_EQ(none.builtinPrecision, 3u);
  EXPECT_EQ(none.sourceStringCount, 0);

  ShCompilerOptions options = {};
  // The values tell copied words from flags reduced to 0 or 1: generateCode 3 and
  // samplerHighPrecision 9 arrive unchanged, while allowDoubleUnderscore 5 and optionWord2 7 both
  // become 1. optionWord3 is 0 because null options give optionFlag3 a 1, so the 0 must come from
  // the struct.
  options.generateCode = 3;
  options.allowDoubleUnderscore = 5;
  options.optionWord2 = 7;
  options.optionWord3 = 0;
  options.forceHighPrecision = 1;
  options.samplerHighPrecision = 9;
  options.optionWord53 = 4;
  options.glslVersion = 300;
  options.intPrecisionWords[0] = 3;
  const TCompilerOptions copy = CompilerOptionsFrom(&options);
  EXPECT_EQ(copy.generateCode, 3u);
  EXPECT_EQ(copy.allowDoubleUnderscore, 1);
  EXPECT_EQ(copy.optionFlag2, 1);
  EXPECT_EQ(copy.optionFlag3, 0);
  EXPECT_EQ(copy.samplerHighPrecision, 9u);
  EXPECT_EQ(copy.optionWord53, 4u);
  EXPECT_EQ(copy.glslVersion, 300u);
  // The null-options default of 3 for all four precisions does not carry over to a given struct:
  // with these words the varying and built-in precisions come out as 2.
  EXPECT_EQ(copy.defaultFragmentPrecision, 3u);
  EXPECT_EQ(copy.varyingPrecision, 2u);
  EXPECT_EQ(copy.uniformPrecision, 3u);
  EXPECT_EQ(copy.builtinPrecision, 2u);
  EXPECT_EQ(copy.reserved, 0u);

  // At most the 16 slots, none for a count of 0 or less.
  static const char* const kTexts[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                         "8", "9", "a", "b", "c", "d", "e", "f"};
  // All 16 slots are filled whatever the count, so a null slot in the copy can only result from
  // the count. With a count of 1, slot 0 is kept and slots 1 to 15 must be null.
  for (int i = 0; i < 16; ++i) options.sourceStrings[i] = kTexts[i];
  const struct {
    int given;
    int kept;
  } counts[] = {{0, 0}, {-5, 0}, {1, 1}, {16, 16}, {1000, 16}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.given);
    options.sourceStringCount = c.given;
    const TCompilerOptions strings = CompilerOptionsFrom(&options);
    EXPECT_EQ(strings.sourceStringCount, c.kept);
    // This compares addresses, not text: the copy holds the caller's own pointers, so the strings
    // must outlive every use of the copied options.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(strings.sourceStrings[i], i < c.kept ? kTexts[i] : nullptr);
  }
}

TEST_F(FrontEndInterface, HandleKinds) {
  EXPECT_EQ(ShConstructCompiler(EShLangPack, 0), nullptr);
  EXPECT_EQ(ShConstructCompiler(EShLangUnpack, 1), nullptr);
  for (int kind : {1, 2, 5, -1}) EXPECT_EQ(ShConstructLinker(kind, 0, 100), nullptr) << kind;
  // isHalti follows the version and scalarKill follows bit 0x10 of the debug options. 0x2F sets
  // the six lowest bits except 0x10, so it must leave scalarKill false, which shows that the other
  // bits do not turn it on.
  const struct {
    int kind;
    int debugOptions;
    int version;
    bool halti;
    bool scalarKill;
  } cases[] = {
      {0, 0, 100, false, false}, {3, 0x10, 100, false, true}, {4, 0x2F, 300, true, false}, {0, 0x10, 300, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.debugOptions << " " << c.version);
    ShHandle handle = ShConstructLinker(c.kind, c.debugOptions, c.version);
    ASSERT_NE(handle, nullptr);
    TLinker* linker = static_cast<TShHandleBase*>(handle)->getAsLinker();
    ASSERT_NE(linker, nullptr);
    // The downcast is unchecked. It relies on ShConstructLinker building a TKyvLinker for each
    // kind it accepts here, 0, 3 and 4.
    const TKyvLinker* kyv = static_cast<TKyvLinker*>(linker);
    EXPECT_EQ(kyv->isHalti(), c.halti);
    EXPECT_EQ(kyv->scalarKill, c.scalarKill);
    EXPECT_FALSE(kyv->usesVertexID);
    EXPECT_EQ(static_cast<TShHandleBase*>(handle)->getAsCompiler(), nullptr);
    ShDestruct(handle);
  }
  ShHandle map = ShConstructUniformMap();
  TUniformMap* uniformMap = static_cast<TShHandleBase*>(map)->getAsUniformMap();
  ASSERT_NE(uniformMap, nullptr);
  // A fresh map answers 0 for a name it was never given, unlike ShGetUniformLocation, which gives
  // -1 on a handle that is not a linker.
  EXPECT_EQ(uniformMap->getLocation("anything"), 0);
  EXPECT_STREQ(ShGetInfoLog(map), "");
  ShDestruct(map);
  ShDestruct(nullptr);
  EXPECT_EQ(ShGetInfoLog(nullptr), nullptr);
  // A compile needs a compiler handle.
  ShHandle linker = ShConstructLinker(0, 0, 100);
  const char* source[] = {"void main() {}"};
  EXPECT_EQ(ShCompile(linker, source, 1, nullptr), 0);
  EXPECT_EQ(ShCompile(nullptr, source, 1, nullptr), 0);
  ShDestruct(linker);
}

TEST_F(FrontEndInterface, InfoLogAppendsTheDebugTextOnEveryCall) {
  ScriptedCompiler* compiler = new ScriptedCompiler(true);
  compiler->sink.info.append("info;");
  compiler->sink.debug.append("debug;");
  ShHandle handle = AsHandle(compiler);
  EXPECT_STREQ(ShGetInfoLog(handle), "info;debug;");
  // Each call appends the debug text to the info text again, so reading the log changes it:
  // "info;debug;" becomes "info;debug;debug;". Code that needs the log twice should keep a copy of
  // the first result.
  EXPECT_STREQ(ShGetInfoLog(handle), "info;debug;debug;");
  ShDestruct(handle);
}

TEST_F(FrontEndInterface, LinkRefusals) {
  ShHandle linker = ShConstructLinker(0, 0, 100);
  ShLinkerOptions options = {};
  ScriptedCompiler* failed = new ScriptedCompiler(false);
  ScriptedCompiler* good = new ScriptedCompiler(true);
  // The constructor only stores the answer, and compile is not called in this test, so the
  // linkable state has to be set by hand.
  good->MakeLinkable(true);
  const ShHandle handles[] = {AsHandle(good), AsHandle(failed)};

  // The exact comparison below would fail if this text survived, so it shows that ShLink clears
  // the linker's log before it reports.
  static_cast<TShHandleBase*>(linker)->getAsLinker()->getInfoSink().info.append("old text\n");
  EXPECT_EQ(ShLink(linker, handles, 2, &options), 0);
  EXPECT_STREQ(ShGetInfoLog(linker), "ERROR: Not all shaders have valid object code.\n");

  // A compile whose translation failed leaves its compiler unlinkable too.
  ShHandle compiled = ShConstructCompiler(EShLangFragment, 0);
  const ShHandle one[] = {compiled};
  // This handle has only been constructed; until a compile marks it valid, it is refused like the
  // scripted one.
  EXPECT_EQ(ShLink(linker, one, 1, &options), 0);
  EXPECT_STREQ(ShGetInfoLog(linker), "ERROR: Not all shaders have valid object code.\n");

  const ShHandle linkable[] = {AsHandle(good)};
  const ShHandle notACompiler[] = {linker};
  const ShHandle withNull[] = {AsHandle(good), nullptr};
  // Each of these calls spoils one argument while good stays linkable, so the refusal must come
  // from that argument: the linker, the count, the array, the kind of an entry, a null entry after
  // a good one, or a compiler used as the linker.
  EXPECT_EQ(ShLink(nullptr, linkable, 1, &options), 0);
  EXPECT_EQ(ShLink(linker, linkable, 0, &options), 0);
  EXPECT_EQ(ShLink(linker, nullptr, 1, &options), 0);
  EXPECT_EQ(ShLink(linker, notACompiler, 1, &options), 0);
  EXPECT_EQ(ShLink(linker, withNull, 2, &options), 0);
  EXPECT_EQ(ShLink(AsHandle(good), linkable, 1, &options), 0);
  // Without options a linkable program is not linked.
  EXPECT_EQ(ShLink(linker, linkable, 1, nullptr), 0);
  // The earlier refusal text is gone and nothing replaced it: missing options are refused without
  // a message, so only the result tells the caller.
  EXPECT_STREQ(ShGetInfoLog(linker), "");
  EXPECT_EQ(GetGlobalPoolAllocator().getUsedPageCount(), 0u);

  ShDestruct(compiled);
  // ShLink takes no ownership of the compilers it is given, so each is destroyed here separately
  // from the linker.
  ShDestruct(AsHandle(good));
  ShDestruct(AsHandle(failed));
  ShDestruct(linker);
}

// What each query answers for a handle that is not a linker.
TEST_F(FrontEndInterface, QueriesOnHandlesThatAreNotLinkers) {
  ShHandle compiler = ShConstructCompiler(EShLangVertex, 0);
  // The cast gives both list elements the type ShHandle; a bare nullptr would keep the loop from
  // deducing one element type.
  for (ShHandle handle : {compiler, static_cast<ShHandle>(nullptr)}) {
    SCOPED_TRACE(handle == nullptr ? "null" : "compiler");
    // A mark that must still be 7 at the end: on such a handle no query may write to the caller's
    // count.
    int count = 7;
    EXPECT_EQ(ShGetExecutable(handle, EShLangVertex), nullptr);
    EXPECT_EQ(ShGetExecutableSize(handle, EShLangVertex), 0);
    EXPECT_EQ(ShGetUniformLocation(handle, EShLangVertex, "u"), -1);
    EXPECT_EQ(ShGetUniformType(handle, EShLangVertex, "u"), -1);
    EXPECT_EQ(ShGetAttributeLocation(handle, EShLangVertex, "a"), -1);
    EXPECT_EQ(ShGetAttributeType(handle, EShLangVertex, "a"), -1);
    EXPECT_EQ(ShGetUniformStoreSize(handle, EShLangVertex), -1);
    EXPECT_EQ(ShGetSamplers(handle, count, nullptr), -1);
    EXPECT_EQ(ShGetOutputs(handle, count, nullptr), -1);
    // There is no common sentinel: samplers and outputs answer -1, but this query and the four
    // after it answer 1. Callers must test each query for its own value.
    EXPECT_EQ(ShGetUniforms(handle, count, nullptr), 1);
    EXPECT_EQ(ShGetUniformBuffers(handle, count, nullptr), 1);
    EXPECT_EQ(ShGetVarying(handle, count, nullptr), 1);
    EXPECT_EQ(ShGetAttributes(handle, count, nullptr), 1);
    EXPECT_EQ(ShGetVaryingElementCount(handle, count), 1);
    EXPECT_EQ(count, 7);
  }
  ShDestruct(compiler);
}

// When the preprocessor cannot be set up (its atom table gets no memory), the
// compile fails with an internal error line instead of parsing without it.
TEST_F(FrontEndInterface, PreprocessorSetUpFailureFailsTheCompile) {
  ShHandle handle = ShConstructCompiler(EShLangFragment, 0);
  const char* source[] = {"void main() {}"};
  ShCompilerOptions options = CheckOnly(100);
  ASSERT_EQ(ShCompile(handle, source, 1, &options), 1);  // pool pages now on the free list
  // The warm-up compile lets this one take its pool pages from the free list, so the first counted
  // allocation is the atom table's. Without it, a pool page would fail instead. Nothing that
  // allocates may come between arming the hook and the compile.
  pvx::FailNthAllocation(1);
  const int result = ShCompile(handle, source, 1, &options);
  // The hook is switched off before any check runs, since the test framework allocates too when it
  // reports.
  pvx::FailNthAllocation(0);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(ShGetInfoLog(handle), "INTERNAL ERROR: The preprocessor could not be set up\n");
  EXPECT_EQ(GlobalParseContext, nullptr);
  // The next compile is unaffected.
  EXPECT_EQ(ShCompile(handle, source, 1, &options), 1);
  // The same handle is used again on purpose: its log must hold only the new summary, with no
  // trace of the internal error.
  EXPECT_STREQ(ShGetInfoLog(handle), "No errors.  No code generation or linking was requested.\n");
  ShDestruct(handle);
}

}  // namespace
}  // namespace compiletest
