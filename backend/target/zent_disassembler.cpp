/*
 * Turns a shader binary into a text listing, sent piece by piece to a caller-supplied print
 * callback. Disassemble stores the flags, context and callbacks first, because the printing
 * helpers read them as members, then walks the control-flow words at the start of the image.
 * PrintCfWord prints such a word, and the exec words among them give the address and count of the
 * ALU and fetch instructions that PrintInst decodes. PrintInst leaves its position in currentWord_
 * so that PrintFetch can show the raw dwords. DumpHwShaderCode is the plain entry point, with no
 * listing flags set.
 */
#include "backend/target/zent_disassembler.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>

#include "backend/target/machine_code_names.h"

using zcode::BitField;
using zcode::CfWord;
using zcode::InstWord;
namespace alu = zcode::alu;
namespace cf = zcode::cf;
namespace fetch = zcode::fetch;

namespace {

constexpr const char kChannelLetters[] = "xyzw";

// Literal-constant mode: constant operands are absolute literal constants.
bool LiteralMode(const InstWord& w) {
  // Bit 29 has two roles. With a relative flag (bit 30 or 31) set it picks a0 over aL as the
  // index; with both clear there is nothing to index, so the same bit marks literal constants
  // instead.
  return w.Get(alu::kConstAddr29) != 0 && w.Get(alu::kConstAddr30) == 0 &&
         w.Get(alu::kConstAddr31) == 0;
}

// The relative flag of constant source s: dword 1 bit 31 for the word's first
// constant source (in the order 1, 2, 3), bit 30 for a later one.
int ConstantRelative(const InstWord& w, int source) {
  // Counts the constant operands ahead of this one. With source 1 a register and sources 2 and 3
  // constants, source 2 finds none and takes bit 31, while source 3 finds one and takes bit 30. A
  // third constant would share bit 30 with the second.
  int earlier = 0;
  for (int i = 1; i < source; ++i) earlier += w.Get(alu::kSrcIsReg[i]) == 0;
  return static_cast<int>(w.Get(earlier == 0 ? alu::kConstAddr31 : alu::kConstAddr30));
}

}  // namespace

ZentDisassembler::~ZentDisassembler() = default;

// Every piece of listing text goes through here to the first callback, which gets the format and
// the va_list unexpanded and so must do the formatting itself. With no callback table, or an empty
// first entry, the text is dropped, so the other methods need no check of their own.
void ZentDisassembler::DoPrint(const char* format, ...) {
  if (printCallbacks == nullptr || printCallbacks[0] == nullptr) return;
  va_list args;
  va_start(args, format);
  printCallbacks[0](ctx, "", format, args);
  va_end(args);
}

// Prints the dword that contains p, assembled low byte first: bytes 78 56 34 12 give 0x12345678. A
// null pointer or one outside the image prints as zero, and so do the bytes of a dword cut off by
// the end of the image.
void ZentDisassembler::PrintHex(const unsigned char* p) {
  uint32_t word = 0;
  if (code != nullptr && p != nullptr) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(code);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // Testing at >= begin first keeps the unsigned subtraction from wrapping; comparing the
    // difference with codeSize also avoids computing an end address that could overflow.
    if (at >= begin && at - begin < codeSize) {
      const size_t offset = (at - begin) & ~size_t{3};
      for (size_t i = 0; i < 4 && offset + i < codeSize; ++i) {
        word |= uint32_t{code[offset + i]} << (8 * i);
      }
    }
  }
  if (flags & kIndent) DoPrint("    ");
  DoPrint("0x%08X    //    ", word);
}

void ZentDisassembler::PrintSwizzle(int index, const char* letters) {
  // The mask keeps the index within the four letters, whatever the caller passes.
  DoPrint("%c", letters[index & 3]);
}

// Destination selects may also name the constants 0 and 1 or a masked channel, while source
// selects accept just the four channels. The result is false for select 6 and for out-of-range
// values, which still leave a mark or message in the listing; PrintFetch ignores the result and
// carries on.
bool ZentDisassembler::PrintSel(int value, DST_OR_SRC kind) {
  if (kind == IS_DST) {
    if (value >= 0 && value <= 3) {
      DoPrint("%c", kChannelLetters[value]);
      return true;
    }
    switch (value) {
      case 4:
        DoPrint("0");
        return true;
      case 5:
        DoPrint("1");
        return true;
      case 7:
        DoPrint("_");
        return true;
      case 6:
        DoPrint("?");
        return false;
      default:
        DoPrint("\nDisassembler passed bad value to PrintSel( value, IS_DST).\n");
        return false;
    }
  }
  if (kind == IS_SRC) {
    if (value >= 0 && value <= 3) {
      DoPrint("%c", kChannelLetters[value]);
      return true;
    }
    DoPrint("\nDisassembler passed bad value to PrintSel( value, IS_SRC).\n");
    return false;
  }
  return true;
}

