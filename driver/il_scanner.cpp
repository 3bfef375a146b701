/*
 * Decodes IL operands and fetch words into records and writes such records back as tokens.
 * DecodeOperand and EmitOperand mirror each other, and both fetch directions follow FetchLayoutOf,
 * so an unchanged record reproduces its words. The readers check the length before they decode.
 * The error text doubles as the failure state that Failed reports.
 */
#include "driver/il_scanner.h"

#include <cstddef>

namespace {

// Fills the words of one operand at p, whose whole length has been checked.
template <class Operand>
const uint32_t* DecodeOperand(const uint32_t* p, Operand* o, uint32_t defaultModifier) {
  // The stream order is token, modifier, relative words, offset word; EmitOperand must keep the
  // same order.
  const uint32_t token = *p++;
  o->token = token;
  // The default lets a hook read the modifier without testing whether the token announced one.
  o->modifier = ilfmt::HasMod(token) ? *p++ : defaultModifier;
  switch (ilfmt::RelMode(token)) {
    case 0:
      o->addressWord = 0;
      o->indexToken = 0;
      o->indexWord = 0;
      break;
    case 1:
      o->addressWord = *p++;
      o->indexToken = 0;
      o->indexWord = 0;
      break;
    case 2:
      o->addressWord = 0;
      o->indexToken = *p++;
      o->indexWord = *p++;
      break;
    default:  // mode 3 announces no words and leaves the fields as they were
      break;
  }
  o->offsetWord = ilfmt::HasImmediate(token) ? *p++ : 0;
  return p;
}

bool Fits(const uint32_t* p, const uint32_t* end, size_t words) {
  // The order test comes first, because a negative distance would turn into a huge size.
  return p <= end && static_cast<size_t>(end - p) >= words;
}

template <class Operand>
void EmitOperand(__GLKYVILStream* out, const Operand& o, bool withToken = true) {
  // The token's bits decide what is written, not the record's values. A hook that changes a
  // modifier must also set the modifier bit, or the word is dropped. With a modifier, relative
  // mode 2 and an offset, five words come out.
  const uint32_t token = o.token;
  if (withToken) out->addILToken(token);
  if (ilfmt::HasMod(token)) out->addILToken(o.modifier);
  const uint32_t mode = ilfmt::RelMode(token);
  if (mode == 2) {
    out->addILToken(o.indexToken);
    out->addILToken(o.indexWord);
  } else if (mode == 1) {
    out->addILToken(o.addressWord);
  }
  if (ilfmt::HasImmediate(token)) out->addILToken(o.offsetWord);
}

bool ReadFetchWords(uint32_t op, const uint32_t* p, const uint32_t* end,
                    ILScanner::FetchWords* w, const uint32_t** next) {
  const illayout::FetchLayout layout = illayout::FetchLayoutOf(op);
  if (!Fits(p, end, layout.extraWords())) return false;
  w->m1 = layout.primary ? *p++ : 0;
  w->m2 = layout.secondary ? *p++ : 0;
  w->resourceType = layout.resourceType ? *p++ : 0;
  w->m3 = layout.offset ? *p++ : 0;
  *next = p;
  return true;
}

// A non-empty text and a line feed; an empty text clears.
void AppendLine(std::string* to, const char* text) {
  if (text == nullptr || *text == '\0') {
    to->clear();
    return;
  }
  *to += text;
  *to += '\n';
}

}  // namespace

bool ILScanner::ReadDestination(const uint32_t* p, const uint32_t* end, Destination* d,
                                const uint32_t** next) {
  // The first check makes the token readable, the second covers the length that the token
  // announces.
  if (!Fits(p, end, 1) || !Fits(p, end, illayout::OperandLength(*p))) return false;
  *next = DecodeOperand(p, d, kDefaultDstModifier);
  return true;
}

bool ILScanner::ReadSources(int n, const uint32_t* p, const uint32_t* end, Source* s,
                            const uint32_t** next) {
  // Every source must lie inside the stream before any record changes.
  const uint32_t* q = p;
  // With n below 1 neither loop runs, and next is simply set to p.
  for (int i = 0; i < n; ++i) {
    if (!Fits(q, end, 1) || !Fits(q, end, illayout::OperandLength(*q))) return false;
    q += illayout::OperandLength(*q);
  }
  for (int i = 0; i < n; ++i) p = DecodeOperand(p, &s[i], kDefaultSrcModifier);
  *next = p;
  return true;
}

bool ILScanner::ReadTextureLoadModifiers(uint32_t op, const uint32_t* p, const uint32_t* end,
                                         FetchWords* words, const uint32_t** next) {
  return ReadFetchWords(op, p, end, words, next);
}

bool ILScanner::ReadSampleLoadModifiers(uint32_t op, const uint32_t* p, const uint32_t* end,
                                        FetchWords* words, const uint32_t** next) {
  return ReadFetchWords(op, p, end, words, next);
}

// Messages pile up one per line, and the empty text makes Failed answer false again.
void ILScanner::SetError(const char* text) { AppendLine(&error_, text); }

void ILScanner::SetWarning(const char* text) { AppendLine(&warning_, text); }

bool ILScanner::IsHighPrecision(uint32_t regType) {
  switch (regType) {
    case IL_REGTYPE_ADDR:
    case IL_REGTYPE_INDEX:
    case IL_REGTYPE_FACE:
    case IL_REGTYPE_BUFF:
    case IL_REGTYPE_SHADER_INSTANCE_ID:
    case IL_REGTYPE_CONST_HALF:
    case IL_REGTYPE_HALF_TEMP:
    case IL_REGTYPE_HALF_VERTEX:
    case IL_REGTYPE_HALF_INTERP:
    case IL_REGTYPE_HALF_PCOLOR:
    case IL_REGTYPE_HALF_ITEMP: return false;
    // A type number not listed above counts as high precision.
    default: return true;
  }
}

void ILBasePatcher::CopyDestination(const Destination& d) { EmitOperand(output, d); }

void ILBasePatcher::CopySources(int n, const Source* s) {
  for (int i = 0; i < n; ++i) EmitOperand(output, s[i]);
}

// For a caller that has written its own token: that token should announce the same words as
// s.token, whose bits choose what follows.
void ILBasePatcher::CopySourceWords(const Source& s) { EmitOperand(output, s, false); }

void ILBasePatcher::CopyFetchWords(uint32_t op, const FetchWords& w) {
  // op needs the same layout bits as the token the words were read with, otherwise words are lost
  // or zeros are inserted.
  const illayout::FetchLayout layout = illayout::FetchLayoutOf(op);
  if (layout.primary) Emit(w.m1);
  if (layout.secondary) Emit(w.m2);
  if (layout.resourceType) Emit(w.resourceType);
  if (layout.offset) Emit(w.m3);
}
