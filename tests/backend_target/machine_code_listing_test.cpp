// The machine-code disassembler's listings: the reference texts that later
// back-end tests read compiled code against, and listings of images that are
// cut short, lie about their clauses or carry field values without names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/target/machine_code.h"
#include "backend/target/zent_disassembler.h"
#include "support/machine_code_samples.h"
#include "support/print_capture.h"

namespace {

using zcode::CfWord;
using zcode::InstWord;

// An image in a heap block of exactly its size, so that a read past its end
// is caught by the sanitizers.
class Image {
 public:
  // SIZE_MAX means the whole of all; a smaller size cuts the image short. A size above all.size()
  // would leave the tail uninitialised, since only the smaller of the two is copied. An empty
  // image still gets a one-byte block, and the copy is skipped for an empty vector, whose data()
  // may be null.
  explicit Image(const std::vector<uint8_t>& all, size_t size = SIZE_MAX)
      : size_(size == SIZE_MAX ? all.size() : size) {
    bytes_.reset(new uint8_t[size_ == 0 ? 1 : size_]);
    if (!all.empty()) std::memcpy(bytes_.get(), all.data(), std::min(size_, all.size()));
  }
  // The image is assembled in full first and cut afterwards, so size can end it in the middle of a
  // word.
  Image(const std::vector<CfWord>& cf, const std::vector<InstWord>& words, size_t size = SIZE_MAX)
      : Image(vxtest::ImageOf(cf, words), size) {}
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Expects Disassemble to return true for damaged images too: damage shows in the text, not in the
// result. The size is passed in bytes.
std::string List(const Image& image, unsigned flags = 0) {
  vxtest::PrintCapture out;
  ZentDisassembler d;
  EXPECT_TRUE(d.Disassemble(reinterpret_cast<const uint64_t*>(image.data()),
                            static_cast<unsigned>(image.size()), flags, &out, out.table(), false));
  return out.text;
}

// addr counts 12-byte units from the start of the image, so 1 is the first word after two 6-byte
// CF words. serialize has two bits per slot: the low one makes the slot a fetch, the high one
// prints (S).
CfWord Exec(zcode::CfOpcode op, uint32_t addr, uint32_t count, uint32_t serialize = 0) {
  return zcode::MakeExecCf(op, addr, count, serialize);
}

using vxtest::WorkedMul;
using vxtest::WorkedVertexFetch;

// A single-word program: EXEC_END (1, 1), a NOP CF word and the word.
std::string ListOne(const InstWord& w, uint32_t serialize = 0, uint32_t vcache = 0) {
  // A fetch word needs serialize 0x1; with 0 the same bits would be listed as an ALU operation.
  const std::vector<uint8_t> bytes = vxtest::OneWordImage(w, serialize, vcache);
  return List(Image(bytes));
}

TEST(MachineCodeListing, SmallestImage) {
  // Two CF words take 12 bytes and two instruction words 24, hence 36. SERIALIZE(0x2) sets the
  // high bit of slot 0, so the first word alone is marked (S).
  const Image image(vxtest::SmallestImage());
  ASSERT_EQ(image.size(), 36u);
  EXPECT_EQ(List(image), vxtest::kSmallestListing);
  // Two passes: the CF program, then the words without CF lines.
  EXPECT_EQ(List(image, ZentDisassembler::kTwoPass),
            "00 EXEC_END ADDR(0x1) CNT(0x2) SERIALIZE(0x2) \n"
            "01 NOP\n"
            "       0 (S)ALU: NOPv\n"
            "       1    ALU: NOPv\n");
}

TEST(MachineCodeListing, TwoClausesShareTheCounters) {
  // The first clause covers addresses 1 to 6 and the second begins at 7, yet the word numbers run
  // on from 0 to 6. EXEC_END is the second word of its CF pair here, so no NOP line follows it.
  const Image image({Exec(zcode::kCfExec, 1, 6, 0x002), Exec(zcode::kCfExecEnd, 7, 1)},
                    std::vector<InstWord>(7));
  // A line break comes before each further word rather than after it, so the text of one clause
  // ends without one.
  std::string expected = "00 EXEC ADDR(0x1) CNT(0x6) SERIALIZE(0x2) \n       0 (S)ALU: NOPv";
  for (int i = 1; i < 6; ++i) expected += "\n       " + std::to_string(i) + "    ALU: NOPv";
  expected += "\n01 EXEC_END ADDR(0x7) CNT(0x1) \n       6    ALU: NOPv\n";
  EXPECT_EQ(List(image), expected);
}

TEST(MachineCodeListing, AluOperations) {
  EXPECT_EQ(ListOne(WorkedMul()),
            "00 EXEC_END ADDR(0x1) CNT(0x1) \n"
            "       0    ALU: MULv R1.xyz_ = R2, C5.xxxx\n"
            "01 NOP\n");
  // Predicate state 3 lists as (p) and 2 as (!p), while 0 prints no condition. The second argument
  // negates the constant.
  EXPECT_NE(ListOne(WorkedMul(3)).find("ALU:  ?(p) MULv R1.xyz_ = R2, C5.xxxx\n"), std::string::npos);
  EXPECT_NE(ListOne(WorkedMul(2)).find("ALU:  ?(!p) MULv"), std::string::npos);
  EXPECT_NE(ListOne(WorkedMul(0, true)).find("ALU: MULv R1.xyz_ = R2, -C5.xxxx\n"), std::string::npos);

  // ADDv R1 = R2, R3 with ADDs R2.x = R4 in the scalar slot.
  InstWord add;
  // From the low bits up: vector destination R1, scalar destination R2, vector mask xyzw, scalar
  // mask x, scalar opcode 0 (ADDs).
  add.dw[0] = 1 | 2 << 8 | 0xF << 16 | 1 << 20 | 0u << 26;
  // Zero swizzles are the identity, because a swizzle field counts from its own channel.
  add.dw[1] = 0;
  // Sources 3, 2 and 1 are R4, R3 and R2, vector opcode 0 is ADDv, and the top three bits mark the
  // three sources as registers.
  add.dw[2] = 4 | 3 << 8 | 2 << 16 | 0u << 24 | 7u << 29;
  EXPECT_NE(ListOne(add).find("ALU: ADDv R1 = R2, R3\n               ADDs  R2.x___ = R4\n"),
            std::string::npos);

  // MULADDv reads three sources: the scalar slot is not listed.
  InstWord mad = add;
  // Changes nothing but the vector opcode, so the scalar fields still describe ADDs R2.x. That
  // operation must vanish from the text because R4 now serves as the third vector source.
  mad.Set(zcode::alu::kVecOpcode, zcode::kVecMULADD);
  const std::string madText = ListOne(mad);
  EXPECT_NE(madText.find("ALU: MULADDv R1 = R2, R3, R4\n01 NOP"), std::string::npos) << madText;
  EXPECT_EQ(madText.find("ADDs"), std::string::npos);
}

TEST(MachineCodeListing, OperandForms) {
  struct Case {
    const char* name;
    zcode::AluSource source2;
    uint32_t constAddr;  // dword 1 bits 29-31 set afterwards (field at 61)
    const char* text;
  };
  // Mode 0 names the register directly; mode 1 adds the loop index, as in R[7+aL].
  auto reg = [](uint32_t n, int mode, bool abs, bool negate) {
    zcode::AluSource s;
    s.number = n;
    s.indexingMode = mode;
    s.absolute = abs;
    s.negate = negate;
    return s;
  };
  auto konst = [](uint32_t n) {
    zcode::AluSource s;
    s.isRegister = false;
    s.number = n;
    return s;
  };
  // As constAddr, 0b100 adds aL, 0b101 adds a0, and 0b001 selects the literal form, where the
  // number 0x83 is listed as index 3 between absolute bars.
  const Case cases[] = {
      {"absolute register", reg(7, 0, true, false), 0, "= R2, |R7.xxxx|\n"},
      {"negated indexed register", reg(7, 1, false, true), 0, "= R2, -R[7+aL].xxxx\n"},
      {"relative constant through aL", konst(12), 0b100, "= R2, C[12+aL].xxxx\n"},
      {"relative constant through a0", konst(12), 0b101, "= R2, C[12+a0].xxxx\n"},
      {"literal constant", konst(0x83), 0b001, "= R2, |k[3].xxxx|\n"},
  };
  for (const Case& k : cases) {
    InstWord w;
    w.Set(zcode::alu::kVecOpcode, zcode::kVecADD);
    w.Set(zcode::alu::kVecDst, 1);
    w.Set(zcode::alu::kVecMask, 0xF);
    zcode::AluSource r2;
    r2.number = 2;
    zcode::SetAluSource(w, 1, r2);
    zcode::SetAluSource(w, 2, k.source2);
    // 0x6C holds 0, 3, 2, 1 for x, y, z, w. Adding the channel number modulo 4 gives 0 each time,
    // hence .xxxx.
    w.Set(zcode::alu::kSrc2Swizzle, 0x6C);
    // Bits 61 to 63 are overwritten after SetAluSource has run, so the case's own value is what
    // gets listed. Register sources keep what SetAluSource gave them.
    if (!k.source2.isRegister) w.Set({61, 3}, k.constAddr);
    const std::string text = ListOne(w);
    EXPECT_NE(text.find(k.text), std::string::npos) << k.name << ": " << text;
  }
}

TEST(MachineCodeListing, ScalarConstantFormAndExports) {
  // ADD_CONST_1s: constant 9 (channel w) plus temporary R37 (channel y).
  InstWord w;
  w.Set(zcode::alu::kSclDst, 4);
  w.Set(zcode::alu::kSclMask, 0x1);
  w.Set(zcode::alu::kSrc3, 9);
  // The lowest bit of the register number goes into the opcode: 37 is odd, so ADD_CONST_0 is
  // listed as ADD_CONST_1s.
  zcode::SetScalarConstantForm(w, zcode::kSclADD_CONST_0, 37);
  w.Set(zcode::alu::kSrc3SwizzleW, 0);  // w
  w.Set(zcode::alu::kSrc3SwizzleX, 1);  // y
  EXPECT_NE(ListOne(w).find("NOPv\n               ADD_CONST_1s  R4.x___ = C9.w, R37.y\n"),
            std::string::npos)
      << ListOne(w);

  // A vector export of x written, y forced one, z forced zero, w unwritten
  // into export 62; the scalar slot writes y as well.
  InstWord e;
  e.Set(zcode::alu::kVecOpcode, zcode::kVecMAX);
  e.Set(zcode::alu::kVecDst, zcode::kExportPosition);
  // The values 0, 3, 2, 2 for x, y, z, w are listed as x100: 0 keeps the channel, 3 prints a one
  // and 2 prints a zero, in w as well as in z.
  zcode::SetExportWriteMask(e, SwizzleOrMaskInfo(0, 3, 2, 2), false);
  zcode::AluSource r1;
  r1.number = 1;
  zcode::SetAluSource(e, 1, r1);
  zcode::SetAluSource(e, 2, r1);
  EXPECT_NE(ListOne(e).find("ALU: MAXv export62.x100 = R1, R1\n"), std::string::npos) << ListOne(e);
}

TEST(MachineCodeListing, VertexFetch) {
  // Shared by the expectations below. It ends in a space and no line break, so that either the
  // next CF line or the group information can follow.
  const char* const kFetch =
      "FETCH: VFETCH R3.xyzw = R2.x FETCH_VALID  F5.M STRIDE(0x10) OFFSET(0x4)\n"
      "                 FORMAT_COMP_ALL(UNSIGNED) NUM_FORMAT_ALL(REP_FRACT) MODE(OGL) "
      "INDEX_ROUND(ROUND) \n"
      "                 DATA_FORMAT(FMT_8_8_8_8) ";
  EXPECT_EQ(ListOne(WorkedVertexFetch(), 0x001),
            std::string("00 EXEC_END ADDR(0x1) CNT(0x1) SERIALIZE(0x1) \n       0    ") + kFetch +
                "\n01 NOP\n");
  // With the slot's VCACHE bit the group information follows.
  EXPECT_NE(ListOne(WorkedVertexFetch(), 0x001, 0x1).find(std::string(kFetch) + "MOM_COUNT(2) \n"),
            std::string::npos);
  InstWord baby = WorkedVertexFetch();
  // The BABY bit takes the place of the MOM_COUNT text, with the same slot bit set.
  baby.Set(zcode::fetch::kVtxBaby, 1);
  EXPECT_NE(ListOne(baby, 0x001, 0x1).find("DATA_FORMAT(FMT_8_8_8_8) BABY \n"), std::string::npos);

  // Select 6 has no meaning: "?" and the rest of the line.
  const std::string odd = ListOne(WorkedVertexFetch(0 | 6 << 3 | 2 << 6 | 3 << 9), 0x001);
  // Selects take three bits per channel. Here y is 6 and x, z, w keep 0, 2, 3, which gives x?zw.
  EXPECT_NE(odd.find("VFETCH R3.x?zw = R2.x FETCH_VALID  F5.M STRIDE(0x10)"), std::string::npos)
      << odd;
}

TEST(MachineCodeListing, TextureFetch) {
  zcode::TextureFetchFields f;
  f.opcode = 1;
  f.dstReg = 1;
  // The selects 0, 1, 2, 3 in three-bit steps write the channels in order, as .xyzw in the text.
  f.dstSelects = 0 | 1 << 3 | 2 << 6 | 3 << 9;
  f.fetchConst = 3;
  f.magFilter = 1;
  f.minFilter = 1;
  f.mipFilter = 2;
  f.volMagFilter = 2;  // no name: not printed
  f.regLod = 1;
  // The filters left at their defaults still print, such as ANISO_FILTER(DISABLED), whereas
  // VOL_MAG_FILTER is absent because its value has no name.
  const std::string text = ListOne(zcode::MakeTextureFetch(f), 0x001);
  EXPECT_NE(text.find("0    FETCH: SAMPLE R1.xyzw = R0.xyz  CONST(3) MAG_FILTER(LINEAR) "
                      "MIN_FILTER(LINEAR) MIP_FILTER(BASEMAP) ANISO_FILTER(DISABLED) "
                      "ARB_FILTER(FILTER2x4_SYM) VOL_MIN_FILTER(POINT) COMPUTED_LOD(UNUSED) "
                      "REG_LOD(use_lod_reg_per_quad) \n"),
            std::string::npos)
      << text;
  zcode::TextureFetchFields g;
  // No destination selects are set, so the register is listed with mask ____. Predicate state 3
  // prints (p), as it does for ALU words.
  g.opcode = 24;
  g.predicateState = 3;
  const std::string lod = ListOne(zcode::MakeTextureFetch(g), 0x001);
  EXPECT_NE(lod.find("FETCH:  ?(p)  SETTEXLOD R0.____ = R0.xyz  CONST(0) "), std::string::npos) << lod;
}

TEST(MachineCodeListing, ControlWords) {
  CfWord unknown;
  unknown.Set(zcode::cf::kOpcode, 13);
  // Eight CF words fill 48 bytes, so the closing EXEC_END points to address 4, just past them. Its
  // count of 0 means that no instruction word is needed.
  const Image image({zcode::MakeLoopCf(5, true, 2), unknown, zcode::MakeJumpCf(3, false, 9, true),
                     zcode::MakeAllocCf(1, zcode::kAllocPosition), zcode::MakeCallCf(6),
                     zcode::MakeRetCf(), zcode::MakeLoopEndCf(1, 2, true, true),
                     Exec(zcode::kCfExecEnd, 4, 0)},
                    {});
  EXPECT_EQ(List(image),
            "00 loop jump_address = 0x5 *** reserved = 0x1 loop_id = 2 addressing = 0x0 \n"
            "01 unknown opcode = 0xd \n"
            "02 JUMP ADDR(0x3(3)) FW_ONLY BOOL(0x9) COND(0x1) \n"
            "03 ALLOC POSITION SIZE(0x1)\n"
            "04 CCALL (target = 6)\n"
            "05 ret \n"
            "06 loop_end start_address = 0x1 loop_id = 2 pred_break = 0x1 \n"
            "         pred_vector = 0x0 cond = 1 addressing = 0x0 \n"
            "07 EXEC_END ADDR(0x4) CNT(0x0) \n");
}

TEST(MachineCodeListing, ConditionalExecEndsThePass) {
  // Listing stops at this word although it is the first of its pair, so the EXEC_END beside it
  // must not appear. A plain EXEC_END in that place would still be followed by its partner's line.
  CfWord cond;
  cond.Set(zcode::cf::kOpcode, zcode::kCfCondExecEnd);
  const Image image({cond, Exec(zcode::kCfExecEnd, 1, 0)}, {});
  EXPECT_EQ(List(image), "00 COND_EXEC_END \n");
}

TEST(MachineCodeListing, HexAndIndentOptions) {
  // The pair is three dwords. Dword 0 is 0x1001, address 1 with count 1 from bit 12; dword 1 is
  // 0x2000, opcode 2 in the top four bits of the 48-bit word; dword 2 belongs to the NOP.
  const Image image({Exec(zcode::kCfExecEnd, 1, 1), CfWord{}}, {InstWord{}});
  // Each CF pair shows its dwords 0 and 1 beside the first word and dword 2
  // beside the second; each instruction word its three dwords.
  const std::string cf0 = "0x00001001    //    00 0x00002000    //    EXEC_END ADDR(0x1) CNT(0x1) ";
  // A default InstWord is not all zero: its opcode and source flags give the dwords 0x14000000, 0
  // and 0xE2000000, and it lists as NOPv.
  const std::string word = std::string("\n0x14000000    //    ") + "    " + "   0    ALU: " +
                           "0x00000000    //    " + "NOPv" + "0xE2000000    //    ";
  const std::string cf1 = "\n0x00000000    //    01               //    NOP";
  EXPECT_EQ(List(image, ZentDisassembler::kHexWords), cf0 + word + cf1 + "\n");
  // Indenting adds four spaces before every dword and after the operand prefixes.
  const std::string in = "    ";
  EXPECT_EQ(List(image, ZentDisassembler::kHexWords | ZentDisassembler::kIndent),
            in + "0x00001001    //    00 " + in + "0x00002000    //    EXEC_END ADDR(0x1) CNT(0x1) " +
                "\n" + in + "0x14000000    //    " + "    " + "   0    ALU: " + in +
                "0x00000000    //    " + in + "NOPv" + in + "0xE2000000    //    " + in + "\n" + in +
                "0x00000000    //    01               //    NOP\n");
}

// ------------------------------------------------------------ bounds

TEST(MachineCodeListingBounds, ClausesAndProgramsBeyondTheImage) {
  struct Case {
    const char* name;
    Image image;
    const char* text;
  };
  // The parse figure is (address + count) * 12: (0x7FF + 2) * 12 = 24588, (1 + 6) * 12 = 84. Words
  // that lie wholly inside the image are listed before the message; at 35 bytes the second one
  // lacks a byte and is left out. Seven bytes hold one whole CF word, so the NOP line is missing
  // too, and five bytes hold none.
  const Case cases[] = {
      {"first exec address far beyond the image",
       Image({Exec(zcode::kCfExecEnd, 0x7FF, 2), CfWord{}}, {}),
       "00 EXEC_END ADDR(0x7ff) CNT(0x2) Length and code parse disagree. Length = 12 parse = 24588\n"
       "\n01 NOP\n"},
      {"six-word clause reaching past the end",
       Image({Exec(zcode::kCfExecEnd, 1, 6), CfWord{}}, {InstWord{}, InstWord{}}),
       "00 EXEC_END ADDR(0x1) CNT(0x6) \n       0    ALU: NOPv\n       1    ALU: NOPv"
       "Length and code parse disagree. Length = 36 parse = 84\n\n01 NOP\n"},
      {"clause cut inside its second word",
       Image({Exec(zcode::kCfExecEnd, 1, 2), CfWord{}}, {InstWord{}, InstWord{}}, 35),
       "00 EXEC_END ADDR(0x1) CNT(0x2) \n       0    ALU: NOPv"
       "Length and code parse disagree. Length = 35 parse = 36\n\n01 NOP\n"},
      {"seven-byte image", Image({Exec(zcode::kCfExecEnd, 1, 1), CfWord{}}, {}, 7),
       "00 EXEC_END ADDR(0x1) CNT(0x1) Length and code parse disagree. Length = 7 parse = 24\n\n"},
      {"five-byte image", Image({Exec(zcode::kCfExecEnd, 1, 1)}, {}, 5), "\n"},
      {"empty image", Image({}, {}), "\n"},
      {"no exec word", Image({zcode::MakeRetCf(), zcode::MakeRetCf(), zcode::MakeRetCf()}, {}),
       "00 ret \n01 ret \n02 ret \n"},
  };
  // Flags 1 to 7 are the combinations of the three lowest option bits. Their text is not compared;
  // these runs rely on the check inside List and on the exact-size heap block.
  for (const Case& k : cases) {
    EXPECT_EQ(List(k.image), k.text) << k.name;
    // The other listing options read the same bytes.
    for (unsigned flags = 1; flags < 8; ++flags) List(k.image, flags);
  }
}

TEST(MachineCodeListingBounds, FieldValuesWithoutNames) {
  // Every scalar opcode, with a written channel so the scalar slot prints.
  for (uint32_t op = 0; op < 64; ++op) {
    InstWord w;
    w.Set(zcode::alu::kSclOpcode, op);
    w.Set(zcode::alu::kSclMask, 0x1);
    const std::string text = ListOne(w);
    // Opcode 50 prints its name without operands, and 51 to 63 print their number in the same
    // form. Lower opcodes are listed but their text is not checked.
    if (op == 50) {
      EXPECT_NE(text.find("               RETAIN_PREV \n01 NOP"), std::string::npos) << text;
    } else if (op > 50) {
      const std::string name = "**UnknownALUOp" + std::to_string(op) + "**";
      EXPECT_NE(text.find("               " + name + " \n01 NOP"), std::string::npos) << text;
    }
  }
  // Every vector opcode.
  for (uint32_t op = 0; op < 32; ++op) {
    InstWord w;
    // Opcodes 30 and 31, which the decoder puts in no category, must print a numbered name and no
    // operands.
    w.Set(zcode::alu::kVecOpcode, op);
    w.Set(zcode::alu::kVecMask, 0xF);
    const std::string text = ListOne(w);
    if (op >= 30) {
      EXPECT_NE(text.find("ALU: **UnknownALUOp" + std::to_string(op) + "**\n01 NOP"),
                std::string::npos)
          << text;
    }
  }
  // Every data format and constant select of a vertex fetch.
  for (uint32_t format = 0; format < 64; ++format) {
    InstWord w = WorkedVertexFetch();
    w.Set(zcode::fetch::kVtxDataFormat, format);
    // The low two bits of format double as the constant select, so the four selects recur through
    // the loop: 63 & 3 = 3 prints F5.3.
    w.Set(zcode::fetch::kVtxConstSelect, format & 3);
    // The adjustment takes the same value as the format, so its text is checked at the largest
    // value, 63.
    w.Set(zcode::fetch::kVtxExpAdjustAll, format);
    const std::string text = ListOne(w, 0x001, 0x1);
    if (format == 60) {
      EXPECT_NE(text.find("DATA_FORMAT(FMT_CTX1) "), std::string::npos);
    }
    if (format == 61) {
      EXPECT_NE(text.find("DATA_FORMAT(61) "), std::string::npos) << text;
    }
    if (format == 63) {
      EXPECT_NE(text.find(" F5.3 STRIDE"), std::string::npos) << text;
      EXPECT_NE(text.find("EXP_ADJUST_ALL "), std::string::npos);
    }
  }
  // Every CF opcode in front of an exec word that closes the program.
  for (uint32_t op = 0; op < 16; ++op) {
    CfWord w;
    // Sets all 48 bits before the opcode is put in, so the other fields hold their largest values.
    // No text is compared here; the point is that List finishes without reading past the image.
    w.bits = 0xFFFFFFFFFFFFull;
    w.Set(zcode::cf::kOpcode, op);
    List(Image({w, Exec(zcode::kCfExecEnd, 1, 1), CfWord{}, CfWord{}}, {WorkedMul()}));
  }
  // Every texture fetch opcode and filter value.
  for (uint32_t op = 0; op < 32; ++op) {
    // With 32 opcodes this makes 256 words, and the eight filter fields share the value v in each.
    for (uint32_t v = 0; v < 8; ++v) {
      InstWord w;
      w.Set(zcode::fetch::kOpcode, op);
      for (zcode::BitField f :
           {zcode::fetch::kTexMagFilter, zcode::fetch::kTexMinFilter, zcode::fetch::kTexMipFilter,
            zcode::fetch::kTexAnisoFilter, zcode::fetch::kTexArbFilter,
            zcode::fetch::kTexVolMagFilter, zcode::fetch::kTexVolMinFilter,
            zcode::fetch::kTexRegLod}) {
        w.Set(f, v);  // the low bits of v: every value of every filter field
      }
      const std::string text = ListOne(w, 0x001);
      // Opcode 0 is left out because it is the vertex fetch, which has a listing of its own; the
      // other opcodes that are not texture fetches get the general text.
      if (!zcode::IsTextureFetchOpcode(op) && op != 0) {
        EXPECT_NE(text.find(" ?? some other fetch "), std::string::npos) << op;
      }
    }
  }
}

}  // namespace
