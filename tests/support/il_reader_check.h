// Reads translated IL through the back end's instruction iterator: the
// function's literal definitions and its code between FUNC and RET, wrapped
// in a language token, a pixel-shader version token and END, over a Compiler
// with the Zentho target. Optionally with the reader test table, which gives
// the opcodes that the Zentho table refuses (the integer forms among them)
// their operand counts. Header only.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/il/il_inst_iterator.h"
#include "support/il_test_table.h"
#include "support/plain_compiler.h"

namespace vxtest {

namespace detail {

// Nothing with a destructor lives in this frame across a call that can fail.
inline int ReadStream(Compiler* c, const uint32_t* tokens, uint32_t count, const IL2IR_INST* table,
                      uint32_t* statements) {
  HwLimits* pixel = c->targetChip->pixelTarget;
  HwLimits* vertex = c->targetChip->vertexTarget;
  const IL2IR_INST* savedPixel = pixel->expansionTable;
  const IL2IR_INST* savedVertex = vertex->expansionTable;
  HwLimits* savedTarget = c->target;
  if (table != nullptr) {
    pixel->expansionTable = table;
    vertex->expansionTable = table;
  }
  c->target = nullptr;
  c->resultCode = 0;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  scratch->SetRecycle(true);
  *statements = 0;
  if (setjmp(*c->jumpBuffer) == 0) {
    c->currentCfg = new (c->MakeAp(Compiler::kIRArena)) CFG(c);
    ILInstIterator* it = new (scratch) ILInstIterator(tokens, count, c);
    while (it->Step()) ++*statements;
  }
  const int result = c->resultCode;
  pixel->expansionTable = savedPixel;
  vertex->expansionTable = savedVertex;
  c->currentCfg = nullptr;
  c->target = savedTarget;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return result;
}

}  // namespace detail

// The result code of reading the literals and code (0 when the iterator read
// the stream to its end); statements, when given, gets the number of
// statements delivered.
inline int ReadTranslatedIL(const std::vector<uint32_t>& literals, const std::vector<uint32_t>& code,
                            bool testTable = false, uint32_t* statements = nullptr) {
  static PlainCompiler* plain = new PlainCompiler;
  static IL2IR_INST table[kIL2IRRecords];
  static bool filled = false;
  if (!filled) {
    FillILTestTable(table);
    filled = true;
  }
  Compiler* c = plain->get();
  if (c == nullptr) return -1;
  size_t begin = 0;
  size_t end = code.size();
  if (end >= 2 && code[0] == IL_OP_FUNC) begin = 2;
  if (end > begin && code[end - 1] == IL_OP_RET) --end;
  std::vector<uint32_t> stream = {1, 1u << 16 | 0x200};  // GL language; pixel shader
  stream.insert(stream.end(), literals.begin(), literals.end());
  stream.insert(stream.end(), code.begin() + static_cast<std::ptrdiff_t>(begin),
                code.begin() + static_cast<std::ptrdiff_t>(end));
  stream.push_back(IL_OP_END);
  // A buffer of exactly the stream's size, so that reading past it is caught.
  std::unique_ptr<uint32_t[]> copy(new uint32_t[stream.size()]);
  std::memcpy(copy.get(), stream.data(), stream.size() * sizeof(uint32_t));
  uint32_t delivered = 0;
  const int result = detail::ReadStream(c, copy.get(), static_cast<uint32_t>(stream.size()),
                                        testTable ? table : nullptr, &delivered);
  if (statements != nullptr) *statements = delivered;
  return result;
}

}  // namespace vxtest
