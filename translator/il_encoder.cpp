// The IL instruction encoder: the preparation of an instruction's destination
// and sources (appendOpCode), the token writer (AppendSimpleOpCode) with its
// run-time component guards, and the index set-up before relatively addressed
// operands.
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

using namespace iltok;

namespace {

bool IsHigh(const Symbol* s) { return s != nullptr && s->GetType().precision == EbpHigh; }
bool InITemp(const Symbol* s) { return s->GetITempILID() != -1; }
// The register an indexable temporary's offsets count from: the first
// register of the enclosing structure, or the Symbol's own start.
uint32_t ITempBase(const Symbol* s) { return static_cast<uint32_t>(s->GetStructStartReg()); }
bool Indexed(const Operand& op) { return op.indexRegister >= 1; }

// The instructions whose destination register-offset field is the texel
// offset marker rather than a register offset.
bool TakesTexelOffset(uint32_t opcode) {
  switch (opcode) {
    case IL_OP_LOAD: case IL_OP_SAMPLE: case IL_OP_SAMPLE_B: case IL_OP_SAMPLE_G: case IL_OP_SAMPLE_L:
    case IL_OP_SAMPLE_C: case IL_OP_SAMPLE_C_L: case IL_OP_SAMPLE_C_G: case IL_OP_SAMPLE_C_B:
    case IL_OP_TEXLD: case IL_OP_TEXLDB: case IL_OP_TEXLDD:
      return true;
    default:
      return false;
  }
}

bool ComparesWithW(uint32_t opcode) {
  return opcode == IL_OP_SAMPLE_C || opcode == IL_OP_SAMPLE_C_L || opcode == IL_OP_SAMPLE_C_G ||
         opcode == IL_OP_SAMPLE_C_B;
}

// Component passes of a destination with a run-time component index: the
// used positions up to the last used one.
int ComponentPasses(uint32_t word) {
  if (SelectorAt(word, 1) == 0) return 1;
  if (SelectorAt(word, 2) == 0) return 2;
  if (SelectorAt(word, 3) == 0) return 3;
  return 4;
}

uint32_t Replicate(Swiz s) { return s | s << 3 | s << 6 | s << 9; }

void IndexPair(std::vector<uint32_t>& tokens, const Symbol* index, uint32_t indexRegister, bool high) {
  if (index != nullptr) {
    tokens.push_back(Register(index->GetILID(), TempType(IsHigh(index))));
  } else {
    tokens.push_back(Register(indexRegister, TempType(high)));
  }
  tokens.push_back(0);
}

// The precision of each register of a structure source, where the members'
// precisions differ; empty where one precision serves all.
std::vector<uint16_t> RegisterPrecisions(const Operand* srcs, int n, uint32_t registers, bool integerOperations) {
  std::vector<uint16_t> list;
  if (n < 1 || srcs[0].symbol == nullptr || integerOperations) return list;
  TTypeList* members = srcs[0].symbol->GetType().members;
  if (members == nullptr) return list;
  for (TTypeLine& line : *members) {
    TType* m = line.type;
    if (m == nullptr) continue;
    int64_t c = 1;
    if (m->getBasicType() == EbtStruct) {
      c = m->isArray() ? static_cast<int64_t>(m->getStructSize()) * m->getArraySize() : 0;
    } else if (m->isArray()) {
      c = m->getArraySize();
    } else if (m->isMatrix()) {
      c = m->getColumnSize();
    }
    if (c < 0 || static_cast<uint64_t>(list.size()) + static_cast<uint64_t>(c) > registers) {
      list.clear();
      return list;
    }
    list.insert(list.end(), static_cast<size_t>(c), static_cast<uint16_t>(m->getPrecision()));
  }
  bool mixed = false;
  for (uint16_t p : list) mixed = mixed || p != list.front();
  if (!mixed || list.size() != registers) list.clear();
  return list;
}

}  // namespace

