// An evaluator of Zentho machine code for the tests: it runs one stage's
// machine-code image (CF program and instruction area) for one vertex or one
// pixel, with arithmetic of its own, and collects the exported values.
//
// It knows the CF opcodes NOP, EXEC, EXEC_END, loop and REP loop, loop_end,
// CCALL (unconditional), ret, JUMP (unconditional, or on a boolean constant it was given)
// and ALLOC; the ALU word with every vector opcode and every scalar opcode
// but MUL_PREV2s and opcode_41, its swizzles, negate, absolute value, clamp,
// write masks, predication and export forms, the literal constant mode
// (every constant of the word from the absolute bank) and constants indexed
// by the address register (indexing mode 2), also for a word's third
// constant; the vertex fetch of the 32-bit and 16-bit float formats (a fetch
// of a fetch constant marked unbound writes channels that hold no value);
// the texture fetch SAMPLE against a texture model
// of one colour per fetch constant, whatever the coordinate, level,
// gradients or offset (or, for the fetch constants named so, of the
// coordinates themselves), and the state-setting fetches (SETTEXLOD and the
// others), which write no register. Anything else (another opcode,
// conditional exec, relative registers, indexing mode 1, a reserved field
// value, a loop or boolean constant, vertex element or texture that was not
// given, an export, predicate or kill computed from a register nothing wrote
// or a constant channel that was not given) ends the run with a reason;
// nothing is guessed.
//
// The arithmetic is IEEE single precision throughout; where the machine-code
// description leaves an operation's result open the choice is stated beside
// the operation in the source.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vxtest {

using MachineVec4 = std::array<float, 4>;

// One exported target: its value and the channels written (bit k for k).
struct MachineExport {
  MachineVec4 value{};
  uint32_t lanes = 0;
  // Lanes exported from a value nothing gave (a parameter export of a
  // vertex run that keeps them, below; in a pixel run any export, which a
  // later export of the lane or a kill may still leave harmless), and where
  // that value came from.
  uint32_t withoutValue = 0;
  std::string origin;
};

class ZenthoMachine {
 public:
  ZenthoMachine();

  // Constant register n (0-255), channel c; a constant read that was not
  // given fails the run.
  void SetConstant(uint32_t n, uint32_t c, float value);
  void SetConstantBits(uint32_t n, uint32_t c, uint32_t bits);
  // Channel c of absolute constant n (0-255): the bank that words with
  // literal constant addressing read (the record's absolute constants).
  void SetAbsoluteConstantBits(uint32_t n, uint32_t c, uint32_t bits);
  // Gives channel c of constant n the value unless it has one; takes it away.
  void FillConstant(uint32_t n, uint32_t c, float value);
  void ClearConstant(uint32_t n, uint32_t c);
  // Whether channel c of constant n has a value.
  bool ConstantGiven(uint32_t n, uint32_t c) const;
  // Integer (loop) constant n (0-31): count, start, step.
  void SetLoopConstant(uint32_t n, int32_t count, int32_t start, int32_t step);
  // Boolean constant n (0-255).
  void SetBoolConstant(uint32_t n, bool value);
  // Register r (0-63) before the run (pixel inputs).
  void SetRegister(uint32_t r, const MachineVec4& value);
  // Lane c of register r before the run; its other lanes stay as they are.
  void SetRegisterLane(uint32_t r, uint32_t c, float value);
  // Register r holds no value; `origin` names why in the reason of a run
  // that exports or decides on a value computed from it.
  void SetRegisterWithoutValue(uint32_t r, const std::string& origin);
  // The same for lane c of register r alone.
  void SetRegisterLaneWithoutValue(uint32_t r, uint32_t c, const std::string& origin);
  // A vertex run: a parameter export (targets 0-47) of a value nothing gave
  // is kept as a lane without value (MachineExport::withoutValue) instead of
  // ending the run, since only a pixel stage that uses it makes it matter
  // (a vertex output whose pixel input feeds nothing the colour needs). The
  // position and the other special targets still end the run.
  void KeepParameterExportsWithoutValue() { keepExportsWithoutValue_ = true; }
  // The element a vertex fetch of fetch constant n delivers (x, y, z, w;
  // components its format does not hold read as 0, 0, 0, 1).
  void SetVertexElement(uint32_t n, const MachineVec4& value);
  // Marks fetch constant n as one the driver binds no vertex data to: the
  // channels a vertex fetch of it writes hold no value.
  void SetUnboundVertexElement(uint32_t n);
  // The colour every SAMPLE of fetch constant t returns.
  void SetTexture(uint32_t t, const MachineVec4& colour);
  // Makes every SAMPLE of fetch constant t return the coordinates it was
  // taken at (the three selected source channels, and 1 in w) instead of a
  // colour, so that a test sees the coordinates a lookup computed.
  void SetCoordinateTexture(uint32_t t);

