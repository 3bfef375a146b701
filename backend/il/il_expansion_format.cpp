/*
 * Decides which code words the expansion vocabulary lists and checks that a program is framed
 * correctly. The scan steps by ExpArgCount, as the interpreter's forward skips do. It does not
 * consult ExpCodeIsListed, so a program holding an unlisted code can still scan as ok.
 */
#include "backend/il/il_expansion_format.h"

bool ExpCodeIsListed(uint32_t code) {
  if (code >= EXP_DST0 && code <= EXP_SRC3) return true;
  if (code >= EXP_TEMP0 && code <= EXP_TEMP8) return true;
  if (code >= EXP_CALL_RCP_X && code <= EXP_CALL_REFLECT) return true;
  // 122 and 132 fall inside this range but are condition ids of EXP_SELECT, not codes.
  if (code >= EXP_WAVE_MASK && code <= EXP_ENDPHASE) return code != 122 && code != 132;
  switch (code) {
    case EXP_NOP: case 55: case 61: case 63: case 64: case 66: case 68: case 80: case 99:
    case 143: case 144: case 145: case 146:
    case EXP_SRC0_B: case EXP_ABS: case EXP_BEGIN: case EXP_CALL_LOG: case EXP_CALL_LOGP: case EXP_CALL_LN:
    case EXP_BREAK: case EXP_BREAK_OUT: case EXP_SWIZZLE: case EXP_MASK: case EXP_CALL_CMP: case EXP_CMPVAL:
    case EXP_CALL_SET_FOR_CMP: case EXP_CONTINUE: case EXP_OTHERWISE: case EXP_ELSE: case EXP_ENDSELECT:
    case EXP_ENDIF: case EXP_END: case EXP_TEXLD: case EXP_TEXLDB_A: case EXP_TEXLDB_B: case EXP_TEXLDD:
    case EXP_FCONST4: case EXP_SELECT: case EXP_IF: case EXP_KILL_REG: case EXP_ENDLOOP: case EXP_LOOP:
    case EXP_INST: case EXP_IL_MASK_ONLY: case EXP_SATURATE: case EXP_NEG: case EXP_FCONST:
    case EXP_FETCH_BIT24: case EXP_CALL_SET: case EXP_TEXEL_OFFSET_A: case EXP_TEXEL_OFFSET_B:
    case EXP_RESOURCE: case EXP_KILL_RESOURCE: case EXP_CALL_SET_GTGE: case EXP_MOVA: case EXP_INVARIANT:
    case EXP_THEN: case EXP_UNSUPPORTED: case EXP_POST_SWIZZLE: case EXP_ICONST: case EXP_ENDSWITCH:
    case EXP_FETCH_WORD: case EXP_CALL_NRM: case EXP_CALL_DIST: case EXP_CALL_LEN:
      return true;
    default:
      return false;
  }
}

ExpProgramScan ScanExpansionProgram(const expansion_token* program, uint32_t limit) {
  ExpProgramScan r{false, 0, 0};
  if (program == nullptr || limit == 0) return r;
  uint32_t i = 0;
  while (i < limit) {
    const uint32_t code = program[i];
    if (code == EXP_END) {
      // The loop goes on past the first EXP_END, so a second one shows up in ends.
      if (r.ends == 0) r.words = i + 1;
      ++r.ends;
    }
    // Stepping over arguments keeps an argument equal to 46 from counting as EXP_END: the words
    // 22, 59, 46 give ends 0 and ok false.
    i += 1 + ExpArgCount(code);
  }
  r.ok = program[0] == EXP_BEGIN && r.ends == 1 && r.words == limit;
  return r;
}
