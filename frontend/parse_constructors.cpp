// Initializers of declarations, constructor nodes and their folding, and the
// selection of parts of constant values.
#include "frontend/parse_context.h"

#include "platform/pvx.h"

namespace {

// Turns initializers and constructor calls into tree nodes or constant cells, and picks parts out
// of constant values. addConstructor converts or type-checks each argument, wraps the result in a
// constructor node and hands it to foldConstConstructor, which replaces it by a constant when all
// arguments are constants. executeInitializer then either builds an assignment or stores the
// constant's cells in the variable. The addConst functions select from such cells: a vector
// selection copies them, while matrix, array and structure selections point into the source array.
// Failures are reported through the context, and mostly come back as null or true. The range test
// here relies on the constructor operators being contiguous in the enum.
bool IsBuiltInConstructor(TOperator op) { return op >= EOpConstructInt && op <= EOpConstructMat4x4; }

// The scalar constructor that converts the arguments of a built-in constructor.
TOperator ConversionOperator(TOperator op) {
  // Float vectors and all matrices reach the default, as would an operator that is no constructor
  // at all, so callers test IsBuiltInConstructor first.
  switch (op) {
    case EOpConstructInt:
    case EOpConstructIVec2:
    case EOpConstructIVec3:
    case EOpConstructIVec4: return EOpConstructInt;
    case EOpConstructUint:
    case EOpConstructUVec2:
    case EOpConstructUVec3:
    case EOpConstructUVec4: return EOpConstructUint;
    case EOpConstructBool:
    case EOpConstructBVec2:
    case EOpConstructBVec3:
    case EOpConstructBVec4: return EOpConstructBool;
    default: return EOpConstructFloat;
  }
}

// A fresh cell array of n cells (at least one, so a pointer always exists).
constUnion* NewCells(int64_t n) { return new constUnion[n > 0 ? static_cast<size_t>(n) : 1]; }

// The element type of an array type: a copy without array flag, declared size
// and largest used size.
TType ElementType(const TType& arrayType) {
  // With the array properties cleared, the cell count of the copy is that of one element, which
  // addConstArrayNode uses as its stride.
  TType element(arrayType);
  element.setArray(false);
  element.setArraySize(0);
  element.setMaxArraySize(0);
  return element;
}

}  // namespace

// Returns true on failure. A null variable means the name is not declared yet, so it is checked
// and inserted here; a caller that passes a variable skips those steps. intermNode is set only
// when a run-time assignment is built, because a constant's value lives in the variable's cells
// and needs no node.
bool TParseContext::executeInitializer(int line, const TString& identifier, const TPublicType& pType,
                                       TIntermTyped* initializer, TIntermNode*& intermNode, TVariable* variable) {
  intermNode = nullptr;
  TType type(pType);
  if (variable == nullptr) {
    if (reservedErrorCheck(line, identifier, false)) return true;
    if (type.getBasicType() == EbtVoid) {
      report(line, "illegal use of type 'void'", identifier.c_str());
      return true;
    }
    variable = new TVariable(NewPoolTString(identifier.c_str()), type);
    if (!symbolTable.insert(*variable)) {
      report(line, "redefinition", variable->getName().c_str());
      return true;
    }
  }
  // Tested only after the insertion, so the name is declared even when its initializer could not
  // be built.
  if (initializer == nullptr) return true;

  TType& declared = variable->getType();
  const TQualifier qualifier = declared.getQualifier();
  // Depends on the order of the qualifier enum: values below EvqConst get a run-time assignment,
  // EvqConst goes on to the constant path, and values above it are rejected.
  if (qualifier < EvqConst) {
    TIntermSymbol* symbol =
        intermediate.addSymbol(variable->getUniqueId(), variable->getName(), declared, line);
    TIntermTyped* assign = intermediate.addAssign(EOpAssign, symbol, initializer, line);
    if (assign == nullptr) {
      error(line, "", "=", "cannot convert from '%s' to '%s'", initializer->getTypeRef().getCompleteString().c_str(),
            declared.getCompleteString().c_str());
      return true;
    }
    intermNode = assign;
    return false;
  }

  if (qualifier != EvqConst) {
    report(line, " cannot initialize this type of qualifier ", getQualifierString(qualifier));
    return true;
  }

  const TString declaredText = declared.getCompleteString();
  if (initializer->getQualifier() != EvqConst) {
    error(line, " assigning non-constant to", "=", "'%s'", declaredText.c_str());
    // The name stays declared but stops counting as a constant, since no cells were stored for it.
    declared.changeQualifier(EvqTemporary);
    return true;
  }
  // The size is filled in on a copy, just for the comparison: const float a[] initialized from a
  // float[3] is compared as float[3].
  TType compared = declared;
  if (compared.isArray() && compared.getArraySize() == 0) {
    compared.setArraySize(initializer->getTypeRef().getArraySize());
  }
  if (compared != initializer->getTypeRef()) {
    report(line, " non-matching types for const initializer ", getQualifierString(qualifier));
    declared.changeQualifier(EvqTemporary);
    return true;
  }

  if (TIntermConstantUnion* constant = initializer->getAsConstantUnion()) {
    if (variable->getConstPointer() == nullptr) variable->setConstPointer(NewCells(ConstantCellCount(declared)));
    // A one-cell value that is not a structure is copied into the variable's own cell. Everything
    // else shares the initializer's array, so those cells must stay unchanged and alive as long as
    // the variable uses them.
    const bool single = ConstantCellCount(declared) == 1 && declared.getBasicType() != EbtStruct;
    if (single && constant->getUnionArrayPointer() != nullptr) {
      variable->getConstPointer()[0] = constant->getUnionArrayPointer()[0];
    } else {
      variable->setConstPointer(constant->getUnionArrayPointer());
    }
    return false;
  }

  // A constant initializer without folded cells must be a plain symbol, as in const float b = a.
  // Any other node form is refused here.
  TIntermSymbol* symbol = initializer->getAsSymbolNode();
  if (symbol == nullptr) {
    error(line, " cannot assign to", "=", "'%s'", declaredText.c_str());
    declared.changeQualifier(EvqTemporary);
    return true;
  }
  TSymbol* found = symbolTable.find(symbol->getSymbol());
  if (found == nullptr || !found->isVariable()) {
    error(line, " undefined symbol", "=", "'%s'", declaredText.c_str());
    return true;
  }
  // Both variables now point at the same cell array; nothing is copied.
  variable->setConstPointer(static_cast<TVariable*>(found)->getConstPointer());
  return false;
}