Operand TKyvCompiler::ChosenComponent(const Operand& s) {
  Operand index;
  index.symbol = s.componentIndexSymbol;
  index.swizzle = s.componentIndexSwizzle;
  index.indexRegister = s.componentIndexRegister;
  Operand whole = s;
  whole.componentIndexSymbol = nullptr;
  Operand selected;
  selected.symbol = GetNewTemp(s.symbol->GetType());
  selected.SetMask();
  Push(index);
  Push(whole);
  Push(selected);
  AddComponentSelectOp();
  return selected;
}

void TKyvCompiler::appendOpCode(IL_OpCode op, Operand dst, Operand* srcs, int n) {
  // A swizzled destination is written through a temporary that the last
  // step moves into the named components.
  Symbol* staging = nullptr;
  Operand destination = dst;
  if (dst.symbol != nullptr && IsRealSwizzle(dst)) {
    staging = GetNewTemp(dst.symbol->GetType());
    destination = Operand();
    destination.symbol = staging;
    destination.SetMask();
  }

  for (int i = 0; i < n; ++i) {
    Operand& s = srcs[i];
    if (s.componentIndexSymbol == nullptr || s.symbol == nullptr) continue;
    s = ChosenComponent(s);
  }

  if (IntegerOperations() && dst.symbol != nullptr) {
    const uint32_t gl = dst.symbol->GetARBType(true);
    if (gl == 0x1404 || gl == 0x1405) {
      bool integer = true;
      switch (Opcode(op)) {
        case IL_OP_ADD: op = WithOpcode(op, IL_OP_I_ADD); break;
        case IL_OP_DIV: op = WithOpcode(op, gl == 0x1404 ? IL_OP_I_DIV : IL_OP_U_DIV); break;
        case IL_OP_MUL: op = WithOpcode(op, IL_OP_U_MUL); break;
        case IL_OP_SUB:
          op = WithOpcode(op, IL_OP_I_ADD);
          // a - b is a + (-b); a second source that is already negated
          // becomes positive.
          if (n >= 2) srcs[1].swizzle ^= operand_bits::kNegate;
          break;
        default: integer = false; break;
      }
      if (integer) AddSrcIntConversion(srcs, n + 1);
    }
  }

  Symbol* d = destination.symbol;
  Symbol* first = n >= 1 ? srcs[0].symbol : nullptr;
  if (Opcode(op) == IL_OP_MOV && d != nullptr && first != nullptr && IsHigh(d) != IsHigh(first)) {
    const unsigned kind = ComputeConversion(
        static_cast<TPrecision>(d->GetType().precision), static_cast<TPrecision>(first->GetType().precision),
        static_cast<TBasicType>(d->GetBasicType()), static_cast<TBasicType>(first->GetBasicType()));
    op = (op & kModifierFlags) | kind << kControlShift | IL_OP_CVT;
  } else if (d != nullptr && TakesPrecisionFix(Opcode(op))) {
    FixPrecisionMismatches(static_cast<TPrecision>(d->GetType().precision), srcs, n);
  }

  auto componentNumbers = [&]() {
    IL_Float numbers = IL_Float::Of(0.0f, 1.0f, 2.0f, 3.0f);
    Operand k;
    k.symbol = SymbolFromFloatConstantDefinition(&numbers, DefaultPrecision());
    return k;
  };
  Operand numbers;
  const bool guarded = destination.componentIndexSymbol != nullptr;
  if (guarded) numbers = componentNumbers();
  AppendSimpleOpCode(currentFunction->code, op, destination, srcs, n, guarded ? &numbers : nullptr, true, false);

  if (staging != nullptr) {
    Operand source;
    source.symbol = staging;
    Operand target = dst;
    SetReverseSwizzle(source, target, dst);
    // The named destination may itself select its component at run time.
    Operand targetNumbers;
    const bool targetGuarded = target.componentIndexSymbol != nullptr;
    if (targetGuarded) targetNumbers = componentNumbers();
    AppendSimpleOpCode(currentFunction->code, IL_OP_MOV, target, &source, 1,
                       targetGuarded ? &targetNumbers : nullptr, true, false);
  }
}

