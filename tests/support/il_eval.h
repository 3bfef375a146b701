// A reference evaluator of IL code for the tests: runs one function's literal
// definitions and code tokens over a register file of four 32-bit lanes per
// register, keyed by (register type, number), in IEEE single precision.
//
// It is written from the meaning of the IL format alone (register and
// modifier tokens, selects, invert, bias, times two, sign, divide component,
// abs, negate and clamp of a source, write masks, result shift and saturate
// of a destination, structured conditionals and switches, cmp and the float
// opcodes), so the translator's numeric results can be checked against the
// C++ library. The integer and bit opcodes work on the lanes' bits (a
// negated source is the two's complement), compares give all ones or 0, and
// cvt converts by its formats (a 16-bit format uses a lane's low 16 bits:
// i16 sign-extends, u16 zero-extends, f16 is IEEE binary16 rounded to
// nearest even; float to integer truncates toward zero). round_nearest
// rounds half to even, clg is the ceiling. A switch compares its selector's
// x lane, an integer held as a float value, with each case label.
// Register-relative operands (an index register token follows) add the
// index register's selected lane, read as a signed integer, to the register
// number. Run takes one function's literals and code and refuses addressing
// through the address register; RunStream takes a whole stage stream (see
// there) and evaluates it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxtest {

class ILEvaluator {
 public:
  using Lanes = std::array<uint32_t, 4>;

  void Set(uint32_t type, uint32_t number, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f);
  void SetBits(uint32_t type, uint32_t number, const Lanes& lanes);
  float Get(uint32_t type, uint32_t number, int component) const;
  Lanes GetBits(uint32_t type, uint32_t number) const;
  // The lanes a register has been given (bit k for lane k): 0 for one never
  // set, defined or written.
  uint32_t WrittenLanes(uint32_t type, uint32_t number) const;
  // The numbers of the registers of a type that hold any lane, in order.
  std::vector<uint32_t> WrittenRegisters(uint32_t type) const;
  // Lanes that hold no defined value (bit k for lane k): SetUndefined marks
  // them, with where they come from (an input nothing binds, an
  // interpolator no vertex output feeds); an instruction's result lane
  // computed from one holds none either. A branch on one runs the rest of
  // the program both ways, and the run ends unless both give the same
  // outputs; a kill, switch, index or address computed from one ends it.
  // Set and SetBits give all four lanes values.
  void SetUndefined(uint32_t type, uint32_t number, uint32_t lanes, const std::string& origin);
  uint32_t UndefinedLanes(uint32_t type, uint32_t number) const;
  std::string UndefinedOrigin(uint32_t type, uint32_t number) const;

  // A declaration of a whole stream, in stream order.
  struct Declaration {
    uint32_t opcode = 0;            // dclv, dclvout, dclpi, dclpin, dcldef or the indexed temporary array
    uint32_t control = 0;           // the instruction token's bits 16-29
    uint32_t type = 0, number = 0;  // the declared register (full-precision register type)
    uint32_t modifier = 0;          // the primary modifier token, 0 when there is none
    uint32_t size = 0;              // indexed temporary arrays: the number of elements
  };

  // Runs a whole stage stream as the link entry hands it to the back end
  // (language and version tokens, declarations, literal definitions, the
  // main program up to endmain, then the functions up to end). The caller
  // sets the inputs and uniforms beforehand (Set, SetBits) and reads the
  // outputs afterwards (Get, GetBits, WrittenLanes). False, with a reason,
  // on anything the evaluator does not know: an opcode, a modifier, a
  // register read before anything gave it a value (temporaries excepted: an
  // unwritten lane reads 0), an input the stream does not declare (a pixel
  // stream's undeclared interpolator reads as NaN instead, so that only a
  // value computed from it shows), an element outside its indexed temporary
  // array, a loop that runs too long. A vertex stream writes interpolators
  // whether or not it declares them. cvt converts as the target does: no
  // lane holds half-precision bits, a 16-bit float is a single-precision
  // value, a float to a 16-bit integer truncates without a 16-bit clamp.
  bool RunStream(const std::vector<uint32_t>& tokens, std::string& error);
  // The shader type of the last stream run: 0 vertex, 1 pixel.
  uint32_t ShaderType() const { return shaderType_; }
  // Whether a kill of the last stream run met a negative component.
  bool Killed() const { return killed_; }
  const std::vector<Declaration>& Declarations() const { return declarations_; }
  // The elements of the indexable temporary arrays (x and xh registers).
  Lanes GetElementBits(uint32_t array, uint32_t element) const;
  float GetElement(uint32_t array, uint32_t element, int component) const;
  void SetElementBits(uint32_t array, uint32_t element, const Lanes& lanes);
  // The texture model of the stream path: every texld, texldb and texldd of
  // sampler stage t returns this colour (one colour per stage, whatever the
  // coordinate, bias, level, gradients or texel offset). A lookup of a stage
  // that was not given one, or in shadow mode, ends the run.
  void SetTexture(uint32_t stage, const std::array<float, 4>& colour) { textures_[stage] = colour; }