// Prints the destination of one half of an ALU instruction. For an export, otherMask is the write
// mask of the other half, since the two masks together decide what a channel receives. Relative
// addressing is shown for plain registers only, as in R[5+aL].
void ZentDisassembler::PrintDestReg(int reg, int mask, int isExport, int clamp, int relative,
                                    int fill, int otherMask) {
  DoPrint(" ");
  const bool indexed = relative != 0 && isExport == 0;
  // An empty mask normally prints a dash in place of the register, but number 16 is still named.
  if (mask != 0 || reg == 16) {
    DoPrint("%s%s%d", isExport ? "export" : "R", indexed ? "[" : "", reg);
    if (indexed) DoPrint("+aL]");
  } else {
    DoPrint("-");
  }
  if (isExport) {
    DoPrint(".");
    // A channel in both masks prints 1, one in this mask alone prints its letter, and one in
    // neither prints 0 if fill is set. With a vector mask of xy, a scalar mask of yz and fill set,
    // the vector half prints x1_0 and the scalar half _1z0.
    for (int c = 0; c < 4; ++c) {
      const bool own = (mask >> c) & 1;
      const bool other = (otherMask >> c) & 1;
      char letter;
      if (own) {
        letter = other ? '1' : kChannelLetters[c];
      } else {
        letter = other ? '_' : (fill ? '0' : '_');
      }
      DoPrint("%c", letter);
    }
  } else if (mask != 15) {
    DoPrint(".");
    for (int c = 0; c < 4; ++c) DoPrint("%c", ((mask >> c) & 1) ? kChannelLetters[c] : '_');
  }
  DoPrint(" ");
  if (clamp) DoPrint("CLAMP ");
}

// For a register, field packs the number together with the absolute and relative flags; for a
// constant it is an 8-bit number, and the relative flag comes in separately as constRelative. The
// sign goes outside the bars and the swizzle inside, as in -|R3.xxxx|. indexSelect matters only
// for a relative constant.
void ZentDisassembler::PrintSourceReg(int isRegister, int field, int constRelative,
                                      int indexSelect, int, int negate, int swizzle) {
  const bool absolute = isRegister && (field & alu::kSrcAbsolute);
  if (negate) DoPrint("-");
  if (absolute) DoPrint("|");
  if (isRegister) {
    const bool rel = field & alu::kSrcRelative;
    DoPrint("R%s%d%s", rel ? "[" : "", field & alu::kSrcRegNumberMask, rel ? "+aL]" : "");
  } else {
    DoPrint("C%s%d", constRelative ? "[" : "", field & 0xFF);
    if (constRelative) DoPrint("%s", indexSelect ? "+a0]" : "+aL]");
  }
  // A swizzle of zero prints no suffix. Otherwise each channel's two bits, x lowest, index that
  // channel's own letter string, so the same stored value can stand for different letters in
  // different channels.
  if (swizzle != 0) {
    DoPrint(".");
    for (int c = 0; c < 4; ++c) PrintSwizzle((swizzle >> (2 * c)) & 3, zcode::kSwizzleLetters[c]);
  }
  if (absolute) DoPrint("|");
}

// Prints a literal constant. Bit 7 of field is the absolute flag and the low six bits are the
// index, so 0x85 prints as |k[5]|. These flags differ from those of a register field, which is why
// literals don't go through PrintSourceReg.
void ZentDisassembler::PrintInternalKonstantReg(int field, int negate, int swizzle) {
  const bool absolute = field & 0x80;
  if (negate) DoPrint("-");
  if (absolute) DoPrint("|");
  DoPrint("k[%d", field & 0x3F);
  DoPrint("]");
  if (swizzle != 0) {
    DoPrint(".");
    for (int c = 0; c < 4; ++c) PrintSwizzle((swizzle >> (2 * c)) & 3, zcode::kSwizzleLetters[c]);
  }
  if (absolute) DoPrint("|");
}

