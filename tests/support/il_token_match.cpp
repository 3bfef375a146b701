/*
 * Turns a token vector into statement views, then walks them beside the expected statements and
 * stops at the first difference. DecodeILStatements drives a Reader, whose position moves through
 * the tokens as operands are taken, with operand counts from a shared table or a small fallback
 * list. The ExpectIL builder methods fill operands in the same shape and order as the Reader's
 * views, which lets MatchIL pair them by index. One Comparer serves a whole match, because its
 * register bindings must carry over from statement to statement. Failure messages end with the
 * tokens in hex and as a listing collected from the disassembler.
 */
#include "support/il_token_match.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "backend/il/il2ir_table.h"
#include "backend/il/il_format.h"
#include "il_disassemble_shader.h"
#include "il_opcodes.h"
#include "support/il_test_table.h"

namespace vxtest {

namespace {

// The table is filled on the first call and kept, so later decodes reuse the same counts.
const IL2IR_INST* Table() {
  static IL2IR_INST table[kIL2IRRecords];
  static bool filled = false;
  if (!filled) {
    FillILTestTable(table);
    filled = true;
  }
  return table;
}

// The instructions whose destination may carry a texel offset: the
// address-offset token follows the instruction token when bit 29 is set.
bool TakesAddressOffset(uint32_t op) {
  switch (op) {
    case IL_OP_LOAD: case IL_OP_SAMPLE: case IL_OP_SAMPLE_B: case IL_OP_SAMPLE_G: case IL_OP_SAMPLE_L:
    case IL_OP_SAMPLE_C: case IL_OP_SAMPLE_C_L: case IL_OP_SAMPLE_C_G: case IL_OP_SAMPLE_C_B:
      return true;
    default:
      return false;
  }
}

// A cursor over the tokens. It holds a reference, so the vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint32_t>& t) : tokens(t) {}
  // At the end of the tokens this returns false and leaves both v and the position as they were.
  bool Take(uint32_t& v) {
    if (at >= tokens.size()) return false;
    v = tokens[at++];
    return true;
  }
  // Decodes one operand; depth bounds the nesting of index operands.
  bool Operand(bool dst, ILOperandView& out, int depth) {
    // The start is kept because Take moves on, while the mask, swizzle and negate decoders need
    // the operand's first token.
    const size_t start = at;
    uint32_t tok = 0;
    if (!Take(tok)) return false;
    uint32_t mod = 0;
    const bool hasMod = ilfmt::HasMod(tok);
    // The modifier is taken before the decoders run, which proves that the word after the operand
    // token exists before they read in place.
    if (hasMod && !Take(mod)) return false;
    // The format's decoders read the operand in place.
    const uint32_t* p = &tokens[start];
    out.number = ilfmt::RegNum(tok);
    out.type = ilfmt::RegType(tok);
    out.relMode = ilfmt::RelMode(tok);
    for (uint32_t c = 0; c < 4; ++c) {
      out.component[c] = dst ? ILFormatDecode::Mask(p, c) : ILFormatDecode::Swizzle(p, c);
      out.negate[c] = !dst && ILFormatDecode::Negate(p, c) != 0;
    }
    // Without a modifier word, invert, divComp and saturate keep the view's defaults. With one, a
    // destination can set only saturate, and a source only invert and divComp.
    if (hasMod) {
      out.invert = !dst && ilfmt::SrcInvert(mod);
      out.divComp = dst ? 0 : ilfmt::SrcDivComp(mod);
      out.saturate = dst && ilfmt::DstSaturate(mod);
    }
    // What follows the operand token has a fixed order: modifier, then address word or index
    // operands, then immediate. In relative mode 1 with an immediate, words therefore ends up as
    // {address, immediate}.
    if (out.relMode == 1) {
      uint32_t word;
      if (!Take(word)) return false;
      out.words.push_back(word);
    } else if (out.relMode == 2) {
      // A top-level operand has depth 0, so operands at depths 0 to 4 may have index operands. One
      // at depth 5 is still decoded, but fails if it uses mode 2 itself. This bounds the recursion
      // whatever the tokens hold.
      if (depth > 4) return false;
      const int indices = ilfmt::HasSecondIndex(tok) ? 2 : 1;
      for (int i = 0; i < indices; ++i) {
        ILOperandView index;
        if (!Operand(false, index, depth + 1)) return false;
        out.indices.push_back(index);
      }
    }
    if (ilfmt::HasImmediate(tok)) {
      uint32_t word;
      if (!Take(word)) return false;
      out.words.push_back(word);
    }
    return true;
  }

