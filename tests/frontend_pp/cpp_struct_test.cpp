// Preprocessor state: predefined atoms, the line word, the message string and
// the four report forms on both channels.
#include <gtest/gtest.h>

#include <string>

#include "pp_harness.h"
#include "support/log_capture.h"

namespace {

using pptest::PpHarness;

// Atoms are expected in the order of the array: the name at index i gets 290 + i, so
// GL_LOWEST_BUILTIN at index 12 is 302 and the last name, at index 20, is 310. Moving or inserting
// a name shifts each one after it.
TEST(CppStruct, PredefinedAtomsFollowTheFixedAtoms) {
  PpHarness h;
  const char* names[] = {"define", "defined", "elif", "else", "endif", "if", "ifdef",
                         "ifndef", "line", "pragma", "undef", "error", "GL_LOWEST_BUILTIN",
                         "__LINE__", "__FILE__", "__VERSION__", "version", "extension",
                         "GL_ES", "es", "GL_FRAGMENT_PRECISION_HIGH"};
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(h.atoms->LookUpAddString(names[i]), 290 + i) << names[i];
  }
  // The lookup above can add a missing name, so these checks tie the numbers to the fields the
  // preprocessor itself holds.
  EXPECT_EQ(h.cpp->defineAtom, 290);
  EXPECT_EQ(h.cpp->glLowestBuiltinAtom, 302);
  EXPECT_EQ(h.cpp->lineMacroAtom, 303);
  EXPECT_EQ(h.cpp->glFragmentPrecisionHighAtom, 310);
  // No source has been read yet, so these are starting values.
  EXPECT_EQ(h.cpp->language, 1);
  EXPECT_EQ(h.cpp->versionNumber, 0);
  EXPECT_EQ(h.cpp->nestingDepth, 0);
}

TEST(CppStruct, LineWordAccessors) {
  PpHarness h;
  // The word holds the string number above bit 16 and the line in the low 16 bits. GetLineNumber
  // returns the whole word, here 196615, not just the 7.
  h.lineWord = (3 << 16) | 7;
  EXPECT_EQ(h.cpp->GetLineNumber(), (3 << 16) | 7);
  EXPECT_EQ(h.cpp->GetStringNumber(), 3);
  // Each setter replaces its own half and leaves the other as it was.
  h.cpp->SetLineNumber(42);
  EXPECT_EQ(h.lineWord, (3 << 16) | 42);
  h.cpp->SetStringNumber(5);
  EXPECT_EQ(h.lineWord, (5 << 16) | 42);
  h.cpp->IncLineNumber();
  EXPECT_EQ(h.lineWord, (5 << 16) | 43);
  h.cpp->DecLineNumber();
  EXPECT_EQ(h.lineWord, (5 << 16) | 42);

  h.lineWord = 2 << 16;  // line part 0
  // A plain subtraction would borrow from the string number and turn 2:0 into 1:65535.
  h.cpp->DecLineNumber();
  EXPECT_EQ(h.lineWord, 2 << 16);

  // The line part never spills into the string number.
  h.lineWord = (1 << 16) | 0xffff;
  // A plain increment would carry, turning 1:65535 into 2:0.
  h.cpp->IncLineNumber();
  EXPECT_EQ(h.lineWord, (1 << 16) | 0xffff);
  // 70000 doesn't fit in 16 bits; it is held at 65535, where masking would leave 4464.
  h.cpp->SetLineNumber(70000);
  EXPECT_EQ(h.lineWord, (1 << 16) | 0xffff);
}

TEST(CppStruct, StoreStrAssemblesWithBlanks) {
  PpHarness h;
  // StoreStr puts a blank before each piece, hence the leading one in the result.
  h.cpp->StoreStr("first");
  h.cpp->StoreStr("second");
  EXPECT_STREQ(h.cpp->GetStrfromTStr(), " first second");
  h.cpp->ResetTString();
  EXPECT_STREQ(h.cpp->GetStrfromTStr(), "");
}

