// The Zentho machine-code disassembler: lists an image as text, the CF
// program word by word and the instruction words of every exec clause with
// their operands, write masks, swizzles, predicates and fetch settings. All
// text goes through the client's print callback (entry 0 of the table), with
// an empty prefix text; names and other texts are passed as "%s" arguments.
//
// The image is untrusted and every read is bounded by its length: the CF walk
// stops at the last whole CF word inside the image, a clause is listed only up
// to its last whole word inside it, and every field that indexes a name table
// is checked against that table. An instance serves one call on the caller's
// stack and owns nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/ir/debug_dump.h"
#include "backend/target/zent_shader_processor.h"

class ZentDisassembler : public ZentShaderProcessor {
 public:
  enum DST_OR_SRC { IS_DST, IS_SRC };

  // Listing options.
  static constexpr unsigned kTwoPass = 1;    // CF program first, then all instruction words
  static constexpr unsigned kHexWords = 2;   // raw dwords before the text
  static constexpr unsigned kIndent = 4;     // four more spaces

  ZentDisassembler() = default;
  ~ZentDisassembler() override;

  // Lists the image of `length` bytes at code. The last argument is kept and
  // not used. Always true.
  bool Disassemble(const uint64_t* code, unsigned length, unsigned flags, void* ctx,
                   const PrintCallback* printCallbacks, bool);

  virtual void DoPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Lists `count` words of one clause starting at words (inside the image).
  bool PrintInst(int& aluCounter, int& fetchCounter, const unsigned char* words, int count,
                 int serialize, int vcache);
  void PrintAluVector(const zcode::InstWord& word);
  void PrintAluScalar(const zcode::InstWord& word);
  bool PrintFetch(const zcode::InstWord& word, bool groupInfo);
  void PrintDestReg(int reg, int mask, int isExport, int clamp, int relative, int fill,
                    int otherMask);
  void PrintSourceReg(int isRegister, int field, int constRelative, int indexSelect, int,
                      int negate, int swizzle);
  void PrintInternalKonstantReg(int field, int negate, int swizzle);
  bool PrintSel(int value, DST_OR_SRC kind);
  void PrintSwizzle(int index, const char* letters);
  // The aligned dword of the image that contains p, as "0x%08X    //    ";
  // bytes beyond the image read as 0.
  void PrintHex(const unsigned char* p);
  // The name tables are constants; there is nothing to refresh.
  void UpdateOpcodeTables() {}

  unsigned flags = 0;
  void* ctx = nullptr;
  const PrintCallback* printCallbacks = nullptr;
  bool keptArgument = false;  // the last argument of Disassemble

 private:
  void PrintCfWord(size_t index, const zcode::CfWord& word);
  void PrintExecFields(const zcode::CfWord& word, uint32_t opcode);
  // Source s (1-3) as an operand, constants by the word's constant mode.
  void PrintAluOperand(const zcode::InstWord& word, int source);
  bool firstLine_ = true;
  // The instruction word being listed (its dwords for the hexadecimal prefix).
  const unsigned char* currentWord_ = nullptr;
};