  const std::vector<uint32_t>& tokens;
  size_t at = 0;
};

// The same value reads differently by operand kind. For component 2, value 1 gives 'z' in a
// destination (written, shown by its own letter) but 'y' in a source (selects the second
// component). Values outside the known ranges give '?', so they show up in the message.
char ComponentChar(bool dst, uint32_t c, uint32_t v) {
  static const char kLetters[] = "xyzw";
  if (dst) {
    switch (v) {
      case 0: return '_';
      case 1: return kLetters[c];
      case 2: return '0';
      case 3: return '1';
      default: return '?';
    }
  }
  if (v < 4) return kLetters[v];
  if (v == 4) return '0';
  if (v == 5) return '1';
  return '?';
}

std::string ComponentsOf(bool dst, const ILOperandView& o) {
  std::string s;
  for (uint32_t c = 0; c < 4; ++c) s += ComponentChar(dst, c, o.component[c]);
  return s;
}

// Keeps one place per component, so negated x and z give "x_z_", the form that ExpectIL::Neg
// takes.
std::string NegatesOf(const ILOperandView& o) {
  std::string s;
  for (uint32_t c = 0; c < 4; ++c) s += o.negate[c] ? "xyzw"[c] : '_';
  return s;
}

// Sixteen characters are enough: the longest result is "0x" with eight digits and the terminator,
// 11 in all.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

std::string Words(const std::vector<uint32_t>& words) {
  std::string s = "{";
  for (size_t i = 0; i < words.size(); ++i) s += (i ? ", " : "") + Hex(words[i]);
  return s + "}";
}

// Compares operands and remembers which register each name stands for. Use a fresh one per match,
// since bindings are never removed.
class Comparer {
 public:
  bool Reg(const ExpectReg& want, const ILOperandView& got, std::string& why) {
    if (want.type != got.type) {
      why = "register type " + std::to_string(got.type) + ", expected " + std::to_string(want.type);
      return false;
    }
    // The key pairs type with number, so registers of different types with equal numbers are
    // distinct: two names may bind to number 3 of two types.
    const std::pair<uint32_t, uint32_t> key{got.type, got.number};
    // A pinned register is compared by number alone and is not recorded, so a name may still bind
    // to that same register.
    if (want.name.empty()) {
      if (want.number != got.number) {
        why = "register number " + std::to_string(got.number) + ", expected " + std::to_string(want.number);
        return false;
      }
      return true;
    }
    auto bound = names.find(want.name);
    if (bound != names.end()) {
      if (bound->second != key) {
        why = "register " + std::to_string(got.number) + " where '" + want.name + "' is bound to " +
              std::to_string(bound->second.second);
        return false;
      }
      return true;
    }
    // The name is unbound here, so a failed insert means that another name already holds this
    // register. Without this check, two values merged into one register would match an expectation
    // that keeps them apart.
    if (!taken.insert(key).second) {
      why = "register " + std::to_string(got.number) + " for '" + want.name + "' is bound to another name";
      return false;
    }
    names.emplace(want.name, key);
    return true;
  }

