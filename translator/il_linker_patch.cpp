// The code patchers: copy each translated function's IL tokens into a stage's
// stream, renumbering every register operand from the function's provisional
// numbering into the stage's (through the function's register tables, its
// bases, or not at all), renumbering samplers and callees, inlining every
// function that takes sampler parameters at its call sites, dropping the
// frame of main and of the global-scope function, and recording literal
// definitions and reads for the constant packing. Also the indexable-temp
// declarations of a stage.
//
// Every table entry and call-site or parameter position read from a function
// record is checked: a position outside its table, an entry without a
// register, a missing binding or a broken instruction fails the stage with a
// line in the info log instead of writing a wrong register.
#include <algorithm>
#include <cstring>
#include <string>

#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/il_linker_records.h"
#include "translator/kyv_function.h"

namespace {

// Flags in an operand token that announce further words. The words follow the token in a fixed
// order: the modifier (kModifier), the words of relative addressing, then the offset (kOffset).
// Reading or writing them in another order puts every later token out of step.
constexpr uint32_t kModifier = 1u << 23;
constexpr uint32_t kOffset = 1u << 27;
// Set in a float constant's number when the rest of the number is a position in the function's
// uniform tables and not a constant of its own.
constexpr uint32_t kUniformBit = 0x8000u;
// Set in a sampler number when the low seven bits are the position of a sampler parameter: 0x82 is
// parameter 2.
constexpr uint32_t kParameterBit = 0x80u;

uint32_t Number(uint32_t t) { return t & 0xFFFFu; }
uint32_t Type(uint32_t t) { return (t >> 16) & 0x7Fu; }
uint32_t Relative(uint32_t t) { return (t >> 24) & 3u; }
// Replaces only the low 16 bits, so the type, the relative mode and the flag bits survive and
// callers can go on testing them on the renumbered token. A result outside 16 bits is cut down to
// its low 16.
uint32_t WithNumber(uint32_t t, int64_t n) { return (t & ~0xFFFFu) | (static_cast<uint32_t>(n) & 0xFFFFu); }

// What follows an opcode token.
enum class Layout { kLone, kOperands, kSampling, kDestinationOnly, kThreeTokens, kCase, kSpecial };

// The defaults describe an opcode without operands. An opcode that ShapeOf does not list is
// therefore copied as one token and the word after it is read as the next opcode, so a wrong
// operand count here misreads the rest of the function.
struct Shape {
  Layout layout = Layout::kLone;
  int destinations = 0;
  int sources = 0;
};

// The opcode classes. Both languages' translators write logp (61, one source)
// and imul (149, two sources), and ES 1.00 compiles also write the integer
// and selection opcodes of the ES 3.00 classes (inot, inegate, round_nearest;
// ior, ixor, imin, the shifts, umod, umin; cmov_logical), so both tables know
// them; only ES 3.00 code writes switch (114), and only ES 1.00 code ifnz
// (53) with a source.
Shape ShapeOf(uint32_t op, bool halti) {
  switch (op) {
    case 1: case 2: case 4: case 5: case 11: case 18: case 37: case 38: case 44: case 45: case 48: case 49:
    case 51: case 56: case 58: case 60: case 61: case 71: case 72: case 76: case 77: case 81: case 85: case 87:
    case 88: case 90: case 92: case 99: case 142: case 154: case 168: case 169: case 170: case 171: case 180:
    case 348:
      return {Layout::kOperands, 1, 1};
    case 3: case 19: case 31: case 32: case 34: case 35: case 65: case 68: case 73: case 78: case 82: case 91:
    case 143: case 144: case 145: case 147: case 148: case 149: case 151: case 152: case 153: case 155: case 156:
    case 157: case 158: case 159: case 160: case 162: case 163: case 164: case 165: case 166: case 172: case 176:
    case 178: case 349:
      return {Layout::kOperands, 1, 2};
    case 10: case 13: case 33: case 47: case 63: case 64: case 146: case 173:
      return {Layout::kOperands, 1, 3};
    case 53:
      return halti ? Shape{} : Shape{Layout::kOperands, 0, 1};
    case 55: case 62: case 111: case 112:
      return {Layout::kOperands, 0, 1};
    case 114:
      return halti ? Shape{Layout::kOperands, 0, 1} : Shape{};
    case 52:
      return {Layout::kOperands, 0, 2};
    case 93: case 136:
      return {Layout::kSampling, 1, 1};
    case 94: case 137:
      return {Layout::kSampling, 1, 2};
    case 95:
      return {Layout::kSampling, 1, 3};
    case 134: case 135:
      return halti ? Shape{Layout::kSampling, 1, 1} : Shape{};
    case 139: case 140:
      return halti ? Shape{Layout::kSampling, 1, 2} : Shape{};
    case 138: case 289: case 291:
      return halti ? Shape{Layout::kSampling, 1, 3} : Shape{};
    case 290:
      return halti ? Shape{Layout::kSampling, 1, 4} : Shape{};
    case 22: case 26:
      return {Layout::kDestinationOnly, 1, 0};
    case 125: case 126:
      return halti ? Shape{Layout::kDestinationOnly, 1, 0} : Shape{};
    case 119:
      return {Layout::kThreeTokens, 0, 0};
    case 118:
      return halti ? Shape{Layout::kThreeTokens, 0, 0} : Shape{};
    case 105:
      return halti ? Shape{Layout::kCase, 0, 0} : Shape{};
    // These need more than a count of operands; Patch handles them one by one in its inner switch,
    // where those without a case of their own are copied as a single token.
    case 8: case 15: case 28: case 50: case 83: case 110:
      return {Layout::kSpecial, 0, 0};
    default:
      return {};
  }
}

// Literal-constant registers shared by every function.
bool ReservedDefinition(uint32_t n) { return (n >= 207 && n <= 220) || (n >= 239 && n <= 251); }

// Components of a scalar or vector shape; 1 for any other.
uint32_t VectorSize(uint32_t dimension) { return dimension >= 1 && dimension <= 12 ? (dimension - 1) % 3 + 2 : 1; }

// The sampling opcodes whose token also carries the sampler in bits 24-27.
bool CarriesLowSampler(uint32_t op) { return (op >= 136 && op <= 140) || (op >= 289 && op <= 291); }
bool IsTextureLoad(uint32_t op) { return op == IL_OP_TEXLD || op == IL_OP_TEXLDB || op == IL_OP_TEXLDD; }

// Walks one function's tokens with a read cursor and appends the result to the stage's stream.
// Everything held by reference belongs to the stage and is shared with the nested Patcher that
// Call creates for an inlined callee, so positions recorded in decls_ and uses_ are all indexes
// into the same stream.
class Patcher {
 public:
  Patcher(TKyvLinker& linker, bool halti, std::vector<KyvFunction*>& functions, std::vector<int32_t>& tempBase,
          std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase, std::vector<uint32_t>& out,
          int globalFunctionCount, SymbolMapByName& samplers, std::vector<ConstDecl>& decls,
          std::vector<ConstUse>& uses)
      : linker_(linker),
        halti_(halti),
        functions_(functions),
        tempBase_(tempBase),
        constBase_(constBase),
        loopBase_(loopBase),
        out_(out),
        globalFunctionCount_(globalFunctionCount),
        samplers_(samplers),
        decls_(decls),
        uses_(uses) {}

