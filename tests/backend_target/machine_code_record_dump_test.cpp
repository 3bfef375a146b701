// The record dumps: the exact listing of a small vertex record, the pixel
// record's lines, zero suppression, missing tables, and counts and values
// from the record that lie outside its tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/ir/debug_dump.h"
#include "backend/target/hw_record_dump.h"
#include "sc_interface.h"
#include "support/machine_code_samples.h"
#include "support/print_capture.h"

namespace {

// Counts matches by restarting the search one character after the last hit. The tests below pass a
// line's opening text, such as "; fConstantUsage[", so the result is the number of listing lines
// of that kind.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The dump hands its first argument back to the callback, so the capture object and its static
// Print have to be passed as a pair. A null record goes through unchanged, which lets the tests
// check that case with the same helper.
std::string DumpData(const _SC_HWSHADER* hw) {
  vxtest::PrintCapture out;
  SCDumpHwShaderData(&out, hw, &vxtest::PrintCapture::Print);
  return out.text;
}

// Compares the whole listing as one string, so a changed column width, a trailing space or a
// reordered line fails here. The other tests look only at parts of the text and rely on this one
// for the common section.
TEST(MachineCodeRecordDump, SmallVertexRecord) {
  vxtest::SmallVertexRecord r;
  // Array words are listed by index with the range they cover: fConstantUsage[8] starts at 8 * 32
  // = 256, hence c287 thru c256. Words 1 to 7 are zero and left out, while word 0 of an array
  // appears even when it is zero. A constant whose source type the dump can't format gets a line
  // without the leading semicolon, as the loop_bound65k entry shows.
  const std::string expected =
      "; ----------------- VS Data ------------------------\n"
      "; \n"
      "; Input Semantic Mappings from vsInSemantics[]\n"
      "; INPUT0 :    HwReg=1  Usage=6  UsageIdx=2  LogicalReg=V3  Swizzle=xyzw\n"
      "; \n"
      "; Output Semantic Mappings from vsOutSemantics[]\n"
      "; OUTPUT0 :    SLOT=0  Usage_UsageIdx=fog_0  Swizzle=xxxx\n"
      "; \n"
      "; HWSHADERCOMMON data\n"
      "; uSizeInBytes                    = 0 Bytes\n"
      "; u32PvtDataSizeInBytes           = 0 Bytes\n"
      "; fConstantUsage[0]               = 0x00000007    (usage of c31 thru c0)\n"
      "; fConstantUsage[8]               = 0x00000001    (usage of c287 thru c256)\n"
      "; bConstantUsage[0]               = 0x00000000    (usage of b31 thru b0)\n"
      "; iConstantUsage[0]               = 0x00000000    (usage of i31 thru i0)\n"
      "; fConstantOptimize[0]            = 0x00000000    (specialiation for c31 thru c0)\n"
      "; uShaderType                     = 0 \n"
      "; eInstSet                        = 4 \n"
      "; texResourceUsage[0]             = 0x00000001    (usage of t31 thru t0)\n"
      "; fetch4ResourceUsage[0]          = 0x00000000\n"
      "; texSamplerUsage                 = 0x00000001    (usage of s31 thru s0)\n"
      "; constBufUsage                   = 0x00000000    (usage of cb31 thru cb0)\n"
      "; samplerResourceMapping[0][0]    = 0x00000001\n"
      "; NumConstOpportunities           = 0 \n"
      "; ResourcesAffectAlphaOutput[0]   = 0x00000000\n"
      "; numFetchesPerTexResource[0]     = 0x00000002\n"
      "; dstChannelUsesPerResource[0][0] = 0x00000001\n"
      "; dstChannelUsesPerResource[3][0] = 0x00000001\n"
      "; \n"
      "; SC_SHADERDEP data\n"
      "; Compiler-internal Float Constants (IntrlFConstants )\n"
      "; Num constants = 2\n"
      ";   0: c[ 3].x <-       1.500000000 [ 0x3fc00000 ] <float>\n"
      ";   1: k[ 4].y <-       memexp2[ 6]\n"
      "; \n"
      "; Compiler-internal Loop Constants (IntrlIConstants )\n"
      "; Num constants = 1\n"
      "   0: k[ 0].x <- loop_bound65k <Unsupported eSrcType>\n"
      "; \n"
      "; Compiler-Detected float DEF Constants (DefFConstants )\n"
      "; Num constants = 1\n"
      ";   0: c[ 5].x <-       1.000000000\n"
      ";   0: c[ 5].y <-       0.000000000\n"
      ";   0: c[ 5].z <-      -2.000000000\n"
      ";   0: c[ 5].w <-       0.500000000\n"
      "; \n"
      "; Compiler-Detected loop DEF Constants (DefIConstants )\n"
      "; Num constants = 1\n"
      ";   0: i[ 1].x <- 3\n"
      ";   0: i[ 1].y <- 0\n"
      ";   0: i[ 1].z <- 1\n"
      "; \n"
      "; Compiler-Detected bool DEF Constants (DefBConstants )\n"
      "; Num constants = 1\n"
      ";   0: b[ 2] <- 0x       1\n"
      "; \n"
      "; \n"
      "; SC_ZENTHOVSHWSHADER data\n"
      "; CodeLenInByte                = 36 Bytes\n"
      "; vs_export_count              = 1 \n"
      "; num_regs-1                   = 2 \n"
      "; first_is_fetch_or_alloc      = 1 \n"
      "; export_mode                  = 0x00000003 \n"
      "; autogen_index                = 0 \n"
      " \n"
      "; Compiler-internal Absolute Constants (AbsConstants )\n"
      "; Num constants = 1\n"
      ";   0: k[ 7].w <-       2.000000000 [ 0x40000000 ] <float>\n"
      "; \n";
  EXPECT_EQ(DumpData(&r.vs->common), expected);
}

// Checks only the start and the end of the listing; the section between them has the form that the
// vertex listing already pins down.
TEST(MachineCodeRecordDump, PixelRecord) {
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ps->common.eInstSet = SC_TARGET_ZENTHO;
  ps->common.uShaderType = 1;
  ps->common.CodeLenInByte = 24;
  ps->numPsInSemantics = 2;
  // InputFlags packs three fields: bits 0-1 select the default value, bit 2 is flat shading and
  // bit 3 is centroid. 0x0D is binary 1101, so default 1 prints as {0,0,0,1} with FlatShade=1 and
  // Centroid=1. Selector 8 prints as an underscore.
  ps->psInSemantics[0] = {6, 1, 0, {0x0D}, {0, 1, 8, 8}};
  // Out-of-table values on purpose: usage 99 has no name and prints as its number, selector 12
  // prints as a question mark, and register -1 must stay signed. Flags 0x03 set only the default
  // value, 3, which prints as {1,1,1,1}.
  ps->psInSemantics[1] = {99, 0, -1, {0x03}, {12, 0, 1, 2}};
  ps->num_regs_minus_1 = 3;
  ps->parm_gen = 1;
  ps->export_mode = 2;
  ps->parm_gen_pos = 5;
  ps->screen_xy = 1;
  ps->alukillInst = 1;
  const std::string text = DumpData(&ps->common);
  const std::string head =
      "; ----------------- PS Data ------------------------\n"
      "; \n"
      "; Input Semantic Mappings from psInSemantics[]\n"
      "; INPUT0 :    Usage_Idx=generic_1  HwReg=0  DefaultVal={0,0,0,1}  FlatShade=1  Centroid=1  "
      "Swizzle=xy__\n"
      "; INPUT1 :    Usage_Idx=99_0  HwReg=-1  DefaultVal={1,1,1,1}  FlatShade=0  Centroid=0  "
      "Swizzle=?xyz\n"
      "; \n"
      "; HWSHADERCOMMON data\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail =
      "; SC_ZENTHOPSHWSHADER data\n"
      "; CodeLenInByte                = 24 Bytes \n"
      "; num_regs-1                   = 3       \n"
      "; first_is_fetch_or_alloc      = 0       \n"
      "; parm_gen                     = 1       \n"
      "; autogen_index                = 0       \n"
      "; export_mode                  = 0x00000002   \n"
      "; parm_gen_pos                 = 5       \n"
      "; screen_xy                    = 0x00000001   \n"
      "; alukillInst                  = 0x00000001   \n"
      " \n"
      "; Compiler-internal Absolute Constants (AbsConstants )\n"
      "; Num constants = 0\n"
      "; \n";
  // Has to stop the test when the text is too short: the unsigned subtraction on the next line
  // would wrap to a huge offset, and substr would throw instead of reporting a mismatch.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// make_unique value-initializes the record, so all counts are zero and all table pointers null.
// Only the target has to be set, since shader type 0 already means a vertex record.
TEST(MachineCodeRecordDump, EmptyVertexRecord) {
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  vs->common.eInstSet = SC_TARGET_ZENTHO;
  const std::string text = DumpData(&vs->common);
  EXPECT_NE(text.find("; Input Semantic Mappings from vsInSemantics[]\n"
                      ";    No input mappings\n"
                      "; \n"
                      "; Output Semantic Mappings from vsOutSemantics[]\n"
                      ";    No output mappings\n"
                      "; \n"
                      "; HWSHADERCOMMON data\n"),
            std::string::npos);
  // Zero words after the first of each array are not listed.
  EXPECT_EQ(Count(text, "; fConstantUsage["), 1u);
  // For the two-dimensional arrays too, exactly one line remains: the very first element, not the
  // first of each row.
  EXPECT_EQ(Count(text, "; samplerResourceMapping["), 1u);
  EXPECT_EQ(Count(text, "; numFetchesPerTexResource["), 1u);
  EXPECT_EQ(Count(text, "; dstChannelUsesPerResource["), 1u);
  // Null tables print neither a header nor a count: only the absolute constants do.
  EXPECT_EQ(Count(text, "; Num constants = "), 1u);
  EXPECT_EQ(text.find("(IntrlFConstants )"), std::string::npos);
  // The dependency heading is followed directly by the closing line and the next section, which
  // shows that none of the null tables left a heading behind.
  EXPECT_NE(text.find("; SC_SHADERDEP data\n; \n; SC_ZENTHOVSHWSHADER data\n"), std::string::npos);
}

TEST(MachineCodeRecordDump, OnlyZenthoRecordsOfTheTwoStages) {
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  // Any value other than SC_TARGET_ZENTHO will do. It is put right again before the shader type is
  // changed, so that each empty result has a single cause.
  vs->common.eInstSet = 3;
  EXPECT_EQ(DumpData(&vs->common), "");
  vs->common.eInstSet = SC_TARGET_ZENTHO;
  vs->common.uShaderType = 2;
  EXPECT_EQ(DumpData(&vs->common), "");
  EXPECT_EQ(DumpData(nullptr), "");
  // There is no callback to capture anything, so the check is simply that the call returns.
  SCDumpHwShaderData(nullptr, &vs->common, nullptr);
}

TEST(MachineCodeRecordDump, CountsAndValuesFromTheRecordStayInTheirTables) {
  // Tables of exactly their capacity on the heap.
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  // The arrays hold exactly as many entries as the max fields claim. A loop that trusted the
  // larger num fields would leave the allocation, where a memory checker can see it.
  auto intrl = std::make_unique<_SC_INTERNAL_CONSTANT[]>(2);
  auto def = std::make_unique<_SC_DEF_CONSTANT[]>(1);
  _SC_HWSHADER& h = vs->common;
  h.eInstSet = SC_TARGET_ZENTHO;
  h.IntrlFConstants = intrl.get();
  h.maxIntrlFConstants = 2;
  // The dump lists the smaller of count and capacity, so 1000 entries in a table of 2 give "Num
  // constants = 2" and two lines.
  h.numIntrlFConstants = 1000;
  h.IntrlBConstants = intrl.get();
  // A non-null table with capacity 0 differs from a null one: its heading is printed with a count
  // of 0 and no entries.
  h.maxIntrlBConstants = 0;  // the driver layer's empty table
  h.numIntrlBConstants = 5;
  h.DefIConstants = def.get();
  h.maxDefIConstants = 1;
  // All bits set would be -1 in a signed comparison and slip under the limit, so the clamp to 1
  // must be unsigned.
  h.numDefIConstants = 0xFFFFFFFFu;
  intrl[0].type = 41;        // beyond the type names
  intrl[0].component = 9;    // beyond the selector letters
  intrl[1].type = 0xFFFFFFFFu;
  // The record's own arrays have fixed sizes, so these counts are cut to 16 inputs, 48 outputs and
  // 128 absolute constants. The value 129 lies just one past its limit.
  vs->numVsInSemantics = 1000;
  vs->numVsOutSemantics = 0xFFFFFFFFu;
  vs->vsOutSemantics[3].Usage = 21;
  vs->vsOutSemantics[3].Swizzle[2] = 9;
  vs->numAbsConstants = 129;
  const std::string text = DumpData(&h);
  // The search is case-sensitive, so the heading "Input Semantic Mappings" is not counted along
  // with the INPUT lines.
  EXPECT_EQ(Count(text, "; INPUT"), 16u);
  EXPECT_EQ(Count(text, "; OUTPUT"), 48u);
  // Usage 21 has no name and falls back to its number; selector 9 becomes a question mark in its
  // own position without disturbing its neighbours.
  EXPECT_NE(text.find("; OUTPUT3 :    SLOT=0  Usage_UsageIdx=21_0  Swizzle=xx?x\n"), std::string::npos);
  EXPECT_NE(text.find("; Compiler-internal Float Constants (IntrlFConstants )\n; Num constants = 2\n"
                      "   0: k[ 0].? <- 41 <Unsupported eSrcType>\n"
                      "   1: k[ 0].x <- 4294967295 <Unsupported eSrcType>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(IntrlBConstants )\n; Num constants = 0\n; \n"), std::string::npos);
  EXPECT_NE(text.find("(DefIConstants )\n; Num constants = 1\n"), std::string::npos);
  EXPECT_NE(text.find("(AbsConstants )\n; Num constants = 128\n"), std::string::npos);

  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ps->common.eInstSet = SC_TARGET_ZENTHO;
  ps->common.uShaderType = 1;
  // One more than the 48 pixel inputs the record holds. The vertex part used far larger counts, so
  // this catches a limit that is off by one.
  ps->numPsInSemantics = 49;
  ps->numAbsConstants = 0xFFFFFFFFu;
  const std::string pixel = DumpData(&ps->common);
  EXPECT_EQ(Count(pixel, "; INPUT"), 48u);
  EXPECT_NE(pixel.find("(AbsConstants )\n; Num constants = 128\n"), std::string::npos);
}

}  // namespace
