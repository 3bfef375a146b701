// The value-number counters and the records behind them, and the hash and
// compare callbacks of the eight value-number tables.
#include <cstring>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/target/hw_limits.h"

namespace {

Arena* Scratch(Compiler* c) { return c->MakeAp(Compiler::kScratchArena); }

template <class T>
T* NewRecord(Compiler* c) {
  T* r = static_cast<T*>(Scratch(c)->PlaceObject(sizeof(T)));
  std::memset(static_cast<void*>(r), 0, sizeof(T));
  return r;
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
int AsHash(uint32_t h) { return static_cast<int>(h & 0x7fffffffu); }

KnownNumber* Known(void* p) { return static_cast<KnownNumber*>(p); }
UnknownNumber* Unknown(void* p) { return static_cast<UnknownNumber*>(p); }
CurrentValue* Record(void* p) { return static_cast<CurrentValue*>(p); }

// Operations whose channels are computed independently of each other share an
// unknown value per channel with equal operations.
bool SharesPerChannel(const CurrentValue* cv, Compiler* c) {
  uint32_t op = cv->inst->opInfo->opcode;
  if (op == OpTables::IrPhi) return true;
  HwLimits* hw = c->target;
  if (hw == nullptr || static_cast<int>(op) >= hw->TableSize()) return false;
  uint32_t row = hw->GetOpTable()[op].flags;
  return (row & kOpRowVector) != 0 && (row & kOpRowCrossChannel) == 0;
}

// The operation inputs a key compares: the opcode's, bounded by what both
// keys hold.
int ComparedInputs(const CurrentValue* a, const CurrentValue* b) {
  int k = OperationInputCount(a->inst);
  int room = static_cast<int>(a->RHSEntryCount() < b->RHSEntryCount() ? a->RHSEntryCount() : b->RHSEntryCount()) - 1;
  return k < room ? k : room;
}

}  // namespace

// ---------------------------------------------------------------- counters

void Compiler::ResetVN() {
  vnCounter = kVnFirstUnknown;
  knownVnCounter = kVnFirstKnown;
}

void Compiler::CreateValueTables() {
  Arena* s = Scratch(this);
  kValTable = new (s) InternalHashTable(s, CmpKVal, HashKVal, kCompilerTableBuckets);
  kNumberTable = new (s) InternalHashTable(s, CmpKNumber, HashKNumber, kCompilerTableBuckets);
  ukValTable = new (s) InternalHashTable(s, CmpUkVal, HashUkVal, kCompilerTableBuckets);
  ukSrcTable = new (s) InternalHashTable(s, CmpUkSrc, HashUkSrc, kCompilerTableBuckets);
  knownNumbers = InternalVector::Create(s);
  unknownNumbers = InternalVector::Create(s);
  knownKey = NewRecord<KnownNumber>(this);
  knownKey->value.u = kVnPlaceholder;
  knownKey->sourceChannel = kNoChannel;
  knownKey->originValue = kVnPlaceholder;
  unknownKey = NewRecord<UnknownNumber>(this);
}

void Compiler::DropValueTables() {
  kValTable = nullptr;
  kNumberTable = nullptr;
  ukValTable = nullptr;
  ukSrcTable = nullptr;
  knownNumbers = nullptr;
  unknownNumbers = nullptr;
  knownKey = nullptr;
  unknownKey = nullptr;
}

// ----------------------------------------------------------- known numbers

KnownNumber* Compiler::FindKnownVN(int vn) {
  if (kValTable == nullptr) return nullptr;
  knownKey->value.u = kVnPlaceholder;
  knownKey->vn = vn;
  return Known(kValTable->Lookup(knownKey));
}

KnownNumber* Compiler::FindOrCreateKnownVN(NumberRep value) {
  if (kNumberTable == nullptr) CreateValueTables();
  knownKey->value = value;
  if (KnownNumber* k = Known(kNumberTable->Lookup(knownKey))) return k;
  return FindOrCreateKnownVN(value, GetNextKnownVN());
}

KnownNumber* Compiler::FindOrCreateKnownVN(NumberRep value, int vn) {
  if (kNumberTable == nullptr) CreateValueTables();
  knownKey->value = value;
  knownKey->vn = vn;
  if (KnownNumber* k = Known(kNumberTable->Lookup(knownKey))) return k;
  KnownNumber* k = NewRecord<KnownNumber>(this);
  k->value = value;
  k->vn = vn;
  k->sourceChannel = kNoChannel;
  k->originValue = kVnPlaceholder;
  kNumberTable->Insert(k);
  kValTable->Insert(k);
  // The renaming walk gives the list's storage back when it ends.
  if (knownNumbers == nullptr) knownNumbers = InternalVector::Create(Scratch(this));
  knownNumbers->Append(k);
  return k;
}

// --------------------------------------------------------- unknown numbers

UnknownNumber* Compiler::FindUnknownVN(int vn) {
  if (ukValTable == nullptr) return nullptr;
  unknownKey->vn = vn;
  return Unknown(ukValTable->Lookup(unknownKey));
}

namespace {

UnknownNumber* NewUnknown(Compiler* c, int vn, CurrentValue* source, int channel) {
  UnknownNumber* u = NewRecord<UnknownNumber>(c);
  u->vn = vn;
  u->source = source;
  u->sourceChannel = channel;
  u->baseChannel = kNoChannel;
  c->ukValTable->Insert(u);
  c->unknownNumbers->Append(u);
  return u;
}

}  // namespace

UnknownNumber* Compiler::FindOrCreateUnknownVN(int vn) {
  if (ukValTable == nullptr) CreateValueTables();
  if (UnknownNumber* u = FindUnknownVN(vn)) return u;
  return NewUnknown(this, vn, nullptr, -1);
}

UnknownNumber* Compiler::FindOrCreateUnknownVN(int c, CurrentValue* cv) {
  if (ukValTable == nullptr) CreateValueTables();
  const bool shared = cv->rhs != nullptr && SharesPerChannel(cv, this);
  if (shared) {
    unknownKey->source = cv;
    unknownKey->sourceChannel = c;
    UnknownNumber* hit = Unknown(ukSrcTable->Lookup(unknownKey));
    unknownKey->source = nullptr;
    unknownKey->sourceChannel = 0;
    if (hit != nullptr) return hit;
  }
  UnknownNumber* u = NewUnknown(this, GetNextVN(), cv, c);
  if (shared) ukSrcTable->Insert(u);
  return u;
}

// ------------------------------------------------------- table callbacks

int HashKVal(void* key) { return AsHash(static_cast<uint32_t>(Known(key)->vn)); }
int CmpKVal(void* entry, void* key) { return Known(entry)->vn == Known(key)->vn ? 0 : 1; }

// The bits of a float constant end in zeros (1.0, 0.5, 2.0 have no low
// mantissa bits), so they are mixed before the low bits pick a bucket.
int HashKNumber(void* key) {
  const uint32_t h = Known(key)->value.u * 0x9e3779b1u;
  return AsHash(h ^ (h >> 16));
}
int CmpKNumber(void* entry, void* key) { return Known(entry)->value.u == Known(key)->value.u ? 0 : 1; }

int HashUkVal(void* key) { return AsHash(static_cast<uint32_t>(Unknown(key)->vn)); }
int CmpUkVal(void* entry, void* key) {
  int32_t vn = Unknown(entry)->vn;
  return vn != kVnNone && vn == Unknown(key)->vn ? 0 : 1;
}

// The opcode and the numbers the operation's inputs supply in the channel:
// CmpUkSrc finds two records equal only when all of them agree, and hashing by
// the opcode alone would put every operation of an opcode in one chain.
int HashUkSrc(void* key) {
  const UnknownNumber* u = Unknown(key);
  const CurrentValue* s = u->source;
  if (s == nullptr || s->rhs == nullptr) return 0;
  uint32_t h = s->rhs->fixed.opcode;
  // Phis of different blocks never compare equal: the block keeps them in
  // chains of their own.
  if (h == OpTables::IrPhi && s->inst != nullptr && s->inst->block != nullptr) {
    h = h * 31u + static_cast<uint32_t>(s->inst->block->id);
  }
  const int c = u->sourceChannel;
  if (c >= 0 && c <= 3) {
    int k = OperationInputCount(s->inst);
    const int room = static_cast<int>(s->RHSEntryCount()) - 1;
    if (k > room) k = room;
    for (int i = 1; i <= k; ++i) h = h * 31u + static_cast<uint32_t>(s->KeyNumber(i, c));
  }
  return AsHash(h);
}

int CmpUkSrc(void* entry, void* key) {
  const UnknownNumber* e = Unknown(entry);
  const UnknownNumber* k = Unknown(key);
  const CurrentValue* a = e->source;
  const CurrentValue* b = k->source;
  if (a == nullptr || b == nullptr || a->rhs == nullptr || b->rhs == nullptr) return 1;
  const RHSKeyFixed& fa = a->rhs->fixed;
  const RHSKeyFixed& fb = b->rhs->fixed;
  if (fa.opcode != fb.opcode || fa.clamp != fb.clamp || fa.shift != fb.shift) return 1;
  if (fa.opcode == OpTables::IrPhi && a->inst->block != b->inst->block) return 1;
  const int ca = e->sourceChannel;
  const int cb = k->sourceChannel;
  if (ca < 0 || ca > 3 || cb < 0 || cb > 3) return 1;
  const int n = ComparedInputs(a, b);
  for (int i = 1; i <= n; ++i) {
    int32_t va = a->KeyNumber(i, ca);
    if (va == kVnNone || va != b->KeyNumber(i, cb)) return 1;
    if (a->KeyOffset(i) != b->KeyOffset(i)) return 1;
    if (a->KeyNegate(i, ca) != b->KeyNegate(i, cb) || a->KeyAbs(i, ca) != b->KeyAbs(i, cb)) return 1;
  }
  return 0;
}

// Every value number of the key goes into the hash, not only the first
// operand's: operations that share an opcode and a first input (each
// comparison of one value against many constants) would otherwise all land in
// one chain, which grows without bound as the table doubles. Only compared
// bytes are hashed, so keys that compare equal hash equal.
int HashOperation(void* key) {
  const CurrentValue* cv = Record(key);
  if (cv->rhs == nullptr) return 0;
  uint32_t h = cv->rhs->fixed.opcode * 0x9e3779b1u;
  const uint32_t n = cv->RHSEntryCount();
  for (uint32_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) h = (h ^ static_cast<uint32_t>(cv->rhs->numbers[i][c])) * 0x01000193u;
  }
  return AsHash(h ^ (h >> 15));
}

