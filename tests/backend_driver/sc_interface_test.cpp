// The exported IL-level interface: handles, result codes, options, constant
// reports, draw-time constants, the source-record dump and the state queries.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/ir/debug_dump.h"
#include "driver_fixture.h"

namespace drvtest {
namespace {

using vxtest::ClientOf;

// Drives the exported entry points through a fake client whose counters show how many blocks were
// asked for, handed out and freed. The plain tests build their own client record and handle, while
// the DriverTest cases share the fixture's handle, source record, output record and recording
// target. Creation and result codes come first, then constants reported into a hardware record,
// constants read from source records, text sent through a print callback, and state questions
// passed on to the target. A handle has to be destroyed before allocations and frees are compared,
// since its blocks stay live until then.
TEST(SCCreate, EveryRequiredCallbackIsChecked) {
  vxtest::FakeClient fake;
  _SC_CLIENT2SC_CAPS caps = {};
  using Field = void (*)(_SC_SC2CLIENT_INTERFACE&);
  // Each lambda clears one callback, so a refusal can be blamed on that pointer alone. They
  // capture nothing, which is what lets them convert to the plain function pointer type.
  const Field clear[] = {
      [](_SC_SC2CLIENT_INTERFACE& r) { r.allocate = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.free = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.queryRegistry = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.openFile = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.closeFile = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.writeFile = nullptr; },
      [](_SC_SC2CLIENT_INTERFACE& r) { r.readFile = nullptr; },
  };
  for (Field f : clear) {
    // Filled anew in each pass: with a shared record the callbacks cleared earlier would stay
    // null, and later passes would be refused for the wrong reason.
    _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 4);
    f(client);
    EXPECT_EQ(SCCreate(&client, &caps), nullptr);
  }
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 4);
  EXPECT_EQ(SCCreate(&client, nullptr), nullptr);
  EXPECT_EQ(SCCreate(nullptr, &caps), nullptr);
  // Seven cleared callbacks and two null arguments have been refused by now without one request
  // for memory. The count must be read before the create below, which does allocate.
  EXPECT_EQ(fake.allocationCalls(), 0u);
  // The print and shader-memory callbacks are optional.
  CompilerExternal* h = SCCreate(&client, &caps);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SCDestroy(h), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// Measures how many allocations one create makes, then repeats the create that many times, failing
// a different allocation each time. If a create needed three blocks, n would run 1, 2, 3, and the
// blocks obtained before the failure would have to be given back in each run.
TEST(SCCreate, EveryFailingAllocationIsReleased) {
  // Measured rather than written as a literal, so the loop below still reaches the last allocation
  // when a create starts to need more or fewer blocks.
  unsigned long total = 0;
  {
    vxtest::FakeClient probe;
    _SC_SC2CLIENT_INTERFACE client = ClientOf(probe, 4);
    _SC_CLIENT2SC_CAPS caps = {};
    SCDestroy(SCCreate(&client, &caps));
    total = probe.allocationCalls();
  }
  for (unsigned long n = 1; n <= total; ++n) {
    vxtest::FakeClient fake;
    _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 4);
    _SC_CLIENT2SC_CAPS caps = {};
    // Counting starts at 1, matching the loop, and the failure has to be armed before SCCreate
    // makes its first request.
    fake.FailNthAllocation(n);
    EXPECT_EQ(SCCreate(&client, &caps), nullptr) << n;
    EXPECT_EQ(fake.allocations(), fake.frees()) << n;
    // Equal totals could also come from one block leaked and another freed twice, hence the
    // separate check on bad frees.
    EXPECT_EQ(fake.badFrees(), 0u) << n;
  }
}

// Target kind 3 still yields a handle, but its compiler holds an error code and no target. A
// non-null handle is therefore no proof that it can compile: the three compile calls below all
// answer 12.
TEST(SCCreate, UnsupportedTargetCompilesNothing) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 3);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* h = SCCreate(&client, &caps);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->compiler, nullptr);
  EXPECT_EQ(h->compiler->resultCode, kResultUnsupportedTarget);
  EXPECT_EQ(h->compiler->target, nullptr);
  EXPECT_EQ(fake.liveBlocks(), 2u);  // the handle and its Compiler
  uint32_t il[3] = {1, Version(IL_SHADER_VERTEX), IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  Record rec;
  // Taken after creation, so the comparison further down shows that the refused compiles never
  // reach the client's allocator.
  unsigned long calls = fake.allocationCalls();
  EXPECT_EQ(SCCompileShader(h, &src, &rec.hw), 12u);
  EXPECT_EQ(SCMergeShaderPair(h, &src, &src, &rec.hw), 12u);
  Compiler* c = h->compiler;
  _SC_HWSHADER* pair[2] = {&rec.hw, &rec.hw};
  // Goes straight to the Compiler's static method, past the exported wrapper, and has to refuse on
  // its own. It returns a signed int, hence 12 and not 12u.
  EXPECT_EQ(Compiler::CompileVSPair(c, pair, il, 3, src.u32SCOptions, 0, h), 12);
  EXPECT_EQ(fake.allocationCalls(), calls);
  EXPECT_EQ(rec.hw.eInstSet, 0u);
  EXPECT_EQ(SCDestroy(h), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

TEST(SCCreate, HandleKeepsTheClientWords) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 4);
  // All 32 bits are set, so a copy through a narrower unsigned type would lose some of them and
  // fail the comparison below.
  client.clientWord0 = 0xFFFFFFFFu;
  client.clientWord1 = 9;
  client.allocateShaderMemory = &vxtest::FakeClient::AllocateShaderMemory;
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* h = SCCreate(&client, &caps);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->clientWord0, 0xFFFFFFFFu);
  EXPECT_EQ(h->clientWord1, 9u);
  EXPECT_EQ(h->targetKind, 4u);
  EXPECT_EQ(h->allocateShaderMemory, &vxtest::FakeClient::AllocateShaderMemory);
  EXPECT_EQ(h->freeCallback, &vxtest::FakeClient::Free);
  EXPECT_EQ(h->clientContext, fake.context());
  EXPECT_TRUE(h->CompilerConstructionSucceeded());
  EXPECT_EQ(fake.otherCalls(), 0u);
  SCDestroy(h);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// The vertex limit alone decides the result: 100 with a pixel limit of 200 gives 100, while 0 and