  bool Operand(const ExpectIL::Operand& want, const ILOperandView& got, std::string& why) {
    if (!Reg(want.reg, got, why)) return false;
    const std::string components = ComponentsOf(want.dst, got);
    if (components != want.components) {
      why = std::string(want.dst ? "mask " : "swizzle ") + components + ", expected " + want.components;
      return false;
    }
    // Negation is compared for sources only, as the Reader leaves it false for destinations.
    if (!want.dst && NegatesOf(got) != want.negate) {
      why = "negate " + NegatesOf(got) + ", expected " + want.negate;
      return false;
    }
    if (got.invert != want.invert || got.divComp != want.divComp || got.saturate != want.saturate) {
      why = "invert/divide/saturate " + std::to_string(got.invert) + "/" + std::to_string(got.divComp) + "/" +
            std::to_string(got.saturate) + ", expected " + std::to_string(want.invert) + "/" +
            std::to_string(want.divComp) + "/" + std::to_string(want.saturate);
      return false;
    }
    if (got.relMode != want.relMode) {
      why = "relative mode " + std::to_string(got.relMode) + ", expected " + std::to_string(want.relMode);
      return false;
    }
    if (got.words != want.words) {
      why = "operand words " + Words(got.words) + ", expected " + Words(want.words);
      return false;
    }
    if (got.indices.size() != want.indices.size()) {
      why = std::to_string(got.indices.size()) + " index operands, expected " +
            std::to_string(want.indices.size());
      return false;
    }
    for (size_t i = 0; i < got.indices.size(); ++i) {
      // Index operands go through the same comparison, so names inside an address share their
      // bindings with ordinary operands. Each nesting level puts "index operand: " in front of the
      // reason.
      if (!Operand(want.indices[i], got.indices[i], why)) {
        why = "index operand: " + why;
        return false;
      }
    }
    return true;
  }

 private:
  // The two members mirror each other: names maps a name to its register, and taken holds the
  // registers so bound. Both must be updated together.
  std::map<std::string, std::pair<uint32_t, uint32_t>> names;
  std::set<std::pair<uint32_t, uint32_t>> taken;
};

// A modifier called before Dst or Src creates a default operand here, since back() needs a
// non-empty vector. That operand then counts in the match.
ExpectIL::Operand& Last(std::vector<ExpectIL::Operand>& operands) {
  if (operands.empty()) operands.emplace_back();
  return operands.back();
}

// The disassembler's print callback: user is the std::string that ILStreamText passes, and text is
// appended to it. Text from one call is cut at 1023 characters.
void CollectLine(void* user, const char*, const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  *static_cast<std::string*>(user) += line;
}

// Operand layouts of the integer and bit opcodes and of the resource-based
// texture instructions that the Zentho translation table refuses (so it
// holds no layout for them), from the IL format: one destination and this
// many sources.
struct FallbackLayout {
  uint32_t opcode;
  uint32_t sources;
};
constexpr FallbackLayout kFallbackLayouts[] = {
    {142, 1}, {143, 2}, {144, 2}, {147, 2}, {148, 2}, {151, 2}, {152, 2}, {153, 2}, {155, 2}, {156, 2},
    {157, 2}, {158, 2}, {162, 2}, {163, 2}, {164, 2}, {165, 2}, {172, 2}, {173, 3}, {180, 1},
    // load, resinfo, sample, sample_b, sample_g, sample_l, sample_c,
    // sample_c_l, sample_c_g, sample_c_b
    {134, 1}, {135, 1}, {136, 1}, {137, 2}, {138, 3}, {139, 2}, {140, 2}, {289, 3}, {290, 4}, {291, 3},
};
// Returns null for an opcode that is not listed. Entry {138, 3}, for example, makes the decoder
// read one destination and three sources.
const FallbackLayout* Fallback(uint32_t opcode) {
  for (const FallbackLayout& f : kFallbackLayouts) {
    if (f.opcode == opcode) return &f;
  }
  return nullptr;
}

}  // namespace

