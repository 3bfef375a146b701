// The back end's reader of one IL token stream: it delivers one statement at a
// time to the IL-to-IR translation.
//
// A statement is an instruction with its modifier, extra, operand and additional
// tokens gathered into a statement buffer, with pointers to its destination and
// sources. While reading, the iterator selects the stage's target, takes operand
// counts from the current target's translation table, replicates the rows of the
// matrix-like operands, inserts the implicit modifier of scalar register types,
// rewrites conditional break, return and call forms into ifs, inlines calls,
// decides ifs on literal constants, drops unreachable statements and flattens
// switches. Every read is checked against the stream's token count.
//
// All memory comes from the compiler's scratch arena and the state is plain
// data: the compiler's error exit may leave through any call without running a
// destructor.
#ifndef VORNIX_BACKEND_IL_IL_INST_ITERATOR_H
#define VORNIX_BACKEND_IL_IL_INST_ITERATOR_H

#include <stdint.h>

#include "backend/il/il2ir_table.h"
#include "backend/ir/arena.h"
#include "il_opcodes.h"

class Compiler;

class ILInstIterator : public ArenaPlaced {
 public:
  static constexpr uint32_t kStatementTokens = 128;
  static constexpr uint32_t kRows = 4;
  static constexpr uint32_t kOperands = 6;
  static constexpr uint32_t kDstRowTokens = 30;
  // Token, modifier, two register-relative tokens, immediate, and the same again
  // for a second-index operand.
  static constexpr uint32_t kSrcRowTokens = 10;
  static constexpr uint32_t kMaxCallDepth = 32;
  // Answer of GetBreakCtx when no loop, switch or inlined call is open.
  static constexpr uint32_t kNoBreakContext = 350;

  // Reads the language and version tokens of the stream (count tokens long) and
  // makes the stage's target current. A stream shorter than two tokens fails with
  // result code 1; geometry and compute streams, and shader types above 5, have
  // no target and fail with result code 12. A null stream selects nothing.
  ILInstIterator(const uint32_t* stream, uint32_t count, Compiler* compiler);
  // Gives back the iterator's storage, each block only if it is still the scratch
  // arena's latest allocation.
  ~ILInstIterator();
  ILInstIterator(const ILInstIterator&) = delete;
  ILInstIterator& operator=(const ILInstIterator&) = delete;

  // Makes the next statement current; false when the program has no further
  // statement.
  bool Step();

  // The merged pair's second stream; reading continues with it after the first
  // stream's end. Fails with result code 1 when it is shorter than two tokens.
  void AppendSecondStream(const uint32_t* stream, uint32_t count);

  // Bits 0-15 of the current statement's first token.
  uint32_t GetOp() const { return buf_[0] & 0xFFFFu; }
  uint32_t GetCurBufPlace() const { return place_; }
  void SetCurBufPlace(uint32_t n) { place_ = n < kStatementTokens ? n : kStatementTokens; }
  // Kind of the innermost break context (LOOP, WHILE, SWITCH or CALL), or 350.
  uint32_t GetBreakCtx() const;
  // True while the first stream has ended and the second is next.
  bool MergePoint() const { return readMode_ == kReadMerge; }

  // The current statement: the buffer, row r's destination and source pointers
  // (row 0 for ordinary operands; rows 1-3 hold the replicated rows of the
  // matrix-like operands, and an operand with one row answers every row with row
  // 0), and the additional tokens.
  uint32_t* Inst() { return buf_; }
  const uint32_t* Inst() const { return buf_; }
  uint32_t* Dst(uint32_t row, uint32_t i) const { return dst_[row][i]; }
  uint32_t* Src(uint32_t row, uint32_t i) const { return src_[row][i]; }
  uint32_t NumDst() const { return numDst_; }
  uint32_t NumSrc() const { return numSrc_; }
  uint32_t AdditionalStart() const { return addStart_; }
  uint32_t NumAdditional() const { return numAdd_; }
  bool HasAddressOffset() const { return hasAddrOffset_ != 0; }
  // The tokens of the stream being read (from its language token) and their
  // count; a constant buffer's inline data stays there for the compile.
  const uint32_t* StreamTokens() const { return stream_; }
  uint32_t StreamCount() const { return count_; }
  bool IsExtendedForm() const { return extended_ != 0; }

