// The final IL stream of each stage: language and version tokens, the
// patched literal definitions, the declarations and prologue, the indexable
// temporaries, the code of the global-scope functions and main, the
// end-of-main block that moves computed values into the stage's output
// registers, ENDMAIN, the subroutines, END; the literal constants are packed
// last. Also the declarations of both stages' inputs and the fragment
// prologue.
#include <algorithm>

#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/il_linker_records.h"
#include "translator/kyv_compiler.h"

namespace {

// Set in a register token when a modifier token follows it: a write mask for a destination,
// component selects for a source. It sits just above the seven type bits (16-22), so
// RegisterToken's result can take it with a plain OR.
constexpr uint32_t kModifier = 1u << 23;
// Announces one more token after the modifier, holding the offset into an indexable temporary; the
// order is register, modifier, offset.
constexpr uint32_t kOffset = 1u << 27;
constexpr uint32_t kAllIds = 0xFFFFFFFFu;

// The number is cut to 16 bits so that an oversized one cannot spill into the type field.
uint32_t RegisterToken(uint32_t type, uint32_t number) { return (number & 0xFFFFu) | type << 16; }
bool HasNoRegister(uint32_t id) { return id == 0xFFFFFFFEu || id == kAllIds; }

// Components of one register of the shape: 1, 2, 3 or 4 by the shape's row
// group (scalars and every shape from the samplers on: 1; structures 4).
uint32_t RowComponents(uint32_t dimension) {
  if (dimension == SD_STRUCT) return 4;
  if (dimension == SD_SCALAR || dimension > SD_MAT4X4) return 1;
  // The shapes repeat in groups of three, so the remainder gives the size: dimension 4 yields (4 -
  // 1) % 3 + 2 = 2 and dimension 6 yields 4.
  return (dimension - 1) % 3 + 2;
}

// Only the vector shapes narrow a declaration's imports by their size.
uint32_t VectorComponents(uint32_t dimension) {
  switch (dimension) {
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: return 2;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: return 3;
    // Zero tells the caller to keep the full import bits. Scalars land here as well, so callers
    // test for them separately.
    default: return 0;
  }
}

// The import bits (bits 16-23 of DCLPI) of the components named.
uint32_t Imports(uint32_t components, uint32_t first = 0) {
  // Each component owns two bits: Imports(2) is 0x000F0000, and Imports(1, 3), the last component
  // alone, is 0x00C00000. Components past the fourth are dropped.
  uint32_t bits = 0;
  for (uint32_t c = first; c < first + components && c < 4; ++c) bits |= 3u << (2 * c);
  return bits << 16;
}
// Replaces only bits 16-23, so the interpolation bits above them survive: 0x1FF0016 narrowed to
// two components becomes 0x010F0016.
uint32_t Narrow(uint32_t control, uint32_t imports) { return (control & ~0x00FF0000u) | imports; }

// A mask uses the low bit of each two-bit pair. Two components at field 1 give 0x05 << 2 = 0x14;
// whatever is shifted past the fourth component is cut off by the 0xFF.
uint32_t WriteMask(uint32_t components, uint32_t field) {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < components; ++c) mask |= 1u << (2 * c);
  return (mask << (2 * field)) & 0xFFu;
}

}  // namespace

void TKyvLinker::WriteDummyFragmentOutput(std::vector<uint32_t>& tokens) {
  // Mask 0x55 writes all four components and select 4 supplies 0.0, so the output becomes (0, 0,
  // 0, 0) whatever the source register holds.
  tokens.insert(tokens.end(), {IL_OP_MOV, 0x00BF0000u, 0x55, 0x00BC0000u, 0x4444});
}

void TKyvLinker::WriteDummyVertexPositionOutput(std::vector<uint32_t>& tokens) {
  // The lowest digit of the selects belongs to the first component, so 0x5444 produces (0.0, 0.0,
  // 0.0, 1.0).
  tokens.insert(tokens.end(), {IL_OP_MOV, 0x008E0000u, 0x55, 0x00840000u, 0x5444});
}