// 5000 both end at 1536. The pairs 1536/7 and 0/9 show that a small pixel limit does not get
// through, even when the vertex limit is 0.
TEST(SCCreate, CodeSizeLimits) {
  struct Case {
    uint32_t vs, ps;
    int expected;
  } cases[] = {{0, 0, 1536}, {5000, 5000, 1536}, {100, 200, 100}, {1536, 7, 1536}, {0, 9, 1536}};
  for (const Case& k : cases) {
    vxtest::FakeClient fake;
    _SC_SC2CLIENT_INTERFACE client = ClientOf(fake, 4);
    client.vsCodeSizeLimit = k.vs;
    client.psCodeSizeLimit = k.ps;
    _SC_CLIENT2SC_CAPS caps = {};
    CompilerExternal* h = SCCreate(&client, &caps);
    ASSERT_NE(h, nullptr);
    // Both stage pointers name one target: the vertex limit, written last, holds.
    EXPECT_EQ(h->compiler->target->codeSizeLimit, k.expected) << k.vs << "/" << k.ps;
    EXPECT_EQ(h->compiler->targetChip->pixelTarget->codeSizeLimit, k.expected);
    SCDestroy(h);
  }
}

// The records passed along are usable, so the 3 can only come from the null handle.
TEST(SCInterface, NullHandles) {
  Record rec;
  _SC_SRCSHADER src = {};
  EXPECT_EQ(SCDestroy(nullptr), 3u);
  EXPECT_EQ(SCCompileShader(nullptr, &src, &rec.hw), 3u);
  EXPECT_EQ(SCCompileVSPair(nullptr, &src, 0, &rec.hw, &rec.hw), 3u);
  EXPECT_EQ(SCMergeShaderPair(nullptr, &src, &src, &rec.hw), 3u);
  EXPECT_EQ(SCCompileShaderPair(nullptr), 3u);
}

TEST(SCInterface, ResultCodeTable) {
  // The index is the internal code and the entry is what the client sees. The mapping is not the
  // identity: 3 becomes 20, 13 becomes 4, and 4 and 10 both become 5.
  const uint32_t expected[22] = {0,  1,  2, 20, 5,  6,  7,  8,  9,  10, 5,
                                 11, 12, 4, 13, 14, 15, 16, 17, 18, 19, 21};
  for (int code = 0; code < 22; ++code) {
    EXPECT_EQ(CompilerExternal::ConvertErrorCode(code), expected[code]) << code;
  }
  // 22 is the first code past the table. Codes out of range, negative ones included, fall back to
  // 5, which 4 and 10 also give, so a 5 does not identify one internal code.
  for (int code : {22, 23, 24, 100, -1}) EXPECT_EQ(CompilerExternal::ConvertErrorCode(code), 5u);
}

TEST(SCInterface, OptionBits) {
  uint32_t words[3] = {0, 0, 0};
  // Options are numbered across 32-bit words: 40 / 32 is word 1 and 40 % 32 is bit 8.
  SCSetSCOption(words, 40, true);
  EXPECT_EQ(words[1], 1u << 8);
  EXPECT_TRUE(SCGetSCOption(words, 40));
  // Option 8 has the same bit position but belongs to word 0, so it must read false while option
  // 40 is set.
  EXPECT_FALSE(SCGetSCOption(words, 8));
  SCSetSCOption(words, 40, false);
  EXPECT_EQ(words[1], 0u);
}

