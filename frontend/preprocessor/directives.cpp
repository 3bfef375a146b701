// Directive dispatch, the end-of-input sources, pushed-back tokens, and the
// #else/#elif/#endif checks met in a compiled group.
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

// Runs one directive line: DispatchCPPline picks a handler by the atom after '#', and the token
// the handler returns decides how much of the line is still to be skipped. The #else, #elif and
// #endif handlers share nestingDepth, the per-level else flags and the single elsePermitted flag,
// so they must change them together. The stream functions keep a stack linked through each
// stream's previous field, with currentStream as its top and the source made by InitScanner at its
// bottom.
void CPPStruct::ReportOnDirectiveLine(const char* message, const char* token, bool newlineRead) {
  const bool back = newlineRead && (GetLineNumber() & 0xffff) != 0;
  if (back) DecLineNumber();
  CPPErrorToInfoLog(message, token);
  if (back) IncLineNumber();
}

// elseTracker can leave the array at both ends: deep nesting passes 63, and an unmatched #endif
// still lowers it, for example from 0 to -1.
int CPPStruct::ElseFlag() const {
  return elseTracker >= 0 && elseTracker < kMaxIfNesting ? elseFlags[elseTracker] : 0;
}

void CPPStruct::SetElseFlag(int flag) {
  if (elseTracker >= 0 && elseTracker < kMaxIfNesting) elseFlags[elseTracker] = flag;
}

// Marks the current level as having had its #else: the first call at a level returns 1, a second
// returns 0. Levels without a slot read as 0, so there it returns 1 each time.
int CPPStruct::ChkCorrectElseNesting() {
  if (ElseFlag() == 0) {
    SetElseFlag(1);
    return 1;
  }
  return 0;
}

int CPPStruct::InitScanner() {
  // With no owner and no text, GetChar on this source gives -1, so reading at the bottom of the
  // stack ends the input.
  InputStream* bottom = new InputStream(0, nullptr, nullptr, nullptr, nullptr);
  if (bottom == nullptr) return 0;
  bottomStream = bottom;
  currentStream = bottom;
  previousToken = '\n';
  return 1;
}

int CPPStruct::FreeScanner() {
  // Deletes the spare sources and the bottom stream only; streams still stacked above the bottom
  // must be taken off beforehand.
  ReleaseEofSources();
  if (bottomStream != nullptr) {
    if (currentStream == bottomStream) currentStream = nullptr;
    delete bottomStream;
    bottomStream = nullptr;
  }
  return 1;
}

int CPPStruct::CheckEof(int token) {
  if (token != -1) return 0;
  if (nestingDepth >= 1) CPPErrorToInfoLog("#endif missing.");
  return 1;
}

int CPPStruct::PushEofSrc() {
  // Every prescan of an argument pushes one: a source popped before is taken
  // again, as a new one would start.
  InputStream* eof = spareEofSources;
  if (eof != nullptr) {
    spareEofSources = static_cast<InputStream*>(eof->previous);
    // Restart clears previous, so the spare list is advanced before it and the link to the current
    // stream is set after it.
    eof->Restart(nullptr);
    eof->previous = currentStream;
  } else {
    eof = new InputStream(0, currentStream, nullptr, nullptr, nullptr);
    if (eof == nullptr) return 0;
  }
  currentStream = eof;
  return 1;
}

void CPPStruct::PopEofSrc() {
  // Only an end-of-input source (unattached) is popped, never the bottom stream.
  if (currentStream == nullptr || currentStream == bottomStream || currentStream->owner != nullptr) {
    return;
  }
  InputStream* eof = static_cast<InputStream*>(currentStream);
  // The same field links the input stack and then the spare list, so the stream below is read out
  // before the field is overwritten.
  currentStream = eof->previous;
  eof->previous = spareEofSources;
  spareEofSources = eof;
}

void CPPStruct::ReleaseEofSources() {
  while (spareEofSources != nullptr) {
    InputStream* next = static_cast<InputStream*>(spareEofSources->previous);
    delete spareEofSources;
    spareEofSources = next;
  }
}

// Stacks a copy of the token and its value, so the caller may reuse value. The next read returns
// it, uncovers the stream below and deletes the entry; several pushed tokens come back last in,
// first out.
int CPPStruct::UngetToken(int token, yystypepp* value) {
  UngotToken* t = new UngotToken(currentStream, this, atoms, token, *value);
  if (t == nullptr) return 0;
  currentStream = t;
  return 1;
}