// Appends to out without clearing it. On failure, the statements decoded before the bad one remain
// there.
bool DecodeILStatements(const std::vector<uint32_t>& tokens, std::vector<ILStatementView>& out,
                        std::string& error) {
  Reader r(tokens);
  const IL2IR_INST* table = Table();
  while (r.at < tokens.size()) {
    ILStatementView s;
    s.at = r.at;
    uint32_t tok = 0;
    // The result can be ignored, as the loop condition guarantees a token. Taking it also ensures
    // that each pass advances.
    r.Take(tok);
    s.opcode = ilfmt::Opcode(tok);
    s.control = ilfmt::Control(tok);
    const FallbackLayout* fallback = nullptr;
    // The range test comes first so that an opcode beyond the table's records never reaches
    // NextDirective. The fallback list is consulted only for opcodes the table cannot lay out.
    if (s.opcode >= static_cast<uint32_t>(kIL2IRRecords) ||
        NextDirective(s.opcode, table) == IL2IR_NOT_TRANSLATED) {
      fallback = Fallback(s.opcode);
    }
    if (fallback == nullptr && (s.opcode >= static_cast<uint32_t>(kIL2IRRecords) ||
                                NextDirective(s.opcode, table) == IL2IR_NOT_TRANSLATED)) {
      error = "opcode " + std::to_string(s.opcode) + " at token " + std::to_string(s.at) + " has no operand layout";
      return false;
    }
    // Extra words sit between the instruction token and the first operand. A sample with one
    // modifier and bit 29 set has two. Bit 29 is ignored for opcodes that take no offset, or an
    // operand would be swallowed as a modifier.
    uint32_t extra = (ilfmt::HasPrimaryMod(tok) ? 1 : 0) + (ilfmt::HasSecondaryMod(tok) ? 1 : 0);
    if (TakesAddressOffset(s.opcode) && ((tok >> 29) & 1u) != 0) ++extra;
    // Once a read fails, this flag skips the remaining steps, so a single check below handles
    // truncation anywhere in the statement.
    bool complete = true;
    for (uint32_t i = 0; i < extra && complete; ++i) {
      uint32_t w = 0;
      complete = r.Take(w);
      s.modifiers.push_back(w);
    }
    const uint32_t ndst = fallback != nullptr ? 1 : numDestinationRegisters(s.opcode, table);
    const uint32_t nsrc = fallback != nullptr ? fallback->sources : numSourceRegisters(s.opcode, table);
    const uint32_t nadd = fallback != nullptr ? 0 : numAdditionalTokens(s.opcode, table);
    if (complete && ndst != 0) {
      s.hasDst = true;
      complete = r.Operand(true, s.dst, 0);
    }
    for (uint32_t i = 0; i < nsrc && complete; ++i) {
      ILOperandView src;
      complete = r.Operand(false, src, 0);
      s.srcs.push_back(src);
    }
    for (uint32_t i = 0; i < nadd && complete; ++i) {
      uint32_t w = 0;
      complete = r.Take(w);
      s.trailing.push_back(w);
    }
    if (!complete) {
      error = "statement at token " + std::to_string(s.at) + " runs past the end";
      return false;
    }
    out.push_back(s);
  }
  return true;
}

// Inserts at the front, since MatchIL expects the destination first. Call it before Src if
// modifiers are to follow it: they apply to the last operand, which would otherwise be a source.
ExpectIL& ExpectIL::Dst(const ExpectReg& reg, const char* mask) {
  Operand o;
  o.reg = reg;
  o.dst = true;
  o.components = mask;
  operands_.insert(operands_.begin(), o);
  hasDst_ = true;
  return *this;
}

ExpectIL& ExpectIL::Src(const ExpectReg& reg, const char* swizzle) {
  Operand o;
  o.reg = reg;
  o.components = swizzle;
  operands_.push_back(o);
  return *this;
}

// Give all four places, such as "x___", because the string is compared whole.
ExpectIL& ExpectIL::Neg(const char* components) {
  Last(operands_).negate = components;
  return *this;
}

ExpectIL& ExpectIL::Invert() {
  Last(operands_).invert = true;
  return *this;
}

ExpectIL& ExpectIL::DivComp(uint32_t component) {
  Last(operands_).divComp = component;
  return *this;
}

ExpectIL& ExpectIL::Saturate() {
  Last(operands_).saturate = true;
  return *this;
}

// The address word goes to the front, so Rel1 and Immediate may be called in either order and
// still match the token order.
ExpectIL& ExpectIL::Rel1(uint32_t word) {
  Operand& o = Last(operands_);
  o.relMode = 1;
  o.words.insert(o.words.begin(), word);
  return *this;
}

