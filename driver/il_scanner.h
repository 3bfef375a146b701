// The IL token walker shared by the driver layer's IL patchers, and the base of
// the patchers, which owns the output stream and re-emits decoded operands.
//
// `ILScanner::Scan<P>` reads a stream instruction by instruction, decodes the
// operands of every form it knows and hands the instruction to a hook of the
// patcher P. The hooks bind statically: P declares the hooks it changes, and
// every hook it does not declare is the copying default of `ILBasePatcher`.
//
// Every word an instruction announces is checked against the stream's token
// count before anything is read: an instruction that would run past the end,
// like an opcode outside the table, stops the walk with "Invalid IL token".
#pragma once

#include <stdint.h>

#include <string>

#include "driver/il_operand_layout.h"
#include "driver/il_stream.h"
#include "driver/il_walker_table.h"

class ILScanner {
 public:
  // One decoded destination operand. `modifier` is the destination modifier
  // word, 0x55 (all four components written) when the token announces none;
  // `addressWord` the word of relative mode 1; `indexToken` and `indexWord` the
  // two words of relative mode 2; `offsetWord` the word of token bit 27. Fields
  // the token does not announce are 0 (mode 3 leaves the relative fields as
  // they were).
  struct Destination {
    uint32_t token;
    uint32_t modifier;
    uint32_t addressWord;
    uint32_t indexToken;
    uint32_t indexWord;
    uint32_t offsetWord;
  };
  // One decoded source operand, the same words; `modifier` is the source
  // modifier word, 0x3210 (x, y, z, w) when the token announces none.
  struct Source {
    uint32_t token;
    uint32_t modifier;
    uint32_t addressWord;
    uint32_t indexToken;
    uint32_t indexWord;
    uint32_t offsetWord;
  };
  // A register as (type, number), ordered by type, then number.
  struct Register {
    uint32_t type;
    uint32_t number;
    bool operator<(const Register& o) const {
      return type != o.type ? type < o.type : number < o.number;
    }
    bool operator==(const Register& o) const = default;
  };
  // The extra words of a texture-load or sample instruction, 0 when absent:
  // primary (bit 31) and secondary (bit 30) modifier words, the resource-type
  // word of the extended form (control bit 28) and the address-offset word
  // (control bit 29).
  struct FetchWords {
    uint32_t m1;
    uint32_t m2;
    uint32_t resourceType;
    uint32_t m3;
  };

  static constexpr uint32_t kDefaultDstModifier = 0x55;
  static constexpr uint32_t kDefaultSrcModifier = 0x3210;

  // Walks `in`, writing through the patcher's hooks into its output stream.
  // True when the walk failed (the error text is not empty).
  template <class P>
  static bool Scan(P* patcher, const __GLKYVILStream& in);

  // Decoders. Each reads from `p`, never at or past `end`, and stores the
  // position behind what it read in `next`; false (with `next` untouched) when
  // the operand or words would pass `end`.
  static bool ReadDestination(const uint32_t* p, const uint32_t* end, Destination* d,
                              const uint32_t** next);
  // `n` consecutive sources into the first `n` records; nothing for n below 1.
  static bool ReadSources(int n, const uint32_t* p, const uint32_t* end, Source* s,
                          const uint32_t** next);
  // The extra words of a texture load (bits 31 and 30).
  static bool ReadTextureLoadModifiers(uint32_t op, const uint32_t* p, const uint32_t* end,
                                       FetchWords* words, const uint32_t** next);
  // The extra words of the sample family and RESINFO (bits 31 and 30, then
  // the resource-type word and the address-offset word).
  static bool ReadSampleLoadModifiers(uint32_t op, const uint32_t* p, const uint32_t* end,
                                      FetchWords* words, const uint32_t** next);

  // A non-empty text is appended to the error (warning) text followed by a
  // line feed; an empty text clears it.
  void SetError(const char* text);
  void SetWarning(const char* text);
  const std::string& GetError() const { return error_; }
  const std::string& GetWarning() const { return warning_; }
  bool Failed() const { return !error_.empty(); }

  // False for the low-precision types and the types that carry no precision:
  // ADDR, INDEX, FACE, BUFF, SHADER_INSTANCE_ID and the six half types 59-64.
  static bool IsHighPrecision(uint32_t regType);

 private:
  std::string error_;
  std::string warning_;
};

// The common base of the patchers: the output stream, operand re-emission and
// the copying default of every hook.
class ILBasePatcher : public ILScanner {
 public:
  explicit ILBasePatcher(__GLKYVILStream* out) : output(out) {}

  __GLKYVILStream* output;

