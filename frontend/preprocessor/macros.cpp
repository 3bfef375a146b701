// Macro symbols, #define and #undef, the built-in macros and expansion.
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/byte_stream.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "platform/pvx.h"

int CPPStruct::MacroKey(const void* table, int atom) {
  return static_cast<const AtomTable*>(table)->GetReversedAtom(atom);
}

PreSymbol* CPPStruct::NewSymbol(Scope& scope, PreSymbol* sym) {
  PreSymbol* node = scope.Find(sym->atom, MacroKey, atoms);
  if (node == nullptr) {
    scope.Insert(sym, MacroKey, atoms);
    return sym;
  }
  if (node->macro != nullptr && node->macro->undefined == 0) {
    CPPErrorToInfoLog("Tried to define a duplicate symbol");
  } else {
    // Re-use the undefined node with the new record. A record whose expansion
    // is still being replayed is kept until this state goes.
    MacroRecord* old = node->macro;
    if (old != nullptr) {
      if (old->busy != 0) {
        old->nextRetired = retiredRecords;
        retiredRecords = old;
      } else {
        delete old->body;
        delete old;
      }
    }
    node->macro = sym->macro;
    sym->macro = nullptr;
    if (node->macro != nullptr) node->macro->undefined = 0;
    node->sourceLoc = sym->sourceLoc;
    node->kind = sym->kind;
  }
  if (sym->macro != nullptr) {
    delete sym->macro->body;
    delete sym->macro;
  }
  delete sym;
  ++PreSymbol::releases;
  return node;
}

PreSymbol* CPPStruct::AddSymbol(SourceLoc& loc, Scope& scope, int atom, SymbolKind kind) {
  PreSymbol* sym = new PreSymbol;
  if (sym == nullptr) return nullptr;
  sym->macro = new MacroRecord;
  if (sym->macro == nullptr) {
    delete sym;
    return nullptr;
  }
  ++PreSymbol::allocations;
  sym->atom = atom;
  sym->sourceLoc = loc.line;
  sym->kind = kind;
  return NewSymbol(scope, sym);
}

int CPPStruct::Attach() {
  SourceLoc loc{0};
  const int withBody[] = {glEsAtom, glFragmentPrecisionHighAtom};
  for (int atom : withBody) {
    PreSymbol* sym = AddSymbol(loc, macros, atom, MACRO_S);
    if (sym == nullptr || sym->macro == nullptr) continue;
    ByteStream* body = new ByteStream(atoms->GetAtomString(atom), atoms);
    if (body == nullptr) continue;
    yystypepp one{};
    one.ival = 1;
    one.text[0] = '1';
    one.text[1] = '\0';
    body->RecordToken(CPP_INTCONSTANT, &one, atoms, 0);
    sym->macro->body = body;
  }
  // A marker of the built-in range: #ifdef finds it, it never expands.
  AddSymbol(loc, macros, glLowestBuiltinAtom, MACRO_S);
  return 1;
}

bool CPPStruct::SpendPastBudget() {
  if (expansionTokens <= expansionBudget) {
    expansionTokens = expansionBudget + 1;
    CPPErrorToInfoLog("macro expansion too large");
  }
  return false;
}

void CPPStruct::SetExpansionBudget(int tokens) {
  expansionBudget = tokens < 0 ? 0 : (tokens > kMaxExpansionTokens ? kMaxExpansionTokens : tokens);
}

namespace {

// Two bodies replay the same tokens (blanks included). A macro without a body
// compares like an empty body.
bool SameBody(AtomTable* atoms, ByteStream* a, ByteStream* b) {
  const ByteStream::Position pa = a != nullptr ? a->Tell() : ByteStream::Position{};
  if (a != nullptr) a->Rewind();
  if (b != nullptr) b->Rewind();
  bool same = true;
  for (;;) {
    yystypepp va{}, vb{};
    int ta = a != nullptr ? a->ReadToken(&va) : -1;
    int tb = b != nullptr ? b->ReadToken(&vb) : -1;
    if (ta < 0) ta = 0;
    if (tb < 0) tb = 0;
    if (ta != tb) {
      same = false;
      break;
    }
    if (ta == 0) break;
    if (ta == CPP_IDENTIFIER || ta == CPP_TYPEIDENTIFIER || ta == CPP_STRCONSTANT) {
      if (os_strcmp(atoms->GetAtomString(va.atom), atoms->GetAtomString(vb.atom)) != 0) {
        same = false;
        break;
      }
    } else if ((ta == CPP_INTCONSTANT || ta == CPP_FLOATCONSTANT) && os_strcmp(va.text, vb.text) != 0) {
      same = false;
      break;
    }
  }
  // An expansion of the old body may be replaying it right now.
  if (a != nullptr) a->Seek(pa);
  return same;
}

bool StartsWithGL(const char* s) { return s[0] == 'G' && s[1] == 'L' && s[2] == '_'; }

}  // namespace

