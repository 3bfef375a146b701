// The handlers of #line, #error, #pragma and #version.
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/number_text.h"
#include "platform/pvx.h"

namespace {

// Identifiers a #line may still expand after its numbers.
constexpr int kMaxLineTrailingIdentifiers = 1024;
// Room for ten token strings at first; the eleventh doubles the list to twenty.
constexpr int kPragmaListStart = 10;

}  // namespace

// Picks the text by token kind: numbers carry their spelling in value, names and strings through
// value's atom. For any other token the code itself serves as the atom, so value is not looked at.
const char* CPPStruct::TokenSpelling(int token, const yystypepp* value) const {
  if (token == CPP_INTCONSTANT || token == CPP_FLOATCONSTANT) return value->text;
  if (token == CPP_IDENTIFIER || token == CPP_STRCONSTANT) return atoms->GetAtomString(value->atom);
  return atoms->GetAtomString(token);
}

// Both numbers go through EvalCppExpression, which hands back the token that ended the expression;
// t carries it from step to step. The result is the last token read, so '\n' means the line is
// already used up.
int CPPStruct::CPPline(yystypepp* value) {
  int t = LexNoBlank(value);
  int result = 0;
  int error = 0;
  t = EvalCppExpression(t, 0, &result, &error, value, 0);
  if (error != 0 || result < 0) {
    ReportOnDirectiveLine("#line needs a valid line number, i.e. an integer constant expression",
                          nullptr, t == '\n');
    return t;
  }
  SetLineNumber(result == 0 ? 1 : result);
  if (t == ' ') t = Lex(value);
  if (t == '\n') return t;

  int stringNumber = 0;
  error = 0;
  t = EvalCppExpression(t, 0, &stringNumber, &error, value, 0);
  if (error != 0 || stringNumber < 0) {
    ReportOnDirectiveLine(
        "#line needs a valid source-string-number, i.e. an integer constant expression", nullptr,
        t == '\n');
    return t;
  }
  // Keeps the low 16 bits, so 65537 selects string 1.
  SetStringNumber(stringNumber & 0xffff);
  if (t == ' ') t = Lex(value);
  int identifiers = 0;
  while (t == CPP_IDENTIFIER) {
    if (++identifiers > kMaxLineTrailingIdentifiers) {
      CPPErrorToInfoLog("#line directive has too many tokens.");
      return CPP_IDENTIFIER;
    }
    // When MacroExpand gives 0, t stays the same identifier and no token is read; the count above
    // is then what ends the loop.
    if (MacroExpand(value->atom, value) != 0) t = LexNoBlank(value);
  }
  if (t == '\n') {
    // The newline after the second number has counted a line already.
    DecLineNumber();
    return '\n';
  }
  CPPErrorToInfoLog("#line directive has too many tokens.");
  return t;
}

// Joins the spellings of the line's tokens in the shared string buffer and reports them as one
// message. The loop also stops at a code of 0 or below, the end of the input, yet '\n' is returned
// then too.
int CPPStruct::CPPerror(yystypepp* value) {
  int t = Lex(value);
  while (t != '\n' && t > 0) {
    StoreStr(TokenSpelling(t, value));
    t = Lex(value);
  }
  ReportOnDirectiveLine(GetStrfromTStr(), nullptr, t == '\n');
  // Cleared after the report has used the text, so that the next message starts empty.
  ResetTString();
  return '\n';
}

