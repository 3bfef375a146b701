// Input streams: line ends and line counting, putting characters back, moving
// across source strings, macro-body replay with parameters, pushed-back tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/preprocessor/byte_stream.h"
#include "frontend/preprocessor/input_stream.h"
#include "pp_harness.h"
#include "support/log_capture.h"

namespace {

using pptest::PpHarness;
using pptest::Record;

TEST(InputStream, LineEndsGiveOneNewlineEach) {
  const char* sources[] = {"a\r\nb", "a\rb", "a\nb"};
  for (const char* src : sources) {
    PpHarness h;
    h.SetSource(src);
    EXPECT_EQ(h.Codes(), (std::vector<int>{270, 10, 270})) << src;
    EXPECT_EQ(h.lineWord, 2) << src;
    EXPECT_EQ(h.first->line, 2) << src;
  }
}

TEST(InputStream, NewlinePutBackIsCountedOnce) {
  PpHarness h;
  h.SetSource("a\r\nb");
  ASSERT_EQ(h.Next(), 270);
  yystypepp v{};
  EXPECT_EQ(h.first->GetChar(&v), '\n');
  EXPECT_EQ(h.lineWord, 2);
  h.first->UngetChar('\n', &v);
  EXPECT_EQ(h.lineWord, 1);
  EXPECT_EQ(h.first->position, 1);
  EXPECT_EQ(h.first->GetChar(&v), '\n');
  EXPECT_EQ(h.lineWord, 2);
  EXPECT_EQ(h.first->GetChar(&v), 'b');
  EXPECT_EQ(h.first->GetChar(&v), -1);
  EXPECT_EQ(h.first->line, 2);
}

TEST(InputStream, LoneCarriageReturnPutBack) {
  PpHarness h;
  h.SetSource("\rx");
  yystypepp v{};
  EXPECT_EQ(h.first->GetChar(&v), '\n');
  h.first->UngetChar('\n', &v);
  EXPECT_EQ(h.first->position, 0);
  EXPECT_EQ(h.lineWord, 1);
  h.first->UngetChar('\n', &v);  // the line word's line part never goes below 0
  h.lineWord = 0;
  h.first->UngetChar('\n', &v);
  EXPECT_EQ(h.lineWord, 0);
}

TEST(InputStream, SecondStringStartsFresh) {
  PpHarness h;
  h.SetStrings({"int", " x;"});
  h.first->tokensSeen = 1;
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "int");
  // Ending "int" read the first character of the second string.
  EXPECT_EQ(h.lineWord, (1 << 16) | 1);
  BasicStream* second = h.cpp->currentStream;
  ASSERT_NE(second, h.first);
  EXPECT_EQ(second->tokensSeen, 0);
  EXPECT_EQ(second->nothingSeenYet, 0);
  EXPECT_EQ(second->previous, nullptr);
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "x");
  EXPECT_EQ(h.value.ival, 1);
  EXPECT_EQ(h.Next(), ';');
  EXPECT_EQ(h.Next(), -1);
  EXPECT_EQ(h.cpp->currentStream, nullptr);
  EXPECT_EQ(h.cpp->stringIndex, 0);
}

TEST(InputStream, EmptyStringsArePassedOver) {
  PpHarness h;
  h.SetStrings({"a;", "", "", "b\nc", ""});
  EXPECT_EQ(h.Codes(), (std::vector<int>{270, ';', 270, 10, 270}));
  EXPECT_EQ(h.lineWord, (4 << 16) | 1);
}

// Any number of empty strings in a row is passed over without recursion.
TEST(InputStream, ManyEmptyStrings) {
  std::vector<std::string> strings(200000);
  strings.front() = "a";
  strings.back() = "b";
  PpHarness h;
  h.SetStrings(strings);
  const std::vector<pptest::Token> got = h.All();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "ab") << "an identifier continues across the empty strings";
}