int CPPStruct::CPPdefine(yystypepp* value) {
  int t = Lex(value);
  if (t != CPP_IDENTIFIER) {
    CPPErrorToInfoLog("can only define identifiers.");
    return t;
  }
  const int name = value->atom;
  // The name's text is looked up at each use: the atom table's storage moves
  // when the parameters and the body add strings to it, the atom stays.
  auto nameText = [this, name] { return atoms->GetAtomString(name); };
  int args[kMaxMacroArgs];
  int argCount = 0;

  t = Lex(value);
  if (t == '(' && value->ival == 0) {
    bool tooMany = false;
    t = Lex(value);
    if (t != ')') {
      for (;;) {
        if (t != CPP_IDENTIFIER) {
          CPPErrorToInfoLog("argument must be an identifier.", nameText());
          return t;
        }
        if (argCount < kMaxMacroArgs) {
          for (int i = 0; i < argCount; ++i) {
            if (args[i] == value->atom) {
              CPPErrorToInfoLog("duplicate macro arguments", atoms->GetAtomString(value->atom));
              return CPP_IDENTIFIER;
            }
          }
          args[argCount++] = value->atom;
        } else if (!tooMany) {
          // Further parameters could never be replaced in the body.
          CPPErrorToInfoLog("too many macro parameters", nameText());
          tooMany = true;
        }
        t = Lex(value);
        if (t == ',') {
          t = Lex(value);
          continue;
        }
        if (t == ')') break;
        CPPErrorToInfoLog("malformed argument list", "#define");
        return t;
      }
    }
    t = Lex(value);
  }

  // Record the body up to the end of the line, whitespace between tokens as
  // single blanks. Whitespace at the end of the line (before a comment, or
  // after a line continuation) is no part of the body: a blank is recorded
  // only once a token follows it, so that the same tokens redefine a macro
  // whatever trails them, and a body ending in a macro's name still calls it
  // with the parenthesis that follows the use.
  // (The stream is not kept: a body read from a replayed argument can outlive
  // the streams it started on.)
  if (currentStream != nullptr) currentStream->blankTokenMode = 1;
  ByteStream* body = new ByteStream(nameText(), atoms);
  bool pendingBlank = false;
  auto recordToken = [&](int token) {
    if (body == nullptr) return;
    if (pendingBlank) body->RecordToken(' ', value, atoms, 0);
    pendingBlank = false;
    body->RecordToken(token, value, atoms, 0);
  };
  while (t != '\n' && t > 0) {
    if (t == '\\') {
      const int next = Lex(value);
      if (next == '\n') {
        t = Lex(value);
        continue;
      }
      recordToken('\\');
      t = next;
      continue;
    }
    if (t == ' ') {
      pendingBlank = true;
    } else {
      recordToken(t);
    }
    t = Lex(value);
  }
  if (currentStream != nullptr) currentStream->blankTokenMode = 0;
  const bool newlineRead = t == '\n';
  if (body == nullptr) {
    CPPErrorToInfoLog("Out_of_memory");
    return 0;
  }

  if (IsBuiltinMacroName(name)) {
    ReportOnDirectiveLine("must not redefine builtins", nameText(), newlineRead);
    delete body;
    return 0;
  }

  if (PreSymbol* existing = LookUpSymbol(name, &macros)) {
    MacroRecord* old = existing->macro;
    const char* failure = nullptr;
    if (old->argCount != argCount) {
      failure = "must not redefine a macro with different number of arguments";
    } else {
      for (int i = 0; i < argCount && failure == nullptr; ++i) {
        if (old->args[i] != args[i]) failure = "must not redefine a macro with different arguments";
      }
    }
    if (failure == nullptr && !SameBody(atoms, old->body, body)) {
      failure = "new macro body must match the old macro body";
    }
    delete body;
    if (failure != nullptr) {
      ReportOnDirectiveLine(failure, nameText(), newlineRead);
      return 0;
    }
    return '\n';
  }

  SourceLoc loc{GetLineNumber()};
  PreSymbol* sym = AddSymbol(loc, macros, name, MACRO_S);
  if (sym == nullptr || sym->macro == nullptr) {
    delete body;
    CPPErrorToInfoLog("Out_of_memory");
    return 0;
  }
  if (StartsWithGL(nameText()) && userSource == 1) {
    ReportOnDirectiveLine(": name must not start with GL_", nameText(), newlineRead);
    delete body;
    return 0;
  }
  MacroRecord* record = sym->macro;
  record->argCount = argCount;
  for (int i = 0; i < argCount; ++i) record->args[i] = args[i];
  record->busy = 0;
  record->undefined = 0;
  delete record->body;
  record->body = body;
  return '\n';
}

