#include "backend/il/il_inst_iterator.h"

#include <cstdio>

#include "backend/il/il_format.h"
#include "backend/il/il_reader_services.h"
#include "backend/ir/cfg.h"

using namespace ilfmt;

namespace {

// Result codes raised by the reader.
constexpr int kBrokenStructure = 1;
constexpr int kUnsupportedOpcode = 18;
constexpr int kRejectedConstruct = 21;

// Option flags read by the reader.
constexpr int kFlagDropDefs = 0;
constexpr int kFlagRecordLiterals = 1;

// A crafted stream can make the reader go round for a very long time (calls
// inlined 32 deep into each other, each twice, or switch cases that fall
// through into many others); the reader refuses the program (21, the limit
// named) once it has done this much work: tokens read, and the records of
// earlier call searches looked through, plus a generous multiple of the
// stream's length. A call's search that starts where an earlier one passed
// its function reads nothing it steps over, so that work does not count.
constexpr uint64_t kReadAllowance = uint64_t{1} << 20;
constexpr uint64_t kReadsPerToken = 1024;

bool IsSampleFamily(uint32_t op) {
  switch (op) {
    case IL_OP_LOAD:
    case IL_OP_SAMPLE:
    case IL_OP_SAMPLE_B:
    case IL_OP_SAMPLE_G:
    case IL_OP_SAMPLE_L:
    case IL_OP_SAMPLE_C:
    case IL_OP_SAMPLE_C_LZ:
    case IL_OP_FETCH4:
    case IL_OP_GETLOD:
    case IL_OP_SAMPLE_C_L:
    case IL_OP_SAMPLE_C_G:
    case IL_OP_SAMPLE_C_B:
    case IL_OP_BUFINFO:
    case IL_OP_FETCH4_C:
    case IL_OP_FETCH4_PO:
    case IL_OP_FETCH4_PO_C:
      return true;
    default:
      return false;
  }
}

// The switch statements of the IL: the reader flattens them into case blocks
// itself, so it must find their ends even where the target's table gives them
// no counts (sources, additional tokens).
bool SwitchLayout(uint32_t op, uint32_t* sources, uint32_t* additional) {
  switch (op) {
    case IL_OP_SWITCH:
      *sources = 1;
      *additional = 0;
      return true;
    case IL_OP_CASE:
      *sources = 0;
      *additional = 1;
      return true;
    case IL_OP_DEFAULT:
    case IL_OP_ENDSWITCH:
      *sources = 0;
      *additional = 0;
      return true;
    default:
      return false;
  }
}

bool IsIfOpcode(uint32_t op) {
  return op == IL_OP_IFC || op == IL_OP_IFNZ || op == IL_OP_IF_LOGICALZ || op == IL_OP_IF_LOGICALNZ;
}

bool IsClosing(uint32_t op) {
  return op == IL_OP_ELSE || op == IL_OP_END || op == IL_OP_ENDIF || op == IL_OP_ENDLOOP ||
         op == IL_OP_ENDMAIN || op == IL_OP_RET;
}

bool IsOpening(uint32_t op) {
  return IsIfOpcode(op) || op == IL_OP_LOOP || op == IL_OP_WHILE || op == IL_OP_FUNC;
}

// The canned sequence that replaces init_shared_registers.
constexpr uint32_t kInitSharedRegisters[] = {
    0x76, 0x081F0000, 1,                                              // DCLCB cb0[1]
    0x47, 0x00040000, 0x081F0000, 0,                                  // MOV r0, cb0[0]
    0x71,                                                             // WHILE
    0x98, 0x00840000, 0x40, 0x00840000, 0x0000, 0x00840000, 0x1111,   // I_GE r0.w, r0.x, r0.y
    0x70, 0x00840000, 0x3333,                                         // IF_LOGICALNZ r0.w
    0x6,                                                              // BREAK
    0x29,                                                             // ENDIF
    0xD3,                                                             // opcode 211
    0x2A,                                                             // ENDLOOP
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and storage

ILInstIterator::ILInstIterator(const uint32_t* stream, uint32_t count, Compiler* compiler)
    : compiler_(compiler) {
  Arena* arena = Scratch();
  buf_ = static_cast<uint32_t*>(arena->Malloc(kStatementTokens * sizeof(uint32_t)));
  dst_ = static_cast<uint32_t* (*)[kOperands]>(arena->Malloc(sizeof(uint32_t*) * kRows * kOperands));
  src_ = static_cast<uint32_t* (*)[kOperands]>(arena->Malloc(sizeof(uint32_t*) * kRows * kOperands));
  dstRows_ = static_cast<uint32_t*>(arena->Malloc(sizeof(uint32_t) * (kRows - 1) * kDstRowTokens));
  srcRows_ = static_cast<uint32_t*>(
      arena->Malloc(sizeof(uint32_t) * (kRows - 1) * kOperands * kSrcRowTokens));
  VecInit(tokenStack_, 16);
  ResetTokenStack();
  VecInit(ifStack_, 8);
  VecInit(contexts_, 8);
  VecInit(callStack_, 8);
  VecInit(funcStarts_, 8);
  bools_ = static_cast<BoolRecord*>(arena->Malloc(sizeof(BoolRecord)));
  ints_ = static_cast<IntRecord*>(arena->Malloc(sizeof(IntRecord)));
  floats_ = static_cast<FloatRecord*>(arena->Malloc(sizeof(FloatRecord)));
  bools_->reg = ints_->reg = floats_->reg = 0xFFFFFFFFu;
  bools_->next = boolTail_ = bools_;
  ints_->next = intTail_ = ints_;
  floats_->next = floatTail_ = floats_;

  stream_ = stream;
  count_ = stream != nullptr ? count : 0;
  rp_ = first_ = 2;
  readLimit_ = kReadAllowance + kReadsPerToken * uint64_t{count_};
  if (stream == nullptr) return;
  CheckEndsWithEnd(stream, count);
  version_ = stream[1];
  ILFormatDecode::SetLanguage(stream[0], compiler_);
  ILFormatDecode::SetVersion(version_, compiler_);
  CFG* cfg = ILCurrentCFG(compiler_);
  if (cfg->language == 0) cfg->language = cfg->shaderKind == IL_SHADER_VERTEX ? 5 : 4;
}

ILInstIterator::~ILInstIterator() {
  Arena* arena = Scratch();
  // Latest first, so that as much as possible is given back.
  for (uint32_t i = contexts_.count; i > 0; --i) arena->Free(contexts_.data[i - 1]);
  arena->Free(floats_);
  arena->Free(ints_);
  arena->Free(bools_);
  VecFree(funcStarts_);
  VecFree(callStack_);
  VecFree(contexts_);
  VecFree(ifStack_);
  VecFree(tokenStack_);
  arena->Free(srcRows_);
  arena->Free(dstRows_);
  arena->Free(src_);
  arena->Free(dst_);
  arena->Free(buf_);
}

// A stream's last instruction is END. Reading stops at ENDMAIN while calls
// are inlined, so a stream cut off after it would otherwise read as complete
// (and the same stream fail once a retry turns inlining off).
void ILInstIterator::CheckEndsWithEnd(const uint32_t* stream, uint32_t count) const {
  if (count < 3 || Opcode(stream[count - 1]) != IL_OP_END) Fail(kBrokenStructure);
}

void ILInstIterator::AppendSecondStream(const uint32_t* stream, uint32_t count) {
  if (stream == nullptr) Fail(kBrokenStructure);
  CheckEndsWithEnd(stream, count);
  second_ = stream;
  secondCount_ = count;
}

void ILInstIterator::Fail(int code) const { ILErrorExit(compiler_, code); }

// Calls nested deeper than the reader follows are refused as such: the
// program is valid, it only exceeds what this back end inlines.
void ILInstIterator::FailCallDepth() const { ILFailCallDepth(compiler_); }
Arena* ILInstIterator::Scratch() const { return ILScratchArena(compiler_); }
const IL2IR_INST* ILInstIterator::Table() const { return ILCurrentTable(compiler_); }

template <typename T>
void ILInstIterator::VecInit(Vec<T>& v, uint32_t capacity) {
  v.data = static_cast<T*>(Scratch()->Malloc(sizeof(T) * capacity));
  v.count = 0;
  v.capacity = capacity;
}

template <typename T>
void ILInstIterator::VecPush(Vec<T>& v, T value) {
  if (v.count == v.capacity) {
    if (v.capacity > (1u << 30)) Scratch()->OutOfMemory();
    uint32_t capacity = v.capacity * 2;
    T* data = static_cast<T*>(Scratch()->Malloc(sizeof(T) * capacity));
    for (uint32_t i = 0; i < v.count; ++i) data[i] = v.data[i];
    Scratch()->Free(v.data);
    v.data = data;
    v.capacity = capacity;
  }
  v.data[v.count++] = value;
}

template <typename T>
void ILInstIterator::VecFree(Vec<T>& v) {
  Scratch()->Free(v.data);
  v.data = nullptr;
  v.count = v.capacity = 0;
}

uint32_t ILInstIterator::Pop() {
  if (tokenStack_.count == 0) Fail(kBrokenStructure);
  return tokenStack_.data[--tokenStack_.count];
}

void ILInstIterator::ResetTokenStack() {
  tokenStack_.count = 0;
  // The end record, bottom to top: offset 0, read mode 2, skip mode 0, marker.
  Push(0);
  Push(kReadEnded);
  Push(kSkipNone);
  Push(kMarker);
}

// A resume record: popped as marker, skip mode, read mode and (unless the read
// mode is 4) the read offset from the first instruction.
void ILInstIterator::PushResume(uint32_t readMode, uint32_t offset) {
  if (readMode != kReadInPlace) Push(offset);
  Push(readMode);
  Push(skipMode_);
  Push(kMarker);
}

// ---------------------------------------------------------------------------
// Reading

void ILInstIterator::Count(uint32_t n) {
  tokensRead_ += n;
  if (tokensRead_ > readLimit_) FailWorkLimit();
}

void ILInstIterator::FailWorkLimit() const {
  char detail[112];
  std::snprintf(detail, sizeof detail,
                "calls inlined or switch cases flattened beyond the IL reader's work limit of %llu tokens",
                static_cast<unsigned long long>(readLimit_));
  ILErrorExitWithDetail(compiler_, kRejectedConstruct, detail);
}

uint32_t ILInstIterator::StreamToken() {
  if (rp_ >= count_) Fail(kBrokenStructure);
  Count(1);
  return stream_[rp_++];
}

// Token i > 0 of a statement; false when the program has ended.
bool ILInstIterator::ReadNext(uint32_t* tok) {
  switch (readMode_) {
    case kReadStream:
      *tok = StreamToken();
      return true;
    case kReadStack:
      Count(1);
      *tok = Pop();
      return true;
    default:
      *tok = IL_OP_ENDMAIN;
      return false;
  }
}

ILInstIterator::Read ILInstIterator::ReadInstructionToken() {
  for (;;) {
    uint32_t tok;
    if (readMode_ == kReadStream) {
      stmtStart_ = rp_;
      tok = StreamToken();
    } else if (readMode_ == kReadStack) {
      stmtStart_ = kNoPosition;
      Count(1);
      tok = Pop();
      if (tok == kMarker) {
        skipMode_ = Pop();
        uint32_t mode = Pop();
        if (mode == kReadInPlace) {
          readMode_ = kReadStream;
        } else {
          uint32_t offset = Pop();
          readMode_ = mode;
          uint64_t at = uint64_t{first_} + offset;
          rp_ = at < count_ ? static_cast<uint32_t>(at) : count_;
        }
        continue;
      }
    } else {
      buf_[0] = IL_OP_ENDMAIN;
      return Read::kEnd;
    }
    buf_[0] = tok;
    if (skipMode_ != kSkipNone) return Read::kStatement;
    uint32_t op = Opcode(tok);
    if (op >= IL_OP_STREAM_LAST) op = 0;
    if (op == IL_OP_END ||
        (op == IL_OP_ENDMAIN && Inlining())) {
      if (op == IL_OP_ENDMAIN) mainEnded_ = 1;
      readMode_ = kReadEnded;
      return Read::kEnd;
    }
    return Read::kStatement;
  }
}

// Reads and throws away n tokens: skipped at once in the stream (all of them
// must lie inside it), popped one by one from the token stack. False when the
// program has ended.
bool ILInstIterator::Discard(uint32_t n) {
  if (readMode_ == kReadStream) {
    if (n > count_ - rp_) Fail(kBrokenStructure);
    Count(n);
    rp_ += n;
    return true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t tok;
    if (!ReadNext(&tok)) return false;
  }
  return true;
}

void ILInstIterator::Put(uint32_t tok) {
  if (place_ >= kStatementTokens) Fail(kBrokenStructure);
  buf_[place_++] = tok;
}

// The relative part, immediate and (for a source) second-index operand of the
// operand whose token and modifier are already in the buffer.
bool ILInstIterator::ReadSrcPart(bool withModifier) {
  uint32_t tok;
  if (!ReadNext(&tok)) return false;
  uint32_t at = place_;
  Put(tok);
  if (HasMod(tok)) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  } else if (IsScalarRegType(RegType(tok))) {
    buf_[at] |= kModBit;
    Put(0);  // x in all four components
  } else if (withModifier) {
    buf_[at] |= kModBit;
    Put(0x3210u);  // x y z w
  }
  uint32_t mode = RelMode(buf_[at]);
  uint32_t rel = mode == 1 ? 1 : mode == 2 ? 2 : 0;
  for (uint32_t i = 0; i < rel; ++i) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  }
  if (HasImmediate(buf_[at])) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  }
  return true;
}