void TKyvCompiler::AppendSimpleOpCode(std::vector<uint32_t>& tokens, IL_OpCode op, Operand dst, Operand* srcs,
                                      int n, Operand* componentConstant, bool writeDestination, bool projective) {
  const uint32_t registers = dst.symbol != nullptr ? dst.symbol->GetRegisterUsed() : 1;
  const std::vector<uint16_t> precisions = RegisterPrecisions(srcs, n, registers, IntegerOperations());

  std::vector<int> addressComponents(static_cast<size_t>(n < 0 ? 0 : n) + 1, 0);
  appendRelativeAddressSetup(tokens, dst, srcs, n, addressComponents.data());

  bool guarded = dst.componentIndexSymbol != nullptr;
  if (guarded && componentConstant == nullptr) {
    internalError("component guard without its constant");
    guarded = false;
  }
  const int passes = guarded ? ComponentPasses(dst.swizzle) : 1;
  const uint32_t opcode = Opcode(op);
  // A texture destination's offset field is its texel-offset marker: the
  // offset word follows the instruction and the register is the result's own.
  const bool texelOffset = dst.RegisterOffset() != 0 && TakesTexelOffset(opcode);
  const uint32_t offset = texelOffset ? 0 : dst.RegisterOffset();

  for (int k = 0; k < passes; ++k) {
    for (uint32_t r = 0; r < registers; ++r) {
      if (guarded) WriteComponentGuard(tokens, dst, componentConstant, k);
      tokens.push_back(op);
      if (texelOffset) tokens.push_back(dst.offsetWord);
      if (writeDestination && dst.symbol != nullptr) {
        WriteDestinationTokens(tokens, dst, r, guarded ? k : -1, registers, offset, precisions,
                               addressComponents.data());
      }
      for (int i = 0; i < n; ++i) {
        WriteSourceTokens(tokens, srcs[i], r, i, op, projective, precisions, addressComponents.data());
      }
      if (guarded) tokens.push_back(IL_OP_ENDIF);
    }
  }
}

void TKyvCompiler::WriteComponentGuard(std::vector<uint32_t>& tokens, const Operand& d, Operand* componentConstant,
                                       int pass) {
  Operand index;
  index.symbol = d.componentIndexSymbol;
  index.swizzle = d.componentIndexSwizzle;
  Operand constant = *componentConstant;
  const Swiz k = static_cast<Swiz>(pass + 1);
  const std::vector<uint16_t> none;
  if (!IntegerOperations() || index.symbol->GetBasicType() == EbtFloat) {
    tokens.push_back(IL_OP_IFC | IL_RELOP_EQ << kControlShift);
    constant.swizzle = (constant.swizzle & ~operand_bits::kSelectors) | Replicate(k);
    WriteSourceTokens(tokens, index, 0, 0, IL_OP_IFC, false, none, nullptr);
    WriteSourceTokens(tokens, constant, 0, 1, IL_OP_IFC, false, none, nullptr);
    return;
  }
  // An integer index: index - k is zero in the component's pass. The guard
  // goes through the current function's code (the IF writer writes there).
  const TPrecision p = static_cast<TPrecision>(d.symbol != nullptr ? d.symbol->GetType().precision : 0);
  SymbolType scalar;
  scalar.dimension = SD_SCALAR;
  scalar.basicType = EbtInt;
  scalar.precision = scalar.defaultPrecision = static_cast<uint16_t>(p);
  Operand difference;
  difference.symbol = GetNewTemp(scalar);
  difference.SetMask();
  Swiz read = k;
  if (constant.symbol != nullptr && constant.symbol->GetBasicType() == EbtFloat) {
    // The scalar integer copy holds component k alone, in x.
    Operand converted;
    converted.symbol = GetNewTemp(scalar);
    converted.SetMask();
    constant.swizzle = (constant.swizzle & ~operand_bits::kSelectors) | Replicate(k);
    Push(constant);
    Push(converted);
    AddConversion();
    constant = Pop();
    read = 1;
  }
  constant.swizzle = (constant.swizzle & ~(operand_bits::kSelectors | operand_bits::kInvert)) | Replicate(read) |
                     operand_bits::kNegate;
  Operand sources[2] = {index, constant};
  AppendSimpleOpCode(tokens, IL_OP_I_ADD, difference, sources, 2, nullptr, true, false);
  Push(difference);
  AddIfConditionOp(IL_RELOP_EQ, p, 1);
}

