// #extension: sets the behaviour of one extension of the extension table, or of
// all of them, in the parse context, with the mask of enabled extensions that
// the parser's extension check reads.
#include "frontend/extension_support.h"
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "platform/pvx.h"

namespace {

constexpr int kBehaviorRequire = 1;
constexpr int kBehaviorEnable = 2;
constexpr int kBehaviorWarn = 3;
constexpr int kBehaviorDisable = 4;

// Longest extension name kept (longer names are cut).
constexpr size_t kMaxExtensionName = 79;

}  // namespace

int CPPStruct::GetBehavior(const char* word) {
  if (os_strcmp(word, "require") == 0) return kBehaviorRequire;
  if (os_strcmp(word, "enable") == 0) return kBehaviorEnable;
  if (os_strcmp(word, "disable") == 0) return kBehaviorDisable;
  if (os_strcmp(word, "warn") == 0) return kBehaviorWarn;
  char message[kPpTokenTextSize + 32];
  os_snprintf(message, sizeof message, "behavior '%s' is not supported", word);
  CPPShInfoLogMsg(message);
  return kBehaviorDisable;
}

void CPPStruct::UpdateExtBehavior(const char* name, const char* word) {
  const int behavior = GetBehavior(word);
  if (os_strcmp(name, "all") == 0) {
    if (behavior == kBehaviorRequire || behavior == kBehaviorEnable) {
      CPPShInfoLogMsg("extension 'all' cannot have 'require' or 'enable' behavior");
      return;
    }
    for (int i = 0; i < kExtensionCount; ++i) context->extensionBehavior[i] = static_cast<uint32_t>(behavior);
    if (behavior == kBehaviorDisable) context->enabledExtensions = 0;
    return;
  }
  for (int i = 0; i < kExtensionCount; ++i) {
    if (os_strcmp(name, kExtensionNames[i]) != 0) continue;
    context->extensionBehavior[i] = static_cast<uint32_t>(behavior);
    if (behavior == kBehaviorDisable) {
      context->enabledExtensions &= ~ExtensionMask(i);
    } else {
      context->enabledExtensions |= ExtensionMask(i);
    }
    return;
  }
  char message[kMaxExtensionName + 48];
  os_snprintf(message, sizeof message, "extension '%s' is not supported", name);
  if (behavior == kBehaviorRequire) {
    CPPShInfoLogMsg(message);
  } else {
    CPPWarningToInfoLog(message);
  }
}

int CPPStruct::CPPextension(yystypepp* value) {
  int t = Lex(value);
  if (t == '\n') {
    // The newline has moved the line word on: report on the directive's line.
    const bool back = (GetLineNumber() & 0xffff) != 0;
    if (back) DecLineNumber();
    CPPShInfoLogMsg("extension name not specified");
    if (back) IncLineNumber();
    return '\n';
  }
  // Anything but a name is reported; the atom last read (the word "extension"
  // itself) then stands for the name.
  if (t != CPP_IDENTIFIER) CPPErrorToInfoLog("#extension must be followed by an extension identifier");
  char name[kMaxExtensionName + 1];
  os_strlcpy(name, atoms->GetAtomString(value->atom), sizeof name);

  t = Lex(value);
  if (t != ':') {
    CPPShInfoLogMsg("':' missing after extension name");
    return t;
  }
  t = Lex(value);
  if (t != CPP_IDENTIFIER) {
    CPPShInfoLogMsg("behavior for extension not specified");
    return t;
  }
  UpdateExtBehavior(name, atoms->GetAtomString(value->atom));

  t = Lex(value);
  // A directive on the last line of a source has no newline after it.
  if (t != '\n' && t != -1) CPPErrorToInfoLog("#extension is followed by spurious tokens.");
  return t;
}