// Chooses among the three readings of an operand. The register test has to come first: literal
// mode is a property of the whole instruction and changes only the operands that are constants, so
// a register beside a literal still prints as R.
void ZentDisassembler::PrintAluOperand(const InstWord& w, int source) {
  const int field = static_cast<int>(w.Get(alu::kSrcField[source]));
  const int negate = static_cast<int>(w.Get(alu::kSrcNegate[source]));
  const int swizzle = static_cast<int>(w.Get(alu::kSrcSwizzle[source]));
  if (w.Get(alu::kSrcIsReg[source]) != 0) {
    PrintSourceReg(1, field, 0, 0, 0, negate, swizzle);
  } else if (LiteralMode(w)) {
    PrintInternalKonstantReg(field, negate, swizzle);
  } else {
    PrintSourceReg(0, field, ConstantRelative(w, source),
                   static_cast<int>(w.Get(alu::kConstAddr29)), 0, negate, swizzle);
  }
}

void ZentDisassembler::PrintAluVector(const InstWord& w) {
  if (w.Get(alu::kLowPower)) DoPrint("LOW_POWER\n");
  const uint32_t op = w.Get(alu::kVecOpcode);
  const int mask = static_cast<int>(w.Get(alu::kVecMask));
  // On an export the scalar destination's relative bit serves as the fill flag, because the scalar
  // half takes its destination from the vector field and has no use for the bit itself.
  const bool fill = w.Get(alu::kSclDstRel) != 0;
  const bool isExport = w.Get(alu::kExport) != 0;
  // A MAX that writes no channel is how an idle vector half is encoded. An export with fill set is
  // excluded, as it still supplies zeros to channels that neither half writes.
  if (mask == 0 && op == zcode::kVecMAX && !(fill && isExport)) {
    DoPrint("NOPv");
    return;
  }
  // The name is looked up before the range check, so the name table needs an entry for every value
  // the opcode field can hold, including the unused ones.
  DoPrint("%s", zcode::kVectorOpNames[op]);
  // The unused opcodes have no operands the listing could know.
  if (op >= zcode::kNumVectorOpcodes) return;
  PrintDestReg(static_cast<int>(w.Get(alu::kVecDst)), mask, isExport,
               static_cast<int>(w.Get(alu::kVecClamp)), static_cast<int>(w.Get(alu::kVecDstRel)),
               fill, static_cast<int>(w.Get(alu::kSclMask)));
  DoPrint("= ");
  for (int s = 1; s <= zcode::kVectorOpSources[op]; ++s) {
    if (s > 1) DoPrint(", ");
    PrintAluOperand(w, s);
  }
}

void ZentDisassembler::PrintAluScalar(const InstWord& w) {
  const uint32_t op = w.Get(alu::kSclOpcode);
  const int mask = static_cast<int>(w.Get(alu::kSclMask));
  // An idle scalar half prints nothing at all, unlike the vector half with its NOPv, so most of
  // the listing stays at one line for such instructions.
  if (op == zcode::kSclMAX && mask == 0) return;
  DoPrint("\n               ");
  DoPrint("%s ", zcode::kScalarOpNames[op]);
  if (op >= zcode::kNumScalarOpcodes) return;
  const bool isExport = w.Get(alu::kExport) != 0;
  const int fill = static_cast<int>(w.Get(alu::kSclDstRel));
  // Both halves of an export write the same target, named by the vector destination field.
  // Otherwise the scalar half has its own register, and the bit read as fill is its relative flag;
  // PrintDestReg ignores fill when not exporting.
  const int reg = static_cast<int>(w.Get(isExport ? alu::kVecDst : alu::kSclDst));
  const int rel = isExport ? static_cast<int>(w.Get(alu::kVecDstRel)) : fill;
  PrintDestReg(reg, mask, isExport, static_cast<int>(w.Get(alu::kSclClamp)), rel, fill,
               static_cast<int>(w.Get(alu::kVecMask)));
  DoPrint("= ");
  // This form packs two scalar operands into source 3: a constant read through the w swizzle and a
  // register read through the x swizzle. One negate bit covers both, so the sign is printed before
  // each, and PrintSourceReg is told of neither sign nor swizzle to avoid printing them twice.
  if (zcode::IsScalarConstantForm(op)) {
    const bool negate = w.Get(alu::kSrc3Negate) != 0;
    const int field = static_cast<int>(w.Get(alu::kSrc3));
    if (negate) DoPrint("-");
    if (LiteralMode(w)) {
      DoPrint("K%d.", field);
    } else {
      PrintSourceReg(0, field, ConstantRelative(w, 3), static_cast<int>(w.Get(alu::kConstAddr29)),
                     0, 0, 0);
      DoPrint(".");
    }
    // The w swizzle counts from w: a stored 0 selects w, 1 selects x and 3 selects z. The x
    // swizzle used for the register below counts from x.
    DoPrint("%c", "wxyz"[w.Get(alu::kSrc3SwizzleW)]);
    DoPrint(", ");
    if (negate) DoPrint("-");
    DoPrint("R%d.", static_cast<int>(zcode::ScalarConstantFormTemp(w)));
    DoPrint("%c", kChannelLetters[w.Get(alu::kSrc3SwizzleX)]);
    return;
  }
  if (zcode::kScalarOpSources[op] >= 1) PrintAluOperand(w, 3);
}