// A constructor without arguments counts as all constant, because the loop finds nothing to object
// to.
bool TParseContext::areAllChildConst(TIntermAggregate* aggrNode) {
  if (aggrNode == nullptr || !aggrNode->isConstructor()) return false;
  for (TIntermNode* child : aggrNode->getSequence()) {
    if (child == nullptr || child->getAsConstantUnion() == nullptr) return false;
  }
  return true;
}

// Returns null when no node could be built, a folded constant when every argument is constant, and
// a constructor node otherwise. In the list branch a failed argument does not stop the loop, so
// one call can report several bad arguments.
TIntermTyped* TParseContext::addConstructor(TIntermNode* node, const TType* type, TOperator op, TFunction*,
                                            int line) {
  if (node == nullptr || type == nullptr) return nullptr;

  const TTypeList* members = op == EOpConstructStruct ? type->getStruct() : nullptr;
  const bool arrayType = type->isArray();
  TType elementType = arrayType ? ElementType(*type) : *type;

  TIntermAggregate* arguments = node->getAsAggregate();
  // An aggregate with an operator of its own is itself one argument: in float(vec3(a)) the node is
  // the vec3 constructor. Only an operator-less list with a size other than one takes the list
  // branch.
  const bool oneArgument = arguments == nullptr || arguments->getOp() != EOpNull || arguments->getSequence().size() == 1;
  TIntermTyped* result = nullptr;

  if (oneArgument) {
    // An operator-less list of one argument stands for that argument.
    TIntermNode* argument = node;
    if (arguments != nullptr && arguments->getOp() == EOpNull) argument = arguments->getSequence()[0];
    const int argumentLine = argument != nullptr ? argument->getLine() : line;
    if (arrayType) {
      // Array elements are matched, not converted: float(1) turns the int into a float, but
      // float[1](1) is an error because int is not the element type.
      result = constructStruct(argument, &elementType, 1, argumentLine, false);
    } else if (op == EOpConstructStruct) {
      if (members == nullptr || members->empty()) return nullptr;
      result = constructStruct(argument, (*members)[0].type, 1, argumentLine, false);
    } else {
      result = constructBuiltIn(type, op, argument, argumentLine, false);
    }
  } else {
    TIntermSequence& sequence = arguments->getSequence();
    const int aggregateLine = arguments->getLine();
    int number = 0;
    // The child is taken by reference, so a converted argument replaces the old one inside the
    // list. The number starts at 1 because it appears in the message about a bad parameter.
    for (TIntermNode*& child : sequence) {
      ++number;
      if (op == EOpConstructStruct || arrayType) {
        const TType* expected = nullptr;
        if (arrayType)
          expected = &elementType;
        else if (members != nullptr && number - 1 < static_cast<int>(members->size()))
          expected = (*members)[number - 1].type;
        // Arguments beyond the last member have no type to match and are left alone;
        // constructorErrorCheck is what reports a wrong count.
        if (expected == nullptr) continue;
        TIntermTyped* converted = constructStruct(child, expected, number, aggregateLine, true);
        if (converted != nullptr) child = converted;
      } else if (IsBuiltInConstructor(op)) {
        const int childLine = child != nullptr ? child->getLine() : aggregateLine;
        // Only the component type is requested, not the shape. For vec4(ivec2, int, int) the
        // operator is EOpConstructFloat for each of the three arguments.
        TIntermTyped* converted = intermediate.addUnaryMath(ConversionOperator(op), child, childLine, symbolTable);
        if (converted == nullptr)
          report(aggregateLine, "can't convert", "constructor");
        else
          child = converted;
      } else {
        report(aggregateLine, "unsupported construction", "");
      }
    }
    result = intermediate.setAggregateOperator(arguments, op, line);
  }

  if (result == nullptr) return nullptr;
  TIntermAggregate* aggregate = result->getAsAggregate();
  // constructBuiltIn may return a converted node that is no aggregate; it already has the
  // requested type and needs no folding.
  if (aggregate == nullptr) return result;
  TIntermTyped* folded = foldConstConstructor(aggregate, *type);
  // Null means that an argument is not constant or that the evaluation failed. In both cases the
  // constructor node stays usable, since its type has been set.
  if (folded == nullptr) return aggregate;
  delete aggregate;
  return folded;
}

