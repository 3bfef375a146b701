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
  if (r->uNumInstructions < cf) {
    problems.push_back(Text("fewer instructions than CF words", r->uNumInstructions, cf));
    return problems;
  }
  const uint64_t iw = r->uNumInstructions - cf;
  if (cf % 2 != 0) problems.push_back(Text("odd CF count", cf, 2));
  if (!zcode::ImageFits(iw, cf, static_cast<uint64_t>(codeSizeLimit))) {
    problems.push_back(Text("image beyond the code-size limit", iw + cf / 2, codeSizeLimit));
  }
  const uint64_t bytes = zcode::ImageBytes(iw, cf);
  if (r->CodeLenInByte != bytes) problems.push_back(Text("CodeLenInByte", r->CodeLenInByte, bytes));
  if (bytes > SC_CODE_AREA_BYTES) {
    problems.push_back(Text("image beyond the code area", bytes, SC_CODE_AREA_BYTES));
    return problems;
  }

  const bool vertex = r->uShaderType == 0;
  const uint32_t fetches = vertex ? r->uNumVtxFetches : r->uNumTexFetches;
  const uint32_t otherFetches = vertex ? r->uNumTexFetches : r->uNumVtxFetches;
  if (otherFetches != 0) problems.push_back(Text("fetch count of the other stage", otherFetches, 0));
  if (fetches > iw || r->uNumAluInstructions != iw - fetches) {
    problems.push_back(Text("ALU instruction count", r->uNumAluInstructions, iw - fetches));
  }

  // Slot kinds from the exec clauses: 0 not in a clause, 1 ALU, 2 fetch.
  std::vector<int> slotKind(static_cast<size_t>(iw), 0);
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
    if (count == 0 && (addr < first || addr > first + iw)) {
      problems.push_back(Text((at + "empty clause outside the instruction area").c_str(), addr, first));
      continue;
    }
    if (count < 6 && (serialize >> (2 * count)) != 0) {
      problems.push_back(Text((at + "SERIALIZE bits beyond the clause").c_str(), serialize, count));
    }
    for (uint64_t s = 0; s < count && s < 6; ++s) {
      slotKind[static_cast<size_t>(addr - first + s)] = ((serialize >> (2 * s)) & 1) ? 2 : 1;
    }
  }

  if (vertex) {
    const auto* vs = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(r);
    if (vs->numVertexPatches > SC_VERTEX_PATCHES) {
      problems.push_back(Text("vertex patch count", vs->numVertexPatches, SC_VERTEX_PATCHES));
    }
    for (uint32_t p = 0; p < vs->numVertexPatches && p < SC_VERTEX_PATCHES; ++p) {
      const HwVertexPatch& patch = vs->vertexPatches[p];
      const std::string at = "patch " + std::to_string(p) + ": ";
      const uint64_t offset = patch.codeOffset;
      const uint64_t cfBytes = cf * zcode::kCfWordBytes;
      if (offset < cfBytes || (offset - cfBytes) % zcode::kInstWordBytes != 0 ||
          offset + zcode::kInstWordBytes > bytes) {
        problems.push_back(Text((at + "offset not at an instruction word").c_str(), offset, cfBytes));
        continue;
      }
      const uint64_t slot = (offset - cfBytes) / zcode::kInstWordBytes;
      const zcode::InstWord w = zcode::InstWord::Load(r->code + offset);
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