  // Literal constants: the shader's own DEF and DEFB, and the draw-time values
  // that the translation records before the stream is read (Set*). A register
  // the stream defines is answered by its first definition, which is the value
  // the program computes with; a draw-time record answers only registers
  // without one.
  // The recorded boolean, 0xFFFFFFFF when none.
  uint32_t GetBool(uint32_t reg) const;
  // Component sel (0-3) of the recorded integer constant, 0 for sel 4, 1 for
  // sel 5; false when the register is not recorded or sel is above 5.
  bool GetIntConst(uint32_t reg, uint32_t sel, uint32_t* out) const;
  // The recorded float constant's values after the source modifier mod; false
  // when the register is not recorded or the modifier cannot be folded.
  bool GetFloatConsts(uint32_t reg, float out[4], uint32_t mod) const;
  void SetBool(uint32_t reg, bool value) { AddBool(reg, value, false); }
  void SetIntConst(uint32_t reg, const uint32_t values[4]) { AddIntConst(reg, values, false); }
  void SetFloatConst(uint32_t reg, const float values[4]) { AddFloatConst(reg, values, false); }

 private:
  // Read modes.
  static constexpr uint32_t kReadStream = 0;
  static constexpr uint32_t kReadStack = 1;
  static constexpr uint32_t kReadEnded = 2;
  static constexpr uint32_t kReadMerge = 3;
  static constexpr uint32_t kReadInPlace = 4;  // only inside resume records
  // Skip modes.
  static constexpr uint32_t kSkipNone = 0;
  static constexpr uint32_t kSkipFindFunc = 1;
  static constexpr uint32_t kSkipFalseBranch = 2;
  static constexpr uint32_t kSkipElseBranch = 3;
  static constexpr uint32_t kSkipDefault = 4;
  static constexpr uint32_t kSkipToEndSwitch = 5;

  static constexpr uint32_t kMarker = 0xFFFFFFFFu;
  static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

  enum class Read { kStatement, kEnd, kMerge };

  // A growable array of 32-bit values or pointers in the scratch arena.
  template <typename T>
  struct Vec {
    T* data;
    uint32_t count;
    uint32_t capacity;
  };

  struct BreakContext {
    uint32_t kind;  // LOOP, WHILE, SWITCH or CALL
    uint8_t matchedCase;
    uint8_t defaultPass;
    int32_t openIfs;  // run-time ifs open inside the construct
    uint32_t pendingCase;  // stream offset of a pending case, or kNoPosition
    uint32_t defaultPos;   // stream offset of the switch's DEFAULT, or kNoPosition
  };

  // fromStream: recorded from the stream's DEF or DEFB (else a draw-time value).
  struct BoolRecord {
    uint32_t reg;
    uint8_t fromStream;
    uint8_t value;
    BoolRecord* next;
  };
  struct IntRecord {
    uint32_t reg;
    uint8_t fromStream;
    uint32_t values[4];
    IntRecord* next;
  };
  struct FloatRecord {
    uint32_t reg;
    uint8_t fromStream;
    float values[4];
    FloatRecord* next;
  };

  [[noreturn]] void FailCallDepth() const;
  // The reader's work limit (see Count) met: the program is refused by name.
  [[noreturn]] void FailWorkLimit() const;
  [[noreturn]] void Fail(int code) const;
  Arena* Scratch() const;
  const IL2IR_INST* Table() const;

  template <typename T>
  void VecInit(Vec<T>& v, uint32_t capacity);
  template <typename T>
  void VecPush(Vec<T>& v, T value);
  template <typename T>
  void VecFree(Vec<T>& v);

  void Push(uint32_t value) { VecPush(tokenStack_, value); }
  uint32_t Pop();
  void ResetTokenStack();
  void PushResume(uint32_t readMode, uint32_t offset);

  // Token sources.
  uint32_t StreamToken();
  bool ReadNext(uint32_t* tok);
  Read ReadInstructionToken();
  bool Discard(uint32_t n);
  void Put(uint32_t tok);
  bool ReadOperandInto(bool isDst, uint32_t op);
  // withModifier: an operand without a modifier token gets the identity one.
  bool ReadSrcPart(bool withModifier);
  void CopyRows(bool isDst, uint32_t operand, uint32_t first, uint32_t length, uint32_t rows);
  Read NextStatement();
  void Count(uint32_t n);