TEST(SCInterface, QueryAndFixedAnswers) {
  unsigned char raw[sizeof(_SC_INTERFACE_TABLE)];
  // A nonzero filler, so a slot that the query leaves unwritten cannot pass for a valid pointer or
  // a zero.
  std::memset(raw, 0xAB, sizeof raw);
  auto* table = reinterpret_cast<_SC_INTERFACE_TABLE*>(raw);
  SCQueryInterface(table);
  uint32_t version;
  std::memcpy(&version, raw, 4);
  EXPECT_EQ(version, 0x80002u);
  void* pointers[8];
  // Reads by byte offset instead of by field name, which pins the binary layout: the version in
  // bytes 0 to 3, then the pointers from byte 8, where 8-byte alignment puts them.
  std::memcpy(pointers, raw + 8, sizeof pointers);
  // The order of the slots is checked too, so moving an entry fails here even if its pointer is
  // still in the table. Note that SCSetSCOption sits between the two hardware dumps.
  EXPECT_EQ(pointers[0], reinterpret_cast<void*>(&SCCreate));
  EXPECT_EQ(pointers[1], reinterpret_cast<void*>(&SCDestroy));
  EXPECT_EQ(pointers[2], reinterpret_cast<void*>(&SCCompileShader));
  EXPECT_EQ(pointers[3], reinterpret_cast<void*>(&SCCompileVSPair));
  EXPECT_EQ(pointers[4], reinterpret_cast<void*>(&SCDumpILShader));
  EXPECT_EQ(pointers[5], reinterpret_cast<void*>(&SCDumpHwShader));
  EXPECT_EQ(pointers[6], reinterpret_cast<void*>(&SCSetSCOption));
  EXPECT_EQ(pointers[7], reinterpret_cast<void*>(&SCDumpHwShaderData));
  EXPECT_EQ(SCGetInstructionSet(50), 4u);
  EXPECT_EQ(SCGetInstructionSet(51), 0u);
  EXPECT_EQ(SCGetWavefrontSize(50), 0u);
  EXPECT_EQ(SCGetNumShaderEngine(1, 2), 1u);
}

TEST_F(DriverTest, CompileThroughTheHandle) {
  SetStream(IL_SHADER_PIXEL);
  EXPECT_EQ(SCCompileShader(handle, &src, &rec.hw), 0u);
  // Although the stream is a pixel shader, all four stage slots get the same two records. The
  // handle keeps the caller's addresses and not copies, so both records must outlive their use
  // through the handle.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(handle->srcShaders[i], &src);
    EXPECT_EQ(handle->hwShaders[i], &rec.hw);
  }
  EXPECT_EQ(rec.hw.uShaderType, 1u);
  // Kind 4 has no vertex pairs.
  EXPECT_EQ(SCCompileVSPair(handle, &src, 0, &rec.hw, &rec.hw), 4u);
  EXPECT_EQ(SCCompileShaderPair(handle), 0u);
}

TEST_F(DriverTest, MergeSetsTheSlotsAndTheMergeList) {
  SetStream(IL_SHADER_VERTEX);
  // Equal in content but at its own address, so the pointer comparisons below can tell which
  // source went into which slot.
  _SC_SRCSHADER second = src;
  uint32_t seenMergeList = 0;
  // The merge list is 1 only while the merge runs, so it has to be sampled from inside a call. If
  // the hook never fired, the variable would keep its 0 and the check for 1 would fail.
  recorder.onCall = [&](const char*) { seenMergeList = handle->mergeList; };
  EXPECT_EQ(SCMergeShaderPair(handle, &src, &second, &rec.hw), 0u);
  EXPECT_EQ(seenMergeList, 1u);
  EXPECT_EQ(handle->mergeList, 0u);
  // The first source fills both the pixel and the vertex slot, and the second goes to the geometry
  // slot.
  EXPECT_EQ(handle->srcShaders[kSlotPixel], &src);
  EXPECT_EQ(handle->srcShaders[kSlotVertex], &src);
  EXPECT_EQ(handle->srcShaders[kSlotGeometry], &second);
  EXPECT_EQ(handle->hwShaders[kSlotVertex], &rec.hw);
}

// The handle outlives its compiler here. It then reports construction as not successful, and a
// compile answers 2 instead of reaching through the null pointer.
TEST_F(DriverTest, ReleaseSpaceClearsTheCompiler) {
  RestoreTarget();
  handle->ReleaseSpace(true);
  EXPECT_EQ(handle->compiler, nullptr);
  EXPECT_FALSE(handle->CompilerConstructionSucceeded());
  Record r2;
  EXPECT_EQ(handle->CompileShader(&src, &r2.hw), 2u);
  // SCDestroy then frees only the handle.
  EXPECT_EQ(SCDestroy(handle), 0u);
  // The block is gone, so the fixture's pointer is cleared to keep later code from reaching it.
  handle = nullptr;
}

TEST_F(DriverTest, SetCapsCopiesTheTwoWords) {
  _SC_CLIENT2SC_CAPS caps2 = {{7, 123}};
  // A marker in the word after the two that are copied: a copy one word too long would overwrite
  // it.
  handle->caps[2] = 0xDEAD;
  handle->SetCaps(&caps2);
  EXPECT_EQ(handle->caps[0], 7u);
  EXPECT_EQ(handle->caps[1], 123u);
  EXPECT_EQ(handle->caps[2], 0xDEADu);
}

// ---- constant reports ----