// Demands an exact type match and never converts. With subset true the argument comes back as it
// is, because the caller wraps the whole list later; with false it is wrapped here as the only
// argument.
TIntermTyped* TParseContext::constructStruct(TIntermNode* node, const TType* type, int paramCount, int line,
                                             bool subset) {
  TIntermTyped* typed = node != nullptr ? node->getAsTyped() : nullptr;
  if (typed != nullptr && typed->getTypeRef() == *type)
    return subset ? typed : intermediate.setAggregateOperator(typed, EOpConstructStruct, line);
  error(line, "", "constructor", "cannot convert parameter %d from '%s' to '%s'", paramCount,
        typed != nullptr ? getBasicString(typed->getBasicType()) : getBasicString(-1),
        getBasicString(type->getBasicType()));
  recover();
  return nullptr;
}

TIntermTyped* TParseContext::constructBuiltIn(const TType* type, TOperator op, TIntermNode* node, int line,
                                              bool subset) {
  if (!IsBuiltInConstructor(op)) {
    report(line, "unsupported construction", "");
    return nullptr;
  }
  const int nodeLine = node != nullptr ? node->getLine() : line;
  TIntermTyped* converted = intermediate.addUnaryMath(ConversionOperator(op), node, nodeLine, symbolTable);
  if (converted == nullptr) {
    report(line, "can't convert", "constructor");
    return nullptr;
  }
  if (subset) return converted;
  // For float(1) the conversion already yields a new float node, so no constructor is needed. If
  // the argument itself came back, as for float(x) with a float x, it is still wrapped; otherwise
  // the result would be the variable, which lValueErrorCheck could accept as assignable.
  if (converted != node && converted->getTypeRef() == *type) return converted;
  return intermediate.setAggregateOperator(converted, op, line);
}

// Returns null when nothing was folded, which is not necessarily an error. The new constant has
// its own cell array, so the caller can delete the aggregate afterwards.
TIntermTyped* TParseContext::foldConstConstructor(TIntermAggregate* aggrNode, const TType& type) {
  bool allConstant = aggrNode->isConstructor();
  for (TIntermNode* child : aggrNode->getSequence()) {
    if (child == nullptr || child->getAsConstantUnion() == nullptr) allConstant = false;
  }
  // Set before the early return, because the caller keeps this aggregate when it cannot be folded
  // and needs the type on it.
  aggrNode->setType(type);
  if (!allConstant) return nullptr;

  constUnion* cells = NewCells(ConstantCellCount(type));
  // A sole argument may have to supply several cells: vec4(1.0) fills four from one value, and
  // mat2(1.0) puts it on the diagonal. The evaluation therefore has to be told about this case.
  const bool single = aggrNode->getSequence().size() == 1;
  // A true result means failure, and the cells are then dropped unused.
  if (intermediate.parseConstTree(aggrNode->getLine(), aggrNode, cells, aggrNode->getOp(), symbolTable, type,
                                  single))
    return nullptr;
  return intermediate.addConstantUnion(cells, type, aggrNode->getLine());
}

