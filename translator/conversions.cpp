// Conversions between register kinds: the conversion kind of CVT, the stack
// routine that writes one conversion, and the routines that give an
// instruction's sources the precision or number kind it needs.
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

namespace {

bool LowOrMedium(uint32_t p) { return p == EbpLow || p == EbpMedium; }
bool IntOrBool(uint32_t t) { return t == EbtInt || t == EbtBool; }

// The register class of one side with integer operations on: 0-2 for the
// 32-bit float, unsigned and signed kinds, 3-5 for the 16-bit ones.
unsigned RegisterClass(uint32_t precision, uint32_t basicType) {
  unsigned kind = 0;
  if (basicType == EbtFloat) {
    kind = 0;
  } else if (IntOrBool(basicType)) {
    kind = 2;
  } else {
    kind = 1;
  }
  if (LowOrMedium(precision)) return kind == 0 ? 3 : kind + 3;
  if (precision == EbpHigh) return kind;
  return 0;
}

uint32_t PrecisionOf(const Operand& op) { return op.symbol != nullptr ? op.symbol->GetType().precision : 0; }
uint32_t BasicTypeOf(const Operand& op) { return op.symbol != nullptr ? op.symbol->GetBasicType() : static_cast<uint32_t>(EbtFloat); }

}  // namespace

unsigned TKyvCompiler::ComputeConversion(TPrecision destinationPrecision, TPrecision sourcePrecision,
                                         TBasicType destinationType, TBasicType sourceType) {
  if (!IntegerOperations()) {
    return (LowOrMedium(destinationPrecision) ? 0x30u : 0u) + (LowOrMedium(sourcePrecision) ? 3u : 0u);
  }
  return RegisterClass(destinationPrecision, destinationType) * 16 + RegisterClass(sourcePrecision, sourceType);
}

void TKyvCompiler::AddConversion() {
  Operand destination = Pop();
  Operand source = Pop();
  const unsigned kind = ComputeConversion(static_cast<TPrecision>(PrecisionOf(destination)),
                                          static_cast<TPrecision>(PrecisionOf(source)),
                                          static_cast<TBasicType>(BasicTypeOf(destination)),
                                          static_cast<TBasicType>(BasicTypeOf(source)));
  appendOpCode(IL_OP_CVT | kind << iltok::kControlShift, destination, &source, 1);
  Push(destination);
}

void TKyvCompiler::FixPrecisionMismatches(TPrecision precision, Operand* srcs, int n) {
  for (int i = 0; i < n; ++i) {
    Operand& s = srcs[i];
    if (s.symbol == nullptr) continue;
    if ((precision == EbpHigh) == (s.symbol->GetType().precision == EbpHigh)) continue;
    const SymbolType& type = s.symbol->GetType();
    Symbol* t = nullptr;
    if (type.dimension == SD_STRUCT) {
      // A structure is copied whole: the copy takes its type, members and
      // registers, in the other precision.
      SymbolType copy = type;
      copy.precision = copy.defaultPrecision = static_cast<uint16_t>(precision);
      t = GetNewTemp(copy);
    } else {
      t = GetNewTemp(static_cast<SymbolDimension>(type.dimension), precision);
      t->SetBasicType(s.symbol->GetBasicType());
    }
    Operand converted;
    converted.symbol = t;
    converted.SetMask();
    // The whole register is converted; the old selection, flags and register
    // offset then apply to the copy.
    const uint32_t word = s.swizzle;
    s.swizzle = 0;
    s.SetMask();
    Push(s);
    Push(converted);
    AddConversion();
    Pop();
    converted.swizzle = word;
    s = converted;
  }
}

void TKyvCompiler::ConvertSources(Operand* operands, int count, SourceConversion kind, TPrecision precision) {
  for (int i = 0; i + 1 < count; ++i) {
    Operand& s = operands[i];
    if (s.symbol == nullptr) continue;
    const SymbolType& from = s.symbol->GetType();
    SymbolType to;
    to.dimension = from.dimension;
    to.precision = to.defaultPrecision = from.precision;
    switch (kind) {
      case SourceConversion::kToInt:
        if (from.basicType != EbtFloat) continue;
        to.basicType = EbtInt;
        break;
      case SourceConversion::kToFloat:
        if (from.basicType != EbtInt && from.basicType != EbtUInt) continue;
        to.basicType = EbtFloat;
        break;
      case SourceConversion::kToPrecision:
        if (from.precision == precision) continue;
        to.precision = to.defaultPrecision = static_cast<uint16_t>(precision);
        to.basicType = EbtInt;
        break;
    }
    Operand converted;
    converted.symbol = GetNewTemp(to);
    converted.SetMask();
    Push(s);
    Push(converted);
    AddConversion();
    s = Pop();
  }
}

void TKyvCompiler::AddSrcIntConversion(Operand* operands, int count) {
  ConvertSources(operands, count, SourceConversion::kToInt, EbpUndefined);
}

void TKyvCompiler::AddSrcFloatConversion(Operand* operands, int count) {
  ConvertSources(operands, count, SourceConversion::kToFloat, EbpUndefined);
}

void TKyvCompiler::AddSrcPrecisionConversion(Operand* operands, int count, TPrecision precision) {
  ConvertSources(operands, count, SourceConversion::kToPrecision, precision);
}