TEST_F(DriverTest, FloatReports) {
  _SC_HWSHADER& hw = rec.hw;
  // The last argument picks the table: true adds to the internal one, false to the defined one. An
  // internal entry describes a single component and keeps the value as raw bits, so 2.0f is stored
  // as 0x40000000.
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(5, 2.0f, 1, &hw, true), 1);
  EXPECT_EQ(hw.numIntrlFConstants, 1u);
  EXPECT_EQ(rec.intrlF[0].reg, 5u);
  EXPECT_EQ(rec.intrlF[0].component, 1u);
  EXPECT_EQ(rec.intrlF[0].type, 1u);
  EXPECT_EQ(rec.intrlF[0].value, 0x40000000u);
  // A second report for the same non-literal register updates its entry.
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(9, 1.0f, 0, &hw, false), 1);
  // Components 0 and 3 share the entry of register 9, so the count stays 1. The two values differ
  // only in the sign bit, 0x3F800000 against 0xBF800000.
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(9, -1.0f, 3, &hw, false), 1);
  EXPECT_EQ(hw.numDefFConstants, 1u);
  EXPECT_EQ(rec.defF[0].reg, 9u);
  EXPECT_EQ(rec.defF[0].value[0], 0x3F800000u);
  EXPECT_EQ(rec.defF[0].value[3], 0xBF800000u);
  // Full and missing tables.
  hw.numDefFConstants = hw.maxDefFConstants;
  // Register 10 has no entry to update, so it would need a new one. With the count at its maximum
  // the report must answer 0 and leave the count alone.
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(10, 1.0f, 0, &hw, false), 0);
  EXPECT_EQ(hw.numDefFConstants, hw.maxDefFConstants);
  hw.numIntrlFConstants = hw.maxIntrlFConstants;
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(10, 1.0f, 0, &hw, true), 0);
  // With the count back at 0 the capacity check alone would let the report through, so the null
  // table has to be noticed separately.
  hw.IntrlFConstants = nullptr;
  hw.numIntrlFConstants = 0;
  EXPECT_EQ(handle->ExtFloatConstComponentToDriver(10, 1.0f, 0, &hw, true), 0);
}

TEST_F(DriverTest, IntAndBoolReports) {
  _SC_HWSHADER& hw = rec.hw;
  EXPECT_EQ(handle->ExtIntConstComponentToDriver(3, 77, 2, &hw, true), 1);
  EXPECT_EQ(rec.intrlI[0].type, 0u);
  EXPECT_EQ(rec.intrlI[0].value, 77u);
  // Component 3 is refused after the register was written.
  EXPECT_EQ(handle->ExtIntConstComponentToDriver(4, 5, 3, &hw, false), 0);
  EXPECT_EQ(hw.numDefIConstants, 1u);
  EXPECT_EQ(rec.defI[0].reg, 4u);
  EXPECT_EQ(rec.defI[0].value[3], 0u);
  // Reuses the entry left behind by the refused report: the count is still 1, and component 1 now
  // holds 6.
  EXPECT_EQ(handle->ExtIntConstComponentToDriver(4, 6, 1, &hw, false), 1);
  EXPECT_EQ(rec.defI[0].value[1], 6u);
  EXPECT_EQ(hw.numDefIConstants, 1u);
  // The value lands in slot 0 although component 3 is passed, and true is stored as 1.
  EXPECT_EQ(handle->ExtBoolConstComponentToDriver(2, true, 3, &hw, false), 1);
  EXPECT_EQ(rec.defB[0].reg, 2u);
  EXPECT_EQ(rec.defB[0].value[0], 1u);
  // The pixel record has no internal boolean table.
  EXPECT_EQ(handle->ExtBoolConstComponentToDriver(2, true, 0, &hw, true), 0);
  // Render-state reports share the internal float table. Here 17 becomes the type, 6 goes into the
  // second description word and 2 is the component. No internal float was reported earlier in this
  // test, so the entry is at index 0.
  EXPECT_EQ(handle->ExtRenderstateConstComponentToDriver(12, 17, 6, 2, &hw), 1);
  EXPECT_EQ(rec.intrlF[0].type, 17u);
  EXPECT_EQ(rec.intrlF[0].desc[1], 6u);
  EXPECT_EQ(rec.intrlF[0].component, 2u);
}

