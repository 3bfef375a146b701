// Vocabulary of the IL assembly text: the keyword of every IL instruction with its
// operand-form class and suffix flags, the suffix keywords, and the per-opcode
// record the text printer builds from the keywords.
#ifndef VORNIX_BACKEND_IL_IL_KEYWORDS_H
#define VORNIX_BACKEND_IL_IL_KEYWORDS_H

#include <stddef.h>
#include <stdint.h>

// One keyword row. The opcode word holds the IL opcode in bits 0-15; higher bits,
// when set, are instruction-token control bits that the keyword stands for (such
// as the extended form of "sample_ext"). The second mask is carried for other
// readers; the text printer reads only the class and the suffix flags.
struct ILKeyword {
  const char* keyword;
  int32_t opcodeWord;
  int32_t opClass;
  int32_t suffixFlags;
  int32_t secondMask;
};

constexpr int32_t key_word_count = 319;
extern const ILKeyword keywords[key_word_count];

// Suffix keywords naming the bits of the suffix flags.
struct ILModKeyword {
  const char* keyword;
  uint32_t bit;
};

constexpr int32_t mod_count = 22;
extern const ILModKeyword xlt_mod_keywords[mod_count];

// Operand-form classes of a keyword row.
enum ILOpFormClass : int32_t {
  kILFormNone = -1,
  kILFormResource0 = 1001,  // resource access, a destination and no source
  kILFormResource4 = 1005,  // resource access, a destination and four sources
  kILFormMdef = 1008,
  kILFormMcall = 1009,
  kILFormDst0 = 1010,  // a destination and 0..4 sources: 1010..1014
  kILFormDst4 = 1014,
  kILFormNoDst0 = 1015,  // no destination, no source
  kILFormNumber = 1016,  // one number token
  kILFormNoDst1 = 1017,
  kILFormSrcNumber = 1018,  // one source and one number token
  kILFormNoDst2 = 1019,
  kILFormNoDst3 = 1020,
  kILFormControl = 1021,  // the control field as a number
  kILFormResourceDcl = 1022,
};

// Suffix flags of a keyword row.
enum ILSuffixFlag : int32_t {
  kILSuffixIeee = 0x1,
  kILSuffixZeroOp = 0x2,
  kILSuffixFine = 0x4,
  kILSuffixNrm4 = 0x8,
  kILSuffixId = 0x10,
  kILSuffixRelop = 0x80,
  kILSuffixCmpVal = 0x100,
  kILSuffixUint = 0x200,
  kILSuffixSampler = 0x400,
  kILSuffixAoffimmi = 0x1000,
  kILSuffixRasterizer = 0x2000,
  kILSuffixMatrix = 0x8000,
  kILSuffixCvt = 0x20000,
};

// The printer's record of one IL opcode 0..349, built from the keyword rows.
struct ILOpInfo {
  char name[64];
  int32_t opClass;  // -1 when no keyword names the opcode
  int32_t suffixFlags;
  int32_t indentBefore;  // 0 or -1
  int32_t indentAfter;   // 0 or +1
};

constexpr int kILOpInfoCount = 350;

struct ILOpInfoTable {
  ILOpInfo rows[kILOpInfoCount];
  constexpr const ILOpInfo& operator[](size_t op) const { return rows[op]; }
};

// The per-opcode records. They depend only on the keyword rows, so they are built
// once, at compile time, and never written.
extern const ILOpInfoTable il_op_info;

#endif  // VORNIX_BACKEND_IL_IL_KEYWORDS_H