  // Returns 0 on success and 1 on failure. A failure leaves the words written so far in the
  // output, so the stream is usable only after a 0.
  int Patch(const std::vector<uint32_t>& source, int index, bool inlined);

 private:
  // Returns false in every case, so a caller can log and give up in one return statement.
  bool Fail(const std::string& message) {
    linker_.ErrorToInfoLog(message.c_str());
    return false;
  }
  // The entry of a per-function table at a position; false when the
  // position lies outside it or the entry names no register.
  bool Entry(const std::vector<int32_t>& table, int64_t at, const char* what, const KyvFunction& f, int32_t& value) {
    // The position is compared as a signed 64-bit value, so neither a negative position nor a
    // large one can wrap into the table. A negative entry counts as no register.
    if (at < 0 || at >= static_cast<int64_t>(table.size()) || table[static_cast<size_t>(at)] < 0) {
      return Fail(std::string(what) + " register " + std::to_string(at) + " of function " + f.name +
                  " has no linked register");
    }
    value = table[static_cast<size_t>(at)];
    return true;
  }
  // Bases are indexed by the function's position in functions_. Only that position is checked: a
  // negative base is accepted and added as it is, unlike a negative table entry in Entry.
  bool Base(const std::vector<int32_t>& bases, int index, const char* what, int64_t& value) {
    if (index < 0 || static_cast<size_t>(index) >= bases.size()) return Fail(std::string("no ") + what + " base");
    value = bases[static_cast<size_t>(index)];
    return true;
  }
  // The operand readers get their words through this bounds check, so a truncated instruction ends
  // in an error and not in a read past the vector. The cursor moves only on success.
  bool Take(uint32_t& t) {
    if (at_ >= source_->size()) return Fail("an instruction runs past the end of its function");
    t = (*source_)[at_++];
    return true;
  }
  bool Copy() {
    uint32_t t = 0;
    if (!Take(t)) return false;
    out_.push_back(t);
    return true;
  }
  // Three ranges of provisional temporaries: below 4608 the number is kept, from 4608 to 8191 it
  // is looked up as a global register, and from 8192 on the function's own base is added. With a
  // base of -8000, register 8200 becomes 200.
  bool TempRule(uint32_t n, int64_t& result) {
    if (n < 4608) {
      result = n;
    } else if (n < 8192) {
      auto it = f_->globalRegisterMap.find(static_cast<int>(n));
      // A global without a mapped symbol falls back to a fixed shift that moves the whole range
      // down by 3584: 4608 becomes 1024 and 8191 becomes 4607.
      result = it != f_->globalRegisterMap.end() && it->second != nullptr ? int64_t{it->second->GetILID() & 0xFFFFu}
                                                                         : int64_t{n} - 3584;
    } else {
      int64_t base = 0;
      if (!Base(tempBase_, index_, "temporary", base)) return false;
      result = int64_t{n} + base;
    }
    return true;
  }
  bool Destination();
  bool SourceOperand();
  bool Sampling(uint32_t op, const Shape& shape);
  bool Call();
  bool Definition();
  bool Sampler(uint32_t number, int64_t& result);