void TKyvCompiler::WriteDestinationTokens(std::vector<uint32_t>& tokens, const Operand& d, uint32_t r, int pass,
                                          uint32_t registerCount, uint32_t offset,
                                          const std::vector<uint16_t>& registerPrecisions,
                                          const int* addressComponents) {
  Symbol* s = d.symbol;
  uint32_t modifier = 0;
  if (pass >= 0) {
    if (SelectorAt(d.swizzle, 0) != 0) modifier = WriteOnly(static_cast<uint32_t>(pass));
  } else {
    for (uint32_t c = 0; c < 4; ++c) {
      if (SelectorAt(d.swizzle, static_cast<int>(c)) != 0) modifier |= WriteOnly(c);
    }
  }
  if ((d.swizzle & operand_bits::kSaturate) != 0) modifier |= kDstSaturate;
  const bool indexed = Indexed(d);

  if (!InITemp(s)) {
    tokens.push_back(Register(GetRegNumber(s) + r + offset, GetRegType(s), indexed ? 1 : 0));
    tokens.push_back(modifier);
    if (indexed) tokens.push_back(AddressComponent(static_cast<uint32_t>(addressComponents[0])));
    return;
  }
  const uint32_t p = registerPrecisions.empty() ? s->GetType().precision : registerPrecisions[r];
  // Written at a run-time index, the register within the element (a matrix
  // column, each register of a structure) follows the index as an immediate
  // offset, as on a source.
  const bool immediate = indexed ? (IsMatrixCxR(s->GetType().dimension) && registerCount > 1) || r + offset != 0
                                 : true;
  tokens.push_back(Register(static_cast<uint32_t>(s->GetITempILID()), ITempType(p == EbpHigh), indexed ? 2 : 0,
                            immediate));
  tokens.push_back(modifier);
  if (indexed) {
    IndexPair(tokens, d.indexSymbol, d.indexRegister, IsHigh(s));
    if (immediate) tokens.push_back(r + offset);
  } else {
    tokens.push_back(s->GetILID() - ITempBase(s) + r + offset);
  }
}

