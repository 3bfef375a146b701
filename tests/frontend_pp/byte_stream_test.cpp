// Recorded token streams: record and replay of every record kind, block
// chaining, __LINE__ replacement, characters above 127, readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/preprocessor/byte_stream.h"
#include "pp_harness.h"
#include "support/log_capture.h"

namespace {

using pptest::PpHarness;
using pptest::Record;
using pptest::Replay;
using pptest::Token;

TEST(ByteStream, RecordsAndReplaysEachKind) {
  PpHarness h;
  ByteStream* s = Record(h, "a (1.5&&\"s\"");
  const std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].code, 270);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].code, 40);
  EXPECT_EQ(got[1].ival, 1);
  EXPECT_EQ(got[2].code, 267);
  EXPECT_EQ(got[2].text, "1.5");
  EXPECT_EQ(got[3].code, 257);
  EXPECT_EQ(got[4].code, 278);
  EXPECT_EQ(got[4].text, "s");
  yystypepp v{};
  EXPECT_EQ(s->ReadToken(&v), -1) << "reading past the end stays at the end";
  delete s;
}

TEST(ByteStream, ParenthesisWithoutBlankAndFloatValue) {
  PpHarness h;
  ByteStream* s = Record(h, "f(2.5e1");
  s->Rewind();
  yystypepp v{};
  EXPECT_EQ(s->ReadToken(&v), 270);
  EXPECT_EQ(s->ReadToken(&v), 40);
  EXPECT_EQ(v.ival, 0);
  EXPECT_EQ(s->ReadToken(&v), 267);
  EXPECT_EQ(v.fval, 25.0f);
  delete s;
}

TEST(ByteStream, LongBodyCrossesBlocks) {
  PpHarness h;
  std::string body;
  char name[8];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(name, sizeof name, "%c%c%c ", 'a' + i % 26, 'a' + (i / 26) % 26, 'q');
    body += name;
  }
  const uint32_t blocksBefore = TokenBlock::allocations;
  ByteStream* s = Record(h, body);
  EXPECT_GE(TokenBlock::allocations - blocksBefore, 2u);
  for (int pass = 0; pass < 2; ++pass) {  // a rewind replays again
    const std::vector<Token> got = Replay(h, s);
    ASSERT_EQ(got.size(), 400u);
    for (int i = 0; i < 400; ++i) {
      std::snprintf(name, sizeof name, "%c%c%c", 'a' + i % 26, 'a' + (i / 26) % 26, 'q');
      ASSERT_EQ(got[i].code, 270);
      ASSERT_EQ(got[i].text, name);
    }
  }
  const uint32_t released = TokenBlock::releases;
  delete s;
  EXPECT_EQ(TokenBlock::releases - released, TokenBlock::allocations - blocksBefore);
}

// Streams and blocks of finished recordings are used again by the next ones:
// a recording made in them holds only its own tokens.
TEST(ByteStream, RecordingInReusedMemoryHoldsOnlyItsOwnTokens) {
  PpHarness h;
  std::string longBody;
  for (int i = 0; i < 600; ++i) longBody += "abc ";  // four bytes a word: three blocks
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    delete Record(h, longBody);
    ByteStream* shortOne = Record(h, "x 2");
    const std::vector<Token> got = Replay(h, shortOne);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "x");
    EXPECT_EQ(got[1].code, 271);
    EXPECT_EQ(got[1].ival, 2);
    EXPECT_TRUE(shortOne->AtEnd());
    EXPECT_EQ(shortOne->first->next, nullptr) << "a short recording takes one block";
    delete shortOne;
    ByteStream* again = Record(h, longBody);
    EXPECT_EQ(Replay(h, again).size(), 600u);
    delete again;
  }
}

TEST(ByteStream, IntegerConstantsReplayWithTheirValues) {
  struct Case {
    const char* source;
    int value;
    const char* text;
  } cases[] = {
      {"0x10", 16, "0x10"}, {"017", 15, "017"}, {"10u", 10, "10u"}, {"09", 9, "09"},
      {"0", 0, "0"},        {"4294967295u", -1, "4294967295u"},     {"0XFFu", 255, "0XFFu"},
  };
  for (const Case& c : cases) {
    PpHarness h;
    ByteStream* s = Record(h, c.source);
    const std::vector<Token> got = Replay(h, s);
    ASSERT_EQ(got.size(), 1u) << c.source;
    EXPECT_EQ(got[0].code, 271);
    EXPECT_EQ(got[0].ival, c.value) << c.source;
    EXPECT_EQ(got[0].text, c.text);
    delete s;
  }
}