  TKyvLinker& linker_;
  // Chosen by the entry point, PatchCode or PatchCodeHalti. It selects the opcode table and the
  // rules for uniforms, indexable temps, uniform blocks and sampler tokens.
  bool halti_;
  std::vector<KyvFunction*>& functions_;
  std::vector<int32_t>& tempBase_;
  std::vector<int32_t>& constBase_;
  std::vector<int32_t>& loopBase_;
  std::vector<uint32_t>& out_;
  int globalFunctionCount_;
  SymbolMapByName& samplers_;
  std::vector<ConstDecl>& decls_;
  std::vector<ConstUse>& uses_;

  // The function being patched and the read position in its tokens.
  KyvFunction* f_ = nullptr;
  int index_ = 0;
  const std::vector<uint32_t>* source_ = nullptr;
  size_t at_ = 0;
};

// Renumbers temporaries and vertex attributes; a register of another type keeps its number. The
// following words are consumed in the order modifier, relative, offset.
bool Patcher::Destination() {
  uint32_t t = 0;
  if (!Take(t)) return false;
  const uint32_t type = Type(t);
  if (type == IL_REGTYPE_TEMP || type == IL_REGTYPE_HALF_TEMP) {
    int64_t n = 0;
    if (!TempRule(Number(t), n)) return false;
    t = WithNumber(t, n);
  } else if (type == IL_REGTYPE_VERTEX || type == IL_REGTYPE_HALF_VERTEX) {
    int32_t n = 0;
    if (!Entry(f_->attributeIdTable, Number(t), "attribute", *f_, n)) return false;
    t = WithNumber(t, n);
  }
  out_.push_back(t);
  if ((t & kModifier) && !Copy()) return false;
  // In mode 2 the index is itself a temporary with a provisional number, so it needs the same rule
  // as the operand; the word after it is copied. Mode 1 has a single word that names nothing to
  // renumber here.
  if (Relative(t) == 2) {
    uint32_t r = 0;
    if (!Take(r)) return false;
    int64_t n = 0;
    if (!TempRule(Number(r), n)) return false;
    out_.push_back(WithNumber(r, n));
    if (!Copy()) return false;
  } else if (Relative(t) == 1 && !Copy()) {
    return false;
  }
  return (t & kOffset) == 0 || Copy();
}

bool Patcher::SourceOperand() {
  uint32_t t = 0;
  if (!Take(t)) return false;
  const uint32_t type = Type(t);
  const uint32_t number = Number(t);
  // Kept as an index and not as a pointer, because the stream may reallocate while it grows. It is
  // used below to set a flag on the token already written and to record a constant read.
  const size_t position = out_.size();
  bool recordUse = false;
  // Added to every component select of the modifier (the register field a
  // packed value lives in).
  int64_t field = -1;
  bool indexable = false;
  switch (type) {
    case IL_REGTYPE_CONST_FLOAT:
    case IL_REGTYPE_CONST_HALF:
      // The number is split into the flag and a 15-bit position: 0x8003 reads entry 3 of both
      // uniform tables. The register and the field must both be present, otherwise the operand
      // keeps the defaults of register 0 and field 0.
      if (number & kUniformBit) {
        const uint32_t u = number & 0x7FFFu;
        int64_t reg = 0;
        field = 0;
        if (u < f_->uniformIdTable.size() && u < f_->uniformFieldTable.size()) {
          const int32_t id = f_->uniformIdTable[u];
          // ES 3.00 code treats both -1 and -2 as no register, while ES 1.00 code treats only -1
          // that way.
          const bool isRegister = halti_ ? (id != -2 && id != -1) : id != -1;
          if (isRegister && f_->uniformFieldTable[u] >= 0) {
            reg = id & 0x7FFF;
            field = f_->uniformFieldTable[u];
          }
        }
        // A uniform without a linked register reads register 0.
        t = WithNumber(t, reg);
      } else {
        // Reserved constants have the same number in every function, so adding this function's
        // base would make the read miss the shared register. ES 3.00 code has one more such
        // number, 262.
        const bool reserved = ReservedDefinition(number) || (halti_ && number == 262);
        if (!reserved) {
          int64_t base = 0;
          if (!Base(constBase_, index_, "constant", base)) return false;
          t = WithNumber(t, int64_t{number} + base);
        }
        // Reads of reserved constants are recorded only for ES 3.00 code; reads of a function's
        // own constants are recorded for both languages.
        recordUse = !reserved || halti_;
      }
      break;
    case IL_REGTYPE_CONST_INT: {
      int64_t base = 0;
      if (!Base(loopBase_, index_, "loop constant", base)) return false;
      t = WithNumber(t, int64_t{number} + base);
      recordUse = true;
      break;
    }
    case IL_REGTYPE_TEMP:
    case IL_REGTYPE_HALF_TEMP: {
      int64_t n = 0;
      if (!TempRule(number, n)) return false;
      t = WithNumber(t, n);
      break;
    }
    case IL_REGTYPE_VERTEX:
    case IL_REGTYPE_HALF_VERTEX: {
      int32_t n = 0;
      if (!Entry(f_->attributeIdTable, number, "attribute", *f_, n)) return false;
      t = WithNumber(t, n);
      break;
    }
    // A varying may be packed into part of a register, so it needs two lookups, the register and
    // its first component. Either one missing fails the stage.
    case IL_REGTYPE_INTERP:
    case IL_REGTYPE_HALF_INTERP: {
      int32_t n = 0;
      if (!Entry(f_->varyingIdTable, number, "varying", *f_, n)) return false;
      int32_t component = 0;
      if (!Entry(f_->varyingFieldTable, number, "varying", *f_, component)) return false;
      t = WithNumber(t, n);
      field = component;
      break;
    }
    // ES 3.00 code keeps the indexable temp's number, while ES 1.00 code passes it through the
    // rule for ordinary temporaries. In both, a mode 2 index is still renumbered below.
    case IL_REGTYPE_ITEMP:
    case IL_REGTYPE_HALF_ITEMP:
      indexable = true;
      if (!halti_) {
        int64_t n = 0;
        if (!TempRule(number, n)) return false;
        t = WithNumber(t, n);
      }
      break;
    case IL_REGTYPE_BUFF:
      if (halti_) {
        int32_t n = 0;
        if (!Entry(f_->uniformBlockIdTable, number, "uniform block", *f_, n)) return false;
        t = WithNumber(t, n);
        indexable = true;
      }
      break;
    default:
      break;
  }
  out_.push_back(t);
  size_t modifierPosition = 0;
  if (t & kModifier) {
    uint32_t m = 0;
    if (!Take(m)) return false;
    modifierPosition = out_.size();
    // Only a field above 0 changes the selects: -1 means that no packed value is involved, and 0
    // means that it already starts at the first component.
    out_.push_back(field > 0 ? ShiftSourceSwizzle(m, 0, static_cast<uint32_t>(field)) : m);
  }
  if (indexable && Relative(t) == 2) {
    uint32_t r = 0;
    if (!Take(r)) return false;
    int64_t n = 0;
    if (!TempRule(Number(r), n)) return false;
    out_.push_back(WithNumber(r, n));
    if (!Copy()) return false;
  } else if (Relative(t) != 0 && !Copy()) {
    return false;
  }
  if (halti_ && type == IL_REGTYPE_BUFF) {
    // The element word, relative to the block here, is moved on to the
    // block's own constant once the stage's blocks are placed; a read
    // without one reads the block's first element.
    TKyvLinker::BlockElementRead read;
    // Taken before the element word is written, so it is the index of that word in either branch
    // below.
    read.position = out_.size();
    read.buffer = Number(t);
    if (t & kOffset) {
      if (!Copy()) return false;
    } else {
      // The token is already in the stream without the offset flag. The flag has to be added
      // there, or the word pushed next would be taken for the following operand.
      out_[position] |= kOffset;
      out_.push_back(0);
    }
    // The record is filed under the linker's current stage, so assemblingStage must be set before
    // the code of that stage is patched.
    linker_.blockElementReads[linker_.assemblingStage].push_back(read);
  } else if ((t & kOffset) && !Copy()) {
    return false;
  }
  // A modifier position of 0 means that the operand has none. It cannot be mistaken for a real
  // one, since a modifier always comes after its operand token.
  if (recordUse) uses_.push_back({position, modifierPosition});
  return true;
}

// A plain number goes through the function's own sampler table. A parameter number goes through
// the bindings that Call set up, so it resolves only while the function is being inlined.
bool Patcher::Sampler(uint32_t number, int64_t& result) {
  if ((number & kParameterBit) == 0) {
    int32_t id = 0;
    if (!Entry(f_->samplerIdTable, number, "sampler", *f_, id)) return false;
    result = id;
    return true;
  }
  const uint32_t p = number & 0x7Fu;
  if (p >= f_->parameterBindings.size() || f_->parameterBindings[p] == nullptr) {
    return Fail("sampler parameter " + std::to_string(p) + " of function " + f_->name + " is not bound");
  }
  const Symbol* bound = f_->parameterBindings[p];
  // The name up to its element index; a sampler without a merged entry
  // reads sampler 0.
  std::string name = bound->GetName();
  // The merged table holds whole arrays under their bare name, so "tex[2]" is looked up as "tex".
  // The element is added back below: with the array at sampler 3 and element index 2, the result
  // is 5.
  const size_t bracket = name.find('[');
  if (bracket != std::string::npos) name.resize(bracket);
  auto it = samplers_.find(name);
  result = 0;
  if (it != samplers_.end() && it->second != nullptr) {
    result = it->second->GetILID();
    if (it->second->GetIsArray()) result += bound->GetElementIndex();
  }
  return true;
}

// Unlike the other layouts, this one takes the opcode token itself, because the sampler number
// lies inside it in bits 16 to 23. The edits stop at bit 27, so the flags in bits 29 to 31 can
// still be tested afterwards.
bool Patcher::Sampling(uint32_t op, const Shape& shape) {
  uint32_t t = 0;
  if (!Take(t)) return false;
  int64_t sampler = 0;
  if (!Sampler((t >> 16) & 0xFFu, sampler)) return false;
  t = (t & ~0x00FF0000u) | (static_cast<uint32_t>(sampler) & 0xFFu) << 16;
  // The ES 3.00 translator writes the sampler a second time in bits 24-27:
  // keep both copies naming the same sampler.
  if (halti_ && CarriesLowSampler(op)) t = (t & ~0x0F000000u) | (static_cast<uint32_t>(sampler) & 0xFu) << 24;
  out_.push_back(t);
  if (halti_ && ((t >> 29) & 1u) && !Copy()) return false;
  // The texld family's modifier words: the primary (bit 31) first, then the
  // secondary with the texel offsets (bit 30).
  if (IsTextureLoad(op)) {
    if (((t >> 31) & 1u) && !Copy()) return false;
    if (((t >> 30) & 1u) && !Copy()) return false;
  }
  if (!Destination()) return false;
  for (int k = 0; k < shape.sources; ++k) {
    if (!SourceOperand()) return false;
  }
  return true;
}

// Patch has consumed the call opcode without writing it, because only here is it known whether a
// call remains. A callee without sampler parameters gets a real call; for any other, the arguments
// are bound and its body is written in place of the call.
bool Patcher::Call() {
  uint32_t c = 0;
  if (!Take(c)) return false;
  if (c >= f_->callSites.size()) return Fail("call " + std::to_string(c) + " of function " + f_->name + " has no call site");
  // Call sites count positions after the global functions, while functions_ starts with them:
  // position 2 with one global function is callee 3.
  const int64_t callee = int64_t{f_->callSites[c].position} + globalFunctionCount_;
  if (callee < 0 || callee >= static_cast<int64_t>(functions_.size()) ||
      functions_[static_cast<size_t>(callee)] == nullptr) {
    return Fail("call " + std::to_string(c) + " of function " + f_->name + " names no function");
  }
  KyvFunction* g = functions_[static_cast<size_t>(callee)];
  if (g->parameterCount == 0) {
    out_.push_back(IL_OP_CALL);
    // The same position in functions_ that Patch writes after the callee's own function opcode,
    // which is how the two match.
    out_.push_back(static_cast<uint32_t>(callee));
    return true;
  }
  for (uint32_t k = 0; k < g->parameterCount; ++k) {
    // The sampler arguments of all calls in a function form one list, read by a cursor that runs
    // on from call to call. Calls must therefore be patched in stream order, and each must consume
    // exactly its callee's parameter count.
    const size_t cursor = static_cast<size_t>(f_->argumentCursor);
    if (cursor >= f_->callArguments.size() || f_->callArguments[cursor] == nullptr) {
      return Fail("call of function " + g->name + " from " + f_->name + " lacks a sampler argument");
    }
    Symbol* argument = f_->callArguments[cursor];
    ++f_->argumentCursor;
    // The caller may pass on one of its own parameters. Its binding is substituted, so that
    // through any depth of inlining the callee is bound to an actual sampler. kNoId is excluded
    // first, since its value would otherwise be tested for the parameter bit.
    if (argument->GetILID() != kNoId && (argument->GetILID() & kParameterBit)) {
      const uint32_t p = argument->GetILID() & ~kParameterBit;
      if (p >= f_->parameterBindings.size() || f_->parameterBindings[p] == nullptr) {
        return Fail("sampler parameter " + std::to_string(p) + " of function " + f_->name + " is not bound");
      }
      argument = f_->parameterBindings[p];
    }
    // The translator samples the planes of an external image one by one as
    // sampler numbers that follow the parameter's own, which a bound
    // parameter cannot stand for: such a call cannot be linked.
    if (!halti_ && SamplerPlaneCount(argument->GetType().dimension) > 1 && linker_.options != nullptr &&
        linker_.options->profileSelector >= 0 && linker_.options->profileSelector <= 2) {
      return Fail("a sampler of several planes is passed to function " + g->name);
    }
    // Appended in parameter order to a list that must be empty at the start, so that entry p is
    // the binding of parameter p.
    g->parameterBindings.push_back(argument);
  }
  // The callee is patched with its own position and tables; its inlined
  // code continues the caller's stream.
  Patcher inner(linker_, halti_, functions_, tempBase_, constBase_, loopBase_, out_, globalFunctionCount_, samplers_,
                decls_, uses_);
  const int status = inner.Patch(g->code, static_cast<int>(callee), true);
  // Without this, the next call of the same function would append behind these bindings and sample
  // through the old ones.
  g->parameterBindings.clear();
  g->argumentCursor = 0;
  return status == 0;
}

// Rebases the register by the same function bases as the reads in SourceOperand, so that a
// definition and its reads keep naming one register.
bool Patcher::Definition() {
  uint32_t reg = 0;
  if (!Take(reg)) return false;
  const uint32_t type = Type(reg);
  const uint32_t number = Number(reg);
  int64_t rebased = number;
  if (type == IL_REGTYPE_CONST_INT) {
    int64_t base = 0;
    if (!Base(loopBase_, index_, "loop constant", base)) return false;
    rebased += base;
  } else if (!ReservedDefinition(number)) {
    int64_t base = 0;
    if (!Base(constBase_, index_, "constant", base)) return false;
    rebased += base;
  }
  uint32_t written = WithNumber(reg, rebased);
  // A half constant is defined in the stream as a float one, while the record keeps the original
  // type in regType.
  if (type == IL_REGTYPE_CONST_HALF) written = (written & ~0x007F0000u) | IL_REGTYPE_CONST_FLOAT << 16;
  ConstDecl d;
  d.regType = type;
  d.number = static_cast<uint32_t>(rebased) & 0xFFFFu;
  // Points at the register token, one word after the definition opcode; the values follow it.
  d.position = out_.size();
  out_.push_back(written);
  for (uint32_t& v : d.values) {
    if (!Take(v)) return false;
    out_.push_back(v);
  }
  decls_.push_back(d);
  return true;
}

int Patcher::Patch(const std::vector<uint32_t>& source, int index, bool inlined) {
  if (index < 0 || static_cast<size_t>(index) >= functions_.size() || functions_[index] == nullptr) {
    Fail("no function at position " + std::to_string(index));
    return 1;
  }
  f_ = functions_[static_cast<size_t>(index)];
  index_ = index;
  source_ = &source;
  at_ = 0;
  // A frameless function loses its function opcode with the id, its returns and its end marker, so
  // its body joins the surrounding stream.
  const bool frameless = f_->name.empty() || f_->name == "main(" || inlined;
  // A function can be patched more than once when it is inlined at several sites; each pass must
  // start again at its first argument.
  f_->argumentCursor = 0;
  while (at_ < source.size()) {
    // The token is only looked at here. Each layout below has to consume it, or the loop would not
    // advance.
    const uint32_t t = source[at_];
    const uint32_t op = t & 0xFFFFu;
    const Shape shape = ShapeOf(op, halti_);
    bool ok = true;
    switch (shape.layout) {
      case Layout::kLone:
        out_.push_back(t);
        ++at_;
        break;
      case Layout::kThreeTokens:
        ok = Copy() && Copy() && Copy();
        break;
      case Layout::kCase:
        ok = Copy() && Copy();
        break;
      case Layout::kDestinationOnly:
        ok = Copy() && Destination();
        break;
      case Layout::kSampling:
        ok = Sampling(op, shape);
        break;
      case Layout::kOperands:
        ok = Copy();
        for (int k = 0; ok && k < shape.destinations; ++k) ok = Destination();
        for (int k = 0; ok && k < shape.sources; ++k) ok = SourceOperand();
        break;
      case Layout::kSpecial:
        ++at_;
        switch (op) {
          case IL_OP_FUNC: {
            // The translator's id is read to step over it and is then dropped; the function's
            // position is written instead.
            uint32_t id = 0;
            ok = Take(id);
            if (!ok || frameless) break;
            // A function with sampler parameters exists only inlined.
            if (f_->parameterCount != 0) return 0;
            out_.push_back(IL_OP_FUNC);
            out_.push_back(static_cast<uint32_t>(index));
            break;
          }
          case IL_OP_RET:
          case IL_OP_ENDFUNC:
            if (!frameless) out_.push_back(t);
            break;
          case IL_OP_CALL:
            ok = Call();
            break;
          // The word after the opcode gives the number of raw words that follow. They are copied
          // by count, since reading them as opcodes would misinterpret them.
          case IL_OP_COMMENT: {
            out_.push_back(t);
            uint32_t n = 0;
            ok = Take(n);
            if (ok) out_.push_back(n);
            for (uint32_t k = 0; ok && k < n; ++k) ok = Copy();
            break;
          }
          case IL_OP_DEF:
            out_.push_back(t);
            ok = Definition();
            break;
          default:
            out_.push_back(t);
            break;
        }
        break;
    }
    if (!ok) return 1;
  }
  return 0;
}

}  // namespace

