/*
 * Walks an IL stream once and records which registers, outputs, special inputs and texture units
 * it uses. A table built at compile time maps each opcode to the shape of its operands, and the
 * constructor steps by that shape. Operand instructions go through scanOperands, which measures
 * them first and then passes them to useSrc, useDst and updateDeclarations. A null position means
 * an instruction ran past the end; it ends the walk quietly, leaving what was recorded until then.
 */
#include "driver/il_program_info.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "driver/il_operand_layout.h"
#include "include/il_opcodes.h"

namespace {

// How the summary reads each opcode.
enum class Form : uint8_t {
  // Must stay the zero value: BuildForms value-initializes its table, so an opcode it does not
  // list gets this form.
  kEnd,            // unknown here: the walk ends
  kOneSource,      // destination and 1 source
  kTwoSources,
  kThreeSources,
  kTwoSourcesNoDst,
  kOneSourceNoDst,
  kIfNonZero,      // one source token without modifier words
  kOneToken,
  kTwoTokens,
  kThreeTokens,
  kComment,
  kDeclaration,    // DCLPI, OUTPUT, INPUT: one operand token
  kVertexInput,    // DCLV
  kDefine,         // DEF: register token and four values
  kTextureDecl,    // DCLPT
  kResource,
  // The length is not fixed by the opcode: the token's control bits decide how many extra words
  // and sources follow.
  kFetch,          // texture loads, LOAD, RESINFO and the SAMPLE family
};

constexpr uint32_t kOpcodeCount = IL_OP_STREAM_LAST;  // opcodes 0-349

// Runs at compile time, so an opcode number beyond the table breaks the build instead of writing
// out of bounds. A later entry for the same opcode would replace an earlier one.
constexpr std::array<Form, kOpcodeCount> BuildForms() {
  std::array<Form, kOpcodeCount> f{};
  auto set = [&f](std::initializer_list<uint32_t> ops, Form form) {
    for (uint32_t op : ops) f[op] = form;
  };
  auto range = [&f](uint32_t first, uint32_t last, Form form) {
    for (uint32_t op = first; op <= last; ++op) f[op] = form;
  };
  set({1, 2, 4, 5, 11, 14, 18, 30, 37, 38, 44, 45, 46, 48, 49, 51, 71, 72, 74, 76, 77, 80, 81,
       84, 85, 92, 98, 99, 142, 154, 180, 348},
      Form::kOneSource);
  range(56, 61, Form::kOneSource);
  range(87, 90, Form::kOneSource);
  range(168, 171, Form::kOneSource);
  set({3, 12, 19, 31, 32, 65, 73, 78, 82, 86, 91, 147, 148, 172, 178, 349}, Form::kTwoSources);
  range(34, 36, Form::kTwoSources);
  range(68, 70, Form::kTwoSources);
  range(143, 145, Form::kTwoSources);
  range(151, 153, Form::kTwoSources);
  range(155, 160, Form::kTwoSources);
  range(162, 166, Form::kTwoSources);
  set({10, 13, 33, 47, 63, 64, 100, 146, 173}, Form::kThreeSources);
  set({IL_OP_BREAKC, IL_OP_CONTINUEC, IL_OP_IFC}, Form::kTwoSourcesNoDst);
  set({IL_OP_KILL, IL_OP_LOOP, IL_OP_IF_LOGICALZ, IL_OP_IF_LOGICALNZ, IL_OP_SWITCH},
      Form::kOneSourceNoDst);
  f[IL_OP_IFNZ] = Form::kIfNonZero;
  set({6, 16, 75, 83}, Form::kOneToken);
  range(39, 43, Form::kOneToken);
  range(108, 110, Form::kOneToken);
  set({IL_OP_CALL, IL_OP_DCLDEF, IL_OP_FUNC, IL_OP_CASE}, Form::kTwoTokens);
  set({IL_OP_CALLNZ, IL_OP_DCLARRAY, IL_OP_DEFB, IL_OP_DCLCB, IL_OP_INDEXED_TEMP_ARRAY},
      Form::kThreeTokens);
  f[IL_OP_COMMENT] = Form::kComment;
  set({IL_OP_DCLPI, IL_OP_OUTPUT, IL_OP_INPUT}, Form::kDeclaration);
  f[IL_OP_DCLV] = Form::kVertexInput;
  f[IL_OP_DEF] = Form::kDefine;
  f[IL_OP_DCLPT] = Form::kTextureDecl;
  f[IL_OP_RESOURCE] = Form::kResource;
  set({IL_OP_TEXLD, IL_OP_TEXLDB, IL_OP_TEXLDD, IL_OP_LOAD, IL_OP_RESINFO, IL_OP_SAMPLE,
       IL_OP_SAMPLE_B, IL_OP_SAMPLE_G, IL_OP_SAMPLE_L, IL_OP_SAMPLE_C, IL_OP_SAMPLE_C_L,
       IL_OP_SAMPLE_C_G, IL_OP_SAMPLE_C_B},
      Form::kFetch);
  return f;
}

constexpr std::array<Form, kOpcodeCount> kForms = BuildForms();

using illayout::OperandLength;

constexpr uint32_t kModifierBit = 1u << 23;
constexpr uint32_t kConstantBits = 288;

// An operand token holds the number in bits 0-15, the type in bits 16-22 and the modifier flag in
// bit 23. For example, 0x00840005 is type 4, register 5, with a modifier word.
uint32_t RegType(uint32_t token) { return (token >> 16) & 0x7F; }
uint32_t RegNumber(uint32_t token) { return token & 0xFFFF; }
uint32_t RelativeMode(uint32_t token) { return (token >> 24) & 3; }
uint32_t Bit(uint32_t token, int bit) { return (token >> bit) & 1; }

bool IsSpecialInput(uint32_t type) {
  return type == IL_REGTYPE_SPRITECOORD || type == IL_REGTYPE_WINCOORD ||
         type == IL_REGTYPE_PRIMCOORD;
}

// Register 40 clears bit 8 of word 1. Numbers from 288 up are ignored, because a token can carry
// up to 65535 and the map has nine words.
void ClearBit(uint32_t (&map)[9], uint32_t reg) {
  if (reg < kConstantBits) map[reg / 32] &= ~(1u << (reg % 32));
}

}  // namespace

