// The generated parsers and their parse entries, in both versions, fed through
// the parser's token pump one token text at a time. The expressions in these
// sources are well formed, so every line in the info log comes from the parser
// driver or the scanner.
#include <string>
#include <vector>

#include "grammar_harness.h"
#include "platform/pvx_test_hooks.h"

namespace grammartest {
namespace {

const GrammarHooks* const kBoth[] = {&kEs100, &kEs300};

std::vector<std::string> Nested(int depth, const std::vector<std::string>& inside, bool close) {
  std::vector<std::string> texts = Concat({"float", "x", "="}, Repeat("(", depth));
  texts = Concat(texts, inside);
  if (close) texts = Concat(Concat(texts, Repeat(")", depth)), {";"});
  return texts;
}

// Clears the error state and the log, as a new compile would.
void StartAgain(GrammarHarness& h) {
  h.sink.info.erase();
  h.context->errorFlag = false;
  h.context->errorCount = 0;
}

TEST(ParserDriverErrors, StrayTokenInAFunctionBodyEndsTheParse) {
  for (const GrammarHooks* hooks : kBoth) {
    GrammarHarness h(*hooks);
    SCOPED_TRACE(hooks->language);
    // Were "$" read, the log would hold a stray-character line as well.
    h.Feed({"void", "main", "(", ")", "{", "float", "x", ";", "]", "$", ";", "}"});
    *h.cpp->lineWord = Loc(0, 3);
    EXPECT_EQ(h.hooks.parse(*h.context), 1);
    EXPECT_EQ(h.Log(), "ERROR: 0:3: ']' : Syntax error:  syntax error\n");
    EXPECT_TRUE(h.context->errorFlag);
  }
}

TEST(ParserDriverErrors, SourceCutInsideADeclarationReportsPrematureEof) {
  for (const GrammarHooks* hooks : kBoth) {
    GrammarHarness h(*hooks);
    SCOPED_TRACE(hooks->language);
    EXPECT_TRUE(h.Compile({"uniform", "float"}));
    EXPECT_EQ(h.Log(), "ERROR: 0:1: 'premature EOF' : Syntax error:  syntax error\n");
    EXPECT_TRUE(h.context->endOfInput);
  }
}

// ES 1.00 accepts an empty translation unit; ES 3.00 needs a declaration but
// says nothing when no token came at all (the extension preamble has none).
TEST(ParserDriverErrors, NoTokenAtAll) {
  const struct {
    const GrammarHooks* hooks;
    int parseResult;
  } cases[] = {{&kEs100, 0}, {&kEs300, 1}};
  for (const auto& c : cases) {
    GrammarHarness h(*c.hooks);
    SCOPED_TRACE(c.hooks->language);
    EXPECT_EQ(h.Parse({}), c.parseResult);
    EXPECT_EQ(h.Log(), "");
    EXPECT_FALSE(h.context->errorFlag);
    EXPECT_FALSE(h.Compile({}));
    EXPECT_EQ(h.Log(), "");
  }
}

// A reserved word ends the input: what came before may be a complete unit, yet
// the compile fails; in the middle of a declaration the word is also the
// syntax error's token.
TEST(ParserDriverErrors, ReservedWordEndsTheInputAndFailsTheCompile) {
  GrammarHarness h(kEs100);
  EXPECT_EQ(h.Parse({"float", "x", ";", "switch", "(", "x", ")"}), 0);
  EXPECT_EQ(h.Log(), "ERROR: 0:1: 'switch' : Reserved word. \n");
  StartAgain(h);
  EXPECT_TRUE(h.Compile({"float", "x", ";", "switch", "(", "x", ")"}));
  StartAgain(h);
  EXPECT_TRUE(h.Compile({"float", "switch"}));
  EXPECT_EQ(h.Log(),
            "ERROR: 0:1: 'switch' : Reserved word. \n"
            "ERROR: 0:1: 'switch' : Syntax error:  syntax error\n");
}

TEST(ParserDriverErrors, AttributeAndVaryingEndEs300AtThatToken) {
  for (const char* word : {"attribute", "varying"}) {
    GrammarHarness h(kEs300);
    EXPECT_TRUE(h.Compile({word, "vec4", "x", ";"}));
    EXPECT_EQ(h.Log(), std::string("ERROR: 0:1: '") + word + "' : Syntax error:  syntax error\n");

    // Both declare an input of an ES 1.00 vertex shader.
    GrammarHarness es100(kEs100);
    es100.context->language = EShLangVertex;
    EXPECT_FALSE(es100.Compile({word, "vec4", "x", ";"}));
    EXPECT_EQ(es100.Log(), "");
  }
}

TEST(ParserDriverStacks, DeepNestingGrowsTheStacks) {
  for (const GrammarHooks* hooks : kBoth) {
    GrammarHarness h(*hooks);
    SCOPED_TRACE(hooks->language);
    EXPECT_EQ(h.Parse(Nested(9000, {"1.0"}, true)), 0);
    EXPECT_EQ(h.Log(), "");
  }
}

TEST(ParserDriverStacks, MoreThanTenThousandStatesExhaustTheStacks) {
  for (const GrammarHooks* hooks : kBoth) {
    GrammarHarness h(*hooks);
    SCOPED_TRACE(hooks->language);
    EXPECT_EQ(h.Parse(Nested(10000, {}, false)), 2);
    EXPECT_EQ(h.Log(), "ERROR: 0:1: '(' : Syntax error:  memory exhausted\n");
    StartAgain(h);
    EXPECT_TRUE(h.Compile(Nested(10000, {}, false)));
  }
}

// A token text that fills the whole read is fatal; the jump back into the entry
// fails the compile, frees the stack grown by the nesting and the scanner's
// buffer (the sanitizer build reports any leak), and leaves the scanner usable.
TEST(ParserDriverFatal, TooLongTokenTextFailsTheCompile) {
  for (const GrammarHooks* hooks : kBoth) {
    for (int depth : {0, 500}) {
      GrammarHarness h(*hooks);
      SCOPED_TRACE(::testing::Message() << "language " << hooks->language << ", depth " << depth);
      EXPECT_TRUE(h.Compile(Nested(depth, {std::string(8192, 'a')}, false)));
      EXPECT_EQ(h.Log(), "ERROR: 0:1: '' : Scanner stopped:  preprocessed token too long\n");
      StartAgain(h);
      EXPECT_FALSE(h.Compile({"float", "x", ";"}));
      EXPECT_EQ(h.Log(), "");
    }
  }
}

// The first scan of a compile makes the scanner's buffer stack, its buffer
// record and its character block; a failure of any of them is fatal.
TEST(ParserDriverFatal, AllocationFailureInTheScannerFailsTheCompile) {
  for (const GrammarHooks* hooks : kBoth) {
    for (unsigned long n : {1ul, 2ul, 3ul}) {
      GrammarHarness h(*hooks);
      SCOPED_TRACE(::testing::Message() << "language " << hooks->language << ", allocation " << n);
      h.Feed({"float", "x", ";"});
      pvx::FailNthAllocation(n);
      const bool failed = h.hooks.entry(*h.context);
      pvx::FailNthAllocation(0);
      EXPECT_TRUE(failed);
      EXPECT_EQ(h.Log().rfind("ERROR: 0:1: '' : Scanner stopped:  out of dynamic memory in ", 0), 0u) << h.Log();
      StartAgain(h);
      EXPECT_FALSE(h.Compile({"float", "x", ";"}));
      EXPECT_EQ(h.Log(), "");
    }
  }
}

}  // namespace
}  // namespace grammartest