void TKyvLinker::ErrorToInfoLog(const char* message) {
  TInfoSinkBase& sink = getInfoSink().info;
  sink.append("Error: ");
  sink.append(message != nullptr ? message : "");
  sink.append("\n");
}

// Also counts the bytes logged for the stage, with every stage other than 0 counted as the second.
// FailedStage depends on these counts, so text appended to the log in another way is not
// attributed to a stage.
void TKyvLinker::AppendStageError(int stage, const char* message) {
  getInfoSink().info.append(message);
  stageErrorBytes[stage == 0 ? 0 : 1] += std::strlen(message);
}

// Names a stage only if its errors make up everything in the info and debug logs. With 40 bytes
// logged, all from stage 1, the result is 1; with 10 further bytes from elsewhere it is -1, as it
// is for empty logs.
int TKyvLinker::FailedStage() {
  const size_t logged = getInfoSink().info.size() + getInfoSink().debug.size();
  for (int s = 0; s < 2; ++s) {
    if (stageErrorBytes[s] != 0 && stageErrorBytes[s] == logged) return s;
  }
  return -1;
}

// The unnamed int parameter is ignored. The result is that of Patcher::Patch, 0 for success.
int TKyvLinker::PatchCode(std::vector<KyvFunction*>& functions, const std::vector<uint32_t>& source,
                          std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase,
                          std::vector<int32_t>& loopBase, std::vector<uint32_t>& output, int index,
                          int globalFunctionCount, SymbolMapByName& samplers, std::vector<ConstDecl>& decls,
                          std::vector<ConstUse>& uses, int, bool inlined) {
  Patcher p(*this, false, functions, tempBase, constBase, loopBase, output, globalFunctionCount, samplers, decls,
            uses);
  return p.Patch(source, index, inlined);
}