// Prints one fetch instruction, reading its second and third dwords for the hex columns through
// currentWord_, which PrintInst must have set to this instruction. groupInfo adds the fetch-group
// details and affects vertex fetches only.
bool ZentDisassembler::PrintFetch(const InstWord& w, bool groupInfo) {
  const uint32_t op = w.Get(fetch::kOpcode);
  if (w.Get(fetch::kPredicated)) DoPrint(" %s ", w.Get(fetch::kPredSense) ? "?(p) " : "?(!p) ");
  if (flags & kHexWords) PrintHex(currentWord_ + 4);
  if (flags & kIndent) DoPrint("    ");

  const uint32_t selects = w.Get(fetch::kDstSelects);
  const bool srcAbs = w.Get(fetch::kSrcRel) != 0;
  if (zcode::IsTextureFetchOpcode(op)) {
    DoPrint("%s R%d%s.", zcode::kTextureFetchNames[op], static_cast<int>(w.Get(fetch::kDstReg)),
            w.Get(fetch::kDstRel) ? "rel " : "");
    // Each destination channel takes three bits, x lowest. Selects of 0x688 split into 0, 1, 2, 3
    // and print xyzw; a 4 or 5 prints the constant 0 or 1, and a 7 prints an underscore.
    for (int c = 0; c < 4; ++c) PrintSel(static_cast<int>((selects >> (3 * c)) & 7), IS_DST);
    DoPrint(" = ");
    if (srcAbs) DoPrint("|");
    DoPrint("R%s%d%s", "", static_cast<int>(w.Get(fetch::kSrcReg)), "");
    if (srcAbs) DoPrint("|");
    DoPrint(".");
    for (int c = 0; c < 3; ++c) PrintSel(static_cast<int>(w.Get(fetch::kTexSrcSelect[c])), IS_SRC);
    if (w.Get(fetch::kFetchValid)) {
      DoPrint(" FETCH_VALID(%d) ", 1);
    } else {
      DoPrint(" ");
    }
    DoPrint(" CONST(%d) ", static_cast<int>(w.Get(fetch::kConst)));
    if (w.Get(fetch::kTexCoordNorm)) DoPrint(" TEX_COORD_NORM(UNNORMALIZED) ");
    // Each filter prints only when its value has a name.
    struct Filter {
      const char* label;
      BitField field;
      const char* const* names;
      uint32_t count;
    };
    const Filter filters[] = {
        {"MAG_FILTER", fetch::kTexMagFilter, zcode::kFilterNames, std::size(zcode::kFilterNames)},
        {"MIN_FILTER", fetch::kTexMinFilter, zcode::kFilterNames, std::size(zcode::kFilterNames)},
        {"MIP_FILTER", fetch::kTexMipFilter, zcode::kMipFilterNames,
         std::size(zcode::kMipFilterNames)},
        {"ANISO_FILTER", fetch::kTexAnisoFilter, zcode::kAnisoFilterNames,
         std::size(zcode::kAnisoFilterNames)},
        {"ARB_FILTER", fetch::kTexArbFilter, zcode::kArbFilterNames,
         std::size(zcode::kArbFilterNames)},
        {"VOL_MAG_FILTER", fetch::kTexVolMagFilter, zcode::kVolumeFilterNames,
         std::size(zcode::kVolumeFilterNames)},
        {"VOL_MIN_FILTER", fetch::kTexVolMinFilter, zcode::kVolumeFilterNames,
         std::size(zcode::kVolumeFilterNames)},
    };
    for (const Filter& f : filters) {
      const uint32_t v = w.Get(f.field);
      // The comparison also guards the lookup, since a field can hold values beyond the end of its
      // name table.
      if (v < f.count) DoPrint("%s(%s) ", f.label, f.names[v]);
    }
    // This note, like CENTROID below, appears when its bit is clear; the other optional notes
    // around them appear when a field is nonzero.
    if (!w.Get(fetch::kTexComputedLod)) DoPrint("COMPUTED_LOD(UNUSED) ");
    const uint32_t regLod = w.Get(fetch::kTexRegLod);
    if (regLod != 0) DoPrint("REG_LOD(%s) ", zcode::kRegLodNames[regLod]);
    if (w.Get(fetch::kTexRegGradients)) DoPrint("REG_GRADIENTS(USE) ");
    if (!w.Get(fetch::kTexCentroidOff)) DoPrint("CENTROID ");
    // The field is tested as a whole but printed as two 7-bit parts, starting at bits 66 and 73.
    if (w.Get(fetch::kTexLodBias) != 0) {
      DoPrint("lodbias(%d,%d) ", static_cast<int>(w.Get({66, 7})),
              static_cast<int>(w.Get({73, 7})));
    }
    if (w.Get({80, 15}) != 0) {
      DoPrint("offset(%d,%d,%d) ", static_cast<int>(w.Get(fetch::kTexOffsetX)),
              static_cast<int>(w.Get(fetch::kTexOffsetY)),
              static_cast<int>(w.Get(fetch::kTexOffsetZ)));
    }
    if (flags & kHexWords) {
      DoPrint("\n");
      PrintHex(currentWord_ + 8);
    }
    if (flags & kIndent) DoPrint("    ");
    return true;
  }
  if (op == 0) {
    DoPrint("VFETCH R%d.", static_cast<int>(w.Get(fetch::kDstReg)));
    for (int c = 0; c < 4; ++c) PrintSel(static_cast<int>((selects >> (3 * c)) & 7), IS_DST);
    if (w.Get(fetch::kDstRel)) DoPrint(" REL ");
    DoPrint(" = ");
    if (srcAbs) DoPrint("|");
    DoPrint("R%s%d%s", "", static_cast<int>(w.Get(fetch::kSrcReg)), "");
    if (srcAbs) DoPrint("|");
    DoPrint(".");
    PrintSel(static_cast<int>(w.Get(fetch::kVtxSrcSelect)), IS_SRC);
    if (w.Get(fetch::kFetchValid)) DoPrint(" FETCH_VALID ");
    const uint32_t constSelect = w.Get(fetch::kVtxConstSelect);
    if (constSelect < 3) {
      DoPrint(" F%d.%s", static_cast<int>(w.Get(fetch::kConst)), zcode::kConstSelectNames[constSelect]);
    } else {
      DoPrint(" F%d.%u", static_cast<int>(w.Get(fetch::kConst)), constSelect);
    }
    DoPrint(" STRIDE(0x%x) OFFSET(0x%x)\n", w.Get(fetch::kVtxStride), w.Get(fetch::kVtxOffset));
    if (flags & kHexWords) PrintHex(currentWord_ + 8);
    if (flags & kIndent) DoPrint("    ");
    // Three of these notes appear when their bit is clear, so a set bit is silent; the mode prints
    // in both states.
    DoPrint("                 %s%s%s%s\n",
            w.Get(fetch::kVtxFormatCompAll) ? "" : "FORMAT_COMP_ALL(UNSIGNED) ",
            w.Get(fetch::kVtxNumFormatAll) ? "" : "NUM_FORMAT_ALL(REP_FRACT) ",
            w.Get(fetch::kVtxMode) ? "MODE(OGL) " : "MODE(DX) ",
            w.Get(fetch::kVtxIndexRound) ? "" : "INDEX_ROUND(ROUND) ");
    const uint32_t format = w.Get(fetch::kVtxDataFormat);
    if (format < std::size(zcode::kDataFormatNames)) {
      DoPrint("                 DATA_FORMAT(%s) ", zcode::kDataFormatNames[format]);
    } else {
      DoPrint("                 DATA_FORMAT(%u) ", format);
    }
    // A member of a group prints BABY, while its leader prints the group size, which is stored
    // less one: a field of 3 prints MOM_COUNT(4).
    if (groupInfo) {
      if (w.Get(fetch::kVtxBaby)) {
        DoPrint("BABY ");
      } else {
        DoPrint("MOM_COUNT(%d) ", static_cast<int>(w.Get(fetch::kVtxMomCount)) + 1);
      }
    }
    if (w.Get(fetch::kVtxExpAdjustAll)) DoPrint("EXP_ADJUST_ALL ");
    return true;
  }
  // An opcode that is neither a texture nor a vertex fetch leaves a marker and still returns true,
  // so the listing goes on with the next instruction.
  DoPrint(" ?? some other fetch ");
  return true;
}