bool ILInstIterator::ReadOperandInto(bool isDst, uint32_t op) {
  if (!isDst) {
    uint32_t at = place_;
    if (!ReadSrcPart(IsOneChannelOp(op))) return false;
    if (HasSecondIndex(buf_[at])) return ReadSrcPart(false);
    return true;
  }
  uint32_t tok;
  if (!ReadNext(&tok)) return false;
  uint32_t at = place_;
  Put(tok);
  if (HasMod(tok)) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  } else if (IsScalarRegType(RegType(tok)) && op != IL_OP_DCLPI) {
    buf_[at] |= kModBit;
    Put(0x1);  // x written only
  } else if (IsOneChannelOp(op)) {
    buf_[at] |= kModBit;
    Put(0x55u);  // all four written
  }
  uint32_t head = buf_[at];
  uint32_t type = RegType(head);
  if ((type == IL_REGTYPE_INPUT_2D || type == IL_REGTYPE_INPUTCP || type == IL_REGTYPE_OUTPUTCP) &&
      HasSecondIndex(head)) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  }
  uint32_t mode = RelMode(head);
  if (mode == 1) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  } else if (mode == 2) {
    uint32_t index;
    if (!ReadNext(&index)) return false;
    Put(index);
    if (HasMod(index)) {
      if (!ReadNext(&tok)) return false;
      Put(tok);
    }
    if (RelMode(index) == 0 && HasSecondIndex(index)) {
      if (!ReadNext(&tok)) return false;
      Put(tok);
    }
    if (HasImmediate(index)) {
      if (!ReadNext(&tok)) return false;
      Put(tok);
    }
  }
  if (HasImmediate(head)) {
    if (!ReadNext(&tok)) return false;
    Put(tok);
  }
  return true;
}