int TKyvLinkerHalti::PatchCodeHalti(std::vector<KyvFunction*>& functions, const std::vector<uint32_t>& source,
                                    std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase,
                                    std::vector<int32_t>& loopBase, std::vector<uint32_t>& output, int index,
                                    int globalFunctionCount, SymbolMapByName& samplers, std::vector<ConstDecl>& decls,
                                    std::vector<ConstUse>& uses, int, bool inlined) {
  Patcher p(*this, true, functions, tempBase, constBase, loopBase, output, globalFunctionCount, samplers, decls,
            uses);
  return p.Patch(source, index, inlined);
}

// Declares every temp first; for a fragment stage it then copies the varyings that are read by
// index into their temps, because the copies need the declarations before them.
void TKyvLinker::SetupIndexableTempsIL(std::vector<uint32_t>& output, SymbolMapById& temps, bool es300,
                                       bool fragment) {
  auto size = [](const Symbol* s) { return s->GetITempSize(); };
  for (const auto& [id, s] : temps) {
    if (s == nullptr) continue;
    const uint32_t itemp = static_cast<uint32_t>(s->GetITempILID());
    output.push_back(IL_OP_INDEXED_TEMP_ARRAY);
    // The two declarations of a temp differ only in the type field, 0x1E here and 0x40 below. Both
    // tokens have bit 27 set, the offset flag, which announces the size word that follows.
    output.push_back((itemp & 0xFFFFu) | 0x81E0000u);
    output.push_back(size(s));
    output.push_back(IL_OP_INDEXED_TEMP_ARRAY);
    output.push_back((itemp & 0xFFFFu) | 0x8400000u);
    output.push_back(size(s));
  }
  if (!fragment) return;
  // Writes one move in the operand order the patcher reads: the destination token, its mask, its
  // offset, then the source token and its selects. The offset is the register within the temp.
  auto move = [&](uint32_t opcode, uint32_t destType, uint32_t itemp, uint32_t offset, uint32_t mask,
                  uint32_t srcType, uint32_t srcNumber, uint32_t selects) {
    output.push_back(opcode);
    output.push_back((itemp & 0xFFFFu) | destType << 16 | kModifier | kOffset);
    output.push_back(mask);
    output.push_back(offset);
    output.push_back((srcNumber & 0xFFFFu) | srcType << 16 | kModifier);
    output.push_back(selects);
  };
  for (const auto& [id, s] : temps) {
    if (s == nullptr) continue;
    const uint32_t regType = s->GetRegType();
    if (regType != IL_REGTYPE_INTERP && regType != IL_REGTYPE_HALF_INTERP) continue;
    const SymbolType& type = s->GetType();
    const uint32_t itemp = static_cast<uint32_t>(s->GetITempILID());
    if (type.dimension != SD_STRUCT) {
      if (itemp == 0xFFFFFFFEu || itemp == 0xFFFFFFFFu) continue;
      const uint32_t destType = type.precision == EbpHigh ? IL_REGTYPE_ITEMP : IL_REGTYPE_HALF_ITEMP;
      uint32_t opcode = IL_OP_MOV;
      // Both values hold opcode 348 in their low 16 bits and differ in the bits above, by the
      // varying's register type.
      if (es300 && type.basicType != EbtFloat) opcode = regType == IL_REGTYPE_INTERP ? 0x22015Cu : 0x55015Cu;
      // Each register of the temp takes one vector, or one column of a
      // matrix (every column whole, by the row count), from the varying's
      // field on; the temp holds it from x on.
      const uint32_t f = s->GetField() & 3u;
      const uint32_t d = type.dimension;
      const uint32_t components = d >= SD_VEC2 && d <= SD_MAT4X4 ? (d - 1) % 3 + 2 : 1;
      // The mask uses every second bit and the selects four bits per component; unused selects
      // repeat the field. A two-component vector at field 1 gives mask 0x05 and selects 0x1121, so
      // y and z land in x and y.
      uint32_t mask = 0, selects = 0;
      for (uint32_t c = 0; c < 4; ++c) {
        if (c < components) mask |= 1u << (2 * c);
        selects |= ((c < components ? f + c : f) & 3u) << (4 * c);
      }
      // Only the elements the stage uses are declared, so only theirs are
      // read; an array without a record of its elements is read whole.
      const std::vector<int>& used = s->GetArrayElementsUsed();
      const uint32_t elements = s->GetIsArray() ? std::max<uint32_t>(type.arraySize, 1) : 1;
      // Registers per array element. An array of 3 elements in 12 registers has 4 each, so
      // registers 4 to 7 belong to element 1. The result can be 0 if the size is below the element
      // count, hence the test before the division in the loop.
      const uint32_t perElement = size(s) / elements;
      for (uint32_t r = 0; r < size(s); ++r) {
        if (s->GetIsArray() && !used.empty() && perElement > 0 &&
            std::find(used.begin(), used.end(), static_cast<int>(r / perElement)) == used.end()) {
          continue;
        }
        move(opcode, destType, itemp, r, mask, regType, s->GetILID() + r, selects);
      }
      continue;
    }
    // Running register offsets, o into the varying and t into the temp. A matrix member advances
    // both by its column count and any other member by one: a vec3, a mat2 and a float start at 0,
    // 1 and 3.
    uint32_t o = 0, t = 0;
    for (const SymbolType& m : type.memberTypes) {
      const bool high = m.precision == EbpHigh;
      const uint32_t destType = high ? IL_REGTYPE_ITEMP : IL_REGTYPE_HALF_ITEMP;
      const uint32_t srcType = high ? IL_REGTYPE_INTERP : IL_REGTYPE_HALF_INTERP;
      if (m.isMatrix()) {
        const uint32_t rows = m.getNumRows();
        // One register holds one column, so the mask and the selects cover the row count: three
        // rows give 0x15 and 0x0210, which is x, y and z.
        const uint32_t mask = rows == 2 ? 0x05 : (rows == 3 ? 0x15 : 0x55);
        const uint32_t selects = rows == 2 ? 0x0010 : (rows == 3 ? 0x0210 : 0x3210);
        for (uint32_t c = 0; c < m.getNumCols(); ++c) {
          move(IL_OP_MOV, destType, itemp, t + c, mask, regType, s->GetILID() + o + c, selects);
        }
        o += m.getNumCols();
        t += m.getNumCols();
        continue;
      }
      uint32_t opcode;
      // The opcode depends on the member's base type and precision, so it is chosen again for each
      // member.
      if (m.basicType == EbtFloat) opcode = high ? static_cast<uint32_t>(IL_OP_CVT) : 0x33015Cu;
      else opcode = high ? 0x22015Cu : 0x55015Cu;
      uint32_t mask = 0x01, selects = 0x0000;
      switch (VectorSize(m.dimension)) {
        case 2: mask = 0x05; selects = 0x0010; break;
        case 3: mask = 0x15; selects = 0x0210; break;
        case 4: mask = 0x55; selects = 0x3210; break;
        default: break;
      }
      move(opcode, destType, itemp, t, mask, srcType, s->GetILID() + o, selects);
      ++o;
      ++t;
    }
  }
}