TEST_F(DriverTest, NamedIntegerReports) {
  // The words select the type. When w1 is not -1, w2 and w6 decide: w2 of 1 or 0 gives 36 or 37 if
  // w6 is -1, and 39 or 40 if w6 is 4. When w1 is -1, w4 and w5 decide: w4 of 255 or 7 gives 32 or
  // 33 if w5 is -1, and 34 or 35 if w5 is 9.
  struct Case {
    int32_t w[9];
    uint32_t type;
  } cases[] = {
      {{1, 2, 1, 3, 0, 0, -1, 0, 0}, 36},    {{1, 2, 0, 3, 0, 0, -1, 0, 0}, 37},
      {{1, 2, 1, 3, 0, 0, 4, 0, 0}, 39},     {{1, 2, 0, 3, 0, 0, 4, 0, 0}, 40},
      {{1, -1, 0, 3, 255, -1, 0, 0, 0}, 32}, {{1, -1, 0, 3, 7, -1, 0, 0, 0}, 33},
      {{1, -1, 0, 3, 255, 9, 0, 0, 0}, 34},  {{1, -1, 0, 3, 7, 9, 0, 0, 0}, 35},
  };
  for (const Case& k : cases) {
    // Restarting the count makes each report land at index 0, where the checks look, and keeps the
    // table from filling up over the cases.
    rec.hw.numIntrlIConstants = 0;
    ASSERT_EQ(handle->ExtNamedIntToDriverWords(20, k.w, 1, &rec.hw), 1);
    EXPECT_EQ(rec.intrlI[0].type, k.type);
    EXPECT_EQ(rec.intrlI[0].reg, 20u);
    EXPECT_EQ(rec.intrlI[0].component, 1u);
  }
  // Descriptions: bytes 20, 24, 28 = w3, w0, w1; 40, 44, 48 = w8, w5, w6, -1 as 0.
  const int32_t w[9] = {40, -1, 0, 11, 255, -1, -1, 0, -1};
  rec.hw.numIntrlIConstants = 0;
  // The reports above wrote to the same record and may have set bits of their own, so the map is
  // cleared to show this report alone.
  std::memset(rec.hw.fConstantOptimize, 0, sizeof rec.hw.fConstantOptimize);
  ASSERT_EQ(handle->ExtNamedIntToDriverWords(3, w, 0, &rec.hw), 1);
  EXPECT_EQ(rec.intrlI[0].desc[0], 11u);
  EXPECT_EQ(rec.intrlI[0].desc[1], 40u);
  // The -1 of w1 is kept as all ones, unlike the -1 in w8, w5 and w6, which turns into 0 below and
  // can no longer be told from a real 0.
  EXPECT_EQ(rec.intrlI[0].desc[2], 0xFFFFFFFFu);
  EXPECT_EQ(rec.intrlI[0].namedDesc[0], 0u);
  EXPECT_EQ(rec.intrlI[0].namedDesc[1], 0u);
  EXPECT_EQ(rec.intrlI[0].namedDesc[2], 0u);
  EXPECT_EQ(rec.hw.fConstantOptimize[1], 1u << 8);  // bit w0 = 40, since w1 is -1
  // Numbers outside the 288-bit map touch nothing.
  const int32_t far[9] = {5000, -1, 0, 0, 255, 300, -1, 0, 0};
  std::memset(rec.hw.fConstantOptimize, 0, sizeof rec.hw.fConstantOptimize);
  // The report itself still succeeds: a number past bit 287 only loses its mark in the map.
  ASSERT_EQ(handle->ExtNamedIntToDriverWords(3, far, 0, &rec.hw), 1);
  for (uint32_t word : rec.hw.fConstantOptimize) EXPECT_EQ(word, 0u);
  rec.hw.numIntrlIConstants = rec.hw.maxIntrlIConstants;
  EXPECT_EQ(handle->ExtNamedIntToDriverWords(3, w, 0, &rec.hw), 0);
}

TEST_F(DriverTest, PowerOfConstantReports) {
  Record pixel;
  handle->hwShaders[kSlotVertex] = &rec.hw;
  handle->hwShaders[kSlotPixel] = &pixel.hw;
  // The flag picks the record, true for the vertex slot and false for the pixel slot. Constant 33
  // is bit 1 of word 1, which gives the 2 checked below.
  handle->ExtReportPOWofConst(true, 33);
  handle->ExtReportPOWofConst(false, 287);
  // 288 is the first number past nine 32-bit words. It is still counted, which makes the pixel
  // count 2, but it sets no bit. 287 took the last one, bit 31 of word 8.
  handle->ExtReportPOWofConst(false, 288);
  EXPECT_EQ(rec.hw.NumConstOpportunities, 1u);
  EXPECT_EQ(rec.hw.fConstantOptimize[1], 2u);
  EXPECT_EQ(pixel.hw.NumConstOpportunities, 2u);
  EXPECT_EQ(pixel.hw.fConstantOptimize[8], 0x80000000u);
}

TEST_F(DriverTest, DrawTimeConstants) {
  _SC_SRCSHADER vs = {}, ps = {};
  const _SC_FLOAT_CONSTANT floats[2] = {{1, 2, {1, 2, 3, 4}}, {5, 6, {5, 6, 7, 8}}};
  const _SC_INT_CONSTANT ints[1] = {{4, 0, 1, 9}};
  const uint32_t bools[3] = {0, 1, 0};
  // Index 0 of the constant arrays is the vertex stage and index 1 the pixel stage. The count is a
  // separate field and has to be set together with the pointer.
  vs.floatConstants[0] = floats;
  vs.u32NumFloatVSConst = 2;
  ps.intConstants[1] = ints;
  ps.u32NumIntPSConst = 1;
  ps.boolConstants[1] = bools;
  ps.u32NumBoolPSConst = 3;
  handle->srcShaders[kSlotVertex] = &vs;
  handle->srcShaders[kSlotPixel] = &ps;
  EXPECT_EQ(handle->NumDrawTimeFloatConstants(true), 2u);
  EXPECT_EQ(handle->NumDrawTimeFloatConstants(false), 0u);
  EXPECT_EQ(handle->NumDrawTimeIntConstants(false), 1u);
  EXPECT_EQ(handle->NumDrawTimeBoolConstants(false), 3u);
  float v[4];
  int second = 0, first = 0;
  // The two integers come back in the reverse of their order in the record: entry {5, 6, ...}
  // gives second = 6 and first = 5.
  ASSERT_TRUE(handle->GetDrawTimeFloatConstant(true, 0, 1, v, &second, &first));
  EXPECT_EQ(v[2], 7.0f);
  EXPECT_EQ(second, 6);
  EXPECT_EQ(first, 5);
  // Index 2 equals the count, which makes it the first one out of range.
  EXPECT_FALSE(handle->GetDrawTimeFloatConstant(true, 0, 2, v, &second, &first));
  uint32_t words[4];
  ASSERT_TRUE(handle->GetDrawTimeIntConstant(false, 0, 0, words));
  EXPECT_EQ(words[0], 4u);
  EXPECT_EQ(words[3], 9u);
  // Starts at a value that is not in the array, so the 1 expected below must have been written by
  // the call.
  uint32_t b = 7;
  ASSERT_TRUE(handle->GetDrawTimeBoolConstant(false, 0, 1, &b));
  EXPECT_EQ(b, 1u);
  // Only the pixel record has boolean constants, so for the vertex stage even index 0 is out of
  // range.
  EXPECT_FALSE(handle->GetDrawTimeBoolConstant(true, 0, 0, &b));
}