// Rows 1 .. rows-1 of an operand: copies of its tokens whose register number is
// increased by the row number (16-bit wrap).
void ILInstIterator::CopyRows(bool isDst, uint32_t operand, uint32_t first, uint32_t length,
                              uint32_t rows) {
  uint32_t limit = isDst ? kDstRowTokens : kSrcRowTokens;
  if (length > limit) Fail(kBrokenStructure);
  for (uint32_t k = 1; k < kRows; ++k) {
    uint32_t** slot = isDst ? &dst_[k][operand] : &src_[k][operand];
    if (k >= rows) {
      *slot = isDst ? dst_[0][operand] : src_[0][operand];
      continue;
    }
    uint32_t* copy = isDst ? dstRows_ + (k - 1) * kDstRowTokens
                           : srcRows_ + ((k - 1) * kOperands + operand) * kSrcRowTokens;
    for (uint32_t i = 0; i < length; ++i) copy[i] = buf_[first + i];
    copy[0] = (copy[0] & 0xFFFF0000u) | ((copy[0] + k) & 0xFFFFu);
    *slot = copy;
  }
}

ILInstIterator::Read ILInstIterator::NextStatement() {
  place_ = 0;
  hasAddrOffset_ = 0;
  extended_ = 0;
  numDst_ = numSrc_ = numAdd_ = 0;
  addStart_ = 0;
  Read r = ReadInstructionToken();
  if (r == Read::kEnd) {
    // Reading is over: a later refusal is no statement's.
    ILNoteOpcodeRead(compiler_, 0xFFFFFFFFu);
    place_ = 1;
    if (second_ != nullptr && secondTaken_ == 0) {
      readMode_ = kReadMerge;
      secondTaken_ = 1;
      return Read::kMerge;
    }
    return Read::kEnd;
  }
  place_ = 1;
  const IL2IR_INST* table = Table();
  uint32_t tok = buf_[0];
  uint32_t op = Opcode(tok);
  ILNoteOpcodeRead(compiler_, op);
  // 350-358 are the reader's own numbers and never valid in a stream; an opcode
  // whose record translates nothing has no known operand layout, so its end
  // cannot be found. Constant-buffer declarations are the exception: their
  // inline data carries its own length, and the plain form (the IL linker's
  // declaration of a uniform block) is one register operand with its size as
  // the immediate. Neither needs a translation: reads of the buffer become
  // constant reads where they stand.
  if (op >= IL_OP_STREAM_LAST) Fail(kUnsupportedOpcode);
  uint32_t directive = NextDirective(op, table);
  bool dclcbData = op == IL_OP_DCLCB && HasPrimaryMod(tok);
  bool dclcbPlain = op == IL_OP_DCLCB && !dclcbData && numSourceRegisters(op, table) == 0;
  uint32_t switchSources = 0, switchAdditional = 0;
  bool switchOwn = directive == IL2IR_NOT_TRANSLATED && SwitchLayout(op, &switchSources, &switchAdditional);
  if (directive == IL2IR_NOT_TRANSLATED && !dclcbData && !dclcbPlain && !switchOwn) Fail(kUnsupportedOpcode);
  if (directive == IL2IR_MATRIX) {
    uint32_t shape = Control(tok);
    if (shape > 4) Fail(kUnsupportedOpcode);
    op = IL_OP_M4X4 + shape;
    tok = (tok & 0xFFFF0000u) | op;
    buf_[0] = tok;
  }

  uint32_t t;
  uint32_t controlCount = 0;
  if (dclcbData) {
    uint32_t countAt = rp_;
    if (!ReadNext(&t)) return Read::kEnd;
    Put(t);
    if (readMode_ != kReadStream) countAt = kNoPosition;
    if (!Discard(t)) return Read::kEnd;
    addStart_ = place_;
    numAdd_ = 1;
    Put(countAt);
    return Read::kStatement;
  }
  bool modifiers = true;
  if (op == IL_OP_OUTPUT || op == IL_OP_RESOURCE || op == IL_OP_DCLCB) {
    modifiers = false;
  } else if (op == IL_OP_DCL_NUM_THREAD_PER_GROUP || op == IL_OP_DCL_TOTAL_NUM_THREAD_GROUP) {
    modifiers = false;
    controlCount = Control(tok);
  }
  uint32_t extra = 0;
  if (modifiers) extra += (HasPrimaryMod(tok) ? 1 : 0) + (HasSecondaryMod(tok) ? 1 : 0);
  if (IsSampleFamily(op)) {
    if ((tok >> 29) & 1u) {
      hasAddrOffset_ = 1;
      ++extra;
    }
    if ((tok >> 28) & 1u) {
      extended_ = 1;
      if (op != IL_OP_BUFINFO) ++extra;
    }
  } else if (op == IL_OP_RESINFO) {
    if ((tok >> 28) & 1u) {
      extended_ = 1;
      ++extra;
    }
  } else if (op == IL_OP_SAMPLEINFO || op == IL_OP_SAMPLEPOS) {
    if ((tok >> 26) & 1u) {
      extended_ = 1;
      ++extra;
    }
  }
  for (uint32_t i = 0; i < extra; ++i) {
    if (!ReadNext(&t)) return Read::kEnd;
    Put(t);
  }

  uint32_t nsrc = numSourceRegisters(op, table) + (extended_ ? 2 : 0);
  if (dclcbPlain) nsrc = 1;
  uint32_t ndst = numDestinationRegisters(op, table);
  uint32_t nadd = numAdditionalTokens(op, table);
  if (controlCount > nadd) nadd = controlCount;
  if (switchOwn) {
    nsrc = switchSources;
    ndst = 0;
    nadd = switchAdditional;
  }
  if (nsrc > kOperands) Fail(kBrokenStructure);
  if (ndst > 1) ndst = 1;
  numDst_ = ndst;
  numSrc_ = nsrc;

  if (ndst != 0) {
    uint32_t at = place_;
    dst_[0][0] = buf_ + at;
    if (!ReadOperandInto(true, op)) return Read::kEnd;
    CopyRows(true, 0, at, place_ - at, numNeighbors(op, 0) + 1);
  }
  for (uint32_t j = 0; j < nsrc; ++j) {
    uint32_t at = place_;
    src_[0][j] = buf_ + at;
    if (!ReadOperandInto(false, op)) return Read::kEnd;
    CopyRows(false, j, at, place_ - at, numNeighbors(op, j + ndst) + 1);
  }

  addStart_ = place_;
  numAdd_ = nadd;
  for (uint32_t i = 0; i < nadd; ++i) {
    if (!ReadNext(&t)) return Read::kEnd;
    Put(t);
  }
  if (op == IL_OP_COMMENT && nadd == 1) {
    // The text is read and thrown away; the statement keeps a count of 1 and a
    // zero text token.
    if (!Discard(buf_[addStart_] & 0xFFFFu)) return Read::kEnd;
    buf_[addStart_] = (buf_[addStart_] & 0xFFFF0000u) | 1u;
    Put(0);
  }
  return Read::kStatement;
}