int CmpOperation(void* entry, void* key) {
  const CurrentValue* a = Record(entry);
  const CurrentValue* b = Record(key);
  if (a->rhs == nullptr || b->rhs == nullptr || a->rhsLength != b->rhsLength) return 1;
  return std::memcmp(&a->rhs->fixed, &b->rhs->fixed, a->rhsLength) == 0 ? 0 : 1;
}

int HashResult(void* key) { return AsHash(Magnitude(Record(key)->result.vn[0])); }

int CmpResult(void* entry, void* key) {
  const CurrentValue* a = Record(entry);
  const CurrentValue* b = Record(key);
  for (int c = 0; c < 4; ++c) {
    int32_t x = a->result.vn[c];
    int32_t y = b->result.vn[c];
    if (x != y && x != kVnDontCare && y != kVnDontCare) return 1;
  }
  return a->SameDestinationKey(b) ? 0 : 1;
}

int HashShuffle(void* key) {
  const CurrentValue* cv = Record(key);
  uint32_t h = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t m = Magnitude(cv->result.vn[c]);
    if (m > h) h = m;
  }
  return AsHash(h);
}

int CmpShuffle(void* entry, void* key) {
  const CurrentValue* e = Record(entry);
  const CurrentValue* k = Record(key);
  bool wrote = false;
  for (int c = 0; c < 4; ++c) {
    if (!k->inst->ChannelIsWritten(c)) continue;
    wrote = true;
    bool among = false;
    for (int d = 0; d < 4 && !among; ++d) among = e->result.vn[d] == k->result.vn[c];
    if (!among) return 1;
  }
  return wrote ? 0 : 1;
}

int HashInfer(void* key) { return AsHash(static_cast<ValueData*>(key)->inst->id); }

int CmpInfer(void* entry, void* key) {
  const ValueData* a = static_cast<ValueData*>(entry);
  const ValueData* b = static_cast<ValueData*>(key);
  return a->inst == b->inst && a->readMask == b->readMask ? 0 : 1;
}