void ILProgramInfo::updateDeclarations(uint32_t regType) {
  if (regType == IL_REGTYPE_SPRITECOORD) pointCoordDeclared = 1;
  if (regType == IL_REGTYPE_WINCOORD) windowCoordDeclared = 1;
  if (regType == IL_REGTYPE_PRIMCOORD) primCoordDeclared = 1;
}

// With relative addressing only the register named in the token loses its free bit. The registers
// reached through the index are not known here, so relativeConstants is the sign that others may
// be read too.
void ILProgramInfo::useSrc(uint32_t source, const uint32_t* modifier) {
  const uint32_t type = RegType(source);
  const uint32_t reg = RegNumber(source);
  if (type == IL_REGTYPE_CONST_FLOAT || type == IL_REGTYPE_CONST_HALF) {
    ClearBit(freeConstants, reg);
    if (RelativeMode(source) != 0) relativeConstants = 1;
  } else if (type == IL_REGTYPE_CONST_INT) {
    ClearBit(freeIntConstants, reg);
    if (RelativeMode(source) != 0) relativeConstants = 1;
  } else if (type == IL_REGTYPE_WINCOORD) {
    // Without a modifier word the source reads x, y, z and w unchanged, so both halves of the
    // window coordinate count as read.
    if (modifier == nullptr) {
      windowCoordZWRead = 1;
      windowCoordXYRead = 1;
      return;
    }
    for (int c = 0; c < 4; ++c) {
      // The select's bit 3 negates; 4 and 5 select the constants 0.0 and 1.0.
      const uint32_t select = (*modifier >> (4 * c)) & 7;
      // Modifier 0x3210 sets both flags, while 0x1010 sets just the XY flag. Selects 4 and 5 read
      // no component and so set neither.
      if (select == 0 || select == 1) windowCoordXYRead = 1;
      if (select == 2 || select == 3) windowCoordZWRead = 1;
    }
  }
}

void ILProgramInfo::useDst(uint32_t reg, uint32_t regType) {
  if (regType == IL_REGTYPE_PCOLOR || regType == IL_REGTYPE_HALF_PCOLOR) {
    // Guards the eight-entry array; a higher color output number is not recorded.
    if (reg < 8) colorWritten[reg] = 1;
  } else if (regType == IL_REGTYPE_DEPTH || regType == IL_REGTYPE_DEPTH_VEC4) {
    depthWritten = 1;
  } else if (regType == IL_REGTYPE_PS_OUT_FOG) {
    fogWritten = 1;
  }
}