// ---------------------------------------------------------------------------
// Delivering statements

bool ILInstIterator::Step() {
  for (;;) {
    place_ = 0;
    if (readMode_ == kReadMerge) {
      ResetTokenStack();
      callDepth_ = 0;
      readMode_ = kReadStream;
      stream_ = second_;
      count_ = secondCount_;
      version_ = stream_[1];
      first_ = rp_ = 2;
      functionsDelivered_ = mainEnded_ = 0;
      readLimit_ = tokensRead_ + kReadAllowance + kReadsPerToken * uint64_t{count_};
    }
    Read r = NextStatement();
    if (r == Read::kEnd) {
      CheckComplete();
      CheckMainEnded();
      return false;
    }
    if (r == Read::kMerge) {
      CheckComplete();
      CheckMainEnded();
      return true;
    }
    uint32_t op = GetOp();

    if (skipMode_ == kSkipFindFunc) {
      NoteSearched(op);
      if (op == IL_OP_FUNC && numAdd_ >= 1 && buf_[addStart_] == callLabel_) {
        skipMode_ = kSkipNone;
      } else if (op == IL_OP_END) {
        // The called function does not exist.
        Fail(kBrokenStructure);
      }
      continue;
    }
    if (skipMode_ == kSkipFalseBranch || skipMode_ == kSkipElseBranch) {
      if (IsIfOpcode(op)) {
        ++skipDepth_;
      } else if (op == IL_OP_ENDIF) {
        if (skipDepth_ == 0) {
          skipMode_ = kSkipNone;
          if (ifStack_.count == 0) Fail(kBrokenStructure);
          --ifStack_.count;
        } else {
          --skipDepth_;
        }
      } else if (op == IL_OP_ELSE && skipDepth_ == 0 && skipMode_ == kSkipFalseBranch) {
        skipMode_ = kSkipNone;
      }
      continue;
    }
    if (skipMode_ == kSkipDefault || skipMode_ == kSkipToEndSwitch) {
      // These skips do not count nesting: a CASE or ENDSWITCH of a switch
      // nested in the skipped block ends the outer switch's skip.
      bool ends = op == IL_OP_ENDSWITCH || (skipMode_ == kSkipDefault && op == IL_OP_CASE);
      if (!ends) continue;
      skipMode_ = Pop();
    }
    if (unreachable_ != 0) {
      // A case label of the switch being read ends the statements that a
      // break, continue or return made unreachable: the next case starts
      // there. Labels of a switch nested in the unreachable part do not.
      const bool label = op == IL_OP_CASE || op == IL_OP_DEFAULT;
      if (label) {
        if (unreachableDepth_ != 0) continue;
        unreachable_ = 0;
      } else if (IsClosing(op) || op == IL_OP_ENDSWITCH) {
        if (unreachableDepth_ == 0) {
          unreachable_ = 0;
        } else {
          if (op != IL_OP_ELSE) --unreachableDepth_;
          continue;
        }
      } else {
        if (IsOpening(op) || op == IL_OP_SWITCH) ++unreachableDepth_;
        continue;
      }
    }
    if (Process()) return true;
  }
}