// Emits one MOV per output register. The value comes from the global of the same name when there
// is one, otherwise from the output symbol itself; s therefore describes the destination and t the
// source throughout. It has to run after main's code, when the globals hold their final values,
// and before ENDMAIN.
void TKyvLinker::AppendILFooter(std::vector<uint32_t>& output, SymbolMapByName& outputs, SymbolMapByName& globals,
                                SymbolMapById& temps, int shaderType, Symbol* killSymbol, bool fragmentOutputWritten,
                                bool scalarKill, bool writesPosition) {
  std::vector<uint32_t> footer;
  for (const auto& [name, s] : outputs) {
    if (s == nullptr) continue;
    auto g = globals.find(name);
    const Symbol* t = g != globals.end() && g->second != nullptr ? g->second : s;
    if (s->GetFreq() == SF_VARYING && HasNoRegister(s->GetILID())) continue;
    // Only varyings are packed at a component offset; other outputs start at the first component.
    const uint32_t field = s->GetFreq() == SF_VARYING ? (s->GetField() & 3u) : 0u;
    const uint32_t perElement = std::max<uint32_t>(s->GetType().RegistersPerElement(), 1);
    std::vector<int> elements = {0};
    // Elements the shader does not use get no MOV.
    if (t->GetIsArray()) elements = const_cast<Symbol*>(t)->GetArrayElementsUsed();
    const uint32_t mask = WriteMask(RowComponents(s->GetType().dimension), field);
    // Mask and selects must move together. For two components at field 2 the mask is 0x50 and the
    // selects become 0x1032, so the third and fourth output components receive the source's first
    // and second.
    const uint32_t selects = ShiftSourceSwizzle(0x3210, field, 0);
    const bool indexable = t->GetITempILID() != -1;
    uint32_t itempNumber = t->GetRegId();
    if (indexable) {
      // The symbol's own id is only a key here: the temporary's final number is held by the entry
      // in temps. Without an entry the register id set above remains.
      auto it = temps.find(t->GetITempILID());
      if (it != temps.end() && it->second != nullptr) itempNumber = static_cast<uint32_t>(it->second->GetITempILID());
    }
    for (int e : elements) {
      for (uint32_t k = 0; k < perElement; ++k) {
        // Register k of element e on both sides: each register of a matrix
        // or array output takes its own value.
        const uint32_t at = k + static_cast<uint32_t>(e) * perElement;
        // The two source forms use the index differently: an indexable temporary keeps its number
        // and takes it as the offset token, a plain register adds it to its number. With 3
        // registers per element, register 1 of element 2 is 1 + 2 * 3 = 7.
        footer.push_back(IL_OP_MOV);
        footer.push_back(RegisterToken(s->GetRegType(), s->GetRegId() + at) | kModifier);
        footer.push_back(mask);
        if (indexable) {
          const uint32_t type = t->GetType().precision == EbpHigh ? IL_REGTYPE_ITEMP : IL_REGTYPE_HALF_ITEMP;
          footer.push_back(RegisterToken(type, itempNumber) | kModifier | kOffset);
          footer.push_back(selects);
          footer.push_back(at);
        } else {
          footer.push_back(RegisterToken(t->GetRegType(), t->GetRegId() + at) | kModifier);
          footer.push_back(selects);
        }
      }
    }
  }
  if (shaderType == 1) {
    if (killSymbol != nullptr) {
      // The kill register was zeroed by the prologue that AddRegisterDeclarations writes and is
      // tested once here, at the end of main. A scalar kill value is read from the first component
      // for all four.
      footer.push_back(IL_OP_KILL);
      footer.push_back(RegisterToken(killSymbol->GetRegType(), killSymbol->GetRegId()) | kModifier);
      footer.push_back(scalarKill ? 0x0000u : 0x3210u);
    }
    if (!fragmentOutputWritten) WriteDummyFragmentOutput(footer);
  } else if (!writesPosition) {
    WriteDummyVertexPositionOutput(footer);
  }
  output.insert(output.end(), footer.begin(), footer.end());
}