TEST(CppStruct, ErrorReportOnBothChannels) {
  PpHarness h;
  vxtest::LogCapture log;
  h.lineWord = (1 << 16) | 3;
  h.cpp->CPPErrorToInfoLog("Something went wrong", "tok");
  EXPECT_EQ(h.InfoLog(),
            "ERROR: 1:3: 'tok' :     GLSL compile error:  Something went wrong\n");
  EXPECT_TRUE(h.context.errorFlag);
  EXPECT_EQ(h.context.errorCount, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  const vxtest::CapturedLog& l = log.lines()[0];
  EXPECT_EQ(l.level, 1);
  EXPECT_EQ(l.tag, "Vornix-SC");
  EXPECT_EQ(l.line, 852);
  EXPECT_EQ(l.function, "CPPErrorToInfoLog");
  // The log prints the packed word, (1 << 16) + 3 = 65539, while the info log splits it into 1:3.
  EXPECT_EQ(l.message, "GLSL line 65539: Error: Something went wrong ");
}

TEST(CppStruct, ErrorReportWithoutTokenAndLineZero) {
  PpHarness h;
  vxtest::LogCapture log;
  // A line part of 0 is printed as "?", followed by a blank before the colon.
  h.lineWord = 2 << 16;
  h.cpp->CPPErrorToInfoLog("M");
  EXPECT_EQ(h.InfoLog(), "ERROR: 2:? : '' :     GLSL compile error:  M\n");
}

TEST(CppStruct, DiagnosticReport) {
  PpHarness h;
  vxtest::LogCapture log;
  h.lineWord = 9;
  // This form also counts as an error, but its info-log text reads "GLSL error:" with a single
  // blank after it.
  h.cpp->CPPShInfoLogMsg("bad version");
  EXPECT_EQ(h.InfoLog(), "ERROR: 0:9: '' :     GLSL error: bad version\n");
  EXPECT_TRUE(h.context.errorFlag);
  EXPECT_EQ(h.context.errorCount, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].line, 842);
  EXPECT_EQ(log.lines()[0].function, "CPPShInfoLogMsg");
  // With string number 0 the packed word equals the plain line, so both channels show 9.
  EXPECT_EQ(log.lines()[0].message, "GLSL line 9: Error: bad version ");
}

TEST(CppStruct, WarningAndDebugNote) {
  PpHarness h;
  vxtest::LogCapture log;
  h.lineWord = 4;
  // A warning leaves the error state alone and adds nothing to the captured log.
  h.cpp->CPPWarningToInfoLog("careful");
  EXPECT_EQ(h.InfoLog(), "WARNING: 0:4: careful\n");
  EXPECT_FALSE(h.context.errorFlag);
  EXPECT_EQ(h.context.errorCount, 0);
  // Debug notes go to their own sink, so the info log must stay as the warning left it.
  h.cpp->CPPDebugLogMsg("note");
  EXPECT_EQ(h.sink.debug.str(), "note\n");
  EXPECT_EQ(h.InfoLog(), "WARNING: 0:4: careful\n");
  EXPECT_TRUE(log.lines().empty());
}

// Text from a shader never acts as a format.
TEST(CppStruct, PercentSignsArriveUnchanged) {
  PpHarness h;
  vxtest::LogCapture log;
  h.lineWord = 1;
  // Used as a format, this text would make %d and %s read arguments that were never passed, and %n
  // write through one.
  h.cpp->CPPErrorToInfoLog("%d %s %n");
  h.cpp->CPPShInfoLogMsg("%d %s %n");
  h.cpp->CPPWarningToInfoLog("%d %s %n");
  EXPECT_EQ(h.InfoLog(),
            "ERROR: 0:1: '' :     GLSL compile error:  %d %s %n\n"
            "ERROR: 0:1: '' :     GLSL error: %d %s %n\n"
            "WARNING: 0:1: %d %s %n\n");
  // Three reports but two entries, because the warning isn't logged.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].message, "GLSL line 1: Error: %d %s %n ");
  EXPECT_EQ(log.lines()[1].message, "GLSL line 1: Error: %d %s %n ");
}

// A long message is cut at 399 characters of extra text, never overruns.
TEST(CppStruct, LongMessageIsCut) {
  PpHarness h;
  vxtest::LogCapture log;
  h.lineWord = 1;
  const std::string longText(1000, 'z');
  h.cpp->CPPErrorToInfoLog(longText.c_str());
  EXPECT_EQ(h.InfoLog(), pptest::ErrorLine("0:1", std::string(399, 'z')));
}

// 70,000 lines: the line part stays at 65535 and the report still names string 0.
TEST(CppStruct, VeryLongSourceKeepsStringNumber) {
  PpHarness h;
  vxtest::LogCapture log;
  std::string src(70000, '\n');
  src += "\"unterminated\n";
  h.SetSource(src);
  h.All();
  EXPECT_EQ(h.InfoLog(), pptest::ErrorLine("0:65535", "Premature end of line"));
}

}  // namespace