// Works in two passes over the same operands: the first adds up their lengths, the second records
// them. Merging the passes would let a truncated instruction leave half its effects in the
// summary.
const uint32_t* ILProgramInfo::scanOperands(const uint32_t* p, const uint32_t* end,
                                            bool hasDestination, uint32_t sourceCount) {
  // Every operand must lie inside the stream before anything is recorded.
  const size_t available = static_cast<size_t>(end - p);
  size_t length = 0;
  const uint32_t operands = sourceCount + (hasDestination ? 1 : 0);
  for (uint32_t i = 0; i < operands; ++i) {
    // The token must be inside the stream before its length can be read from it. The words of the
    // last operand are covered by the check after the loop.
    if (length >= available) return nullptr;
    length += OperandLength(p[length]);
  }
  if (length > available) return nullptr;

  if (hasDestination) {
    const uint32_t token = *p;
    const uint32_t type = RegType(token);
    updateDeclarations(type);
    // Relative addressing is accepted on the indexed temporaries; on other destination types it
    // raises unsupportedDestination.
    if (type != IL_REGTYPE_ITEMP && type != IL_REGTYPE_HALF_ITEMP) {
      if (RelativeMode(token) != 0) unsupportedDestination = 1;
      useDst(RegNumber(token), type);
    }
    p += OperandLength(token);
  }
  for (uint32_t i = 0; i < sourceCount; ++i) {
    const uint32_t token = *p;
    const uint32_t type = RegType(token);
    if (type != IL_REGTYPE_ITEMP && type != IL_REGTYPE_BUFF && type != IL_REGTYPE_HALF_ITEMP) {
      if (IsSpecialInput(type)) updateDeclarations(type);
      // The modifier word directly follows its token, ahead of any relative or offset words.
      useSrc(token, (token & kModifierBit) ? p + 1 : nullptr);
    }
    p += OperandLength(token);
  }
  return p;
}

const uint32_t* ILProgramInfo::scanGeneric(const uint32_t* instruction, const uint32_t* end,
                                           bool hasDestination, uint32_t sourceCount) {
  // Keeps instruction + 1 from passing end, since scanOperands converts end - p to an unsigned
  // size and a negative distance would look huge.
  if (instruction >= end) return nullptr;
  return scanOperands(instruction + 1, end, hasDestination, sourceCount);
}