// A stream that ends inside an inlined function (no RET) or with an if, loop or
// switch still open is not a complete program: delivering what was read would
// report a program that lost its closing statements as compiled.
void ILInstIterator::CheckComplete() const {
  if (callDepth_ == 0 && ifStack_.count == 0 && contexts_.count == 0) return;
  // At the end of a stream no operation is in hand.
  const bool atEnd = readMode_ == kReadEnded || readMode_ == kReadMerge;
  ILErrorExitWithDetail(compiler_, kBrokenStructure,
                        atEnd ? "the program ends inside an if, loop, switch or call"
                              : "an if, loop, switch or call still open at ");
}

// With calls kept, the functions follow the main program's ENDMAIN, which
// ties the main program to the exit; a stream that delivers functions and
// ends without it has a main program that runs into them and never ends.
void ILInstIterator::CheckMainEnded() const {
  if (functionsDelivered_ != 0 && mainEnded_ == 0) {
    ILErrorExitWithDetail(compiler_, kBrokenStructure, "functions but no ENDMAIN that ends the main program");
  }
}

// A RET ends its function's body (a return from inside control flow is
// RET_DYN): an if, loop or switch opened in the body and still open would be
// left without its end, and the graph built around it would lead back on
// itself. A decided if is no construct of the program and may stay open.
void ILInstIterator::CheckBodyClosedAtRet() const {
  const BreakContext* ctx = Innermost();
  if (runtimeIfs_ != 0 || openLoops_ != 0 || (ctx != nullptr && ctx->kind != IL_OP_CALL)) {
    ILErrorExitWithDetail(compiler_, kBrokenStructure, "an if, loop or switch still open at ");
  }
}

// Calls are inlined while the inline-calls setting is on and no function bodies
// are declared.
bool ILInstIterator::Inlining() const { return ILInlineCalls(compiler_) && functionBodies_ == 0; }

ILInstIterator::BreakContext* ILInstIterator::Innermost() const {
  return contexts_.count != 0 ? contexts_.data[contexts_.count - 1] : nullptr;
}

uint32_t ILInstIterator::GetBreakCtx() const {
  BreakContext* ctx = Innermost();
  return ctx != nullptr ? ctx->kind : kNoBreakContext;
}

void ILInstIterator::PushContext(uint32_t kind) {
  BreakContext* ctx = static_cast<BreakContext*>(Scratch()->Malloc(sizeof(BreakContext)));
  ctx->kind = kind;
  ctx->matchedCase = 0;
  ctx->defaultPass = 0;
  ctx->openIfs = 0;
  ctx->pendingCase = kNoPosition;
  ctx->defaultPos = kNoPosition;
  VecPush(contexts_, ctx);
}

void ILInstIterator::PopContext() {
  if (contexts_.count == 0) Fail(kBrokenStructure);
  Scratch()->Free(contexts_.data[--contexts_.count]);
}

void ILInstIterator::OpenRuntimeIf() {
  VecPush(ifStack_, 0u);
  ++runtimeIfs_;
  if (BreakContext* ctx = Innermost()) ++ctx->openIfs;
}

// A statement that gets one additional token at position 1 (a depth).
void ILInstIterator::SetAdditionalAt1(uint32_t value) {
  buf_[1] = value;
  place_ = 2;
  addStart_ = 1;
  numAdd_ = 1;
  numDst_ = numSrc_ = 0;
}