// Replays take a number's value from the values given to the spellings met
// before: every spelling keeps its own value however the spellings alternate,
// also one spelled the same as an integer and as a floating-point constant.
TEST(ByteStream, NumbersKeepTheirValuesOverRepeatedReplays) {
  struct Case {
    int token;
    const char* text;
    int ival;     // for 271
    float fval;   // for 267
  } cases[] = {
      {271, "1", 1, 0},        {267, "1.5", 0, 1.5f},    {271, "0x1F", 31, 0},   {267, "2.5", 0, 2.5f},
      {271, "017", 15, 0},     {267, ".25", 0, 0.25f},   {271, "7u", 7, 0},      {267, "1e1", 0, 10.0f},
      {271, "10", 10, 0},      {267, "10", 0, 10.0f},    {271, "12345", 12345, 0},
      {267, "0.0", 0, 0.0f},   {267, "1234567.5", 0, 1234567.5f},                {271, "0x7", 7, 0},
      {267, "3.25e2", 0, 325.0f}, {271, "2", 2, 0},
  };
  PpHarness h;
  ByteStream* s = new ByteStream("numbers", h.atoms);
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      yystypepp v{};
      std::snprintf(v.text, sizeof v.text, "%s", c.text);
      s->RecordToken(c.token, &v, h.atoms, 0);
    }
  }
  for (int replay = 0; replay < 3; ++replay) {
    SCOPED_TRACE(replay);
    s->Rewind();
    for (int i = 0; i < 2 * static_cast<int>(std::size(cases)); ++i) {
      const Case& c = cases[i % std::size(cases)];
      yystypepp v{};
      ASSERT_EQ(s->ReadToken(&v), c.token) << c.text;
      EXPECT_STREQ(v.text, c.text);
      if (c.token == 271) {
        EXPECT_EQ(v.ival, c.ival) << c.text;
      } else {
        EXPECT_EQ(v.fval, c.fval) << c.text;
      }
    }
    yystypepp v{};
    EXPECT_EQ(s->ReadToken(&v), -1);
  }
  delete s;
}

// A spelling far past 64 bits replays with the tokenizer's value, computed
// without overflow (the sanitizer build checks), and with no message.
TEST(ByteStream, HugeConstantReplaysLikeTheTokenizer) {
  vxtest::LogCapture log;
  PpHarness h;
  const std::string digits(60, '7');
  h.SetSource(digits);
  ASSERT_EQ(h.Next(), 271);
  const int tokenizerValue = h.value.ival;
  const std::string logBefore = h.InfoLog();
  ByteStream* s = Record(h, digits);
  const std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ival, tokenizerValue);
  EXPECT_EQ(got[0].text, digits);
  delete s;
}

TEST(ByteStream, LineMacroReplacement) {
  PpHarness h;
  ByteStream* s = Record(h, "__LINE__ x", 12);
  std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, 270);
  EXPECT_EQ(got[0].text, "12");
  EXPECT_EQ(got[1].text, "x");
  delete s;
  s = Record(h, "__LINE__", 0);
  got = Replay(h, s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "__LINE__");
  delete s;
}

// Characters 128-255 all replay as 127, never as another token, and the records
// after them stay intact.
TEST(ByteStream, HighCharactersReplayAsOneMeaninglessCode) {
  PpHarness h;
  ByteStream* s = Record(h, "\xa8 \xbb \x80 x ( \xff;");
  const std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].code, 127);
  EXPECT_EQ(got[1].code, 127);
  EXPECT_EQ(got[2].code, 127);
  EXPECT_EQ(got[3].code, 270);
  EXPECT_EQ(got[3].text, "x");
  EXPECT_EQ(got[4].code, 40);
  EXPECT_EQ(got[4].ival, 1);
  EXPECT_EQ(got[5].code, 127);
  EXPECT_EQ(got[6].code, ';');
  EXPECT_STREQ(h.atoms->GetAtomString(127), "<undefined>");
  delete s;
}

TEST(ByteStream, BlankTokensAreRecorded) {
  PpHarness h;
  ByteStream* s = Record(h, "1 + 2", 0, true);
  const std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1].code, 32);
  EXPECT_EQ(got[2].code, '+');
  EXPECT_EQ(got[3].code, 32);
  delete s;
}

TEST(ByteStream, Names) {
  char out[64];
  ByteStream::IdString(out, "macro arg");
  EXPECT_STREQ(out, "macroarg");
  ByteStream::IdString(out, "a.b/c-d_e9");
  EXPECT_STREQ(out, "a_b_cde9");
  ByteStream::IdString(nullptr, "x");  // nothing happens

  PpHarness h;
  const std::string longName(2000, 'n');
  ByteStream* s = new ByteStream(longName.c_str(), h.atoms);
  EXPECT_STREQ(s->name, "");
  yystypepp v{};
  v.atom = h.atoms->LookUpAddString("k");
  s->RecordToken(270, &v, h.atoms, 0);
  const std::vector<Token> got = Replay(h, s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "k");
  delete s;
  s = new ByteStream("GL_ES", h.atoms);
  EXPECT_STREQ(s->name, "GLES");
  delete s;
}

// An argument stream takes its name without converting it: the name must be
// what converting "macro arg" gives.
TEST(ByteStream, ArgumentStreamsAreNamedAsConverted) {
  PpHarness h;
  ByteStream* s = new ByteStream(ByteStream::kArgumentName, h.atoms);
  EXPECT_STREQ(s->name, "macroarg");
  delete s;
  const std::string copy = "macro arg";  // the same text at another address
  s = new ByteStream(copy.c_str(), h.atoms);
  EXPECT_STREQ(s->name, "macroarg");
  delete s;
}