void TKyvCompiler::WriteSourceTokens(std::vector<uint32_t>& tokens, const Operand& src, uint32_t r, int i,
                                     IL_OpCode op, bool projective, const std::vector<uint16_t>& registerPrecisions,
                                     const int* addressComponents) {
  const uint32_t opcode = Opcode(op);
  uint32_t modifier = SourceModifier(src.swizzle);
  if (projective && (i == 0 || (i == 1 && ComparesWithW(opcode)))) modifier |= kDivideByW;
  Symbol* t = src.symbol;
  if (t == nullptr) {
    tokens.push_back(Register(0, IL_REGTYPE_HALF_TEMP));
    tokens.push_back(modifier);
    return;
  }
  const uint32_t o = src.RegisterOffset();
  const uint32_t used = t->GetRegisterUsed();
  // Single-register sources are read unchanged for every destination register.
  const uint32_t e = r >= 1 && used >= 2 ? r : 0;
  const bool indexed = Indexed(src);

  if (!InITemp(t) && t->GetFreq() != SF_UNIFORM_BUFFER) {
    tokens.push_back(Register(GetRegNumber(t) + e + o, GetRegType(t), indexed ? 1 : 0));
    tokens.push_back(modifier);
    if (indexed && addressComponents != nullptr) {
      tokens.push_back(AddressComponent(static_cast<uint32_t>(addressComponents[1 + i])));
    } else if (indexed) {
      tokens.push_back(AddressComponent(0));
    }
    return;
  }
  if (!InITemp(t)) {
    // A uniform block: the member's offset travels in the immediate word.
    const bool immediate = indexed ? IsMatrixCxR(t->GetType().dimension) && used > 1 : true;
    tokens.push_back(Register(GetRegNumber(t), GetRegType(t), indexed ? 2 : 0, immediate));
    tokens.push_back(modifier);
    if (indexed) {
      IndexPair(tokens, src.indexSymbol, src.indexRegister, IsHigh(t));
      if (immediate) tokens.push_back(o + e);
    } else {
      tokens.push_back(static_cast<uint32_t>(t->GetUboOffset()) + e + o);
    }
    return;
  }
  if (t->GetFreq() == SF_CONSTANT) {
    tokens.push_back(Register(static_cast<uint32_t>(t->GetITempILID()) + r + (t->GetILID() - ITempBase(t)),
                              GetRegType(t)));
    tokens.push_back(modifier);
    return;
  }
  const uint32_t p = registerPrecisions.empty() || r >= registerPrecisions.size() ? t->GetType().precision
                                                                                   : registerPrecisions[r];
  // Read at a run-time index, the register of the element (a matrix
  // column, the repeat over a multi-register source) follows the index as
  // an immediate offset.
  const bool immediate = !indexed || e + o != 0;
  tokens.push_back(Register(static_cast<uint32_t>(t->GetITempILID()), ITempType(p == EbpHigh), indexed ? 2 : 0,
                            immediate));
  tokens.push_back(modifier);
  if (indexed) {
    IndexPair(tokens, src.indexSymbol, src.indexRegister, IsHigh(t));
    if (immediate) tokens.push_back(e + o);
  } else {
    tokens.push_back(t->GetILID() - ITempBase(t) + e + o);
  }
}