// Builds the whole stream of one stage in output. ConstDecl and ConstUse positions index this
// vector, so once patching has begun tokens may only be appended; an insertion further up would
// leave the recorded positions pointing at the wrong tokens. A failed patch returns 1 at once with
// output partly written.
int TKyvLinker::AssembleStage(bool halti, std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions,
                              int globalFunctionCount, std::vector<int32_t>& tempBase, std::vector<int32_t>& constBase,
                              std::vector<int32_t>& loopBase, int shaderType, std::vector<uint32_t>& declarations,
                              std::vector<uint32_t>& prologue, SymbolMapByName& samplers, bool fragmentOutputWritten,
                              SymbolMapByName& outputs, SymbolMapByName& globals, SymbolMapById& temps,
                              SymbolMapById& constArrays, Symbol* killSymbol) {
  std::vector<ConstDecl> decls;
  std::vector<ConstUse> uses;
  const int stage = shaderType == 0 ? 0 : 1;
  assemblingStage = stage;
  blockElementReads[stage].clear();
  definedConstants[stage].clear();
  // The index passed on is the function's place in functions, and tempBase, constBase and loopBase
  // are parallel to that list. Skipping a null function must therefore not renumber the rest.
  auto patch = [&](const std::vector<uint32_t>& source, size_t index) {
    const int i = static_cast<int>(index);
    // The cast holds because only TKyvLinkerHalti::generateFinalCode passes true.
    if (halti) {
      return static_cast<TKyvLinkerHalti*>(this)->PatchCodeHalti(functions, source, tempBase, constBase, loopBase,
                                                                 output, i, globalFunctionCount, samplers, decls,
                                                                 uses, shaderType, false);
    }
    return PatchCode(functions, source, tempBase, constBase, loopBase, output, i, globalFunctionCount, samplers,
                     decls, uses, shaderType, false);
  };
  output.push_back(1);
  output.push_back(shaderType == 0 ? 0x200u : 0x10200u);
  // Definitions of all functions, subroutines included, go ahead of any code.
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i] != nullptr && patch(functions[i]->literalCode, i) != 0) return 1;
  }
  output.insert(output.end(), declarations.begin(), declarations.end());
  output.insert(output.end(), prologue.begin(), prologue.end());
  SetupIndexableTempsIL(output, temps, halti, shaderType == 1);
  // LinkProgram puts the global-scope functions in front and counts them, so the count is also
  // main's index: with a count of 1, function 0 is global scope, 1 is main and the subroutines
  // start at 2.
  const size_t mainIndex = globalFunctionCount < 0 ? 0 : static_cast<size_t>(globalFunctionCount);
  for (size_t i = 0; i <= mainIndex && i < functions.size(); ++i) {
    if (functions[i] != nullptr && patch(functions[i]->code, i) != 0) return 1;
  }
  AppendILFooter(output, outputs, globals, temps, shaderType, killSymbol, fragmentOutputWritten, scalarKill,
                 writesPosition);
  output.push_back(IL_OP_ENDMAIN);
  for (size_t i = mainIndex + 1; i < functions.size(); ++i) {
    if (functions[i] != nullptr && patch(functions[i]->code, i) != 0) return 1;
  }
  // Has to wait for the last subroutine, since reads of literals anywhere in the stage are in uses
  // and are rewritten together with the definitions.
  CollapseInlineConstants(output, constArrays, decls, uses);
  // The float-constant registers the literal definitions hold once packed
  // (packing rewrites the definitions in their places, a dropped one
  // becoming NOPs).
  for (const ConstDecl& d : decls) {
    // Position 0 has no opcode token before it, and a definition that was dropped no longer has
    // DEF there; both are passed over.
    if (d.position == 0 || d.position >= output.size() || (output[d.position - 1] & 0xFFFFu) != IL_OP_DEF) continue;
    const uint32_t reg = output[d.position];
    // The seven-bit mask leaves out the modifier bit, which would otherwise spoil the type
    // comparison.
    const uint32_t type = reg >> 16 & 0x7Fu;
    if (type == IL_REGTYPE_CONST_FLOAT || type == IL_REGTYPE_CONST_HALF) definedConstants[stage].push_back(reg & 0xFFFFu);
  }
  output.push_back(IL_OP_END);
  return 0;
}

int TKyvLinker::generateFinalCode(std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions,
                                  int globalFunctionCount, std::vector<int32_t>& tempBase,
                                  std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase, int shaderType,
                                  std::vector<uint32_t>& declarations, std::vector<uint32_t>& prologue,
                                  SymbolMapByName& samplers, bool fragmentOutputWritten, SymbolMapByName& outputs,
                                  SymbolMapByName& globals, SymbolMapById& temps, SymbolMapById& constArrays,
                                  Symbol* killSymbol) {
  return AssembleStage(false, output, functions, globalFunctionCount, tempBase, constBase, loopBase, shaderType,
                       declarations, prologue, samplers, fragmentOutputWritten, outputs, globals, temps, constArrays,
                       killSymbol);
}

int TKyvLinkerHalti::generateFinalCode(std::vector<uint32_t>& output, std::vector<KyvFunction*>& functions,
                                       int globalFunctionCount, std::vector<int32_t>& tempBase,
                                       std::vector<int32_t>& constBase, std::vector<int32_t>& loopBase,
                                       int shaderType, std::vector<uint32_t>& declarations,
                                       std::vector<uint32_t>& prologue, SymbolMapByName& samplers,
                                       bool fragmentOutputWritten, SymbolMapByName& outputs, SymbolMapByName& globals,
                                       SymbolMapById& temps, SymbolMapById& constArrays, Symbol* killSymbol) {
  return AssembleStage(true, output, functions, globalFunctionCount, tempBase, constBase, loopBase, shaderType,
                       declarations, prologue, samplers, fragmentOutputWritten, outputs, globals, temps, constArrays,
                       killSymbol);
}