int CPPStruct::CPPundef(yystypepp* value) {
  int t = Lex(value);
  if (t == '\n') {
    CPPErrorToInfoLog("#undef must have a symbol");
    return 0;
  }
  if (t != CPP_IDENTIFIER) {
    CPPErrorToInfoLog("can only undef an identifier");
    return 0;
  }
  const int name = value->atom;
  if (IsBuiltinMacroName(name)) {
    CPPErrorToInfoLog("cannot #undef a builtin");
    return 0;
  }
  t = Lex(value);
  if (t != '\n' && t != -1) {
    CPPErrorToInfoLog("spurious tokens trailing an #undef");
    UngetToken(t, value);  // the trailing tokens reach the parser
    return 0;
  }
  if (PreSymbol* sym = LookUpSymbol(name, &macros)) sym->macro->undefined = 1;
  return '\n';
}

int CPPStruct::ExpandBuiltin(int atom, yystypepp* value) {
  if (!SpendExpansionTokens(kExpansionCallTokens)) return 0;
  int number = 1;
  if (atom == lineMacroAtom) number = GetLineNumber() & 0xffff;
  if (atom == fileMacroAtom) number = GetStringNumber();
  if (atom == versionMacroAtom) number = language == 1 ? 300 : 100;
  value->ival = number;
  os_snprintf(value->text, sizeof value->text, "%d", number);
  return UngetToken(CPP_INTCONSTANT, value);
}