void TKyvCompiler::appendRelativeAddressSetup(std::vector<uint32_t>& tokens, Operand& dst, Operand* srcs, int n,
                                              int* addressComponents) {
  // Every entry has a value, also for operands the set-up gives none.
  for (int i = 0; i <= n; ++i) addressComponents[i] = 0;
  const bool firstHigh = n >= 1 && IsHigh(srcs[0].symbol);
  uint32_t movaType = TempType(firstHigh);
  uint32_t next = 0;

  if (Indexed(dst) && dst.symbol != nullptr) {
    if (!InITemp(dst.symbol)) {
      tokens.push_back(IL_OP_MOVA);
      tokens.push_back(Register(0, IL_REGTYPE_ADDR));
      tokens.push_back(WriteOnly(0));
      tokens.push_back(Register(dst.indexRegister, movaType));
      tokens.push_back(0);
      addressComponents[0] = 0;
      next = 1;
    } else {
      const bool high = IsHigh(dst.symbol);
      // A float index is converted into a register of its own: converted in
      // place, the index register would hold the integer, and the next
      // instruction that addresses through it (the read of a compound
      // assignment, an argument's write-back) would convert that again.
      const bool inPlace = dst.indexSymbol != nullptr && dst.indexSymbol->GetBasicType() == EbtFloat &&
                           dst.indexSymbol->GetILID() == dst.indexRegister;
      if (dst.indexSymbol == nullptr || inPlace) {
        dst.indexSymbol = GetNewTemp(SD_SCALAR, static_cast<TPrecision>(dst.symbol->GetType().precision));
      }
      bool indexHigh = high;
      if (n >= 1) indexHigh = srcs[0].indexSymbol != nullptr ? IsHigh(srcs[0].indexSymbol) : firstHigh;
      if (dst.indexSymbol->GetBasicType() == EbtFloat) {
        const uint32_t kind = (high ? 0x20u : 0x50u) + (indexHigh ? 0u : 3u);
        tokens.push_back(IL_OP_CVT | kind << kControlShift);
      } else {
        tokens.push_back(IL_OP_MOV);
      }
      tokens.push_back(Register(dst.indexSymbol->GetILID(), TempType(high)));
      tokens.push_back(WriteOnly(0));
      tokens.push_back(Register(dst.indexRegister, TempType(indexHigh)));
      tokens.push_back(0);
    }
  }

  for (int i = 0; i < n; ++i) {
    Operand& s = srcs[i];
    if (!Indexed(s) || s.symbol == nullptr) continue;
    Symbol* t = s.symbol;
    const TPrecision p = static_cast<TPrecision>(t->GetType().precision);
    if (InITemp(t) || t->GetFreq() == SF_UNIFORM_BUFFER) {
      // As for the destination: a float index is not converted in place.
      const bool inPlace = s.indexSymbol != nullptr && s.indexSymbol->GetILID() == s.indexRegister &&
                           (s.indexSymbol->GetBasicType() == EbtFloat || !IntegerOperations());
      if (s.indexSymbol == nullptr || inPlace) {
        SymbolType scalar;
        scalar.precision = scalar.defaultPrecision = static_cast<uint16_t>(p);
        scalar.basicType = t->GetFreq() == SF_UNIFORM_BUFFER || IntegerOperations() ? EbtInt : EbtFloat;
        s.indexSymbol = GetNewTemp(scalar);
      }
      const bool high = IsHigh(s.indexSymbol);
      // The conversion reads the index register: a float without integer
      // operations, even where the index temporary is typed int (a uniform
      // block's always is).
      const bool isFloat = s.indexSymbol->GetBasicType() == EbtFloat || !IntegerOperations();
      const uint32_t kind = isFloat ? (high ? 0x20u : 0x53u) : (high ? 0x22u : 0x55u);
      tokens.push_back(IL_OP_CVT | kind << kControlShift);
      tokens.push_back(Register(s.indexSymbol->GetILID(), TempType(high)));
      tokens.push_back(WriteOnly(0));
      tokens.push_back(Register(s.indexRegister, TempType(high)));
      tokens.push_back(0);
      continue;
    }
    // Through the address register: with integer operations the index is an
    // integer and is converted for MOVA first.
    bool converted = false;
    if (IntegerOperations() && !(s.indexSymbol != nullptr && s.indexSymbol->GetBasicType() == EbtFloat)) {
      if (s.indexSymbol == nullptr) {
        SymbolType scalar;
        scalar.precision = scalar.defaultPrecision = static_cast<uint16_t>(p);
        scalar.basicType = EbtInt;
        s.indexSymbol = GetNewTemp(scalar);
      }
      const bool high = IsHigh(s.indexSymbol);
      const uint32_t b = s.indexSymbol->GetBasicType();
      const bool signedIndex = b == EbtInt || b == EbtBool;
      const uint32_t kind = signedIndex ? (high ? 0x02u : 0x35u) : (high ? 0x01u : 0x34u);
      tokens.push_back(IL_OP_CVT | kind << kControlShift);
      tokens.push_back(Register(s.indexSymbol->GetILID(), TempType(high)));
      tokens.push_back(WriteOnly(0));
      tokens.push_back(Register(s.indexRegister, TempType(high)));
      tokens.push_back(0);
      converted = true;
    }
    if (next > 3) {
      // The address register has four components; the operands past them
      // cannot be addressed.
      internalError("Too many relatively addressed operands");
      return;
    }
    const uint32_t c = next++;
    const uint32_t number = converted ? s.indexSymbol->GetILID() : s.indexRegister;
    if (s.indexSymbol != nullptr) movaType = GetRegType(s.indexSymbol);
    tokens.push_back(IL_OP_MOVA);
    tokens.push_back(Register(0, IL_REGTYPE_ADDR));
    tokens.push_back(WriteOnly(c));
    tokens.push_back(Register(number, movaType));
    tokens.push_back(0);
    addressComponents[1 + i] = static_cast<int>(c);
  }
}

void TKyvCompiler::AddCallOp(unsigned long functionId) {
  std::vector<uint32_t>& code = currentFunction->code;
  code.push_back(IL_OP_CALL);
  code.push_back(static_cast<uint32_t>(functionId));
}