// Lists count consecutive instructions of one exec word. The two counters are references owned by
// Disassemble, so ALU and fetch numbering runs on from one exec word to the next. A failed decode
// ends the list early, yet the result is still true.
bool ZentDisassembler::PrintInst(int& aluCounter, int& fetchCounter, const unsigned char* words,
                                 int count, int serialize, int vcache) {
  for (int k = 0; k < count; ++k) {
    zent_alu_inst raw;
    if (!DecodeALUInst(words, static_cast<unsigned>(k), &raw)) break;
    const unsigned char* at = words + zcode::kInstWordBytes * static_cast<size_t>(k);
    currentWord_ = at;
    const InstWord w = raw.Word();
    // serialize holds two bits per instruction: the low one tells fetch from ALU and the high one
    // prints (S). A value of 0b1101 makes instruction 0 a plain fetch and instruction 1 a fetch
    // marked (S). The instruction word itself isn't consulted for its kind, so a wrong bit here
    // means decoding with the wrong layout.
    const int s = (serialize >> (2 * k)) & 3;
    const bool groupInfo = ((vcache >> k) & 1) != 0;
    const char* waits = (s & 2) ? "(S)" : "   ";
    DoPrint("\n");
    if (flags & kHexWords) PrintHex(at);
    DoPrint("    ");
    if (s & 1) {
      DoPrint("%4d %sFETCH: ", fetchCounter++, waits);
      PrintFetch(w, groupInfo);
      continue;
    }
    DoPrint("%4d %sALU: ", aluCounter++, waits);
    if (w.Get(alu::kPredicated)) DoPrint(" %s", w.Get(alu::kPredSense) ? "?(p) " : "?(!p) ");
    if (flags & kHexWords) PrintHex(at + 4);
    if (flags & kIndent) DoPrint("    ");
    PrintAluVector(w);
    // A vector operation with three sources uses up source 3, the operand field the scalar half
    // would read, so no scalar half is printed. The third dword is still dumped when hex is on, to
    // keep all the raw words visible.
    if (zcode::kVectorOpSources[w.Get(alu::kVecOpcode)] < 3) {
      if (flags & kHexWords) PrintHex(at + 8);
      if (flags & kIndent) DoPrint("    ");
      PrintAluScalar(w);
    } else if (flags & kHexWords) {
      DoPrint("\n");
      PrintHex(at + 8);
    }
  }
  return true;
}