// The streams of later strings are released when the batch ends; a second
// batch works the same.
TEST(InputStream, LaterStringStreamsAreReleased) {
  const uint32_t made = InputStream::allocations;
  const uint32_t gone = InputStream::releases;
  {
    PpHarness h;
    for (int batch = 0; batch < 2; ++batch) {
      h.SetStrings({"a;", "b;", "c;", "d"});
      EXPECT_EQ(h.Codes(), (std::vector<int>{270, ';', 270, ';', 270, ';', 270}));
      h.EndBatch();
    }
    h.SetStrings({"a;", "b c"});
    ASSERT_EQ(h.Next(), 270);
    ASSERT_EQ(h.Next(), ';');
    ASSERT_EQ(h.Next(), 270);  // the batch ends in the middle of the second string
  }
  EXPECT_EQ(InputStream::allocations - made, InputStream::releases - gone);
}

TEST(InputStream, UnattachedStreamEndsAtOnce) {
  InputStream* s = new InputStream(0, nullptr, nullptr, nullptr, nullptr);
  yystypepp v{};
  EXPECT_EQ(s->LexScan(&v), -1);
  EXPECT_EQ(s->GetChar(&v), -1);
  s->UngetChar('x', &v);
  delete s;
}

TEST(InputStream, PutBackOnStreamWithoutText) {
  vxtest::LogCapture log;
  PpHarness h;
  h.lineWord = 5;
  MacroStream* m = new MacroStream(0, nullptr, nullptr, h.cpp, h.atoms);
  yystypepp v{};
  m->UngetChar('\n', &v);
  EXPECT_EQ(h.InfoLog(), pptest::ErrorLine("0:5", "Premature end of line"));
  EXPECT_EQ(h.lineWord, 4);
  delete m;
}

class MacroReplay : public ::testing::Test {
 protected:
  // A macro record with the given parameter names and body.
  MacroRecord* NewMacro(const std::vector<std::string>& params, const std::string& body) {
    MacroRecord* m = new MacroRecord;
    m->body = Record(h, body);
    m->argCount = static_cast<int>(params.size());
    for (size_t i = 0; i < params.size(); ++i) m->args[i] = h.atoms->LookUpAddString(params[i].c_str());
    macros.push_back(m);
    return m;
  }
  // Pushes an expansion of macro over the current stream.
  MacroStream* Expand(MacroRecord* m, const std::vector<std::string>& args) {
    MacroStream* s = new MacroStream(0, h.cpp->currentStream, nullptr, h.cpp, h.atoms);
    s->macro = m;
    for (const std::string& a : args) s->NewArgument(Record(h, a));
    m->busy = 1;
    m->body->Rewind();
    h.cpp->currentStream = s;
    return s;
  }
  ~MacroReplay() override {
    for (MacroRecord* m : macros) {
      delete m->body;
      delete m;
    }
  }

  PpHarness h;
  std::vector<MacroRecord*> macros;
};

TEST_F(MacroReplay, ParameterReplaysItsArgument) {
  h.SetSource("; tail");
  MacroRecord* m = NewMacro({"x", "y"}, "x + x * y");
  const uint32_t released = MacroStream::releases;
  Expand(m, {"1.5 \"s\"", "k"});
  const std::vector<pptest::Token> got = h.All();
  std::vector<int> codes;
  for (const auto& t : got) codes.push_back(t.code);
  EXPECT_EQ(codes, (std::vector<int>{267, 278, '+', 267, 278, '*', 270, ';', 270}));
  EXPECT_EQ(got[0].text, "1.5");
  EXPECT_EQ(got[1].text, "s");
  EXPECT_EQ(got[3].text, "1.5");
  EXPECT_EQ(got[6].text, "k");
  EXPECT_EQ(got[8].text, "tail");
  EXPECT_EQ(m->busy, 0);
  EXPECT_EQ(MacroStream::releases - released, 1u);
}

