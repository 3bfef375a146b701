// Checks of IL token vectors against statement sequences written by hand.
//
// The matcher decodes the tokens into statements with the IL format's own
// field decoders (opcode and control, register number and type, write mask,
// selects, negate, invert, divide component, saturate, relative mode and the
// words that follow an operand) and the operand counts of the back end's
// translation table, then compares them statement by statement with the
// expectation. A register in an expectation is either pinned to a number or
// named: a name binds to the register it first meets, later uses of the name
// must meet the same register, and two names never bind to one register. On a
// mismatch the failure message names the first difference and lists the
// tokens as IL text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vxtest {

// One operand as the tokens hold it.
struct ILOperandView {
  uint32_t number = 0;
  uint32_t type = 0;
  uint32_t relMode = 0;
  // Destination: the write mode of each component (0 not written, 1 written,
  // 2 forced 0.0, 3 forced 1.0). Source: the select of each component (0-3
  // x-w, 4 0.0, 5 1.0).
  uint32_t component[4] = {0, 0, 0, 0};
  bool negate[4] = {false, false, false, false};
  bool invert = false;
  uint32_t divComp = 0;
  bool saturate = false;
  // Relative mode 2: the index operands.
  std::vector<ILOperandView> indices;
  // Relative mode 1: the address word; then the immediate offset word.
  std::vector<uint32_t> words;
};

struct ILStatementView {
  size_t at = 0;  // token position of the instruction token
  uint32_t opcode = 0;
  uint32_t control = 0;
  // Modifier tokens of the instruction and the address-offset token.
  std::vector<uint32_t> modifiers;
  bool hasDst = false;
  ILOperandView dst;
  std::vector<ILOperandView> srcs;
  std::vector<uint32_t> trailing;
};

// Decodes a whole token vector (code without language and version tokens).
// False, with a reason, when a statement runs past the end or an opcode has no
// known operand layout.
bool DecodeILStatements(const std::vector<uint32_t>& tokens, std::vector<ILStatementView>& out,
                        std::string& error);

// A register of an expectation.
struct ExpectReg {
  uint32_t type = 0;
  uint32_t number = 0;
  std::string name;  // empty: pinned to number
};
inline ExpectReg Pinned(uint32_t type, uint32_t number) { return ExpectReg{type, number, std::string()}; }
inline ExpectReg Named(uint32_t type, const char* name) { return ExpectReg{type, 0, name}; }

// One expected statement, built in the order of the tokens:
//   ExpectIL(IL_OP_MOV).Dst(Named(IL_REGTYPE_TEMP, "t"), "x___").Src(Pinned(IL_REGTYPE_TEMP, 8192), "yyyy")
// Masks: x, y, z or w (the component's own letter) written, '_' not written,
// '0' and '1' forced. Swizzles: x, y, z, w, '0', '1'.
class ExpectIL {
 public:
  explicit ExpectIL(uint32_t opcode, uint32_t control = 0) : opcode_(opcode), control_(control) {}
  ExpectIL& Dst(const ExpectReg& reg, const char* mask = "xyzw");
  ExpectIL& Src(const ExpectReg& reg, const char* swizzle = "xyzw");
  // Modifiers of the last operand: negated components ("x_z_"), invert,
  // divide component, saturate.
  ExpectIL& Neg(const char* components);
  ExpectIL& Invert();
  ExpectIL& DivComp(uint32_t component);
  ExpectIL& Saturate();
  // Relative addressing of the last operand: mode 1 with its address word, or
  // mode 2 through an index register read with the swizzle.
  ExpectIL& Rel1(uint32_t word);
  ExpectIL& Rel2(const ExpectReg& index, const char* swizzle = "xxxx");
  // The immediate offset word of the last operand.
  ExpectIL& Immediate(uint32_t word);
  // Modifier or address-offset tokens of the instruction.
  ExpectIL& Modifier(uint32_t word);
  // The statement's additional tokens (a function id, a call position, a
  // literal's four lanes).
  ExpectIL& Words(std::initializer_list<uint32_t> words);

  struct Operand {
    ExpectReg reg;
    bool dst = false;
    std::string components;
    std::string negate = "____";
    bool invert = false;
    uint32_t divComp = 0;
    bool saturate = false;
    uint32_t relMode = 0;
    std::vector<Operand> indices;
    std::vector<uint32_t> words;
  };

  uint32_t opcode_;
  uint32_t control_;
  std::vector<uint32_t> modifiers_;
  std::vector<Operand> operands_;  // the destination first when there is one
  std::vector<uint32_t> trailing_;
  bool hasDst_ = false;
};

// The tokens as IL text, one statement per line (after a header line).
std::string ILText(const std::vector<uint32_t>& tokens);

// A whole stream (its own language and version tokens first) as IL text.
std::string ILStreamText(const uint32_t* tokens, uint32_t count);

// Success when the tokens decode into exactly the expected statements.
::testing::AssertionResult MatchIL(const std::vector<uint32_t>& tokens, const std::vector<ExpectIL>& expected);

}  // namespace vxtest
