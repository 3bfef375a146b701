#include "driver/stage_failure.h"

#include <cstdio>
#include <cstring>

#include "driver/scl_state.h"

const char* BackEndResultName(int code) {
  switch (code) {
    case 0: return "success";
    case 1: return "internal error";
    case 2: return "out of memory";
    case 3: return "register allocation failed";
    case 4: return "code size limit exceeded";
    case 5: return "register index beyond a target limit";
    case 6: return "loops nested too deeply";
    case 7: return "boolean constant limit exceeded";
    case 8: return "float constant limit exceeded";
    case 9: return "integer constant limit exceeded";
    case 10: return "no free constant register";
    case 11: return "scheduling limit exceeded";
    case 12: return "unsupported target";
    case 13: return "unsupported operand";
    case 14: return "no dynamic compare on this target";
    case 15: return "unsupported source modifier";
    case 16: return "no position export";
    case 17: return "thread or group index register not available";
    case 18: return "unsupported IL opcode";
    case 19: return "local data share limit exceeded";
    case 20: return "interpolators or pre-assigned registers exhausted";
    case 21: return "IL construct rejected";
    case 24: return "literal constant used without a definition";
    default: return "unknown result";
  }
}

const char* StageStatusText(uint32_t status) {
  switch (status) {
    case 0: return "no failure";
    case 1: return "the stage compile failed";
    case 2: return "the compile failed";
    case 3: return "internal error";
    case 7: return "unsupported IL: a relative-addressed destination";
    case 10: return "the varying usage cannot be determined (no varying slot left)";
    case 11: return "unsupported declaration in the fragment IL (a texture unit the target cannot take)";
    default: return "the IL patch failed";
  }
}

void NoteStageFailure(sclProgram* program, const char* text) {
  if (program == nullptr || text == nullptr || program->failureNote[0] != '\0') return;
  std::snprintf(program->failureNote, sizeof program->failureNote, "%s", text);
}

void NoteBackEndFailure(sclProgram* program, int code, const char* detail) {
  char text[sizeof program->failureNote];
  if (detail != nullptr && detail[0] != '\0') {
    std::snprintf(text, sizeof text, "the back end failed with result %d (%s: %s)", code,
                  BackEndResultName(code), detail);
  } else {
    std::snprintf(text, sizeof text, "the back end failed with result %d (%s)", code,
                  BackEndResultName(code));
  }
  NoteStageFailure(program, text);
}

namespace {

// What a patcher's failure code means, in words; null for a text without one.
const char* PatchFailureWords(const char* code, size_t length) {
  struct Entry {
    const char* code;
    const char* words;
  };
  static constexpr Entry kEntries[] = {
      {"SCL_NO_FREE_CONSTANT",
       "no free constant register: the uniforms and constants of the stage take the registers the driver fills"},
      {"SCL_NO_FREE_TEMP", "no free temporary register"},
      {"SCL_NO_FREE_INTERP_FOR_POSITION", "no free varying slot for the fragment position"},
  };
  for (const Entry& e : kEntries) {
    if (std::strlen(e.code) == length && std::strncmp(code, e.code, length) == 0) return e.words;
  }
  return nullptr;
}

}  // namespace

void NotePatchFailure(sclProgram* program, const char* patcherText) {
  char text[sizeof program->failureNote];
  if (patcherText == nullptr || patcherText[0] == '\0') {
    NoteStageFailure(program, "the IL patch failed");
    return;
  }
  // The patcher's text ends in a line feed per message; the note is one line.
  const size_t n = std::strcspn(patcherText, "\n");
  const char* words = PatchFailureWords(patcherText, n);
  if (words != nullptr) {
    std::snprintf(text, sizeof text, "the IL patch failed (%.*s): %s", static_cast<int>(n), patcherText, words);
  } else {
    std::snprintf(text, sizeof text, "the IL patch failed (%.*s)", static_cast<int>(n), patcherText);
  }
  NoteStageFailure(program, text);
}

void StageFailureLine(const sclProgram& program, const char* stageName, char* line, uint32_t size) {
  const char* why = program.failureNote[0] != '\0' ? program.failureNote
                                                   : StageStatusText(program.status);
  std::snprintf(line, size, "%s shader failed: %s.\n", stageName, why);
}