// Returns true when the current statement is delivered.
bool ILInstIterator::Process() {
  uint32_t op = GetOp();
  bool inlining = Inlining();
  // With calls kept the reader goes on past ENDMAIN: what follows it is a
  // function or the stream's END, and the main program ends once. A
  // statement between ENDMAIN and the first function, or a second ENDMAIN,
  // belongs to no program.
  if (!inlining && ((outsideBodies_ != 0 && op != IL_OP_FUNC && op != IL_OP_COMMENT) ||
                    (op == IL_OP_ENDMAIN && mainEnded_ != 0))) {
    ILErrorExitWithDetail(compiler_, kBrokenStructure, "a statement outside the main program and the functions");
  }
  switch (op) {
    case IL_OP_BREAK: {
      BreakContext* ctx = Innermost();
      if (ctx == nullptr || ctx->kind == IL_OP_CALL) Fail(kBrokenStructure);
      if (ctx->kind == IL_OP_LOOP || ctx->kind == IL_OP_WHILE) {
        unreachable_ = 1;
        unreachableDepth_ = 0;
        return true;
      }
      return ProcessSwitch(op);
    }
    case IL_OP_BREAKC:
      DivertAsIF(IL_OP_IFC, IL_OP_BREAK);
      return false;
    case IL_OP_BREAK_LOGICALZ:
      DivertAsIF(IL_OP_IF_LOGICALZ, IL_OP_BREAK);
      return false;
    case IL_OP_BREAK_LOGICALNZ:
      DivertAsIF(IL_OP_IF_LOGICALNZ, IL_OP_BREAK);
      return false;
    case IL_OP_RET_LOGICALZ:
      DivertAsIF(IL_OP_IF_LOGICALZ, IL_OP_RET_DYN);
      return false;
    case IL_OP_RET_LOGICALNZ:
      DivertAsIF(IL_OP_IF_LOGICALNZ, IL_OP_RET_DYN);
      return false;
    case IL_OP_CALLNZ:
    case IL_OP_CALL_LOGICALZ:
    case IL_OP_CALL_LOGICALNZ: {
      // A call nested deeper than the limit would be lost silently.
      if (callDepth_ >= kMaxCallDepth) FailCallDepth();
      if (place_ < 2) Fail(kBrokenStructure);
      uint32_t label = buf_[--place_];
      uint32_t ifOp = op == IL_OP_CALLNZ         ? IL_OP_IFNZ
                      : op == IL_OP_CALL_LOGICALZ ? IL_OP_IF_LOGICALZ
                                                  : IL_OP_IF_LOGICALNZ;
      DivertAsIF2(ifOp, IL_OP_CALL, label);
      return false;
    }
    case IL_OP_CALL:
      if (callDepth_ >= kMaxCallDepth) FailCallDepth();
      if (!inlining) return true;
      InlineCall();
      return false;
    case IL_OP_RET:
      CheckBodyClosedAtRet();
      if (!inlining) return true;
      return ReturnFromCall();
    case IL_OP_FUNC:
    case IL_OP_ENDMAIN:
      // The end of the main program or the start of a function: nothing the
      // body before it opened may still be open.
      CheckComplete();
      if (op == IL_OP_FUNC) functionsDelivered_ = 1;
      if (op == IL_OP_ENDMAIN) mainEnded_ = 1;
      outsideBodies_ = op == IL_OP_ENDMAIN && !inlining ? 1 : 0;
      return true;
    case IL_OP_RET_DYN:
      return ProcessRetDyn();
    case IL_OP_COMMENT:
      return false;
    case IL_OP_CONTINUE:
      unreachable_ = 1;
      unreachableDepth_ = 0;
      return true;
    case IL_OP_DEF:
    case IL_OP_DEFB:
      if (ILOptFlagIsOn(compiler_, kFlagDropDefs)) return false;
      if (ILOptFlagIsOn(compiler_, kFlagRecordLiterals)) RecordLiteral(op);
      return true;
    case IL_OP_IFC:
    case IL_OP_IFNZ: {
      int decided = DecideIf(op);
      if (decided == 1) {
        VecPush(ifStack_, 1u);
        return false;
      }
      if (decided == 2) {
        VecPush(ifStack_, 2u);
        skipMode_ = kSkipFalseBranch;
        skipDepth_ = 0;
        return false;
      }
      OpenRuntimeIf();
      return true;
    }
    case IL_OP_IF_LOGICALZ:
    case IL_OP_IF_LOGICALNZ:
      OpenRuntimeIf();
      return true;
    case IL_OP_ELSE:
      if (ifStack_.count == 0) Fail(kBrokenStructure);
      if (ifStack_.data[ifStack_.count - 1] == 1) {
        skipMode_ = kSkipElseBranch;
        skipDepth_ = 0;
        return false;
      }
      return true;
    case IL_OP_ENDIF: {
      if (ifStack_.count == 0) Fail(kBrokenStructure);
      uint32_t top = ifStack_.data[--ifStack_.count];
      if (top == 0) {
        --runtimeIfs_;
        if (BreakContext* ctx = Innermost()) --ctx->openIfs;
        return true;
      }
      skipMode_ = kSkipNone;
      return false;
    }
    case IL_OP_LOOP:
    case IL_OP_WHILE:
      ++openLoops_;
      PushContext(op);
      return true;
    case IL_OP_ENDLOOP: {
      BreakContext* ctx = Innermost();
      // The loop must be the innermost construct, with every if opened inside
      // it closed.
      if (ctx == nullptr || (ctx->kind != IL_OP_LOOP && ctx->kind != IL_OP_WHILE) ||
          ctx->openIfs != 0) {
        Fail(kBrokenStructure);
      }
      PopContext();
      --openLoops_;
      return true;
    }
    case IL_OP_SWITCH:
    case IL_OP_CASE:
    case IL_OP_DEFAULT:
    case IL_OP_ENDSWITCH:
      return ProcessSwitch(op);
    case IL_OP_INIT_SHARED_REGISTERS:
      PreExpandInitSR();
      return false;
    case IL_OP_HS_CP_PHASE:
    case IL_OP_HS_FORK_PHASE:
    case IL_OP_HS_JOIN_PHASE:
      PushResume(kReadInPlace, 0);
      return true;
    case IL_OP_DCL_FUNCTION_BODY:
      functionBodies_ = 1;
      return true;
    default:
      return true;
  }
}

bool ILInstIterator::ProcessSwitch(uint32_t op) {
  if (op == IL_OP_SWITCH) {
    PushContext(IL_OP_SWITCH);
    return true;
  }
  BreakContext* ctx = Innermost();
  if (ctx == nullptr || ctx->kind != IL_OP_SWITCH) Fail(kBrokenStructure);
  switch (op) {
    case IL_OP_BREAK:
      if (ctx->openIfs > 0) {
        buf_[0] = (buf_[0] & 0xFFFF0000u) | IL_OP_BREAK_FROM_SWITCH;
        unreachable_ = 1;
        unreachableDepth_ = 0;
        return true;
      }
      if (ctx->defaultPass) {
        Push(skipMode_);
        skipMode_ = kSkipToEndSwitch;
        return false;
      }
      // What follows the break up to the next label never runs; delivered,
      // it would land in the next case's test.
      ctx->matchedCase = 0;
      unreachable_ = 1;
      unreachableDepth_ = 0;
      return true;
    case IL_OP_CASE:
      if (ctx->defaultPass) return false;
      if (ctx->matchedCase == 0) {
        if (ctx->pendingCase != kNoPosition) {
          ResumeAtPendingCase(ctx);
          return false;
        }
        ctx->matchedCase = 1;
        return true;
      }
      // Falling through: this case's block is delivered again on its own later.
      if (ctx->pendingCase == kNoPosition) ctx->pendingCase = stmtStart_;
      return false;
    case IL_OP_DEFAULT:
      ctx->defaultPos = stmtStart_;
      if (ctx->defaultPass) return true;
      if (ctx->matchedCase) return false;
      Push(skipMode_);
      skipMode_ = kSkipDefault;
      return false;
    case IL_OP_ENDSWITCH:
    default:
      // An if opened inside the switch and still open would make the case
      // blocks lead back to each other for ever.
      if (ctx->openIfs != 0) Fail(kBrokenStructure);
      if (ctx->matchedCase) {
        uint32_t resumeAt;
        if (ctx->pendingCase != kNoPosition) {
          resumeAt = ctx->pendingCase;
          ctx->pendingCase = kNoPosition;
        } else {
          resumeAt = stmtStart_;
          ctx->matchedCase = 0;
        }
        uint32_t saved = skipMode_;
        skipMode_ = kSkipNone;
        PushResume(kReadStream, resumeAt - first_);
        skipMode_ = saved;
        Push(IL_OP_BREAK);
        readMode_ = kReadStack;
        return false;
      }
      if (ctx->pendingCase != kNoPosition) {
        ResumeAtPendingCase(ctx);
        return false;
      }
      if (ctx->defaultPass == 0 && ctx->defaultPos != kNoPosition) {
        rp_ = ctx->defaultPos;
        readMode_ = kReadStream;
        ctx->defaultPass = 1;
        return false;
      }
      PopContext();
      return true;
  }
}