// Copies the selected cells in selection order: for vec3(5, 6, 7) and .zx the offsets 2 and 0 give
// 7 and 5. Offsets out of range are reported and overwritten with 0 in the caller's fields as
// well.
TIntermTyped* TParseContext::addConstVectorNode(TVectorFields& fields, TIntermTyped* node, int line) {
  TIntermConstantUnion* constant = node != nullptr ? node->getAsConstantUnion() : nullptr;
  if (constant == nullptr) {
    report(line, "Cannot offset into the vector", "Error");
    recover();
    return nullptr;
  }
  const constUnion* source = constant->getUnionArrayPointer();
  if (source == nullptr) {
    infoSink.info.message(EPrefixInternalError, "constUnion not initialized in addConstVectorNode function", line);
    // The message above does not pass through error(), so this call is what marks the compile as
    // failed.
    recover();
    return node;
  }
  const int64_t available = ConstantCellCount(constant->getTypeRef());
  // The count is held to 0 through 4 before it sizes the new array and bounds the loop.
  const int num = fields.num < 0 ? 0 : (fields.num > 4 ? 4 : fields.num);
  constUnion* cells = NewCells(num);
  for (int i = 0; i < num; ++i) {
    // A negative offset is as far out of range as one past the end.
    if (fields.offsets[i] < 0 || fields.offsets[i] >= available) {
      error(line, "", "[", "vector field selection out of range '%d'", fields.offsets[i]);
      recover();
      fields.offsets[i] = 0;
    }
    cells[i] = source[fields.offsets[i]];
  }
  // The node carries the type of the whole source vector, not of the selection; the selections
  // below do likewise with their own source types.
  return intermediate.addConstantUnion(cells, constant->getTypeRef(), line);
}

// Cells lie column by column, so index 2 of a mat3 starts at cell 3 * 2 = 6. A bad index is
// reported and then read as 0, which lets parsing go on with a valid pointer.
TIntermTyped* TParseContext::addConstMatrixNode(int index, TIntermTyped* node, int line) {
  if (node != nullptr && (index < 0 || index >= node->getTypeRef().getNominalSize())) {
    error(line, "", "[", "matrix field selection out of range '%d'", index);
    recover();
    index = 0;
  }
  TIntermConstantUnion* constant = node != nullptr ? node->getAsConstantUnion() : nullptr;
  if (constant == nullptr) {
    report(line, "Cannot offset into the matrix", "Error");
    recover();
    return nullptr;
  }
  constUnion* source = constant->getUnionArrayPointer();
  const int64_t offset = static_cast<int64_t>(constant->getTypeRef().getColumnSize()) * index;
  // Points into the matrix's own array without copying, so the source cells must outlive the new
  // node.
  return intermediate.addConstantUnion(source != nullptr ? source + offset : nullptr, constant->getTypeRef(), line);
}

TIntermTyped* TParseContext::addConstArrayNode(int index, TIntermTyped* node, int line) {
  if (node != nullptr && (index < 0 || index >= node->getTypeRef().getArraySize())) {
    error(line, "", "[", "array field selection out of range '%d'", index);
    recover();
    index = 0;
  }
  TIntermConstantUnion* constant = node != nullptr ? node->getAsConstantUnion() : nullptr;
  if (constant == nullptr) {
    report(line, "Cannot offset into the array", "Error");
    recover();
    return nullptr;
  }
  // The stride is the cell count of one element: index 2 of a vec3[4] starts at cell 3 * 2 = 6.
  // The product is formed in 64 bits, and the index was brought into range above.
  const int64_t offset = ConstantCellCount(ElementType(constant->getTypeRef())) * index;
  constUnion* source = constant->getUnionArrayPointer();
  return intermediate.addConstantUnion(source != nullptr ? source + offset : nullptr, constant->getTypeRef(), line);
}

// The offset of a member is the sum of the cell counts before it: in a structure of vec3 a, float
// b and mat2 c, member c starts at cell 3 + 1 = 4. Null nodes and nodes that are not constant fall
// through to the error below.
TIntermTyped* TParseContext::addConstStruct(const TString& identifier, TIntermTyped* node, int line) {
  int64_t offset = 0;
  const TTypeList* members = node != nullptr ? node->getTypeRef().getStruct() : nullptr;
  if (members != nullptr) {
    bool found = false;
    for (const TTypeLine& member : *members) {
      const TString* fieldName = member.type->getFieldName();
      if (fieldName != nullptr && *fieldName == identifier) {
        found = true;
        break;
      }
      // Added only after the name test fails, so the matching member's own cells are not counted.
      offset += ConstantCellCount(*member.type);
    }
    // The grammar names only existing members; an unknown one reads the start
    // rather than past the value.
    if (!found) offset = 0;
  }
  TIntermConstantUnion* constant = node != nullptr ? node->getAsConstantUnion() : nullptr;
  if (constant == nullptr) {
    report(line, "Cannot offset into the structure", "Error");
    recover();
    return nullptr;
  }
  constUnion* source = constant->getUnionArrayPointer();
  return intermediate.addConstantUnion(source != nullptr ? source + offset : nullptr, constant->getTypeRef(), line);
}