// Index 0 of both arrays is the vertex stage and 1 the fragment stage. Varying registers are
// collected in per-register tables first and written afterwards, because several varyings can
// share one register that needs a single declaration. The symbols must already have their final
// register numbers.
void TKyvLinker::AddRegisterDeclarations(std::vector<uint32_t>* prologues, std::vector<uint32_t>* declarations,
                                         SymbolMapByName& attributes, SymbolMapByName* varyings, bool usesFragCoord,
                                         Symbol* killSymbol, Symbol* frontFacingSymbol, TKyvCompiler*) {
  for (const auto& [name, s] : attributes) {
    if (s == nullptr) continue;
    const uint32_t type = s->GetType().precision == EbpHigh ? IL_REGTYPE_VERTEX : IL_REGTYPE_HALF_VERTEX;
    // A declaration covers one register, so an attribute spanning several, such as a matrix, gets
    // one per register.
    for (uint32_t k = 0; k < s->GetRegisterUsed(); ++k) {
      const uint32_t reg = s->GetILID() + k;
      declarations[0].push_back(IL_OP_DCLV | (reg & 63u) << 16);
      declarations[0].push_back(RegisterToken(type, reg));
    }
  }

  // Missing options or a limit of 0 mean 16. The clamp to 32 matches the size of the tables below,
  // and a negative limit leaves no varying register to declare.
  int32_t limit = options != nullptr ? options->maxVaryingVectors : 0;
  if (limit == 0) limit = 16;
  limit = std::clamp(limit, 0, 32);
  for (int stage = 0; stage < 2; ++stage) {
    std::vector<uint32_t>& out = declarations[stage];
    uint32_t control[32] = {};
    uint32_t token[32] = {};
    bool taken[32] = {};
    // Varyings packed into one register import the union of their
    // components (an array element beside a scalar in the register's last
    // component, say); the register keeps the type of the first one.
    auto add = [&](int64_t reg, uint32_t word, uint32_t tok) {
      // Registers outside the limit are dropped without a message; this test also guards the table
      // accesses.
      if (reg < 0 || reg >= limit) return;
      // Two components (0x010F0016) sharing a register with a scalar in the last one (0x01C00016)
      // combine to 0x01CF0016.
      control[reg] |= word;
      if (!taken[reg]) token[reg] = tok;
      taken[reg] = true;
    };
    for (const auto& [name, s] : varyings[stage]) {
      if (s == nullptr || HasNoRegister(s->GetILID())) continue;
      const SymbolType& type = s->GetType();
      // Flat takes precedence over centroid. The three words differ only above bit 23, out of
      // Narrow's reach.
      const uint32_t base = s->GetFlatFlag() ? 0x10FF0016u : (s->GetCentroidFlag() ? 0xFF0016u : 0x1FF0016u);
      const bool plain = s->GetFreq() == SF_VARYING;
      uint32_t regType = type.precision == EbpHigh ? IL_REGTYPE_INTERP : IL_REGTYPE_HALF_INTERP;
      uint32_t number = s->GetILID();
      if (!plain) {
        // For a built-in the id is an index into sBuiltInVaryings, so it is range-checked before
        // the lookup.
        if (s->GetILID() >= static_cast<uint32_t>(kBuiltInVaryings)) continue;
        regType = sBuiltInVaryings[s->GetILID()].regType;
        number = sBuiltInVaryings[s->GetILID()].regNumber;
      }
      const uint32_t registers = s->GetRegisterUsed();
      if (type.dimension == SD_STRUCT) {
        // Members take consecutive registers: a vec2, a three-column matrix and a float starting
        // at 4 occupy 4, 5-7 and 8.
        int64_t reg = s->GetILID();
        for (const SymbolType& m : type.memberTypes) {
          const uint32_t components = VectorComponents(m.dimension);
          const uint32_t word = m.dimension == SD_SCALAR ? Narrow(base, Imports(1))
                                                          : (components != 0 ? Narrow(base, Imports(components)) : base);
          const uint32_t mType = m.precision == EbpHigh ? IL_REGTYPE_INTERP : IL_REGTYPE_HALF_INTERP;
          // A matrix member holds one register per column, as the stages'
          // copies of the structure lay it out; every other member one.
          const uint32_t memberRegisters = m.isMatrix() ? std::max<uint32_t>(m.getNumCols(), 1) : 1;
          for (uint32_t k = 0; k < memberRegisters; ++k) {
            add(reg, word, RegisterToken(mType, static_cast<uint32_t>(reg)));
            ++reg;
          }
        }
        continue;
      }
      const uint32_t components = VectorComponents(type.dimension);
      if (!s->GetIsArray()) {
        uint32_t word = base;
        if (components != 0) word = Narrow(base, Imports(components));
        // A scalar imports just the component it was packed into: field 3 turns 0x1FF0016 into
        // 0x01C00016.
        if (type.dimension == SD_SCALAR) word = Narrow(base, Imports(1, s->GetField() & 3u));
        for (uint32_t k = 0; k < registers; ++k) {
          // Built-ins that are not arrays bypass the tables: their numbers belong to other
          // register types and must not merge with varying registers. They are written at once and
          // so precede the table's declarations.
          if (plain) {
            add(int64_t{number} + k, word, RegisterToken(regType, number + k));
          } else {
            out.push_back(word);
            out.push_back(RegisterToken(regType, number + k));
          }
        }
        continue;
      }
      const uint32_t word = components != 0 ? Narrow(base, Imports(components)) : base;
      // An array size of 0 gives 0 registers per element, which avoids the division and declares
      // nothing.
      const uint32_t perElement = type.arraySize > 0 ? registers / type.arraySize : 0;
      for (int e : const_cast<Symbol*>(s)->GetArrayElementsUsed()) {
        for (uint32_t j = 0; j < perElement; ++j) {
          // With 8 registers for 4 elements each element has 2, so element 3 of an array starting
          // at 2 covers registers 8 and 9. The 64-bit sum cannot wrap into the valid range before
          // add checks it.
          const int64_t reg = int64_t{number} + int64_t{e} * perElement + j;
          add(reg, word, RegisterToken(regType, static_cast<uint32_t>(reg)));
        }
      }
    }
    for (int32_t r = 0; r < limit; ++r) {
      // Every control word keeps its nonzero low bits through Narrow, so zero means that no
      // varying took the register.
      if (control[r] == 0) continue;
      out.push_back(control[r]);
      out.push_back(token[r]);
    }
  }

  if (usesFragCoord) {
    declarations[1].push_back(0x1FF0016u);
    declarations[1].push_back(RegisterToken(IL_REGTYPE_WINCOORD, 0));
  }
  if (killSymbol != nullptr) {
    // The kill register starts at zero.
    const uint32_t kill = RegisterToken(killSymbol->GetRegType(), killSymbol->GetRegId()) | kModifier;
    // The source names the kill register itself, but select 4 supplies 0.0 for each component, so
    // its undefined first value does not matter.
    prologues[1].insert(prologues[1].end(), {IL_OP_MOV, kill, 0x55, kill, 0x4444});
  }
  if (frontFacingSymbol != nullptr) {
    // gl_FrontFacing is a boolean like every other the translator writes:
    // 1.0 for a front face and 0.0 for a back face. The face register reads
    // 1.0 and -1.0, so its sign is clamped at 0.0.
    const SymbolType& type = frontFacingSymbol->GetType();
    const uint32_t field = frontFacingSymbol->GetField() & 3u;
    // With an id of all ones the mask stays 0: both instructions below are still emitted but write
    // no component.
    uint32_t mask = 0;
    if (frontFacingSymbol->GetILID() != kAllIds) {
      switch (RowComponents(type.dimension)) {
        case 1: mask = WriteMask(1, field); break;
        // A pair sits in the first or last two components (0x05 or 0x50); a triple starts at the
        // first or second (0x15 or 0x54).
        case 2: mask = field == 0 ? 0x05 : 0x50; break;
        case 3: mask = field == 0 ? 0x15 : 0x54; break;
        default: mask = 0x55; break;
      }
      // RowComponents reports 1 for these shapes, so the one-component mask chosen above is
      // widened to all four.
      if (type.dimension > SD_MAT4X4 && type.dimension != SD_STRUCT) mask = 0x55;
    }
    const uint32_t ff = RegisterToken(frontFacingSymbol->GetRegType(), frontFacingSymbol->GetRegId()) | kModifier;
    prologues[1].insert(prologues[1].end(), {IL_OP_SGN, ff, mask, RegisterToken(IL_REGTYPE_FACE, 0) | kModifier, 0x0000});
    // The second operand is 0.0 through select 4: a back face goes from -1.0 to max(-1.0, 0.0) =
    // 0.0, a front face stays 1.0. SGN must come first, as MAX reads its result.
    prologues[1].insert(prologues[1].end(), {IL_OP_MAX, ff, mask, ff, 0x3210, ff, 0x4444});
  }
}