// ---- the source-record dump ----

struct Printed {
  // Holds the format strings as they were handed over, before expansion, because the expanded text
  // cannot show how a line was produced.
  std::vector<std::string> formats;
  std::string text;
};

// Print callback for the dumps. The context pointer comes back as the Printed to fill, so captures
// stay separate without any global state, and a dump that passes a prefix fails here.
void Capture(void* context, const char* prefix, const char* format, va_list args) {
  auto* p = static_cast<Printed*>(context);
  EXPECT_STREQ(prefix, "");
  p->formats.push_back(format);
  char buffer[512];
  // Longer output is cut at 511 characters and still terminated, so a very long line would lose
  // its tail in the text.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  p->text += buffer;
}

TEST(SrcShaderDump, EmptyRecord) {
  _SC_SRCSHADER src = {};
  Printed out;
  SCDumpSrcShaderData(&out, &src, &Capture);
  // Comparing the whole text fixes the order and the line ends as well. Word 0 of each
  // availability map and all three option words are printed even when zero, whereas the later zero
  // words of the float map are left out.
  EXPECT_EQ(out.text,
            "; ------------- SC_SRCSHADER Dump ------------------\r\n"
            "SC_SHADERSTATE: u32NumIntVSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumIntPSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumIntGSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumBoolVSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumBoolPSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumBoolGSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumFloatVSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumFloatPSConst = 0\r\n"
            "SC_SHADERSTATE: u32NumFloatGSConst = 0\r\n"
            "fConstantsAvailable[0] = 0x0\r\n"
            "iConstantsAvailable[0] = 0x0\r\n"
            "bConstantsAvailable[0] = 0x0\r\n"
            "u32SCOptions[0] = 0x00000000\r\n"
            "u32SCOptions[1] = 0x00000000\r\n"
            "u32SCOptions[2] = 0x00000000\r\n");
  // Nothing without a record or a callback.
  Printed none;
  SCDumpSrcShaderData(&none, nullptr, &Capture);
  SCDumpSrcShaderData(&none, &src, nullptr);
  EXPECT_TRUE(none.formats.empty());
}

TEST(SrcShaderDump, ConstantsMapsAndOptions) {
  _SC_SRCSHADER src = {};
  const uint32_t bools[2] = {5, 0};
  const _SC_INT_CONSTANT ints[1] = {{3, 1, 2, 0}};
  const _SC_FLOAT_CONSTANT floats[1] = {{0, 0, {1.5f, -2.0f, 0.0f, 0.25f}}};
  src.boolConstants[1] = bools;  // pixel only
  src.u32NumBoolPSConst = 2;
  src.intConstants[2] = ints;
  src.u32NumIntGSConst = 1;
  src.floatConstants[0] = floats;
  src.u32NumFloatVSConst = 1;
  src.u32NumIntVSConst = 4;  // a count without an array prints no block
  src.fConstantsAvailable[5] = 0;
  src.fConstantsAvailable[6] = 0xAB;
  src.u32SCOptions[1] = 0x9;
  src.u32SCOptions[2] = 0xFFF00000u | (1u << 20);  // options 84 and the bits above
  Printed out;
  SCDumpSrcShaderData(&out, &src, &Capture);
  const std::string& t = out.text;
  EXPECT_NE(t.find("SC_SHADERSTATE: u32NumIntVSConst = 4\r\n"), std::string::npos);
  EXPECT_EQ(t.find("*** Integer VS Constants"), std::string::npos);
  // The header has no line end of its own, so the first constant follows it directly. The fourth
  // integer of the record is not printed.
  EXPECT_NE(t.find("\r\nSC_SHADERSTATE: *** Integer GS Constants"
                   "SC_SHADERSTATE: i0 = Count(3), LoopStart(1), LoopStep(2)\r\n"),
            std::string::npos);
  // The 5 prints as TRUE, so the dump tests for nonzero and does not compare with 1.
  EXPECT_NE(t.find("\r\nSC_SHADERSTATE: *** Bool PS Constants"
                   "SC_SHADERSTATE: b0 = TRUE\r\nSC_SHADERSTATE: b1 = FALSE\r\n"),
            std::string::npos);
  EXPECT_EQ(t.find("Bool VS"), std::string::npos);
  EXPECT_NE(t.find("SC_SHADERSTATE: c0 = (1.500000,-2.000000,0.000000,0.250000)\r\n"),
            std::string::npos);
  // Word 6 follows word 0 directly because words 1 to 5 are zero. Map words are printed without
  // padding, unlike the option words with their eight digits.
  EXPECT_NE(t.find("fConstantsAvailable[0] = 0x0\r\nfConstantsAvailable[6] = 0xab\r\n"
                   "iConstantsAvailable[0]"),
            std::string::npos);
  // 0x9 sets bits 0 and 3 of word 1, options 32 and 35, and each adds one name behind the number.
  EXPECT_NE(t.find("u32SCOptions[1] = 0x00000009 SCOption_INIT_VS_INPUT "
                   "SCOption_BIAS_SCHEDULE_TO_MINIMIZE_INSTS\r\n"),
            std::string::npos);
  // Twelve bits are set but one name follows: bit 20 is option 64 + 20 = 84, while bits 21 to 31
  // appear only in the number.
  EXPECT_NE(t.find("u32SCOptions[2] = 0xFFF00000 SCOption_TOLVI_VS_POS_ROTATION_PATCHING\r\n"),
            std::string::npos);
  // The block headers are handed over as the formats themselves.
  bool found = false;
  // The joined text would look the same if the header had gone through a %s, so only the recorded
  // formats can settle this.
  for (const std::string& f : out.formats)
    found |= f == "\r\nSC_SHADERSTATE: *** Bool PS Constants";
  EXPECT_TRUE(found);
}