ILProgramInfo::ILProgramInfo(const __GLKYVILStream& stream, uint32_t chipId)
    : freeConstants{},
      freeIntConstants{},
      relativeConstants(0),
      colorWritten{},
      depthWritten(0),
      fogWritten(0),
      windowCoordDeclared(0),
      pointCoordDeclared(0),
      primCoordDeclared(0),
      windowCoordUsed(0),
      windowCoordZWRead(0),
      windowCoordXYRead(0),
      derivativeConstantUsed(0),
      positionInterpolator(-1),
      halfNormalizeConversion(0),
      vertexExport(0),
      positionFromInput(0),
      rotation(0),
      samplerKind{},
      uniformEnd(0),
      unsupportedDestination(0),
      unsupportedDeclaration(0),
      reservedConstants{} {
  for (uint32_t& w : freeConstants) w = 0xFFFFFFFF;
  // Just the first word is set, for integer constants 0-31; the other words stay zero, so higher
  // numbers never appear free.
  freeIntConstants[0] = 0xFFFFFFFF;

  // Two header tokens and at least one instruction word are needed; otherwise the summary keeps
  // its initial state.
  if (stream.tokens == nullptr || stream.count < 3) return;
  const uint32_t* p = stream.tokens + 2;  // behind the language and version tokens
  const uint32_t* const end = stream.tokens + stream.count;

  while (p != nullptr && p < end) {
    const uint32_t token = *p;
    const uint32_t op = token & 0xFFFF;
    // The range check comes before the table access, because the opcode field can hold values up
    // to 65535.
    const Form form = op < kOpcodeCount ? kForms[op] : Form::kEnd;
    const size_t left = static_cast<size_t>(end - p);
    // Instructions of a fixed number of words.
    auto fixed = [&](size_t words) -> const uint32_t* { return words <= left ? p + words : nullptr; };
    // Opcode token, `extra` modifier words, then operands.
    auto withExtras = [&](uint32_t extra, bool dst, uint32_t sources) -> const uint32_t* {
      // Checked before the pointer is advanced, so scanOperands never starts behind end.
      if (size_t{1} + extra > left) return nullptr;
      return scanOperands(p + 1 + extra, end, dst, sources);
    };

    switch (form) {
      case Form::kEnd: return;
      case Form::kOneSource: p = scanGeneric(p, end, true, 1); break;
      case Form::kTwoSources: p = scanGeneric(p, end, true, 2); break;
      case Form::kThreeSources: p = scanGeneric(p, end, true, 3); break;
      case Form::kTwoSourcesNoDst: p = scanGeneric(p, end, false, 2); break;
      case Form::kOneSourceNoDst: p = scanGeneric(p, end, false, 1); break;
      case Form::kIfNonZero:
        p = fixed(2);
        // p has already moved past both words, so p[-1] is the source token. The form carries no
        // modifier word, hence the null.
        if (p != nullptr) useSrc(p[-1], nullptr);
        break;
      case Form::kOneToken: p = fixed(1); break;
      case Form::kTwoTokens: p = fixed(2); break;
      case Form::kThreeTokens: p = fixed(3); break;
      case Form::kComment:
        // The low 16 bits of the second word count the words after it: a count of 3 skips five
        // words in total. That second word must exist before it is read.
        p = left >= 2 ? fixed(size_t{2} + (p[1] & 0xFFFF)) : nullptr;
        break;
      case Form::kDeclaration:
        p = fixed(2);
        if (p != nullptr) updateDeclarations(RegType(p[-1]));
        break;
      // Bit 31 of the opcode token announces one more word ahead of the operand.
      case Form::kVertexInput: p = fixed(Bit(token, 31) ? 3 : 2); break;
      case Form::kDefine: {
        const uint32_t* next = fixed(6);
        if (next != nullptr) {
          const uint32_t dst = p[1];
          const uint32_t type = RegType(dst);
          // A defined literal occupies its register even if no instruction reads it, so a patcher
          // cannot claim it and overwrite the value.
          if ((type == IL_REGTYPE_CONST_FLOAT || type == IL_REGTYPE_CONST_HALF) &&
              RelativeMode(dst) == 0) {
            ClearBit(freeConstants, RegNumber(dst));
          }
        }
        p = next;
        break;
      }
      case Form::kTextureDecl: {
        const uint32_t unit = (token >> 16) & 0xFF;
        // A rejected unit sets the flag and the walk goes on. The limit of 32 also keeps the index
        // inside samplerKind; on chip 50, units 20-31 are refused here as well.
        if (unit >= 32 || (chipId == 50 && unit >= 20)) {
          unsupportedDeclaration = 1;
        } else {
          // Type 2 splits by bits 27-28: the value 1 gives kind 1, the others kind 2. An unlisted
          // type leaves the entry as it was, and since entries start at 0, an undeclared unit
          // looks the same as kind 0.
          switch ((token >> 24) & 7) {
            case 1: samplerKind[unit] = 0; break;
            case 2: samplerKind[unit] = ((token >> 27) & 3) == 1 ? 1 : 2; break;
            case 3: samplerKind[unit] = 3; break;
            case 4: samplerKind[unit] = 4; break;
            default: break;
          }
        }
        p = fixed(1);
        break;
      }
      case Form::kResource: {
        const uint32_t* next = fixed(2);
        // The second word is not used, but it must be present before the unit is recorded, so that
        // a truncated declaration leaves no trace.
        if (next != nullptr) {
          const uint32_t unit = (token >> 16) & 0xFF;
          if (unit >= 32) {
            unsupportedDeclaration = 1;
          } else {
            switch ((token >> 24) & 0xF) {
              case 1: samplerKind[unit] = 0; break;
              // Here bit 31 makes the choice: set gives kind 2, clear gives kind 1.
              case 2: samplerKind[unit] = Bit(token, 31) ? 2 : 1; break;
              case 3: samplerKind[unit] = 3; break;
              case 4: samplerKind[unit] = 4; break;
              default: break;
            }
          }
        }
        p = next;
        break;
      }
      case Form::kFetch: {
        // The layout comes from the whole token, not just the opcode, and the extra words are
        // skipped before the destination and sources are scanned.
        const illayout::FetchLayout layout = illayout::FetchLayoutOf(token);
        p = withExtras(layout.extraWords(), true, layout.sources);
        break;
      }
    }
  }
}