int CPPStruct::CPPpragma(yystypepp* value) {
  int t = Lex(value);
  if (t == '\n' || t != CPP_IDENTIFIER) return t;

  // The pragma's tokens as heap strings; the list doubles when full.
  int capacity = kPragmaListStart;
  int count = 0;
  char** list = static_cast<char**>(os_malloc(sizeof(char*) * static_cast<size_t>(capacity)));
  bool outOfMemory = list == nullptr;
  while (!outOfMemory && t != '\n' && t > 0) {
    char single[2] = {static_cast<char>(t & 0xff), '\0'};
    const char* text = single;
    if (t == CPP_IDENTIFIER) text = atoms->GetAtomString(value->atom);
    if (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) text = value->text;
    if (count == capacity) {
      // The result goes to a separate pointer because a failed realloc leaves the old list
      // allocated, and it must still be freed below.
      void* grown = os_realloc(list, sizeof(char*) * static_cast<size_t>(capacity) * 2);
      if (grown == nullptr) {
        outOfMemory = true;
        break;
      }
      list = static_cast<char**>(grown);
      capacity *= 2;
    }
    const size_t len = os_strlen(text);
    char* copy = static_cast<char*>(os_malloc(len + 1));
    if (copy == nullptr) {
      outOfMemory = true;
      break;
    }
    // A copy is needed because the next Lex writes into the same value.
    os_memcpy(copy, text, len + 1);
    list[count++] = copy;
    t = Lex(value);
  }
  if (outOfMemory) {
    ReportOnDirectiveLine("Out_of_memory", nullptr, t == '\n');
  } else if (t == '\n') {
    // Reported on the pragma's own line.
    const bool back = (GetLineNumber() & 0xffff) != 0;
    // The step back and the step forward share one flag, so the line number comes out unchanged
    // whether or not it was moved.
    if (back) DecLineNumber();
    HandlePragma(const_cast<const char**>(list), count);
    if (back) IncLineNumber();
  } else {
    HandlePragma(const_cast<const char**>(list), count);  // a pragma at the end of the input
  }
  // count rises only once a copy is stored, so after a failure this frees just the filled entries.
  for (int i = 0; i < count; ++i) os_free(list[i]);
  os_free(list);
  return t;
}

// Borrows the strings; CPPpragma frees them afterwards.
void CPPStruct::HandlePragma(const char** tokens, int count) {
  if (count < 1) return;
  const char* name = tokens[0];
  const bool optimize = os_strcmp(name, "optimize") == 0;
  const bool debug = os_strcmp(name, "debug") == 0;
  if (optimize || debug) {
    if (count != 4) {
      CPPShInfoLogMsg(optimize ? "optimize pragma syntax is incorrect"
                               : "debug pragma syntax is incorrect");
      return;
    }
    if (os_strcmp(tokens[1], "(") != 0) {
      CPPShInfoLogMsg(optimize ? "\"(\" expected after 'optimize' keyword"
                               : "\"(\" expected after 'debug' keyword");
      return;
    }
    bool* flag = optimize ? &context->pragmaOptimize : &context->pragmaDebug;
    if (os_strcmp(tokens[2], "on") == 0) {
      *flag = true;
    } else if (os_strcmp(tokens[2], "off") == 0) {
      *flag = false;
    } else {
      if (optimize) CPPShInfoLogMsg("\"on\" or \"off\" expected after '(' for 'optimize' pragma");
      return;
    }
    // The flag is already set here, so a wrong last token is reported without undoing the setting.
    if (os_strcmp(tokens[3], ")") != 0) {
      CPPShInfoLogMsg(optimize ? "\")\" expected to end 'optimize' pragma"
                               : "\")\" expected to end 'debug' pragma");
    }
    return;
  }
  if (os_strcmp(name, "GL_TVX_flat_varying") == 0) {
    if (count != 1) {
      CPPShInfoLogMsg("GL_TVX_flat_varying pragma syntax is incorrect");
      return;
    }
    context->flatVaryingPragma = true;
  }
  // Any other pragma is accepted and ignored.
}

// Errors are reported but do not stop the scan. The number is stored even when it is unsupported,
// and a missing number counts as 0, which draws the unsupported message as well.
int CPPStruct::CPPversion(yystypepp* value) {
  int t = Lex(value);
  if (currentStream != nullptr && currentStream->nothingSeenYet == 0) {
    CPPShInfoLogMsg("#version must occur before any other statement in the program");
  }
  if (t == '\n') {
    ReportOnDirectiveLine("#version needs a version number", nullptr, true);
    return '\n';
  }
  int version = 0;
  if (t != CPP_INTCONSTANT) {
    CPPErrorToInfoLog("#version must be followed by a number");
  } else {
    const uint64_t n = DecimalTextValue(value->text);
    // Clamped before narrowing: 4294967396 would otherwise wrap to 100 and pass as a supported
    // version.
    version = n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
  }
  value->ival = version;
  versionNumber = version;
  if (version == 300) {
    t = Lex(value);
    if (t != CPP_IDENTIFIER || value->atom != esAtom) {
      CPPErrorToInfoLog("#version 300 must be followed by es identifier");
    }
  } else if (version != 100) {
    CPPErrorToInfoLog("#version number unsupported");
  }
  t = Lex(value);
  if (t == '\n') return t;
  CPPErrorToInfoLog("#version is followed by spurious tokens");
  return t;
}