TEST(SrcShaderDump, ShaderTypeAndFloatText) {
  _SC_SRCSHADER src = {};
  // Without a stream the answer is 1, the number a pixel compile leaves in uShaderType. The vertex
  // version token in the second word then changes it to 0.
  EXPECT_EQ(GetShaderType(&src), 1u);
  const uint32_t il[2] = {1, Version(IL_SHADER_VERTEX)};
  src.ilStream = il;
  src.ilSize = 2;
  EXPECT_EQ(GetShaderType(&src), 0u);
  char buffer[6];
  // Six bytes hold five characters and the terminator, so the text is cut after 123.2 and does not
  // overrun the buffer.
  EXPECT_STREQ(ShFloatToString(123.25f, sizeof buffer, buffer), "123.2");
}

TEST(SrcShaderDump, OtherDumpsNeedTheirArguments) {
  Printed out;
  const uint32_t tokens[1] = {0};
  SCDumpILShader(&out, nullptr, 1, &Capture);
  SCDumpILShader(&out, tokens, 0, &Capture);
  SCDumpHwShader(&out, nullptr, nullptr, nullptr, &Capture);
  SCDumpHwShaderData(&out, nullptr, &Capture);
  Record rec;
  // A record with instruction set 3 is passed over as silently as a null one.
  rec.hw.eInstSet = 3;
  SCDumpHwShaderData(&out, &rec.hw, &Capture);
  EXPECT_TRUE(out.formats.empty());
  // With a stream the IL printer writes through the same callback.
  const uint32_t il[3] = {1, Version(IL_SHADER_VERTEX), IL_OP_END};
  SCDumpILShader(&out, il, 3, &Capture);
  EXPECT_FALSE(out.text.empty());
}

// ---- state queries ----

struct Forward {
  const char* name;
  // Wraps the query so that those with and without an index share one signature.
  bool (*ask)(Compiler*);
  int question;
  // The index the target must receive: 3 where the lambda passes 3, and 0 for queries that take
  // none.
  int index;
};

// Question numbers are not unique: 18 serves both TexProjectedW and PolyStipple, which differ only
// in the index, 3 against 0. Both fields are therefore needed to recognise a query.
const Forward kForwards[] = {
    {"PointSpriteReplaceModeNone",
     [](Compiler* c) { return CompileWithPointSpriteReplaceModeNone(3, c); }, 0, 3},
    {"PointSpriteReplaceModeZero",
     [](Compiler* c) { return CompileWithPointSpriteReplaceModeZero(3, c); }, 1, 3},
    {"PointSpriteReplaceModeS",
     [](Compiler* c) { return CompileWithPointSpriteReplaceModeS(3, c); }, 2, 3},
    {"PointSpriteReplaceModeR",
     [](Compiler* c) { return CompileWithPointSpriteReplaceModeR(3, c); }, 3, 3},
    {"PointSprites", [](Compiler* c) { return CompileWithPointSprites(c); }, 4, 0},
    {"VertexFog", [](Compiler* c) { return CompileWithVertexFog(c); }, 5, 0},
    {"BorderColor", [](Compiler* c) { return CompileWithBorderColor(3, c); }, 6, 3},
    {"PixelFog", [](Compiler* c) { return CompileWithPixelFog(c); }, 8, 0},
    {"PointAA", [](Compiler* c) { return CompileWithPointAA(c); }, 9, 0},
    {"FogIndexOFog", [](Compiler* c) { return CompileWithFogIndexOFog(c); }, 10, 0},
    {"FogIndexZ", [](Compiler* c) { return CompileWithFogIndexZ(c); }, 11, 0},
    {"FogIndexW", [](Compiler* c) { return CompileWithFogIndexW(c); }, 12, 0},
    {"TableFogLinear", [](Compiler* c) { return CompileWithTableFogLinear(c); }, 13, 0},
    {"TableFogExp", [](Compiler* c) { return CompileWithTableFogExp(c); }, 14, 0},
    {"TableFogExp2", [](Compiler* c) { return CompileWithTableFogExp2(c); }, 15, 0},
    {"TexProjectedY", [](Compiler* c) { return CompileWithTexProjectedY(3, c); }, 16, 3},
    {"TexProjectedZ", [](Compiler* c) { return CompileWithTexProjectedZ(3, c); }, 17, 3},
    {"TexProjectedW", [](Compiler* c) { return CompileWithTexProjectedW(3, c); }, 18, 3},
    {"PolyStipple", [](Compiler* c) { return CompileWithPolyStipple(c); }, 18, 0},
    {"EdgeFlag", [](Compiler* c) { return CompileWithEdgeFlag(c); }, 19, 0},
    {"VertexStreamFrequencyDivide",
     [](Compiler* c) { return CompileWithVertexStreamFrequencyDivide(3, c); }, 30, 3},
    {"TransformedVertices", [](Compiler* c) { return CompileWithTransformedVertices(c); }, 36, 0},
    {"TableFogALU", [](Compiler* c) { return CompileWithTableFogALU(c); }, 37, 0},
    {"PointSizeClamp", [](Compiler* c) { return CompileWithPointSizeClamp(3, c); }, 40, 3},
    {"Wincoord", [](Compiler* c) { return CompileWithWincoord(c); }, 41, 0},
    {"StreamInstancingMode", [](Compiler* c) { return CompileWithStreamInstancingMode(3, c); }, 42,
     3},
};