// A parameter used 100 times is replaced every time.
TEST_F(MacroReplay, ParameterUsedManyTimes) {
  h.SetSource("");
  std::string body;
  for (int i = 0; i < 100; ++i) body += "p,";
  MacroRecord* m = NewMacro({"p"}, body);
  Expand(m, {"7"});
  int sevens = 0, commas = 0;
  for (const auto& t : h.All()) {
    if (t.code == 271 && t.ival == 7) ++sevens;
    if (t.code == ',') ++commas;
  }
  EXPECT_EQ(sevens, 100);
  EXPECT_EQ(commas, 100);
}

// An empty argument used a very large number of times yields nothing each time,
// without one nested call per occurrence.
TEST_F(MacroReplay, EmptyArgumentUsedVeryOften) {
  h.SetSource("end");
  std::string body;
  for (int i = 0; i < 200000; ++i) body += "e ";
  body += "z";
  MacroRecord* m = NewMacro({"e"}, body);
  Expand(m, {""});
  const std::vector<pptest::Token> got = h.All();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "z");
  EXPECT_EQ(got[1].text, "end");
}

TEST_F(MacroReplay, UngotTokenOnMacroStream) {
  h.SetSource("rest");
  MacroRecord* m = NewMacro({}, "p q");
  Expand(m, {});
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "p");
  yystypepp pushed = h.value;
  pushed.atom = h.atoms->LookUpAddString("z");
  pushed.ival = 33;
  const uint32_t released = UngotToken::releases;
  h.cpp->currentStream = new UngotToken(h.cpp->currentStream, h.cpp, h.atoms, 270, pushed);
  // The pusher changes the value afterwards; the saved copy comes back.
  h.value.atom = h.atoms->LookUpAddString("other");
  h.value.ival = 0;
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "z");
  EXPECT_EQ(h.value.ival, 33);
  EXPECT_EQ(UngotToken::releases - released, 1u);
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "q");
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "rest");
  EXPECT_EQ(h.Next(), -1);
}

// A body that ends in front of blank tokens of a non-blank-mode stream skips
// them, so the caller sees the next real token.
TEST_F(MacroReplay, BlankTokensAfterTheBodyArePassedOver) {
  h.SetSource("");
  MacroRecord* inner = NewMacro({}, "a");
  MacroRecord* outer = new MacroRecord{};
  outer->body = Record(h, "  b", 0, true);  // blank, b
  macros.push_back(outer);
  Expand(outer, {});
  Expand(inner, {});
  const std::vector<pptest::Token> got = h.All();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].text, "b");
}

TEST_F(MacroReplay, ArgumentsAreHeldUpTo64) {
  MacroStream* s = new MacroStream(0, nullptr, nullptr, h.cpp, h.atoms);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(s->NewArgument(new ByteStream("macro arg", h.atoms)), 1);
  ByteStream* extra = new ByteStream("macro arg", h.atoms);
  EXPECT_EQ(s->NewArgument(extra), 0);
  delete extra;
  const uint32_t released = ByteStream::releases;
  s->FlushArguments();
  EXPECT_EQ(s->argCount, 0);
  EXPECT_EQ(ByteStream::releases - released, 64u);
  delete s;
}

}  // namespace

namespace {

// A parse that ends inside an expansion leaves streams stacked; they are taken
// off down to the batch's stream, readers staying with their recordings.
TEST_F(MacroReplay, StackedStreamsArePoppedDownToTheBatch) {
  h.SetSource("tail");
  MacroRecord* m = NewMacro({"x"}, "x x");
  Expand(m, {"1 2"});
  ASSERT_EQ(h.Next(), 271);  // inside the argument's replay
  yystypepp v{};
  h.cpp->UngetToken(';', &v);
  const uint32_t macroReleases = MacroStream::releases;
  h.cpp->PopStreamsDownTo(h.first);
  EXPECT_EQ(h.cpp->currentStream, h.first);
  EXPECT_EQ(m->busy, 0);
  EXPECT_EQ(MacroStream::releases - macroReleases, 1u);
  ASSERT_EQ(h.Next(), 270);
  EXPECT_STREQ(h.atoms->GetAtomString(h.value.atom), "tail");
}

}  // namespace