// Reading goes on at the switch's pending case, which is then cleared.
void ILInstIterator::ResumeAtPendingCase(BreakContext* ctx) {
  rp_ = ctx->pendingCase;
  readMode_ = kReadStream;
  skipMode_ = kSkipNone;
  ctx->pendingCase = kNoPosition;
}

void ILInstIterator::DivertAsIF(uint32_t op, uint32_t body) {
  buf_[0] = (buf_[0] & 0xFFFF0000u) | op;
  PushResume(readMode_, rp_ - first_);
  Push(IL_OP_ENDIF);
  Push(body);
  for (uint32_t i = place_; i > 0; --i) Push(buf_[i - 1]);
  readMode_ = kReadStack;
}

void ILInstIterator::DivertAsIF2(uint32_t op, uint32_t body, uint32_t label) {
  buf_[0] = (buf_[0] & 0xFFFF0000u) | op;
  PushResume(readMode_, rp_ - first_);
  Push(IL_OP_ENDIF);
  Push(label);
  Push(body);
  for (uint32_t i = place_; i > 0; --i) Push(buf_[i - 1]);
  readMode_ = kReadStack;
}

void ILInstIterator::DivertAsBreak(uint32_t op, uint32_t body) {
  buf_[0] = (buf_[0] & 0xFFFF0000u) | op;
  PushResume(readMode_, rp_ - first_);
  Push(body);
  readMode_ = kReadStack;
}

void ILInstIterator::PreExpandInitSR() {
  PushResume(readMode_, rp_ - first_);
  constexpr uint32_t n = sizeof(kInitSharedRegisters) / sizeof(kInitSharedRegisters[0]);
  for (uint32_t i = n; i > 0; --i) Push(kInitSharedRegisters[i - 1]);
  readMode_ = kReadStack;
  place_ = 0;
}

void ILInstIterator::InlineCall() {
  if (numAdd_ < 1) Fail(kBrokenStructure);
  uint32_t label = buf_[addStart_];
  PushResume(readMode_, rp_ - first_);
  ++callDepth_;
  VecPush(callStack_, static_cast<uint32_t>(returnsInFlow_));
  VecPush(callStack_, static_cast<uint32_t>(openLoops_));
  VecPush(callStack_, static_cast<uint32_t>(runtimeIfs_));
  callLabel_ = label;
  readMode_ = kReadStream;
  skipMode_ = kSkipFindFunc;
  runtimeIfs_ = 0;
  openLoops_ = 0;
  returnsInFlow_ = 0;
  rp_ = first_;
  const uint32_t at = SearchStart(label);
  if (at > rp_) rp_ = at;
  PushContext(IL_OP_CALL);
}

// A statement the search for a called function has just read from the stream.
void ILInstIterator::NoteSearched(uint32_t op) {
  if (readMode_ != kReadStream || searchedStream_ != stream_ || searchedCount_ != count_ || stmtStart_ == kNoPosition)
    return;
  if (op == IL_OP_FUNC && numAdd_ >= 1 && SearchedFuncStart(buf_[addStart_]) == kNoPosition) {
    VecPush(funcStarts_, buf_[addStart_]);
    VecPush(funcStarts_, stmtStart_);
  }
  if (stmtStart_ <= searchedTo_ && rp_ > searchedTo_) searchedTo_ = rp_;
}

// Where the search for label can start reading: at its FUNC when an earlier
// search passed it, else where the earlier searches stopped.
uint32_t ILInstIterator::SearchStart(uint32_t label) {
  // Another stream (a merged pair's second one) starts a record of its own.
  if (searchedStream_ != stream_ || searchedCount_ != count_) {
    searchedStream_ = stream_;
    searchedCount_ = count_;
    funcStarts_.count = 0;
    searchedTo_ = first_;
  }
  const uint32_t at = SearchedFuncStart(label);
  return at != kNoPosition ? at : searchedTo_;
}

// The start of the first FUNC of label that a search has passed; kNoPosition
// when none has. The records looked through count as work.
uint32_t ILInstIterator::SearchedFuncStart(uint32_t label) {
  uint32_t k = 0;
  while (k < funcStarts_.count && funcStarts_.data[k] != label) k += 2;
  Count(k / 2 + 1);
  return k < funcStarts_.count ? funcStarts_.data[k + 1] : kNoPosition;
}

// RET of an inlined function; true when it is delivered (as ENDFUNC).
bool ILInstIterator::ReturnFromCall() {
  uint8_t returned = returnsInFlow_;
  if (callDepth_ >= 1 && callStack_.count >= 3) {
    --callDepth_;
    runtimeIfs_ = static_cast<int32_t>(callStack_.data[--callStack_.count]);
    openLoops_ = static_cast<int32_t>(callStack_.data[--callStack_.count]);
    returnsInFlow_ = callStack_.data[--callStack_.count] == 1 ? 1 : 0;
  } else {
    callDepth_ = 0;
    runtimeIfs_ = 0;
    openLoops_ = 0;
    returnsInFlow_ = 0;
  }
  BreakContext* ctx = Innermost();
  if (ctx != nullptr && ctx->kind == IL_OP_CALL) PopContext();
  readMode_ = kReadStack;
  if (returned == 0) return false;
  buf_[0] = (buf_[0] & 0xFFFF0000u) | IL_OP_ENDFUNC;
  SetAdditionalAt1(callDepth_ + 1);
  return true;
}

bool ILInstIterator::ProcessRetDyn() {
  BreakContext* ctx = Innermost();
  bool inCase = ctx != nullptr && ctx->kind == IL_OP_SWITCH && ctx->openIfs == 0;
  bool inFlow = runtimeIfs_ > 0 || openLoops_ > 0 || inCase;
  bool inlining = Inlining();
  if (!inlining) {
    // The translation reads the depth from the first additional token in this
    // mode too; with calls kept the depth is the call depth, 0.
    if (inFlow) {
      SetAdditionalAt1(callDepth_);
      return true;
    }
    buf_[0] = (buf_[0] & 0xFFFF0000u) | IL_OP_RET;
    runtimeIfs_ = 0;
    openLoops_ = 0;
    returnsInFlow_ = 0;
    return true;
  }
  if (!inFlow) return ReturnFromCall();
  SetAdditionalAt1(callDepth_);
  returnsInFlow_ = 1;
  if (!inCase) {
    unreachable_ = 1;
    unreachableDepth_ = 0;
    return true;
  }
  if (ctx->defaultPass == 0) {
    DivertAsBreak(IL_OP_RET_DYN, IL_OP_BREAK);
    return true;
  }
  Push(skipMode_);
  skipMode_ = kSkipToEndSwitch;
  return true;
}