void ZentDisassembler::PrintExecFields(const CfWord& w, uint32_t op) {
  DoPrint("ADDR(0x%x) ", w.Get(cf::kExecAddr));
  DoPrint("CNT(0x%x) ", w.Get(cf::kExecCount));
  if (uint32_t v = w.Get(cf::kExecSerialize)) DoPrint("SERIALIZE(0x%x) ", v);
  if (uint32_t v = w.Get(cf::kExecVcache)) DoPrint("VCACHE(0x%x) ", v);
  // The conditional form uses bits 34-35 for the predicate vector and bit 42 for the condition,
  // leaving 36-41 reserved. The other forms use none of these, so all of 34-42 should read zero
  // and anything else is reported.
  const uint32_t reserved = op == zcode::kCfCondPredExec ? w.Get({36, 6}) : w.Get({34, 9});
  if (reserved != 0) DoPrint("*** reserved = 0x%x", reserved);
  if (uint32_t v = w.Get(cf::kExecAddressing)) DoPrint("addressing = 0x%x", v);
}

void ZentDisassembler::PrintCfWord(size_t index, const CfWord& w) {
  if (!firstLine_) DoPrint("\n");
  firstLine_ = false;
  // Two control-flow words share the space of one instruction word, three dwords. In hex mode the
  // even word prints the first two dwords and the odd word the third, with padding in place of a
  // second column, so no dword appears twice.
  const unsigned char* pair = code + zcode::kInstWordBytes * (index / 2);
  const bool even = index % 2 == 0;
  if (flags & kHexWords) PrintHex(even ? pair : pair + 8);
  DoPrint("%02d ", static_cast<int>(index));
  if (flags & kHexWords) {
    if (even) {
      PrintHex(pair + 4);
    } else {
      DoPrint("              //    ");
    }
  }
  const uint32_t op = w.Opcode();
  switch (op) {
    case zcode::kCfNop:
      DoPrint("NOP");
      break;
    case zcode::kCfExec:
    case zcode::kCfExecEnd:
    case zcode::kCfCondPredExec:
      DoPrint("%s ", zcode::kCfOpcodeNames[op]);
      PrintExecFields(w, op);
      if (op == zcode::kCfCondPredExec) {
        DoPrint("predicate: PRED_VEC(0x%x), COND(0x%x)", w.Get({34, 2}), w.Get({42, 1}));
      }
      break;
    // These three print their name without fields, and Disassemble stops its walk after one of
    // them.
    case zcode::kCfExecCond:
    case zcode::kCfCondExecEnd:
    case zcode::kCfCondPredExecEnd:
      DoPrint("%s ", zcode::kCfOpcodeNames[op]);
      break;
    case zcode::kCfLoop:
      DoPrint("loop ");
      DoPrint("jump_address = 0x%x ", w.Get(cf::kLoopJumpAddress));
      // The gaps between the known fields are printed only when nonzero, here bits 13-15 and
      // 21-42, so that unexpected contents stand out.
      if (uint32_t v = w.Get({13, 3})) DoPrint("*** reserved = 0x%x ", v);
      DoPrint("loop_id = %d ", static_cast<int>(w.Get(cf::kLoopId)));
      if (uint32_t v = w.Get({21, 22})) DoPrint("*** reserved2 = 0x%x ", v);
      DoPrint("addressing = 0x%x ", w.Get(cf::kLoopAddressing));
      break;
    case zcode::kCfLoopEnd:
      DoPrint("loop_end ");
      DoPrint("start_address = 0x%x ", w.Get(cf::kLoopEndStartAddress));
      if (uint32_t v = w.Get({13, 3})) DoPrint("*** reserved = 0x%x ", v);
      DoPrint("loop_id = %d ", static_cast<int>(w.Get(cf::kLoopEndLoopId)));
      DoPrint("pred_break = 0x%x ", w.Get(cf::kLoopEndPredBreak));
      if (uint32_t v = w.Get({22, 12})) DoPrint("*** reserved2 = 0x%x ", v);
      DoPrint("\n");
      DoPrint("         pred_vector = 0x%x ", w.Get({34, 2}));
      if (uint32_t v = w.Get({36, 6})) DoPrint("*** reserved3 = 0x%x ", v);
      DoPrint("cond = %d ", static_cast<int>(w.Get(cf::kLoopEndCond)));
      DoPrint("addressing = 0x%x ", w.Get(cf::kLoopEndAddressing));
      break;
    case zcode::kCfCall:
      DoPrint("CCALL (target = %d)", static_cast<int>(w.Get(cf::kCallTarget)));
      break;
    case zcode::kCfRet:
      DoPrint("ret ");
      break;
    case zcode::kCfJump: {
      const uint32_t addr = w.Get(cf::kJumpAddr);
      DoPrint("JUMP ");
      // The outer parenthesis stays open here because the ABSOLUTE note may follow inside it; the
      // print after that note closes it.
      DoPrint("ADDR(0x%x(%d)", addr, static_cast<int>(addr));
      if (w.Get(cf::kJumpAddressing)) DoPrint("(ABSOLUTE)");
      DoPrint(") ");
      if (w.Get(cf::kJumpForce)) DoPrint("FORCE_JMP ");
      if (uint32_t v = w.Get({14, 19})) DoPrint("*** reserved = 0x%x ", v);
      if (w.Get(cf::kJumpFwOnly)) DoPrint("FW_ONLY ");
      DoPrint("BOOL(0x%x) ", w.Get(cf::kJumpBool));
      DoPrint("COND(0x%x) ", w.Get(cf::kJumpCond));
      break;
    }
    case zcode::kCfAlloc:
      DoPrint("ALLOC %s SIZE(0x%x)", zcode::kAllocKindNames[w.Get(cf::kAllocKindField)],
              w.Get(cf::kAllocSize));
      if (uint32_t v = w.Get(cf::kAllocDebug)) DoPrint("*** debug = 0x%x ", v);
      break;
    default:
      DoPrint("unknown opcode = 0x%x ", op);
      break;
  }
}