  // Processing.
  bool Process();
  bool ProcessSwitch(uint32_t op);
  void ResumeAtPendingCase(BreakContext* ctx);
  void DivertAsIF(uint32_t op, uint32_t body);
  void DivertAsIF2(uint32_t op, uint32_t body, uint32_t label);
  void DivertAsBreak(uint32_t op, uint32_t body);
  void PreExpandInitSR();
  void InlineCall();
  void NoteSearched(uint32_t op);
  uint32_t SearchStart(uint32_t label);
  uint32_t SearchedFuncStart(uint32_t label);
  bool ReturnFromCall();
  bool ProcessRetDyn();
  int DecideIf(uint32_t op) const;  // 1 true, 2 false, 0 not decided
  void RecordLiteral(uint32_t op);
  void AddBool(uint32_t reg, bool value, bool fromStream);
  void AddIntConst(uint32_t reg, const uint32_t values[4], bool fromStream);
  void AddFloatConst(uint32_t reg, const float values[4], bool fromStream);
  // Fails with result code 1 when the program ends inside a construct.
  void CheckComplete() const;
  // Fails with result code 1 when a RET leaves an if, loop or switch of its
  // body open.
  void CheckBodyClosedAtRet() const;
  // Fails with result code 1 when a stream that delivered functions ends
  // without having delivered its ENDMAIN.
  void CheckMainEnded() const;
  void CheckEndsWithEnd(const uint32_t* stream, uint32_t count) const;
  void OpenRuntimeIf();
  bool Inlining() const;
  BreakContext* Innermost() const;
  void PushContext(uint32_t kind);
  void PopContext();
  void SetAdditionalAt1(uint32_t value);

  Compiler* compiler_;
  const uint32_t* stream_ = nullptr;  // language token of the current stream
  uint32_t count_ = 0;                // tokens of the current stream
  uint32_t version_ = 0;
  uint32_t first_ = 2;  // offset of the first instruction, the base of resume offsets
  const uint32_t* second_ = nullptr;
  uint32_t secondCount_ = 0;
  uint8_t secondTaken_ = 0;
  uint32_t rp_ = 2;  // read offset into the current stream
  uint32_t stmtStart_ = kNoPosition;
  uint64_t tokensRead_ = 0;
  uint64_t readLimit_ = 0;

  uint32_t* buf_ = nullptr;
  uint32_t place_ = 0;
  uint32_t addStart_ = 0;
  uint32_t numAdd_ = 0;
  uint32_t numDst_ = 0;
  uint32_t numSrc_ = 0;
  uint8_t hasAddrOffset_ = 0;
  uint8_t extended_ = 0;

  uint32_t* (*dst_)[kOperands] = nullptr;  // [kRows][kOperands]
  uint32_t* (*src_)[kOperands] = nullptr;
  uint32_t* dstRows_ = nullptr;  // 3 rows of kDstRowTokens
  uint32_t* srcRows_ = nullptr;  // 3 rows of kOperands sources of kSrcRowTokens

  Vec<uint32_t> tokenStack_{};
  uint32_t readMode_ = kReadStream;
  uint32_t skipMode_ = kSkipNone;
  uint32_t skipDepth_ = 0;
  uint32_t unreachable_ = 0;
  uint32_t unreachableDepth_ = 0;

  Vec<uint32_t> ifStack_{};
  int32_t runtimeIfs_ = 0;
  int32_t openLoops_ = 0;
  uint32_t callDepth_ = 0;
  uint8_t returnsInFlow_ = 0;
  uint32_t callLabel_ = 0;
  // What the searches for called functions have read of the current stream:
  // the FUNC statements they passed (label and statement start, in pairs,
  // first of a label only) and the end of the furthest statement they read.
  // Statements read the same at every search, so a later search can start at
  // its function, or where the earlier ones stopped, instead of at the first
  // instruction; the tokens it steps over still count as read.
  Vec<uint32_t> funcStarts_{};
  const uint32_t* searchedStream_ = nullptr;
  uint32_t searchedCount_ = 0;
  uint32_t searchedTo_ = 0;
  Vec<BreakContext*> contexts_{};
  Vec<uint32_t> callStack_{};

  BoolRecord* bools_ = nullptr;  // head records, linked to themselves when empty
  IntRecord* ints_ = nullptr;
  FloatRecord* floats_ = nullptr;
  BoolRecord* boolTail_ = nullptr;
  IntRecord* intTail_ = nullptr;
  FloatRecord* floatTail_ = nullptr;
  uint8_t functionBodies_ = 0;
  // The current stream has delivered a FUNC, and its ENDMAIN.
  uint8_t functionsDelivered_ = 0;
  uint8_t mainEnded_ = 0;
  // With calls kept: after the main program's ENDMAIN, until the first FUNC
  // (only a function or the stream's END may follow).
  uint8_t outsideBodies_ = 0;
};

#endif  // VORNIX_BACKEND_IL_IL_INST_ITERATOR_H