int CPPStruct::ExpandMacro(int atom, MacroRecord* record, yystypepp* value) {
  if (record == nullptr || record->busy != 0) return 0;

  if (expandDepth >= kMaxExpansionDepth) {
    CPPErrorToInfoLog("macro calls nested too deeply", atoms->GetAtomString(atom));
    return 0;
  }
  if (!SpendExpansionTokens(kExpansionCallTokens)) return 0;  // reported when it ran out

  // The stream below is taken when the expansion is pushed: reading the
  // arguments can run out (and delete) the streams that are current now.
  MacroStream* stream = new MacroStream(0, nullptr, nullptr, this, atoms);
  if (stream == nullptr) return 0;
  stream->macro = record;
  if (currentStream != nullptr) {
    stream->nameAtom = currentStream->nameAtom;
    stream->line = currentStream->line;
  }

  if (record->argCount > 0) {
    // Whitespace between the name and its parenthesis does not make the name
    // a plain identifier: a body replayed here carries it as blank tokens
    // (#define TWICE(x) MUL (x, 2.0)).
    int t = Lex(value);
    while (t == ' ') t = Lex(value);
    if (t != '(') {
      UngetToken(t, value);
      value->atom = atom;
      delete stream;
      return 0;
    }
    const int argc = record->argCount < kMaxMacroArgs ? record->argCount : kMaxMacroArgs;
    for (int i = 0; i < argc; ++i) {
      ByteStream* arg = new ByteStream(ByteStream::kArgumentName, atoms);
      if (arg == nullptr || stream->NewArgument(arg) == 0) {
        delete arg;
        delete stream;
        CPPErrorToInfoLog("Out_of_memory");
        return 0;
      }
    }
    const char* failure = nullptr;
    int index = 0;
    int depth = 0;
    bool recorded = false;
    for (;;) {
      // The tokens an argument takes from a replay of another argument are
      // copied as recorded, as replaying and recording each one would store
      // them and spend the budget; the reader steps down as usual once
      // it has run out, and whatever the copy leaves is read below.
      if (ArgStream* reader = currentStream != nullptr ? currentStream->AsArgStream() : nullptr) {
        ByteStream::ArgumentCopy copy{depth, (expansionBudget - expansionTokens) / 2, lineMacroAtom, IsMacroName, this};
        const int taken = reader->argument->CopyArgumentRecords(stream->args[index], copy);
        if (taken > 0) {
          expansionTokens += 2 * taken;
          depth = copy.depth;
          reader->line += copy.newlines;
          recorded = true;
        }
      }
      t = Lex(value);
      if (ExpansionBudgetSpent()) {
        // The replays have ended; the call is not completed from the text after it.
        delete stream;
        value->atom = atom;
        return 0;
      }
      if (t < 1) {
        failure = "EOF in Macro ";
        break;
      }
      if (depth == 0 && t == ')') break;
      if (depth == 0 && t == ',') {
        if (index + 1 < argc) {
          ++index;
          continue;
        }
        // Every parameter has its argument and another one starts: consume the
        // rest of the call.
        int skipDepth = 0;
        for (;;) {
          t = Lex(value);
          if (t < 1) break;
          if (t == '(') ++skipDepth;
          if (t == ')' && skipDepth-- == 0) break;
        }
        failure = t < 1 ? "EOF in Macro " : "Too many args in Macro ";
        break;
      }
      if (SpendExpansionTokens()) {
        ByteStream* arg = stream->args[index];
        arg->RecordToken(t, value, atoms, GetLineNumber() & 0xffff);
        // Whether the argument holds a macro name is noted here, so its
        // prescan need not replay it to find out. Nothing defines or undefines
        // a macro between recording the arguments and their prescan.
        if (t == CPP_IDENTIFIER && !arg->macroNameRecorded && LookUpSymbol(value->atom, &macros) != nullptr) {
          arg->macroNameRecorded = true;
        }
      }
      recorded = true;
      if (t == '(') ++depth;
      if (t == ')') --depth;
    }
    if (failure == nullptr) {
      int counted = index + 1;
      if (argc == 1 && !recorded) counted = 0;
      if (counted < argc) failure = "Too few args in Macro ";
    }
    if (failure != nullptr) {
      StoreStr(failure);
      StoreStr(atoms->GetAtomString(atom));
      CPPErrorToInfoLog(GetStrfromTStr());
      ResetTString();
      delete stream;
      value->atom = atom;  // the name stays unexpanded
      return 0;
    }
    ++expandDepth;
    for (int i = 0; i < argc; ++i) {
      // Most arguments hold no macro name and replay the atoms they were
      // recorded with: their prescan would give them back as they are.
      ByteStream* arg = stream->args[i];
      if (arg->macroNameRecorded || !arg->NamesReplayAsRecorded()) stream->args[i] = PrescanMacroArg(arg, value);
    }
    --expandDepth;
  }

  if (record->body == nullptr) {
    delete stream;
    value->atom = atom;
    return 0;
  }
  record->busy = 1;
  record->body->Rewind();
  stream->previous = currentStream;
  currentStream = stream;
  return 1;
}

ByteStream* CPPStruct::PrescanMacroArg(ByteStream* arg, yystypepp* value) {
  // Called only for an argument that holds a macro name or whose replay
  // would look names up again (adding atoms for texts such as a replaced
  // __LINE__); in the second case it is replayed to find a macro name, so
  // those lookups happen as they always did.
  bool hasMacro = arg->macroNameRecorded;
  if (!hasMacro) {
    arg->Rewind();
    // Only the atom of a name read is looked at: the value needs no clearing.
    yystypepp probe;
    probe.atom = 0;
    for (int t = arg->ReadToken(&probe); t > 0; t = arg->ReadToken(&probe)) {
      if (t == CPP_IDENTIFIER && LookUpSymbol(probe.atom, &macros) != nullptr) {
        hasMacro = true;
        break;
      }
    }
  }
  if (!hasMacro) return arg;

  ByteStream* expanded = new ByteStream(ByteStream::kArgumentName, atoms);
  if (expanded == nullptr) return arg;
  if (PushEofSrc() == 0) {
    delete expanded;
    return arg;
  }
  if (ReadFromTokenStream(arg, 0) == 0) {
    PopEofSrc();
    delete expanded;
    return arg;
  }
  for (;;) {
    const int t = Lex(value);
    if (t < 1) break;
    if (t == CPP_IDENTIFIER && MacroExpand(value->atom, value) != 0) continue;
    if (SpendExpansionTokens()) expanded->RecordToken(t, value, atoms, GetLineNumber() & 0xffff);
  }
  PopEofSrc();
  // The replay streams of arg go over to the new stream with everything else.
  for (int i = 0; i < arg->readerCount; ++i) {
    arg->readers[i]->argument = expanded;
    arg->readers[i]->active = false;
    if (!expanded->AddReader(arg->readers[i])) delete arg->readers[i];
  }
  arg->readerCount = 0;
  delete arg;
  return expanded;
}