  void Emit(uint32_t word) { output->addILToken(word); }
  // Appends the token and the words its own bits announce: the modifier (bit
  // 23), then `indexToken` and `indexWord` (mode 2) or `addressWord` (mode 1),
  // then `offsetWord` (bit 27).
  void CopyDestination(const Destination& d);
  void CopySources(int n, const Source* s);
  // The words a source's token announces, without the token.
  void CopySourceWords(const Source& s);
  // The fetch words that the opcode token announces, in stream order.
  void CopyFetchWords(uint32_t op, const FetchWords& w);

  // Default hooks: each appends the instruction as it was read.
  void TokLanguageVersion(uint32_t lang, uint32_t version) {
    Emit(lang);
    Emit(version);
  }
  void TokDefine(uint32_t op, uint32_t dst, const uint32_t* values) {
    Emit(op);
    Emit(dst);
    for (int i = 0; i < 4; ++i) Emit(values[i]);
  }
  void TokDeclareVertexInput(uint32_t op, uint32_t primaryModifier, Destination* dst) {
    Emit(op);
    if (ilfmt::HasPrimaryMod(op)) Emit(primaryModifier);
    CopyDestination(*dst);
  }
  void TokDeclarePixelInterpolator(uint32_t op, uint32_t dst) { CopyWords(op, dst); }
  void TokDeclareOutputOpCode(uint32_t op, uint32_t dst) { CopyWords(op, dst); }
  void TokDeclareInputOpCode(uint32_t op, uint32_t dst) { CopyWords(op, dst); }
  void TokIfCondition(uint32_t op, uint32_t n, Source* s) { CopyInstruction(op, nullptr, n, s); }
  void TokIfNonZero(uint32_t op, uint32_t src) { CopyWords(op, src); }
  void TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
    CopyInstruction(op, d, n, s);
  }
  void TokNormalizeOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
    CopyInstruction(op, d, n, s);
  }
  void TokDerivativesOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
    CopyInstruction(op, d, n, s);
  }
  void TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s) {
    CopyFetch(op, w, d, n, s);
  }
  void TokSampleLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s) {
    CopyFetch(op, w, d, n, s);
  }
  void TokMemoryExport(uint32_t op, Source* s) { CopyInstruction(op, nullptr, 2, s); }
  void TokMemoryImport(uint32_t op, Destination* d, Source* s) { CopyInstruction(op, d, 1, s); }
  void TokKill(uint32_t op, Source* s) { CopyInstruction(op, nullptr, 1, s); }
  void TokIndexedTempArray(uint32_t op, Source* s) { CopyInstruction(op, nullptr, 1, s); }
  void TokEndMain(uint32_t op) { Emit(op); }

 protected:
  void CopyWords(uint32_t op, uint32_t word) {
    Emit(op);
    Emit(word);
  }
  // The opcode token, the destination (when `d` is not null) and `n` sources.
  void CopyInstruction(uint32_t op, const Destination* d, uint32_t n, const Source* s) {
    Emit(op);
    if (d != nullptr) CopyDestination(*d);
    CopySources(static_cast<int>(n), s);
  }
  void CopyFetch(uint32_t op, const FetchWords& w, const Destination* d, uint32_t n,
                 const Source* s) {
    Emit(op);
    CopyFetchWords(op, w);
    CopyDestination(*d);
    CopySources(static_cast<int>(n), s);
  }
};