// Each call adds one index operand, so an operand with a second index needs two calls, in token
// order.
ExpectIL& ExpectIL::Rel2(const ExpectReg& index, const char* swizzle) {
  Operand& o = Last(operands_);
  o.relMode = 2;
  Operand i;
  i.reg = index;
  i.components = swizzle;
  o.indices.push_back(i);
  return *this;
}

ExpectIL& ExpectIL::Immediate(uint32_t word) {
  Last(operands_).words.push_back(word);
  return *this;
}

// Calls must follow the token order, as the list is compared element by element with the offset
// token last.
ExpectIL& ExpectIL::Modifier(uint32_t word) {
  modifiers_.push_back(word);
  return *this;
}

ExpectIL& ExpectIL::Words(std::initializer_list<uint32_t> words) {
  trailing_.insert(trailing_.end(), words.begin(), words.end());
  return *this;
}

std::string ILText(const std::vector<uint32_t>& tokens) {
  // The printer reads a whole stream: a language and a pixel-shader version
  // token go first, for the listing only.
  std::vector<uint32_t> stream = {1u, uint32_t{IL_SHADER_PIXEL} << 16};
  stream.insert(stream.end(), tokens.begin(), tokens.end());
  return ILStreamText(stream.data(), static_cast<uint32_t>(stream.size()));
}

std::string ILStreamText(const uint32_t* tokens, uint32_t count) {
  std::string text;
  // The disassembler takes its callbacks as an array, here with one entry.
  const ILPrintCallback table[1] = {CollectLine};
  ILDisassembleShader(&text, tokens, count, table);
  return text;
}

::testing::AssertionResult MatchIL(const std::vector<uint32_t>& tokens, const std::vector<ExpectIL>& expected) {
  std::vector<ILStatementView> got;
  std::string error;
  // Shared by decode errors and mismatches, so both show the full token list.
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\ntokens " << Words(tokens) << "\n" << ILText(tokens);
  };
  if (!DecodeILStatements(tokens, got, error)) return fail(error);
  Comparer compare;
  // Only the common prefix is compared first, and the lengths at the end. With three statements
  // decoded, two expected and a difference in statement 1, the message names that statement, not
  // just the counts.
  const size_t n = got.size() < expected.size() ? got.size() : expected.size();
  for (size_t i = 0; i < n; ++i) {
    const ILStatementView& g = got[i];
    const ExpectIL& e = expected[i];
    const std::string where = "statement " + std::to_string(i) + " (token " + std::to_string(g.at) + "): ";
    if (g.opcode != e.opcode_ || g.control != e.control_) {
      return fail(where + "opcode " + std::to_string(g.opcode) + " control " + Hex(g.control) + ", expected " +
                  std::to_string(e.opcode_) + " control " + Hex(e.control_));
    }
    if (g.modifiers != e.modifiers_) {
      return fail(where + "instruction modifiers " + Words(g.modifiers) + ", expected " + Words(e.modifiers_));
    }
    const size_t gotOperands = g.srcs.size() + (g.hasDst ? 1 : 0);
    // This check must precede the operand comparison, which indexes operands_ by the decoded
    // statement's operands.
    if (g.hasDst != e.hasDst_ || gotOperands != e.operands_.size()) {
      return fail(where + std::to_string(gotOperands) + " operands, expected " +
                  std::to_string(e.operands_.size()));
    }
    // Position in operands_: with a destination, it takes 0 and the sources start at 1; otherwise
    // they start at 0.
    size_t k = 0;
    std::string why;
    if (g.hasDst && !compare.Operand(e.operands_[k++], g.dst, why)) return fail(where + "destination " + why);
    for (size_t j = 0; j < g.srcs.size(); ++j) {
      if (!compare.Operand(e.operands_[k++], g.srcs[j], why)) {
        return fail(where + "source " + std::to_string(j) + " " + why);
      }
    }
    if (g.trailing != e.trailing_) {
      return fail(where + "words " + Words(g.trailing) + ", expected " + Words(e.trailing_));
    }
  }
  if (got.size() != expected.size()) {
    return fail(std::to_string(got.size()) + " statements, expected " + std::to_string(expected.size()));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vxtest
