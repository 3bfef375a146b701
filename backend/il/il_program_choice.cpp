/*
 * Turns a call code and an IL instruction token into a pointer to one of the constant expansion
 * programs. ChooseProgram cuts the relation or mode field out of the token, checks it where the
 * field can exceed the table, and returns the entry with its table, row and column, so the caller
 * learns which variant was picked as well as what to run. GetSetExp enters the set table with a
 * relation already in hand, while DirectCallProgram serves a separate group of codes. The tables
 * are constant and no state is kept between calls; a bad field or code leaves through the
 * compiler's failure exit.
 */
#include "backend/il/il_program_choice.h"

#include "backend/il/il_expansion_catalogue.h"
#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"

namespace {

// Entries whose program this target never runs (codes 39 and 87 occur in
// no program it carries) hold no program.
#define NOT_CARRIED(name) nullptr

using Program = const uint32_t*;

// Rows by relation (ne, eq, ge, gt, le, lt); columns: greater-than and
// greater-or-equal only, conditional move, plain set.
const Program SetExpansionTable[6][3] = {
    {NOT_CARRIED(SETNE_IL_EXPANSION_USING_ONLY_GTANDGE), SETNE_IL_CND_EXPANSION, SETNE_IL_EXPANSION},
    {NOT_CARRIED(SETEQ_IL_EXPANSION_USING_ONLY_GTANDGE), SETEQ_IL_CND_EXPANSION, SETEQ_IL_EXPANSION},
    {NOT_CARRIED(SETGE_IL_EXPANSION_USING_ONLY_GTANDGE), SETGE_IL_CND_EXPANSION, SETGE_IL_EXPANSION},
    {NOT_CARRIED(SETGT_IL_EXPANSION_USING_ONLY_GTANDGE), SETGT_IL_CND_EXPANSION, SETGT_IL_EXPANSION},
    {NOT_CARRIED(SETLE_IL_EXPANSION_USING_ONLY_GTANDGE), SETLE_IL_CND_EXPANSION, SETLE_IL_EXPANSION},
    {NOT_CARRIED(SETLT_IL_EXPANSION_USING_ONLY_GTANDGE), SETLT_IL_CND_EXPANSION, SETLT_IL_EXPANSION},
};

// By zero-operand mode: largest float, zero, infinity, infinity else largest.
const Program LogExpansionTable[4] = {LOG_CLAMP_EXPANSION, LOG_IEEE_EXPANSION,
                                      LOG_IEEE_EXPANSION, LOG_IEEE_EXPANSION};
// Modes 1 to 3 share a program, yet ModeChoice still reports the mode as the column, so equal
// program pointers do not imply equal choices.
const Program LogPExpansionTable[4] = {LOGP_CLAMP_EXPANSION, LOGP_IEEE_EXPANSION,
                                       LOGP_IEEE_EXPANSION, LOGP_IEEE_EXPANSION};
const Program LnExpansionTable[4] = {LN_CLAMP_EXPANSION, LN_IEEE_EXPANSION,
                                     LN_IEEE_EXPANSION, LN_IEEE_EXPANSION};

// The order of the four suffixes is the column order that the mode indexes, 0 to 3; swapping two
// would select the wrong variant without any check failing.
#define RECIP_ROW(prefix) \
  { prefix##_CLAMPED_EXPANSION, prefix##_FF_EXPANSION, prefix##_INFINITY_EXPANSION, prefix##_INF_ELSE_MAX_EXPANSION }
// The row is the call code minus kExpCallRcpX, so codes 71 to 77 take rows 0 to 6 in this order.
// Row 6 is also named by number in the kExpCallRsqTLow case and must move together with it.
const Program RecipExpansionTable[7][4] = {
    RECIP_ROW(RECIP_EXXX), RECIP_ROW(RECIP_EXYY), RECIP_ROW(RECIP_EXZZ),         RECIP_ROW(RECIP_EXWW),
    RECIP_ROW(RECIP_EXWX), RECIP_ROW(RECIPSQRT_A2_TO_A1), RECIP_ROW(RECIPSQRT_T0_TO_T0),
};
#undef RECIP_ROW

// By relation XOR 4: le, lt, (6), (7), ne, eq, ge, gt.
const Program CmpExpansionTable[8] = {
    CMPLE_IL_EXPANSION, CMPLT_IL_EXPANSION, nullptr, nullptr,
    CMPNE_IL_EXPANSION, CMPEQ_IL_EXPANSION, CMPGE_IL_EXPANSION,
    CMPGT_IL_EXPANSION,
};
// Indexed like CmpExpansionTable, but every entry is null: the choice still carries its row, with
// no program to run.
const Program SetForCmpExpansionTable[8] = {
    NOT_CARRIED(SETLE_IL_FOR_CMP_EXPANSION), NOT_CARRIED(SETLT_IL_FOR_CMP_EXPANSION), nullptr, nullptr,
    NOT_CARRIED(SETNE_IL_FOR_CMP_EXPANSION), NOT_CARRIED(SETEQ_IL_FOR_CMP_EXPANSION),
    NOT_CARRIED(SETGE_IL_FOR_CMP_EXPANSION), NOT_CARRIED(SETGT_IL_FOR_CMP_EXPANSION),
};

constexpr uint32_t kModes = 4;
constexpr uint32_t kRelations = 6;

// Three bits give 0 to 7, two more than the set table has rows, hence the check against
// kRelations.
uint32_t Relation(uint32_t token) { return (token >> 16) & 0x7u; }
uint32_t Mode(uint32_t token) { return (token >> 16) & 0x3FFFu; }

// A field the table has no entry for: the variant does not exist.
void Check(bool ok, Compiler* compiler) {
  // Callers index their table right after this returns, so the failure exit must not come back.
  if (!ok) compiler->FailWithoutRetry(kResultUnsupportedOperand);
}

ProgramChoice SetChoice(uint32_t relop, bool gtGeOnly, HwLimits* target, Compiler* compiler) {
  Check(relop < kRelations, compiler);
  // Without a hardware set operation gtGeOnly is ignored and the conditional-move column is used.
  // With one, relation 3 gives SETGT_IL_EXPANSION from column 2, or null from column 0 when
  // gtGeOnly is set.
  const uint32_t column = target->HasHardwareSetOp() ? (gtGeOnly ? 0u : 2u) : 1u;
  return {ChoiceTable::kSet, relop, column, SetExpansionTable[relop][column]};
}

// The table arrives as a bare pointer, so its length is unknown here: it must hold kModes entries.
ProgramChoice ModeChoice(ChoiceTable t, const Program* table, uint32_t mode, Compiler* compiler) {
  Check(mode < kModes, compiler);
  return {t, 0, mode, table[mode]};
}

}  // namespace

ProgramChoice ChooseProgram(uint32_t code, uint32_t token, HwLimits* target, Compiler* compiler) {
  switch (code) {
    case kExpCallSet:
      return SetChoice(Relation(token), false, target, compiler);
    case kExpCallSetGtGe:
      return SetChoice(Relation(token), true, target, compiler);
    case kExpCallLog:
      return ModeChoice(ChoiceTable::kLog, LogExpansionTable, Mode(token), compiler);
    case kExpCallLogP:
      return ModeChoice(ChoiceTable::kLogP, LogPExpansionTable, Mode(token), compiler);
    case kExpCallLn:
      return ModeChoice(ChoiceTable::kLn, LnExpansionTable, Mode(token), compiler);
    case kExpCallRsqTLow: {
      // Only the two low mode bits: always a column of the table.
      const uint32_t m = (token >> 16) & 0x3u;
      // A mode field of 5 reads column 1 here, whereas kExpCallRsqT refuses it on the same row.
      return {ChoiceTable::kRecip, 6, m, RecipExpansionTable[6][m]};
    }
    case kExpCallCmp:
    case kExpCallSetForCmp: {
      // Swaps the two halves of the range: relation 0 (ne) reads entry 4 and relation 4 (le) entry
      // 0. The result stays below 8, so no check is needed, and relations 6 and 7 land on the null
      // entries 2 and 3.
      const uint32_t i = Relation(token) ^ 4u;
      const bool cmp = code == kExpCallCmp;
      return {cmp ? ChoiceTable::kCmp : ChoiceTable::kSetForCmp, i, 0,
              cmp ? CmpExpansionTable[i] : SetForCmpExpansionTable[i]};
    }
    default:
      if (code >= kExpCallRcpX && code <= kExpCallRsqT) {
        const uint32_t m = Mode(token);
        Check(m < kModes, compiler);
        // Code 73 gives row 2, the EXZZ programs.
        const uint32_t row = code - kExpCallRcpX;
        return {ChoiceTable::kRecip, row, m, RecipExpansionTable[row][m]};
      }
      compiler->FailWithoutRetry(kResultInternal);
  }
}

const uint32_t* DirectCallProgram(uint32_t code, uint32_t token, Compiler* compiler) {
  switch (code) {
    case 79:
      return (token & (1u << 16)) != 0 ? REFLECT_NORM_IL_EXPANSION
                                       : REFLECT_UNNM_IL_EXPANSION;
    case 147:
      return NRM_IL_EXPANSION_BASIC;
    case 148:
      return DIST_IL_EXPANSION_BASIC;
    case 149:
      return LEN_IL_EXPANSION_BASIC;
    default:
      compiler->FailWithoutRetry(kResultInternal);
  }
}

const uint32_t* GetSetExp(uint32_t relop, bool gtGeOnly, HwLimits* target, Compiler* compiler) {
  return SetChoice(relop, gtGeOnly, target, compiler).program;
}

// Needs compiler->target to be set already, since SetChoice queries it.
const uint32_t* GetSetExp(uint32_t relop, Compiler* compiler, bool gtGeOnly) {
  return GetSetExp(relop, gtGeOnly, compiler->target, compiler);
}