int CPPStruct::ElseOnCompiledGroup(yystypepp* value) {
  if (elsePermitted == 0) {
    CPPErrorToInfoLog("#else after an #else");
    return CPP_IDENTIFIER;  // the line is skipped
  }
  // Catches what elsePermitted misses: in #if, #else, #if, #endif, #else the inner #endif permits
  // an #else again, but the outer level's flag is still 1.
  if (ElseFlag() == 1) {
    CPPErrorToInfoLog("#else after an #else");
    nestingDepth = 0;
    return 0;
  }
  SetElseFlag(1);
  elsePermitted = 0;
  if (nestingDepth == 0) CPPErrorToInfoLog("#else mismatch");
  int t = Lex(value);
  if (t != '\n' && t != -1) {
    CPPErrorToInfoLog("unexpected tokens following an #else.");
    t = SkipRestOfLine(t, value);
  }
  return CPPelse(0, value);
}

int CPPStruct::ElifOnCompiledGroup(yystypepp* value) {
  if (elsePermitted == 0) {
    CPPErrorToInfoLog("#else after an #else");
    return CPP_IDENTIFIER;
  }
  if (nestingDepth == 0) {
    CPPErrorToInfoLog("#elif mismatch");
    return CPP_IDENTIFIER;
  }
  // The expression is not evaluated: an earlier group of the chain was taken.
  SkipRestOfLine(CPP_IDENTIFIER, value);
  return CPPelse(0, value);
}

int CPPStruct::EndifOnCompiledGroup(yystypepp* value) {
  const int t = Lex(value);
  if (t != '\n' && t != -1) {
    CPPErrorToInfoLog("unexpected tokens following #endif.", atoms->GetAtomString(value->atom));
    return t;
  }
  // Cleared before the tracker moves down, so the next group that uses this slot starts without an
  // #else.
  SetElseFlag(0);
  --elseTracker;
  if (nestingDepth != 0) {
    --nestingDepth;
    elsePermitted = 1;
  } else {
    CPPErrorToInfoLog("#endif mismatch");
  }
  return t;
}

int CPPStruct::DispatchCPPline(yystypepp* value, int tokensSeen) {
  int token = Lex(value);
  if (token == CPP_IDENTIFIER) {
    const int word = value->atom;
    if (word == defineAtom) {
      token = CPPdefine(value);
      // Done before the early return, so blank tokens are switched off after a failed #define too.
      if (currentStream != nullptr) currentStream->blankTokenMode = 0;
      if (token == 0) return 0;
    } else if (word == elseAtom) {
      token = ElseOnCompiledGroup(value);
      if (token == 0) return 0;
    } else if (word == elifAtom) {
      token = ElifOnCompiledGroup(value);
    } else if (word == endifAtom) {
      token = EndifOnCompiledGroup(value);
    } else if (word == ifAtom) {
      elsePermitted = 1;
      token = CPPif(value);
    } else if (word == ifdefAtom) {
      token = CPPifdef(1, value);
    } else if (word == ifndefAtom) {
      token = CPPifdef(0, value);
    } else if (word == lineAtom) {
      token = CPPline(value);
    } else if (word == pragmaAtom) {
      token = CPPpragma(value);
    } else if (word == undefAtom) {
      token = CPPundef(value);
      if (token == 0) return 0;
    } else if (word == errorAtom) {
      token = CPPerror(value);
    } else if (word == versionAtom) {
      token = CPPversion(value);
    } else if (word == extensionAtom) {
      // Only versions from 300 up insist on the order: with version 100, an #extension after
      // ordinary tokens is still applied.
      if (tokensSeen != 0 && versionNumber >= 300) {
        CPPErrorToInfoLog("Extension directives must occur before any non-preprocessor tokens.");
        token = CPP_IDENTIFIER;
      } else {
        token = CPPextension(value);
      }
    } else {
      StoreStr("Invalid Directive");
      StoreStr(atoms->GetAtomString(word));
      CPPErrorToInfoLog(GetStrfromTStr());
      ResetTString();
      // CPP_IDENTIFIER is none of the tokens that end a line, so returning it makes the final skip
      // read on to the newline.
      token = CPP_IDENTIFIER;
    }
  }
  // A line whose first token is no word arrives here unreported and is skipped; a lone '#' has
  // already read its newline, so nothing more is consumed.
  return SkipRestOfLine(token, value);
}
