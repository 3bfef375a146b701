// The symbol visitor: every reference to a variable. The first reference in a
// function creates the variable's Symbol (storage class by qualifier,
// provisional IL id from one of the numbering counters, the function's
// lists), later references find it again. Outputs are written through global
// temporaries that shadow them; gl_VertexID is computed once per function.
#include "translator/kyv_compiler.h"

namespace {

constexpr uint32_t kUniformBit = 0x8000;
constexpr uint32_t kSamplerParameterBit = 0x80;

uint32_t RegistersOf(const SymbolType& t) { return t.arraySize * t.RegistersPerElement(); }

bool IsMatrixShape(uint32_t d) { return d >= SD_MAT2X2 && d <= SD_MAT4X4; }

// What the creation rules tell completion and push.
struct Creation {
  Symbol* symbol = nullptr;
  bool shadow = false;  // a shader output: written through a global temporary
  bool found = false;   // taken from the parameter-block map, already owned
};

}  // namespace

void TKyvCompiler::TraverseSymbolNode(TIntermSymbol* node) {
  KyvFunction& f = *currentFunction;
  const unsigned id = static_cast<unsigned>(node->getId());
  const bool named = !f.name.empty();
  const TQualifier qualifier = node->getQualifier();
  TType* treeType = node->getTypePointer();

  Symbol* s = nullptr;
  const auto local = f.localSymbols.find(id);
  if (local != f.localSymbols.end()) {
    s = local->second;
  } else if (const auto global = globalVariables.find(id); global != globalVariables.end()) {
    s = global->second;
    f.globals.push_back(s);
  }

  if (s == nullptr) {
    // The node's SymbolType as it stands now (after any precision change a
    // rule made in the tree).
    auto symbolType = [&](bool withFlat) {
      SymbolType t = GetTypeFromTType(treeType);
      t.flat = withFlat && treeType->isFlat() ? 1 : 0;
      return t;
    };
    auto make = [&](SymbolFreq freq, uint32_t ilId, bool isArray, bool withFlat = true) {
      return new Symbol(symbolType(withFlat), freq, ilId, isArray);
    };
    auto temp = [&](bool isArray) {
      const SymbolType t = symbolType(true);
      return new Symbol(t, SF_TEMP, GetFreeTemp(t), isArray);
    };
    auto makeHigh = [&]() { treeType->setPrecision(EbpHigh); };
    auto memberTypes = [&](Symbol* sym) {
      if (sym->GetType().dimension != SD_STRUCT || treeType->getStruct() == nullptr) return;
      for (TTypeLine& line : *treeType->getStruct()) {
        if (line.type != nullptr) sym->GetType().memberTypes.push_back(GetTypeFromTType(line.type));
      }
    };

    Creation c;
    const bool isArray = node->isArray();
    switch (qualifier) {
      case EvqTemporary:
      case EvqConst: {
        const SymbolType t = symbolType(true);
        // A structure lives in an indexable temporary; its id only marks it.
        const uint32_t ilId = t.dimension == SD_STRUCT ? 8192 : GetFreeTemp(t);
        c.symbol = new Symbol(t, SF_TEMP, ilId, isArray);
        break;
      }
      case EvqGlobal: {
        const SymbolType t = symbolType(true);
        c.symbol = new Symbol(t, SF_TEMP, GetFreeGlobalTemp(t), isArray);
        break;
      }
      case EvqAttribute: {
        const int limit = ProfileSelector() == 3 ? 16 : 32;
        if (treeType->getLocationId() > limit) {
          internalError("Too many attributes in Vertex Shader");
          c.symbol = temp(false);
          break;
        }
        if (AttributeHighPrecision()) makeHigh();
        c.symbol = make(SF_ATTRIBUTE, f.attributeCount, isArray);
        c.symbol->SetLocation(treeType->getLocationId());
        f.attributeCount += RegistersOf(c.symbol->GetType());
        f.attributes.push_back(c.symbol);
        break;
      }
      case EvqVaryingIn:
      case EvqVaryingOut: {
        if (VaryingHighPrecision()) makeHigh();
        const std::string name = node->getSymbol().c_str();
        int row = -1;
        for (int i = 0; i < kBuiltInVaryings; ++i) {
          if (name == sBuiltInVaryings[i].name) row = i;
        }
        if (row >= 0) {
          c.symbol = make(SF_BUILTIN_VARYING, static_cast<uint32_t>(row), isArray, false);
          f.varyings.push_back(c.symbol);
          break;
        }
        const TBasicType basic = treeType->getBasicType();
        if (qualifier == EvqVaryingIn && treeType->isFlat() && (basic == EbtInt || basic == EbtUInt)) makeHigh();
        c.symbol = make(SF_VARYING, f.varyingCount, isArray);
        c.symbol->SetFlatFlag(treeType->isFlat() ? 1 : 0);
        f.varyingCount += RegistersOf(c.symbol->GetType());
        if (named) f.varyings.push_back(c.symbol);
        f.declaredVaryings.push_back(c.symbol);
        memberTypes(c.symbol);
        if (qualifier == EvqVaryingOut && named) c.shadow = true;
        break;
      }
      case EvqUniform: {
        if (UniformHighPrecision()) makeHigh();
        const SymbolType t = symbolType(true);
        if (IsSamplerDimension(t.dimension)) {
          c.symbol = new Symbol(t, SF_UNIFORM, f.samplerCount, isArray);
          f.samplerCount += RegistersOf(t);
          f.samplers.push_back(c.symbol);
          break;
        }
        const uint32_t regs = RegistersOf(t);
        // The uniform bit is ORed in: a counter that reached it would alias
        // the first uniforms.
        if (uint64_t{f.uniformCount} + regs > kUniformBit) internalError("Too many uniform registers");
        c.symbol = new Symbol(t, SF_UNIFORM, (f.uniformCount & (kUniformBit - 1)) | kUniformBit, isArray);
        f.uniformCount += regs;
        f.uniforms.push_back(c.symbol);
        if (t.dimension == SD_STRUCT) {
          std::vector<ShUniformInfo> records;
          BuildUniformInfo(&records, treeType->getStruct(), 0);
          c.symbol->SetUniformInfo(records);
        }
        c.symbol->SetIntBool(IntegerOperations() && t.basicType == EbtBool ? 1 : 0);
        memberTypes(c.symbol);
        break;
      }
      case EvqFragOut: {
        c.symbol = make(SF_PCOLOR, 0, isArray);
        const int32_t location = treeType->getLocationId();
        c.symbol->SetLocation(location);
        c.symbol->SetLayout(static_cast<uint32_t>(treeType->getLayoutQualifier()));
        c.symbol->SetILID(static_cast<uint32_t>(location) < 4 ? static_cast<uint32_t>(location) : f.fragmentOutputCount);
        f.fragmentOutputCount += RegistersOf(c.symbol->GetType());
        f.fragmentOutputs.push_back(c.symbol);
        c.shadow = true;
        break;
      }
      case EvqUniformBlock:
      case EvqUniformBlockInstance: {
        if (UniformHighPrecision()) makeHigh();
        // A structure member of a block without instance name counts its
        // registers with the block's packing.
        const bool packed = qualifier == EvqUniformBlock && treeType->getBasicType() == EbtStruct;
        if (packed) treeType->setTranslated(true);
        c.symbol = make(SF_UNIFORM_BUFFER, f.uniformBlockCount, isArray);
        if (packed) treeType->setTranslated(false);
        c.symbol->SetName(node->getSymbol().c_str());
        const TString* typeName = treeType->getTypeName();
        if (typeName != nullptr) c.symbol->SetTypeName(typeName->c_str());
        if (qualifier == EvqUniformBlock) {
          c.symbol->SetDefaultUbo();
          SetDefaultUboSymbolLayout(node, c.symbol);
          AddUniformBufferSymbol(node, c.symbol, true);
        } else {
          SetUboSymbolLayout(node, c.symbol);
          AddUniformBufferSymbol(node, c.symbol, false);
        }
        break;
      }
      case EvqIn:
      case EvqInOut:
      case EvqConstReadOnly: {
        const SymbolType t = symbolType(true);
        if (IsSamplerDimension(t.dimension)) {
          if (f.parameterCount >= kSamplerParameterBit) internalError("Too many sampler parameters");
          c.symbol = new Symbol(t, SF_UNIFORM, (f.parameterCount & (kSamplerParameterBit - 1)) | kSamplerParameterBit,
                                isArray);
          f.parameterCount += 1;
          break;
        }
        const bool block = IsMatrixShape(t.dimension) || t.dimension == SD_STRUCT;
        if (block && node->getTranslatorFlag()) {
          const auto recorded = parameterBlocks.find(f.name);
          if (recorded != parameterBlocks.end() && recorded->second != nullptr) {
            c.symbol = recorded->second;
            c.found = true;
            break;
          }
        }
        c.symbol = new Symbol(t, SF_TEMP, GetFreeTemp(t), isArray);
        if (qualifier == EvqInOut) c.symbol->SetIsOutOrInOut(1);
        Symbol* argument = GetArgTemp(SymbolType(t), -1);
        if (c.symbol->GetIsArray()) {
          c.symbol->SetITempAssociation(static_cast<int>(itempCounter++), c.symbol->GetILID(), c.symbol->GetILID(),
                                        RegistersOf(t));
          f.temps.push_back(c.symbol);
        }
        if (!block) {
          // The local register receives the incoming argument.
          Operand a;
          a.symbol = argument;
          Operand d;
          d.symbol = c.symbol;
          Push(a);
          Push(d);
          AddVectorOp(IL_OP_MOV, 2);
          Pop();
        }
        break;
      }
      case EvqOut: {
        c.symbol = temp(isArray);
        c.symbol->SetIsOutOrInOut(1);
        f.argumentCounter += RegistersOf(c.symbol->GetType());
        break;
      }
      case EvqVertexID: {
        Symbol vertex(symbolType(true), SF_VERTEX_ID, 0, false);
        vertex.SetName(node->getSymbol().c_str());
        usesVertexID = 1;
        c.symbol = temp(isArray);
        // The driver keeps the base in the integer constant two below the
        // vertex-constant count. The Zentho target keeps integers in float
        // lanes and has no iadd: there the sum is a float add, exact while
        // it stays below 2^24, of the float constant six below the count,
        // the first below the five the binning pass's position export
        // takes from the top of the file.
        const uint32_t below = ForZenthoTarget() ? 6 : 2;
        const uint32_t constants = VertexConstantCount();
        if (constants < below) internalError("No constant register for gl_VertexID");
        TType baseType(EbtInt, EvqConst, 4);
        baseType.setPrecision(EbpHigh);
        Symbol base(GetTypeFromTType(&baseType), SF_CONSTANT, constants < below ? 0 : constants - below, false);
        Operand d;
        d.symbol = c.symbol;
        Operand srcs[2];
        srcs[0].symbol = &vertex;
        srcs[1].symbol = &base;
        AppendSimpleOpCode(f.code, ForZenthoTarget() ? IL_OP_ADD : IL_OP_I_ADD, d, srcs, 2, nullptr, true, false);
        break;
      }
      case EvqInstanceID:
        c.symbol = make(SF_INSTANCE_ID, 0, false);
        break;
      case EvqPosition:
        c.symbol = make(SF_POS, 0, false);
        c.shadow = true;
        break;
      case EvqPointSize:
        c.symbol = make(SF_SPRITE, 0, false, false);
        c.shadow = true;
        break;
      case EvqClipVertex:
        c.symbol = make(SF_CLIPVERTEX, 0, false);
        c.shadow = true;
        break;
      case EvqFace: {
        const SymbolType t = symbolType(true);
        c.symbol = new Symbol(t, SF_IMMEDIATE, GetFreeGlobalTemp(t), false);
        f.globals.push_back(c.symbol);
        break;
      }
      case EvqFragCoord:
        makeHigh();
        c.symbol = make(SF_FRAGCOORD, 0, false, false);
        f.readsFragCoord = 1;
        break;
      case EvqFragColor:
      case EvqFragData:
        c.symbol = make(SF_PCOLOR, 0, isArray);
        c.shadow = true;
        break;
      case EvqFragDepthEXT:
      case EvqFragDepth:
        c.symbol = make(SF_DEPTH, 0, false);
        c.shadow = true;
        break;
      case EvqFogBlend:
        c.symbol = make(SF_PS_OUT_FOG, 0, false);
        c.shadow = true;
        break;
      case EvqLineCoord:
        c.symbol = make(SF_PS_LINE_COORD, 0, false, false);
        break;
      case EvqFragDepthVec4:
        c.symbol = make(SF_DEPTH_VEC4, 0, false);
        c.shadow = true;
        break;
      default:
        internalError("Traversing a symbol with an unexpected qualifier");
        c.symbol = temp(false);
        break;
    }

    // Completion.
    s = c.symbol;
    s->SetName(node->getSymbol().c_str());
    s->SetARBType(GetARBTypeFromTType(treeType), isHalti());
    s->SetInvariantFlag(treeType->isInvariant() ? 1 : 0);
    s->SetFlatFlag(treeType->isFlat() ? 1 : 0);
    s->SetCentroidFlag(treeType->isCentroid() ? 1 : 0);
    const SymbolFreq freq = s->GetFreq();
    const uint32_t d = s->GetType().dimension;
    if ((d == SD_STRUCT || s->GetIsArray() || IsMatrixShape(d)) &&
        (freq == SF_VARYING || freq == SF_TEMP || freq == SF_PCOLOR || freq == SF_IMMEDIATE) &&
        s->GetITempILID() == -1) {
      s->SetITempAssociation(static_cast<int>(itempCounter++), s->GetILID(), s->GetILID(), s->GetRegisterUsed());
      // A global met first in the initialisers of the global function is
      // listed there: no other function creates it, and an indexable
      // temporary no function lists is never declared.
      if (named || qualifier == EvqGlobal) f.temps.push_back(s);
    }
    if (c.shadow) {
      // Every function writes and reads a global temporary; the output
      // itself is reached through the written-output list.
      Own(s);
      f.outputs.push_back(s);
      const SymbolType t = s->GetType();
      Symbol* shadow = new Symbol(t, SF_IMMEDIATE, GetFreeGlobalTemp(t), isArray);
      shadow->SetName(node->getSymbol().c_str());
      if (s->GetITempILID() != -1) {
        shadow->SetITempAssociation(s->GetITempILID(), shadow->GetILID(), shadow->GetILID(), s->GetITempSize());
      }
      if (named) f.globals.push_back(shadow);
      s = shadow;
    }
    if (qualifier == EvqGlobal) {
      globalVariables[id] = s;
      f.globals.push_back(s);
    } else if (qualifier == EvqVaryingOut && named) {
      f.globals.push_back(s);
    }
    if (!c.found) Own(s);
    f.localSymbols[id] = s;
  }

  Operand op;
  op.symbol = s;
  op.SetMask();
  Push(op);

  // A row-major matrix is read through a column-major copy.
  const SymbolType& type = s->GetType();
  if (IsMatrixShape(type.dimension) && !s->GetIsArray() &&
      (type.matrixLayout == EmlRowMajor || s->GetMatrixLayout() == EmlRowMajor)) {
    Operand t;
    t.symbol = GetNewTemp(SymbolType(type));
    t.SetMask();
    Push(t);
    ChangeMatrixLayout(0);
    SymbolType columnMajor = t.symbol->GetType();
    columnMajor.matrixLayout = EmlColumnMajor;
    t.symbol->SetType(columnMajor);
  }

  // A boolean uniform held as an integer reads as its truth value, on every
  // reference: each read sees the stored integer.
  if (IntegerOperations() && s->GetFreq() == SF_UNIFORM && s->GetIntBool() && !s->GetIsArray()) {
    Operand converted;
    AddIntToBoolConversionLogic(GetTypeFromNode(node), converted);
  }
}