TEST(ByteStream, DumpWritesText) {
  PpHarness h;
  ByteStream* s = Record(h, "a ( 1 && \"s\" ;");
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  yystypepp v{};
  EXPECT_EQ(s->Dump(f, &v), -1);
  std::rewind(f);
  char buf[128] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "a (&& \"s\";");
  delete s;
}

// Replays of one argument reuse readers that have run out; readers still on
// the input stack are never taken again.
TEST(ByteStream, ReadersAreReusedOnlyWhenIdle) {
  PpHarness h;
  ByteStream* arg = Record(h, "7");
  h.SetSource("");
  const int atom = h.atoms->LookUpAddString("p");
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(h.cpp->ReadFromTokenStream(arg, atom), 1);
    EXPECT_EQ(h.cpp->currentStream->nameAtom, atom);
    EXPECT_EQ(h.Next(), 271);
    EXPECT_EQ(h.value.ival, 7);
    EXPECT_EQ(h.Next(), -1);  // the reader runs out and steps down
    EXPECT_EQ(h.cpp->currentStream, nullptr);
    h.cpp->currentStream = h.first;
  }
  EXPECT_EQ(arg->ReaderCount(), 1);
  // Three replays stacked without reading: three readers.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h.cpp->ReadFromTokenStream(arg, atom), 1);
  EXPECT_EQ(arg->ReaderCount(), 3);
  h.cpp->currentStream = h.first;
  const uint32_t released = ArgStream::releases;
  delete arg;
  EXPECT_EQ(ArgStream::releases - released, 3u);
}

}  // namespace

namespace pptest_replay {

using pptest::PpHarness;
using pptest::Record;
using pptest::Replay;
using pptest::Token;

// A replayed name has the atom that looking its text up gives, and texts
// that are new at replay (a __LINE__ recorded as its line number) get their
// atom when replayed, so atoms are handed out in the same order either way.
TEST(ByteStreamNames, ReplayedNamesKeepTheAtomOrder) {
  PpHarness h;
  ByteStream* s = Record(h, "__LINE__ a \"a\" b", 12);
  const int a = h.atoms->LookUpAddString("a");
  const int b = h.atoms->LookUpAddString("b");
  const int next = h.atoms->NextFree();  // "12" has no atom yet
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    s->Rewind();
    yystypepp v{};
    ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
    EXPECT_EQ(v.atom, next);
    EXPECT_STREQ(h.atoms->GetAtomString(v.atom), "12");
    ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
    EXPECT_EQ(v.atom, a);
    ASSERT_EQ(s->ReadToken(&v), CPP_STRCONSTANT);
    EXPECT_EQ(v.atom, a) << "a string literal's text is the same atom";
    ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
    EXPECT_EQ(v.atom, b);
    EXPECT_EQ(s->ReadToken(&v), -1);
  }
  EXPECT_EQ(h.atoms->LookUpAddString("fresh"), next + 1);
  delete s;
}

// A replay interrupted by a full read of the same recording (as a
// redefinition's comparison does) goes on where it was, names included.
TEST(ByteStreamNames, ResumedReplayGivesTheNamesAfterThePosition) {
  PpHarness h;
  ByteStream* s = Record(h, "a 1 b c d");
  const std::vector<Token> whole = Replay(h, s);
  ASSERT_EQ(whole.size(), 5u);
  s->Rewind();
  yystypepp v{};
  ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
  ASSERT_EQ(s->ReadToken(&v), CPP_INTCONSTANT);
  ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
  const ByteStream::Position at = s->Tell();
  s->Rewind();
  ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);  // "a": fewer names read than at the position
  s->Seek(at);
  ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
  EXPECT_STREQ(h.atoms->GetAtomString(v.atom), "c");
  ASSERT_EQ(s->ReadToken(&v), CPP_IDENTIFIER);
  EXPECT_STREQ(h.atoms->GetAtomString(v.atom), "d");
  EXPECT_EQ(s->ReadToken(&v), -1);
  delete s;
}

}  // namespace pptest_replay

#include "frontend/preprocessor/kept_memory.h"

namespace pptest_kept {

// Released blocks kept for reuse stay unaddressable to the sanitizer build
// until they are taken again, so a use after release is still reported.
TEST(KeptMemory, KeptBlocksAreUnaddressableUntilTaken) {
#ifndef VX_KEPT_MEMORY_POISON
  GTEST_SKIP() << "only the address sanitizer build marks kept blocks";
#else
  KeptMemory kept;
  char* p = static_cast<char*>(kept.Take(48));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(__asan_address_is_poisoned(p + 47));
  kept.Give(p, 48);
  EXPECT_TRUE(__asan_address_is_poisoned(p));
  EXPECT_TRUE(__asan_address_is_poisoned(p + 47));
  char* again = static_cast<char*>(kept.Take(48));
  EXPECT_EQ(again, p) << "the kept block is taken again";
  EXPECT_FALSE(__asan_address_is_poisoned(again + 47));
  kept.Give(again, 48);
  kept.Release();
#endif
}

}  // namespace pptest_kept