TEST_F(DriverTest, ForwardingQueriesAskTheirQuestion) {
  for (const Forward& f : kForwards) {
    // Cleared for each entry, so the size check catches a query that asks twice or not at all.
    target->queries.clear();
    EXPECT_TRUE(f.ask(c)) << f.name;
    ASSERT_EQ(target->queries.size(), 1u) << f.name;
    EXPECT_EQ(target->queries[0].first, f.question) << f.name;
    EXPECT_EQ(target->queries[0].second, f.index) << f.name;
  }
  target->queries.clear();
  // The target is asked but writes no value yet, so the caller gets 0.0f. Once writeGet is set,
  // the same call returns the target's 2.5f.
  EXPECT_EQ(CompileGetVertexStreamFrequencyDivideInterval(2, c), 0.0f);
  target->writeGet = true;
  EXPECT_EQ(CompileGetVertexStreamFrequencyDivideInterval(2, c), 2.5f);
  char buffer[40];
  CompileGetVertexFormatData(5, buffer, c);
  ASSERT_EQ(target->queries.size(), 3u);
  // Both interval calls were recorded, which makes the format query the third entry. The value
  // questions have their own numbering: 13 here is the interval, while among the yes/no questions
  // it is TableFogLinear.
  EXPECT_EQ(target->queries[0], (std::pair<int, int>{13, 2}));
  EXPECT_EQ(target->queries[2], (std::pair<int, int>{44, 5}));
}

TEST_F(DriverTest, BaseDefaultsAndNoTargetAnswerZero) {
  // The Zentho target keeps the base answers for now.
  c->target = original;
  for (const Forward& f : kForwards) EXPECT_FALSE(f.ask(c)) << f.name;
  c->target = nullptr;
  for (const Forward& f : kForwards) EXPECT_FALSE(f.ask(c)) << f.name;
  EXPECT_EQ(CompileGetVertexStreamFrequencyDivideInterval(0, c), 0.0f);
  EXPECT_FALSE(CompileWithPointSprites(nullptr));
  // The recording target goes back in place, and its empty list shows that no question above
  // reached it while it was detached.
  c->target = target;
  EXPECT_TRUE(target->queries.empty());
}

TEST(StateQueries, FixedAnswers) {
  // A marker value: CompileGetFogColorR returns 0 and must leave it untouched, while the getters
  // that return 1 overwrite it. The compiler passed throughout is null, so none of these answers
  // may depend on it.
  float f = -7.0f;
  int i = 0;
  uint32_t bits;
  EXPECT_TRUE(CompileWithLodBiasEnable(0, nullptr));
  EXPECT_FALSE(CompileWithYUVConversion(0, nullptr));
  EXPECT_FALSE(CompileWithShadowBuffering(0, nullptr));
  EXPECT_FALSE(CompileWithColorClamp01(nullptr));
  EXPECT_EQ(CompileGetFogColorR(&f, nullptr), 0);
  EXPECT_EQ(f, -7.0f);
  EXPECT_EQ(CompileGetEdgeStream(&i, nullptr), 1);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(CompileGetVertexNumFetches(3, &i, nullptr), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(CompileGetWincoordOffsetsForPolyStippleX(&f, nullptr), 1);
  std::memcpy(&bits, &f, 4);
  // These bits are 4194303.5, half a unit below 2 to the power 22. Comparing bits demands the
  // exact value.
  EXPECT_EQ(bits, 0x4A7FFFFEu);
  EXPECT_EQ(CompileGetMemExportConstant1(0, &f, nullptr), 1);
  std::memcpy(&bits, &f, 4);
  // These bits are 8388608, or 2 to the power 23, the same value the Pix variant is checked for as
  // a float below.
  EXPECT_EQ(bits, 0x4B000000u);
  EXPECT_EQ(CompileGetMemExportConstant1Pix(0, &f, nullptr), 1);
  EXPECT_EQ(f, 8388608.0f);
  EXPECT_EQ(CompileGetFogColorA(&f, nullptr), 1);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(CompileGetWincoordOffsetsForWincoordX(&f, nullptr), 1);
  EXPECT_EQ(f, 0.0f);
}

}  // namespace
}  // namespace drvtest