  // The full-precision register type a half-precision one names (the
  // evaluator computes in single precision); other types unchanged.
  static uint32_t CanonicalType(uint32_t type);

  // Runs the literal definitions, then the code. False, with a reason, on a
  // token the evaluator does not know or a program that runs off its end.
  bool Run(const std::vector<uint32_t>& literals, const std::vector<uint32_t>& code, std::string& error);

 private:
  struct Source {
    uint32_t type = 0, number = 0, modifier = 0x3210;  // default: x y z w
  };
  struct Destination {
    uint32_t type = 0, number = 0, modifier = 0xFF & 0x55;
  };
  bool ReadRegister(const std::vector<uint32_t>& t, size_t& at, uint32_t& type, uint32_t& number, uint32_t& modifier,
                    bool& hasModifier, std::string& error);
  std::array<float, 4> Read(const Source& s) const;
  void Write(const Destination& d, const std::array<float, 4>& v);
  Lanes ReadBits(const Source& s) const;
  void WriteBits(const Destination& d, const Lanes& v);
  void Apply(uint32_t op, uint32_t control, const Destination& d, const Source* s, int n);
  // The register file, for running the rest of a program both ways of a
  // branch on a value nothing gave.
  struct State {
    std::map<uint64_t, Lanes> registers;
    std::map<uint64_t, uint8_t> written, undefined;
    std::map<uint64_t, std::string> origins;
    bool killed = false;
  };
  State Save() const;
  void Restore(const State& state);
  // Whether this state's outputs (the registers the stage hands on, and the
  // kill) are those of `other`.
  bool SameOutputs(const State& other) const;
  // Joins `other` into this state where two ways of a branch on a value
  // nothing gave meet again: each lane the two leave different (a value,
  // written or not, defined or not) holds no value from then on, its origin
  // the branch on `origin`. With `onlyIfSame`, a join that would leave a
  // lane different changes nothing and answers false.
  bool JoinWith(const State& other, const std::string& origin, bool onlyIfSame);
  // Whether register `key` is one the stage hands on.
  bool IsOutput(uint64_t key) const;
  // False, with the branch named, when an output lane holds a branch's
  // choice (JoinWith) at the end of the run.
  bool OutputsFreeOfBranches(std::string& error) const;
  uint32_t SourceUndefined(const Source& s) const;
  std::string SourceOrigin(const Source& s) const;
  uint32_t ResultUndefined(uint32_t op, uint32_t control, const Source* s, int n, std::string& origin) const;
  void MarkWritten(const Destination& d, uint32_t undefined, const std::string& origin);

  std::map<uint64_t, Lanes> registers_;
  // The first fault met while applying an instruction (division by zero, a
  // select or modifier the evaluator does not know); empty while none.
  mutable std::string fault_;
  uint32_t shaderType_ = 0;
  // cvt as the target computes it (RunStream) or by IEEE binary16 bits (Run).
  bool targetConversions_ = false;
  bool killed_ = false;
  std::vector<Declaration> declarations_;
  std::map<uint32_t, std::array<float, 4>> textures_;
  // The lanes each register has been given (bit k: lane k), by Set, SetBits,
  // a definition or a write.
  std::map<uint64_t, uint8_t> written_;
  // The lanes that hold no defined value, and where the first such value
  // that reached each register came from.
  std::map<uint64_t, uint8_t> undefined_;
  std::map<uint64_t, std::string> origins_;
};

}  // namespace vxtest