// ---------------------------------------------------------------------------
// Literal constants and static ifs

void ILInstIterator::RecordLiteral(uint32_t op) {
  if (numDst_ == 0) return;
  uint32_t dst = dst_[0][0][0];
  uint32_t reg = RegNum(dst);
  if (op == IL_OP_DEFB) {
    if (numAdd_ >= 1) AddBool(reg, buf_[addStart_] != 0, true);
    return;
  }
  if (numAdd_ < 4) return;
  const uint32_t* v = buf_ + addStart_;
  if (RegType(dst) == IL_REGTYPE_CONST_FLOAT) {
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = __builtin_bit_cast(float, v[i]);
    AddFloatConst(reg, f, true);
  } else if (RegType(dst) == IL_REGTYPE_CONST_INT) {
    AddIntConst(reg, v, true);
  }
}

int ILInstIterator::DecideIf(uint32_t op) const {
  // Only a plain register can be looked up by its number: relative addressing,
  // an immediate index or a second index name some other element.
  auto plain = [](const uint32_t* s) {
    return RelMode(s[0]) == 0 && !HasImmediate(s[0]) && !HasSecondIndex(s[0]);
  };
  if (op == IL_OP_IFNZ) {
    if (numSrc_ < 1) return 0;
    const uint32_t* s = src_[0][0];
    if (RegType(s[0]) != IL_REGTYPE_CONST_BOOL || !plain(s)) return 0;
    uint32_t v = GetBool(RegNum(s[0]));
    if (v == 0xFFFFFFFFu) return 0;
    return v != 0 ? 1 : 2;
  }
  if (!ILOptFlagIsOn(compiler_, kFlagRecordLiterals) || numSrc_ < 2) return 0;
  const uint32_t* a = src_[0][0];
  const uint32_t* b = src_[0][1];
  if (RegType(a[0]) != IL_REGTYPE_CONST_FLOAT || RegType(b[0]) != IL_REGTYPE_CONST_FLOAT) return 0;
  if (!plain(a) || !plain(b)) return 0;
  float va[4], vb[4];
  uint32_t modA = HasMod(a[0]) ? a[1] : 0;
  uint32_t modB = HasMod(b[0]) ? b[1] : 0;
  if (!GetFloatConsts(RegNum(a[0]), va, modA)) return 0;
  if (!GetFloatConsts(RegNum(b[0]), vb, modB)) return 0;
  // The clamp of a source modifier comes after the folded steps, as in the
  // run-time translation of the operand (a NaN clamps to 0).
  auto clamp = [](float v, uint32_t mod) {
    if (!SrcClamp(mod)) return v;
    return v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
  };
  float x = clamp(va[0], modA), y = clamp(vb[0], modB);
  bool result;
  switch (RelOpField(buf_[0])) {
    case IL_RELOP_NE:
      result = x != y;
      break;
    case IL_RELOP_EQ:
      result = x == y;
      break;
    case IL_RELOP_GE:
      result = x >= y;
      break;
    case IL_RELOP_GT:
      result = x > y;
      break;
    case IL_RELOP_LE:
      result = x <= y;
      break;
    case IL_RELOP_LT:
      result = x < y;
      break;
    default:
      result = false;
      break;
  }
  return result ? 1 : 2;
}

namespace {

// The record that answers for reg in a circular list (the head record closes
// the circle): the first one the stream defined, else the first draw-time one;
// null when reg has none.
template <class R>
const R* FindConstRecord(const R* head, uint32_t reg) {
  const R* drawTime = nullptr;
  for (const R* r = head->next; r != head; r = r->next) {
    if (r->reg != reg) continue;
    if (r->fromStream) return r;
    if (drawTime == nullptr) drawTime = r;
  }
  return drawTime;
}

// Appends a constant record to the end of its circular list and returns it for
// the caller to fill in.
template <class R>
R* AppendConstRecord(Arena* arena, R* head, R*& tail, uint32_t reg, bool fromStream) {
  R* r = static_cast<R*>(arena->Malloc(sizeof(R)));
  r->reg = reg;
  r->fromStream = fromStream ? 1 : 0;
  r->next = head;
  tail->next = r;
  tail = r;
  return r;
}

}  // namespace

uint32_t ILInstIterator::GetBool(uint32_t reg) const {
  const BoolRecord* r = FindConstRecord(bools_, reg);
  return r != nullptr ? r->value : 0xFFFFFFFFu;
}

bool ILInstIterator::GetIntConst(uint32_t reg, uint32_t sel, uint32_t* out) const {
  if (sel > 5) return false;
  const IntRecord* r = FindConstRecord(ints_, reg);
  if (r == nullptr) return false;
  *out = sel <= 3 ? r->values[sel] : sel == 4 ? 0 : 1;
  return true;
}

bool ILInstIterator::GetFloatConsts(uint32_t reg, float out[4], uint32_t mod) const {
  const FloatRecord* r = FindConstRecord(floats_, reg);
  return r != nullptr && FoldSrcModifier(r->values, mod, out);
}

void ILInstIterator::AddBool(uint32_t reg, bool value, bool fromStream) {
  AppendConstRecord(Scratch(), bools_, boolTail_, reg, fromStream)->value = value ? 1 : 0;
}

void ILInstIterator::AddIntConst(uint32_t reg, const uint32_t values[4], bool fromStream) {
  IntRecord* r = AppendConstRecord(Scratch(), ints_, intTail_, reg, fromStream);
  for (int i = 0; i < 4; ++i) r->values[i] = values[i];
}

void ILInstIterator::AddFloatConst(uint32_t reg, const float values[4], bool fromStream) {
  FloatRecord* r = AppendConstRecord(Scratch(), floats_, floatTail_, reg, fromStream);
  for (int i = 0; i < 4; ++i) r->values[i] = values[i];
}