  // Runs the image: `cfWords` CF words followed by the instruction area.
  // False with `error` set when the run meets something it does not know.
  // A pixel run (one that does not keep parameter exports without value)
  // fails when it ends with an export lane computed from a value nothing
  // gave and no kill fired; the reason names the export that left it so. A
  // lane exported again from a given value, as code that exports before a
  // loop and again in it does, is no fault.
  bool Run(const uint8_t* image, uint32_t bytes, uint32_t cfWords, std::string& error);

  // Exports by target number (62 position, 63 point size/misc, 61 depth,
  // otherwise the slot or colour number).
  const std::map<uint32_t, MachineExport>& Exports() const { return exports_; }
  bool Killed() const { return killed_; }
  // The CCALL words the run went through (a subroutine called twice counts
  // twice).
  uint32_t CallsRun() const { return callsRun_; }
  MachineVec4 Register(uint32_t r) const { return regs_[r & 63]; }
  bool Predicate() const { return pred_; }

 private:
  bool Fail(std::string& error, const std::string& why);
  bool Finish(std::string& error);
  bool RunClause(const uint8_t* image, uint32_t bytes, uint64_t cf, std::string& error);
  bool Alu(const uint32_t w[3], std::string& error);
  bool Fetch(const uint32_t w[3], std::string& error);
  bool ReadSource(const uint32_t w[3], int source, MachineVec4& out, std::string& error);
  // How constant source `source` (1-3) of the word is addressed.
  struct ConstantAccess {
    bool absolute = false;  // the absolute (literal) bank
    bool relative = false;  // indexed by the address register
  };
  bool ConstantAddressing(const uint32_t w[3], int source, ConstantAccess& access, std::string& error);

  MachineVec4 regs_[64];
  float constants_[256][4];
  uint8_t constantSet_[256];
  float absolute_[256][4];
  uint8_t absoluteSet_[256];
  int32_t loops_[32][3];
  bool loopSet_[32];
  std::map<uint32_t, bool> bools_;
  std::map<uint32_t, MachineVec4> vertexElements_;
  std::set<uint32_t> unboundElements_;
  std::map<uint32_t, MachineVec4> textures_;
  std::set<uint32_t> coordinateTextures_;
  std::map<uint32_t, MachineExport> exports_;
  bool pred_ = false;
  bool killed_ = false;
  uint32_t callsRun_ = 0;
  bool keepExportsWithoutValue_ = false;
  float prevScalar_ = 0.0f;
  int32_t addressRegister_ = 0;
  // Whether MOVA loaded the address register from given values, and if not
  // where its value came from.
  bool addressDefined_ = false;
  std::string addressOrigin_ = "no MOVA loaded it";
  void SetDefined(uint32_t r, uint32_t c, bool defined);

  // Register channels holding a value that was given or computed from given
  // values (bit c of entry r); a read of another channel, or of a constant
  // channel not given, taints what it computes, and a tainted export or
  // predicate or kill ends the run.
  uint8_t defined_[64];
  // Tainted swizzled source channels of the word: bit 4 (source - 1) + c.
  uint32_t taint_ = 0;
  // Where the taint came from: per source of the word, and per register the
  // first value nothing gave that reached it.
  std::string origin_[3][4];
  std::string registerOrigin_[64][4];
  uint32_t word_ = 0;  // instruction word being run, for messages
  std::string clauseWhere_;  // the CF word of the clause being run, for messages
  // A pixel run: per export target and channel, why the channel holds no
  // value (the channel was last exported from a value nothing gave), or
  // empty.
  std::map<uint32_t, std::array<std::string, 4>> pendingExports_;
};

}  // namespace vxtest
