// A compile through the IL-level interface writes the assembled image into
// the record, the exported dump lists it, and the record checker of the
// test support tells consistent records from broken ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_table.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/machine_code.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"
#include "support/machine_code_check.h"
#include "support/machine_code_samples.h"
#include "support/print_capture.h"

namespace {

// EXEC_END (1, 2, first word waits), a NOP CF word and two NOP ALU words.
constexpr uint8_t kImage[36] = {0x01, 0x20, 0x02, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0,
                                0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2,
                                0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2};

using vxtest::kSmallestListing;

// An assembly that emits the image above.
void AssembleTheImage(CFG* cfg, uint32_t& size, int index) {
  Compiler* c = cfg->compiler;
  // CodeBuffer is asked for a size in bytes, and the buffer is stored under the same index that
  // the pass was called with.
  c->codeBuffers[index] = c->target->CodeBuffer(sizeof kImage, index, c);
  std::memcpy(c->codeBuffers[index], kImage, sizeof kImage);
  // The size is reported in 32-bit words, not bytes: 9 * 4 = 36, the length that the record must
  // show after the compile.
  size = 9;
  RetryAfterSuccessfulAssembly(c);
}

// The IL translation as far as this test needs it: the shader writes its
// position (the output's export then completes it).
void WritePosition(CFG* cfg, ILInstIterator&) { cfg->vregTable->FindOrCreate(OpTables::kRegEP, 0, 0); }

TEST(MachineCodeWiring, CompiledImageReachesTheRecordAndItsListing) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);

  // Both hook tables start as copies of the defaults and have one entry replaced, so the remaining
  // passes of the compile run as usual around the two stand-alone functions above.
  CompilePasses passes = DefaultCompilePasses();
  passes.assemble = &AssembleTheImage;
  SetCompilePasses(&passes);
  CfgPassHooks pending = DefaultCfgPassHooks();
  pending.il2ir = &WritePosition;
  SetCfgPassHooks(&pending);
  const uint32_t il[3] = {1, IL_SHADER_VERTEX << 16 | 0x200, IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  // Counts the 32-bit words of the stream, not its bytes.
  src.ilSize = 3;
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  const uint32_t result = SCCompileShader(handle, &src, &record->common);
  // Both replacements are taken out right after the compile, before any check. The setters take no
  // compiler handle, so hooks left in place would not be tied to this test's compiler and could
  // reach later compiles.
  SetCompilePasses(nullptr);
  SetCfgPassHooks(nullptr);
  EXPECT_EQ(result, 0u);

  EXPECT_EQ(record->common.CodeLenInByte, 36u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
  // Reads the image at a fixed byte offset instead of through common.code. If a changed member
  // moved the code area, common.code would move with it and hide the change, while this comparison
  // fails.
  EXPECT_EQ(std::memcmp(bytes + 1280, kImage, sizeof kImage), 0);
  EXPECT_EQ(record->numVsInSemantics, 0u);

  vxtest::PrintCapture out;
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  EXPECT_EQ(out.text, kSmallestListing);
  EXPECT_EQ(SCDestroy(handle), 0u);
  // Only meaningful after SCDestroy, which has to give back what the compiler still holds through
  // the client's allocator.
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// Fills in the record by hand, so the dump is tested without a compile; the same image must give
// the same listing as above.
TEST(MachineCodeWiring, ExportedDumpReadsAtMostTheCodeArea) {
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  std::memcpy(record->common.code, kImage, sizeof kImage);
  record->common.CodeLenInByte = 36;
  vxtest::PrintCapture out;
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  EXPECT_EQ(out.text, kSmallestListing);

  // A length beyond the code area lists only the area: the clause words that
  // the CF walk finds there and nothing behind it.
  record->common.CodeLenInByte = 0xFFFFFFFFu;
  // Fills the rest of the area with EXEC words of 6 bytes each. (18432 - 36) / 6 = 3066 leaves no
  // remainder, so the last word ends exactly at the end of the area and the stores stay inside it.
  for (size_t i = 36; i < SC_CODE_AREA_BYTES; i += 6) {
    zcode::MakeExecCf(zcode::kCfExec, 0xFFF, 15, 0).Store(record->common.code + i);
  }
  out.text.clear();
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  EXPECT_EQ(out.text, kSmallestListing);  // the first exec word still ends the program
  // Now the first word itself points outside: its clause starts at instruction word 0xFFF and has
  // 15 words. Instruction words are 12 bytes, so the parsed end is (4095 + 15) * 12 = 49320, while
  // the length stays at the area's 18432.
  zcode::MakeExecCf(zcode::kCfExecEnd, 0xFFF, 15, 0).Store(record->common.code);
  out.text.clear();
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  EXPECT_NE(out.text.find("Length = 18432 parse = 49320\n"), std::string::npos);

  // Nothing without a record, code or callback.
  out.text.clear();
  // Each call leaves out one argument and keeps the other two valid, so every null check is
  // exercised alone.
  SCDumpHwShader(&out, nullptr, record->common.code, nullptr, &vxtest::PrintCapture::Print);
  SCDumpHwShader(&out, &record->common, nullptr, nullptr, &vxtest::PrintCapture::Print);
  SCDumpHwShader(&out, &record->common, record->common.code, nullptr, nullptr);
  EXPECT_EQ(out.text, "");
}

// ------------------------------------------------------- record checker

// A consistent vertex record: two CF words, a fetch and an ALU word, with
// the fetch's patch.
std::unique_ptr<_SC_ZENTHOVSHWSHADER> ConsistentRecord() {
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  _SC_HWSHADER& h = vs->common;
  // The clause starts at word 1 and has two words. The last argument holds two bits per word, the
  // lower marking a fetch and the upper a wait, so 0x001 says that word 1 is a fetch and word 2 an
  // ALU word.
  zcode::MakeExecCf(zcode::kCfExecEnd, 1, 2, 0x001).Store(h.code);
  // CF words come in pairs: two of 6 bytes fill one 12-byte slot. This one completes the pair, so
  // that instruction word 1 begins at byte 12.
  zcode::CfWord{}.Store(h.code + 6);
  zcode::VertexFetchFields f;
  f.fetchConst = 7;
  zcode::MakeVertexFetch(f).Store(h.code + 12);
  zcode::InstWord{}.Store(h.code + 24);
  // The counts must agree with each other: 2 * 6 + 2 * 12 = 36 bytes, and uNumInstructions covers
  // CF words as well, 2 + 2 = 4.
  h.CodeLenInByte = 36;
  h.uNumCfInstructions = 2;
  h.uNumInstructions = 4;
  h.uNumVtxFetches = 1;
  h.uNumAluInstructions = 1;
  vs->numVertexPatches = 1;
  vs->vertexPatches[0].fetchConst = 7;
  // A byte offset from the start of the code. It must hit the start of a fetch word, and
  // fetchConst must equal the constant encoded in that word.
  vs->vertexPatches[0].codeOffset = 12;
  return vs;
}

TEST(MachineCodeRecordCheck, FindsEachInconsistency) {
  // The unbroken record has to pass first; otherwise the cases below could be reported for a
  // defect they all share.
  EXPECT_TRUE(vxtest::CheckHwRecord(&ConsistentRecord()->common).empty());
  struct Case {
    const char* name;
    void (*breakIt)(_SC_ZENTHOVSHWSHADER*);
  };
  // Each case breaks one rule. A clause at 1 with 3 words reaches word 3, but the last is word 2;
  // a clause at 0 overlaps the CF pair; 0x011 sets a bit for a third word in a two-word clause.
  // Patch offset 24 is the ALU word, and 13 is no multiple of 12.
  const Case cases[] = {
      {"odd CF count", [](_SC_ZENTHOVSHWSHADER* r) {
         // Length and total are raised to match three CF words, 3 * 6 + 2 * 12 = 42 and 3 + 2 = 5,
         // so that only the odd count is left to find.
         r->common.uNumCfInstructions = 3;
         r->common.CodeLenInByte = 42;
         r->common.uNumInstructions = 5;
       }},
      {"code length", [](_SC_ZENTHOVSHWSHADER* r) { r->common.CodeLenInByte = 40; }},
      {"ALU count", [](_SC_ZENTHOVSHWSHADER* r) { r->common.uNumAluInstructions = 2; }},
      {"fetch count in the pixel word", [](_SC_ZENTHOVSHWSHADER* r) { r->common.uNumTexFetches = 1; }},
      {"clause past the words",
       [](_SC_ZENTHOVSHWSHADER* r) { zcode::MakeExecCf(zcode::kCfExecEnd, 1, 3, 0x001).Store(r->common.code); }},
      {"clause in the CF area",
       [](_SC_ZENTHOVSHWSHADER* r) { zcode::MakeExecCf(zcode::kCfExecEnd, 0, 1, 0).Store(r->common.code); }},
      {"serialize beyond the clause",
       [](_SC_ZENTHOVSHWSHADER* r) { zcode::MakeExecCf(zcode::kCfExecEnd, 1, 2, 0x011).Store(r->common.code); }},
      {"patch at an ALU word", [](_SC_ZENTHOVSHWSHADER* r) { r->vertexPatches[0].codeOffset = 24; }},
      {"patch inside a word", [](_SC_ZENTHOVSHWSHADER* r) { r->vertexPatches[0].codeOffset = 13; }},
      {"patch constant", [](_SC_ZENTHOVSHWSHADER* r) { r->vertexPatches[0].fetchConst = 6; }},
      {"too large", [](_SC_ZENTHOVSHWSHADER* r) { r->common.uNumInstructions = 2 + 1536; }},
  };
  for (const Case& k : cases) {
    // A fresh record for every case keeps one case's damage out of the next.
    auto r = ConsistentRecord();
    k.breakIt(r.get());
    EXPECT_FALSE(vxtest::CheckHwRecord(&r->common).empty()) << k.name;
  }
}

// A consistent pixel record with a loop: 0 loop (jump_address 3, loop_id 1),
// 1 EXEC of the one ALU word, 2 loop_end (start_address 1), 3 EXEC_END CNT 0.
std::unique_ptr<_SC_ZENTHOPSHWSHADER> LoopRecord() {
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  _SC_HWSHADER& h = ps->common;
  h.uShaderType = 1;
  // The jump address is a CF index, the word after the loop_end at 2, and the loop_end's start
  // address 1 is the first word of the body. Both words carry loop id 1.
  zcode::MakeLoopCf(3, false, 1).Store(h.code);
  // Four CF words take 24 bytes, or two 12-byte slots, so the first instruction word has index 2
  // here, not 1 as in the vertex record.
  zcode::MakeExecCf(zcode::kCfExec, 2, 1, 0).Store(h.code + 6);
  zcode::MakeLoopEndCf(1, 1, false, false).Store(h.code + 12);
  // With a count of 0 this runs no instructions and only ends the program, so its address 3, just
  // past the last word, is acceptable.
  zcode::MakeExecCf(zcode::kCfExecEnd, 3, 0, 0).Store(h.code + 18);
  zcode::InstWord{}.Store(h.code + 24);
  h.CodeLenInByte = 36;
  h.uNumCfInstructions = 4;
  h.uNumInstructions = 5;
  h.uNumAluInstructions = 1;
  return ps;
}

TEST(MachineCodeRecordCheck, FindsBrokenControlFlowWords) {
  EXPECT_TRUE(vxtest::CheckHwRecord(&LoopRecord()->common).empty());
  struct Case {
    const char* name;
    void (*breakIt)(_SC_HWSHADER*);
  };
  // The valid CF indices are 0 to 3, so a loop target of 5 and a call to 4 lie outside. A loop
  // target of 2 is within range, but the word before it is the EXEC at 1, not the loop_end. The
  // stores at byte 12 replace the loop_end and those at byte 18 replace the last CF word.
  const Case cases[] = {
      {"loop jumps past the program", [](_SC_HWSHADER* h) { zcode::MakeLoopCf(5, false, 1).Store(h->code); }},
      {"loop jumps to no loop_end", [](_SC_HWSHADER* h) { zcode::MakeLoopCf(2, false, 1).Store(h->code); }},
      {"loop ids differ", [](_SC_HWSHADER* h) { zcode::MakeLoopEndCf(1, 2, false, false).Store(h->code + 12); }},
      {"loop_end starts elsewhere",
       [](_SC_HWSHADER* h) { zcode::MakeLoopEndCf(2, 1, false, false).Store(h->code + 12); }},
      {"forward jump going back",
       [](_SC_HWSHADER* h) { zcode::MakeJumpCf(0, true, 0, false).Store(h->code + 18); }},
      {"call outside the program", [](_SC_HWSHADER* h) { zcode::MakeCallCf(4).Store(h->code + 18); }},
  };
  for (const Case& k : cases) {
    auto r = LoopRecord();
    k.breakIt(&r->common);
    EXPECT_FALSE(vxtest::CheckHwRecord(&r->common).empty()) << k.name;
  }
}

}  // namespace