template <class P>
bool ILScanner::Scan(P* patcher, const __GLKYVILStream& in) {
  if (in.enabled == 0) {
    patcher->SetError("Out of memory");
    return true;
  }
  patcher->SetError("");
  const uint32_t count = in.tokens != nullptr ? in.count : 0;
  if (count < 2) {
    patcher->SetError("Invalid IL token");
    return true;
  }
  const uint32_t* p = in.tokens;
  const uint32_t* const end = in.tokens + count;
  // An output stream that could not grow has lost tokens: the walk fails
  // instead of handing on a truncated program.
  auto stopped = [patcher]() {
    if (patcher->Failed()) return true;
    if (patcher->output->enabled == 0) {
      patcher->SetError("Out of memory");
      return true;
    }
    return false;
  };

  patcher->TokLanguageVersion(p[0], p[1]);
  if (stopped()) return true;
  p += 2;

  // Working records of the walk, set to all ones once.
  Destination d;
  Source s[illayout::kMaxSources];
  const Destination ones{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                         0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  d = ones;
  for (Source& src : s) {
    src = Source{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  }

  const uint32_t* q = nullptr;
  // A destination (when `dst`) and `n` sources at q.
  auto operands = [&](bool dst, int n) {
    return (!dst || ReadDestination(q, end, &d, &q)) && ReadSources(n, q, end, s, &q);
  };

  while (p < end) {
    const uint32_t op = *p;
    const ilwalk::Entry entry = ilwalk::EntryOf(ilfmt::Opcode(op));
    q = p + 1;
    const uint32_t left = static_cast<uint32_t>(end - q);
    const int n = entry.sources;
    bool ok = true;
    FetchWords words{0, 0, 0, 0};

    switch (entry.form) {
      case ilwalk::Form::kInvalid:
        ok = false;
        break;
      case ilwalk::Form::kSimple:
        ok = operands(true, n);
        if (ok) patcher->TokSimpleOp(op, &d, entry.sources, s);
        break;
      case ilwalk::Form::kDerivative:
        ok = operands(true, n);
        if (ok) patcher->TokDerivativesOp(op, &d, entry.sources, s);
        break;
      case ilwalk::Form::kNormalize:
        ok = operands(true, n);
        if (ok) patcher->TokNormalizeOp(op, &d, entry.sources, s);
        break;
      case ilwalk::Form::kOpcodeOnly:
        patcher->Emit(op);
        break;
      case ilwalk::Form::kOneWord:
        ok = left >= 1;
        if (ok) {
          patcher->Emit(op);
          patcher->Emit(q[0]);
          q += 1;
        }
        break;
      case ilwalk::Form::kComment:
        ok = left >= 1 && left - 1 >= (q[0] & 0xFFFFu);
        if (ok) q += 1 + (q[0] & 0xFFFFu);
        break;
      case ilwalk::Form::kNop:
        break;
      case ilwalk::Form::kPixelInterpolator:
      case ilwalk::Form::kOutput:
      case ilwalk::Form::kInput:
      case ilwalk::Form::kIfNonZero: {
        ok = left >= 1;
        if (!ok) break;
        const uint32_t word = q[0];
        q += 1;
        if (entry.form == ilwalk::Form::kPixelInterpolator) {
          patcher->TokDeclarePixelInterpolator(op, word);
        } else if (entry.form == ilwalk::Form::kOutput) {
          patcher->TokDeclareOutputOpCode(op, word);
        } else if (entry.form == ilwalk::Form::kInput) {
          patcher->TokDeclareInputOpCode(op, word);
        } else {
          patcher->TokIfNonZero(op, word);
        }
        break;
      }
      case ilwalk::Form::kConstantBuffer:
        ok = operands(true, 0);
        if (ok) {
          patcher->Emit(op);
          patcher->CopyDestination(d);
        }
        break;
      case ilwalk::Form::kVertexInput: {
        uint32_t modifier = 0;
        if (ilfmt::HasPrimaryMod(op)) {
          ok = left >= 1;
          if (ok) modifier = *q++;
        }
        ok = ok && operands(true, 0);
        if (ok) patcher->TokDeclareVertexInput(op, modifier, &d);
        break;
      }
      case ilwalk::Form::kDefine:
        ok = left >= 5;
        if (ok) {
          patcher->TokDefine(op, q[0], q + 1);
          q += 5;
        }
        break;
      case ilwalk::Form::kEndMain:
        patcher->TokEndMain(op);
        break;
      case ilwalk::Form::kIfCondition:
        ok = operands(false, n);
        if (ok) patcher->TokIfCondition(op, entry.sources, s);
        break;
      case ilwalk::Form::kKill:
        ok = operands(false, 1);
        if (ok) patcher->TokKill(op, s);
        break;
      case ilwalk::Form::kSwitch:
      case ilwalk::Form::kLoop:
        // Re-emitted whole, so that an operand's announced words stay with it.
        ok = operands(false, 1);
        if (ok) {
          patcher->Emit(op);
          patcher->CopySources(1, s);
        }
        break;
      case ilwalk::Form::kIndexedTempArray:
        ok = operands(false, 1);
        if (ok) patcher->TokIndexedTempArray(op, s);
        break;
      case ilwalk::Form::kMemoryExport:
        ok = operands(false, 2);
        if (ok) patcher->TokMemoryExport(op, s);
        break;
      case ilwalk::Form::kMemoryImport:
        ok = operands(true, 1);
        if (ok) patcher->TokMemoryImport(op, &d, s);
        break;
      case ilwalk::Form::kTextureLoad:
      case ilwalk::Form::kSampleLoad: {
        const uint32_t sources = illayout::FetchLayoutOf(op).sources;
        const bool texture = entry.form == ilwalk::Form::kTextureLoad;
        ok = (texture ? ReadTextureLoadModifiers(op, q, end, &words, &q)
                      : ReadSampleLoadModifiers(op, q, end, &words, &q)) &&
             operands(true, static_cast<int>(sources));
        if (!ok) break;
        if (texture) {
          patcher->TokTextureLoad(op, words, &d, sources, s);
        } else {
          patcher->TokSampleLoad(op, words, &d, sources, s);
        }
        break;
      }
    }
    if (!ok) {
      patcher->SetError("Invalid IL token");
      return true;
    }
    p = q;
    if (stopped()) return true;
  }
  return patcher->Failed();
}