// Walks the control-flow words, listing instructions beneath each exec word, or in two-pass mode
// printing the whole control flow first and the instructions in a second walk. keep is merely
// stored here. The result is true even when decoding stops early or the image is too short.
bool ZentDisassembler::Disassemble(const uint64_t* image, unsigned length, unsigned listingFlags,
                                   void* context, const PrintCallback* callbacks, bool keep) {
  flags = listingFlags;
  ctx = context;
  printCallbacks = callbacks;
  keptArgument = keep;
  SetImage(reinterpret_cast<const unsigned char*>(image), length);
  UpdateOpcodeTables();
  firstLine_ = true;
  int aluCounter = 0;
  int fetchCounter = 0;
  bool haveEnd = false;
  uint32_t endAddress = 0;  // the first exec word's address: where the CF program ends

  const bool twoPass = (flags & kTwoPass) != 0;
  const size_t cfWords = codeSize / zcode::kCfWordBytes;  // whole CF words inside the image
  for (int pass = 0; pass < (twoPass ? 2 : 1); ++pass) {
    // A first exec address of zero leaves no room for control flow ahead of the instructions, so
    // the second walk is skipped.
    if (pass > 0 && haveEnd && endAddress == 0) break;
    const bool printCf = pass == 0;
    const bool listWords = !twoPass || pass == 1;
    for (size_t i = 0; i < cfWords; ++i) {
      zent_cf_inst raw;
      if (!DecodeCFInst(i, raw)) break;
      const CfWord w = raw.Word();
      const uint32_t op = w.Opcode();
      if (printCf) PrintCfWord(i, w);
      if (op == zcode::kCfExec || op == zcode::kCfExecEnd || op == zcode::kCfCondPredExec) {
        const uint32_t addr = w.Get(cf::kExecAddr);
        const uint32_t count = w.Get(cf::kExecCount);
        // The first exec address is kept across both passes, so the second walk stops at the same
        // word as the first.
        if (!haveEnd) {
          haveEnd = true;
          endAddress = addr;
        }
        // Addresses count instruction words from the start of the image, and widening before the
        // multiplication keeps the byte offset from overflowing.
        const uint64_t start = uint64_t{addr} * zcode::kInstWordBytes;
        const uint64_t end = uint64_t{addr + count} * zcode::kInstWordBytes;
        if (listWords && start < codeSize) {
          // Lists only whole instructions that lie inside the image. With room for four
          // instruction words, an address of 2 and a count of 3 list words 2 and 3, and the
          // mismatch message follows.
          const uint64_t whole = (codeSize - start) / zcode::kInstWordBytes;
          const int listed = static_cast<int>(std::min<uint64_t>(count, whole));
          PrintInst(aluCounter, fetchCounter, code + start, listed,
                    static_cast<int>(w.Get(cf::kExecSerialize)),
                    static_cast<int>(w.Get(cf::kExecVcache)));
        }
        // Limited to the first pass so that two-pass mode doesn't report the same mismatch twice.
        if (pass == 0 && end > codeSize) {
          DoPrint("Length and code parse disagree. Length = %d parse = %d\n",
                  static_cast<int>(length), static_cast<int>(end));
        }
      }
      if (op == zcode::kCfExecCond || op == zcode::kCfCondExecEnd ||
          op == zcode::kCfCondPredExecEnd) {
        break;
      }
      // After word i, i + 1 words have been read, two to an instruction word. A first exec address
      // of 2 therefore ends the walk after i = 3, before instruction bytes would be taken for
      // control flow. An exec-end word doesn't stop the walk by itself.
      if (haveEnd && (i + 1) / 2 == endAddress) break;
    }
  }
  DoPrint("\n");
  return true;
}

// Lists the code of a hardware shader record in one pass, without hex or indentation. A null
// record, code pointer or callback table means no output.
void DumpHwShaderCode(void* context, const _SC_HWSHADER* hw, const void* code,
                      const PrintCallback* printCallbacks) {
  if (hw == nullptr || code == nullptr || printCallbacks == nullptr) return;
  // The recorded length is capped at the size of the code area, so an oversized value can't carry
  // the listing past it.
  const unsigned length = std::min<unsigned>(hw->CodeLenInByte, SC_CODE_AREA_BYTES);
  ZentDisassembler disassembler;
  disassembler.Disassemble(static_cast<const uint64_t*>(code), length, 0, context, printCallbacks,
                           false);
}
