/*
 * Reads a shader record's counts, then its CF words, then its vertex patches, and gathers a text
 * for each mismatch. The counts come first because they bound the later reads of the code image; a
 * count or size that would break those bounds ends the check at once. The exec clauses are turned
 * into a map of ALU and fetch slots, which the patch checks at the end look up.
 */
#include "machine_code_check.h"

#include <cstdint>
#include <string>

#include "backend/target/machine_code.h"

namespace vxtest {

namespace {

std::string Text(const char* what, uint64_t a, uint64_t b) {
  return std::string(what) + " (" + std::to_string(a) + " vs " + std::to_string(b) + ")";
}

}  // namespace

std::vector<std::string> CheckHwRecord(const _SC_HWSHADER* r, int codeSizeLimit) {
  std::vector<std::string> problems;
  if (r == nullptr) return {"no record"};
  const uint64_t cf = r->uNumCfInstructions;
  // The subtraction below is unsigned and would wrap to a huge slot count, so nothing after this
  // could be trusted.
  if (r->uNumInstructions < cf) {
    problems.push_back(Text("fewer instructions than CF words", r->uNumInstructions, cf));
    return problems;
  }
  const uint64_t iw = r->uNumInstructions - cf;
  if (cf % 2 != 0) problems.push_back(Text("odd CF count", cf, 2));
  // Two CF words fill one instruction slot: 10 instruction words and 4 CF words make 12 slots, or
  // 144 bytes.
  if (!zcode::ImageFits(iw, cf, static_cast<uint64_t>(codeSizeLimit))) {
    problems.push_back(Text("image beyond the code-size limit", iw + cf / 2, codeSizeLimit));
  }
  const uint64_t bytes = zcode::ImageBytes(iw, cf);
  if (r->CodeLenInByte != bytes) problems.push_back(Text("CodeLenInByte", r->CodeLenInByte, bytes));
  // Stops here because the loads below index r->code by these counts and would run past its end.
  if (bytes > SC_CODE_AREA_BYTES) {
    problems.push_back(Text("image beyond the code area", bytes, SC_CODE_AREA_BYTES));
    return problems;
  }

  const bool vertex = r->uShaderType == 0;
  const uint32_t fetches = vertex ? r->uNumVtxFetches : r->uNumTexFetches;
  const uint32_t otherFetches = vertex ? r->uNumTexFetches : r->uNumVtxFetches;
  if (otherFetches != 0) problems.push_back(Text("fetch count of the other stage", otherFetches, 0));
  // Testing fetches > iw first keeps a wrapped difference from matching the ALU count.
  if (fetches > iw || r->uNumAluInstructions != iw - fetches) {
    problems.push_back(Text("ALU instruction count", r->uNumAluInstructions, iw - fetches));
  }

  // Slot kinds from the exec clauses: 0 not in a clause, 1 ALU, 2 fetch.
  std::vector<int> slotKind(static_cast<size_t>(iw), 0);
  // Clause addresses count instruction-sized slots from the start of the image, CF words included.
  // With 4 CF words, address 2 is slot 0 of slotKind.
  const uint64_t first = cf / 2;
  for (uint64_t i = 0; i < cf; ++i) {
    const zcode::CfWord w = zcode::CfWord::Load(r->code + i * zcode::kCfWordBytes);
    if (!zcode::IsExecFamily(w.Opcode())) continue;
    const uint64_t addr = w.Get(zcode::cf::kExecAddr);
    const uint64_t count = w.Get(zcode::cf::kExecCount);
    const uint32_t serialize = w.Get(zcode::cf::kExecSerialize);
    const std::string at = "CF word " + std::to_string(i) + ": ";
    if (count > static_cast<uint64_t>(zcode::kMaxClauseWords)) {
      problems.push_back(Text((at + "clause longer than 6 words").c_str(), count, 6));
    }
    if (count != 0 && (addr < first || addr + count > first + iw)) {
      problems.push_back(Text((at + "clause outside the instruction area").c_str(), addr, first));
      continue;
    }
    // An empty clause may also sit one past the last instruction, since it reads no slot.
    if (count == 0 && (addr < first || addr > first + iw)) {
      problems.push_back(Text((at + "empty clause outside the instruction area").c_str(), addr, first));
      continue;
    }
    // Each slot owns two bits, so a clause of 2 may use only bits 0 to 3.
    if (count < 6 && (serialize >> (2 * count)) != 0) {
      problems.push_back(Text((at + "SERIALIZE bits beyond the clause").c_str(), serialize, count));
    }
    // The cap at 6 matters because an overlong clause is reported but still reaches this loop. The
    // low bit of each pair marks a fetch: serialize 4 makes slot 1 a fetch and slot 0 ALU.
    for (uint64_t s = 0; s < count && s < 6; ++s) {
      slotKind[static_cast<size_t>(addr - first + s)] = ((serialize >> (2 * s)) & 1) ? 2 : 1;
    }
  }

  // Control-flow words: every loop word and its loop_end name each other
  // with one loop_id, jumps go forward inside the CF program and calls name
  // a word of it.
  auto cfWord = [&](uint64_t i) { return zcode::CfWord::Load(r->code + i * zcode::kCfWordBytes); };
  for (uint64_t i = 0; i < cf; ++i) {
    const zcode::CfWord w = cfWord(i);
    const std::string at = "CF word " + std::to_string(i) + ": ";
    switch (w.Opcode()) {
      case zcode::kCfLoop: {
        const uint64_t after = w.Get(zcode::cf::kLoopJumpAddress);
        // The nearest loop_end is word i + 1, so the smallest valid address is i + 2; cf itself is
        // valid when the loop_end is the last word. A loop at word 1 closed at word 4 has
        // jump_address 5 and start address 2.
        if (after < i + 2 || after > cf) {
          problems.push_back(Text((at + "loop jump_address outside the program").c_str(), after, cf));
          break;
        }
        const zcode::CfWord end = cfWord(after - 1);
        if (end.Opcode() != zcode::kCfLoopEnd || end.Get(zcode::cf::kLoopEndStartAddress) != i + 1 ||
            end.Get(zcode::cf::kLoopEndLoopId) != w.Get(zcode::cf::kLoopId)) {
          problems.push_back(Text((at + "loop without its loop_end").c_str(), after - 1, i));
        }
        break;
      }
      case zcode::kCfLoopEnd: {
        const uint64_t start = w.Get(zcode::cf::kLoopEndStartAddress);
        // The range test must come first, as start 0 would make cfWord(start - 1) read far outside
        // the image. Loop ids are compared from the loop's side only.
        if (start < 1 || start > i || cfWord(start - 1).Opcode() != zcode::kCfLoop) {
          problems.push_back(Text((at + "loop_end without its loop").c_str(), start, i));
        }
        break;
      }
      case zcode::kCfJump: {
        const uint64_t to = w.Get(zcode::cf::kJumpAddr);
        // A jump may land on cf, just past the last word; a call, below, may not.
        if (to > cf || (w.Get(zcode::cf::kJumpFwOnly) != 0 && to <= i)) {
          problems.push_back(Text((at + "jump target").c_str(), to, cf));
        }
        break;
      }
      case zcode::kCfCall: {
        const uint64_t to = w.Get(zcode::cf::kCallTarget);
        if (to >= cf || to == i) problems.push_back(Text((at + "call target").c_str(), to, cf));
        break;
      }
      default:
        break;
    }
  }

  if (vertex) {
    // Valid only if the caller passed a record of the full vertex layout, with the common part at
    // its start.
    const auto* vs = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(r);
    if (vs->numVertexPatches > SC_VERTEX_PATCHES) {
      problems.push_back(Text("vertex patch count", vs->numVertexPatches, SC_VERTEX_PATCHES));
    }
    for (uint32_t p = 0; p < vs->numVertexPatches && p < SC_VERTEX_PATCHES; ++p) {
      const HwVertexPatch& patch = vs->vertexPatches[p];
      const std::string at = "patch " + std::to_string(p) + ": ";
      const uint64_t offset = patch.codeOffset;
      const uint64_t cfBytes = cf * zcode::kCfWordBytes;
      // With 4 CF words the instructions begin at byte 24, so offset 36 is slot 1. The last test
      // keeps the slot below iw, which the slotKind lookup relies on.
      if (offset < cfBytes || (offset - cfBytes) % zcode::kInstWordBytes != 0 ||
          offset + zcode::kInstWordBytes > bytes) {
        problems.push_back(Text((at + "offset not at an instruction word").c_str(), offset, cfBytes));
        continue;
      }
      const uint64_t slot = (offset - cfBytes) / zcode::kInstWordBytes;
      const zcode::InstWord w = zcode::InstWord::Load(r->code + offset);
      // A word that no exec clause covers has kind 0 and fails here too, even if its bits look
      // like a vertex fetch.
      if (slotKind[static_cast<size_t>(slot)] != 2 || w.Get(zcode::fetch::kOpcode) != 0) {
        problems.push_back(Text((at + "word is not a vertex fetch").c_str(), slot, 0));
      } else if (w.Get(zcode::fetch::kConst) != patch.fetchConst) {
        problems.push_back(Text((at + "fetch constant").c_str(), w.Get(zcode::fetch::kConst),
                                patch.fetchConst));
      }
    }
  }
  return problems;
}

}  // namespace vxtest
