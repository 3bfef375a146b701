// The parse context of one GLSL compile: the state the preprocessor, the
// scanners and the grammar share, the front end's diagnostic routine, and the
// semantic checks and builders the grammar actions apply.
//
// Every check answers true when it found an error and reported it through
// error() (which also sets errorFlag), false when the construct is acceptable;
// parseVectorFields and parseMatrixFields answer the other way round (true for a
// valid selection). Callers go on parsing after a reported error.
#pragma once

#include <cstdint>
#include <deque>

#include "frontend/base_types.h"
#include "frontend/compiler_options.h"
#include "frontend/extension_support.h"
#include "frontend/info_sink.h"
#include "frontend/intermediate.h"
#include "frontend/pool_alloc.h"
#include "frontend/shader_language.h"
#include "frontend/symbol_table.h"
#include "frontend/types.h"

class CPPStruct;
class YYParser;
class AtomTable;

// The largest array size: sizes must fit the 16-bit size field of the
// grammar's type record.
inline constexpr int kLargestArraySize = 32767;

// The rows and columns a matrix field selection names.
struct TMatrixFields {
  bool wholeRow;
  bool wholeCol;
  int row;  // -1 when not given
  int col;  // -1 when not given
};

// How often each field name occurs in one structure's member list.
using TFieldNameCounts = TMap<TString, int>;

// Per nested control-flow statement: whether a label is allowed directly at that
// level. A pool container: the scanners leave a parse by jump.
using TLabelScopes = std::deque<bool, vornix_pool_allocator<bool>>;

class TParseContext {
 public:
  // The context of one compile: every field at its initial value, the precision
  // stacks from the stage and options, and the behaviour "disable" for every
  // supported extension.
  TParseContext(TSymbolTable& symt, TIntermediate& interm, EShLanguage lang, TInfoSink& sink,
                const TCompilerOptions& opts);
  // A context for running the preprocessor on its own (tools and tests): vertex
  // stage, options without a record, and an empty tree builder and symbol table
  // of its own in the pool.
  explicit TParseContext(TInfoSink& sink);
  TParseContext(const TParseContext&) = delete;
  TParseContext& operator=(const TParseContext&) = delete;

  // --- Diagnostics and state -------------------------------------------------

  // Appends "ERROR: ", the location, ": '", token, "' : ", reason, " ", the
  // extra text (formatted into at most 399 characters) and "\n" to the info
  // log; sets errorFlag and counts the error. Text from the shader goes in as an
  // argument of "%s", never as the format.
  void error(int line, const char* reason, const char* token, const char* extraInfoFormat, ...)
      __attribute__((format(printf, 5, 6)));
  void recover() { errorFlag = true; }
  void assignError(int line, const char* op, const TString& left, const TString& right);
  void unaryOpError(int line, const char* op, const TString& operand);
  void binaryOpError(int line, const char* op, const TString& left, const TString& right);
  void fragdataError(int line, const char* op, const TString& text);

  void initializeExtensionBehavior();
  TPrecision getFloatPrecision() const;
  TPrecision getDefFloatPrecision() const { return floatPrecisionStack.back(); }
  TPrecision getIntPrecision() const;
  TPrecision getDefIntPrecision() const { return intPrecisionStack.back(); }

  // --- Extension checks ------------------------------------------------------

  bool extensionSupportCheck(int line, uint32_t extensionMask, const char* name);
  bool extensionErrorCheck(int line, const char* extension);

  // --- Expression checks -----------------------------------------------------

  bool lValueErrorCheck(int line, const char* op, TIntermTyped* node);
  bool constErrorCheck(TIntermTyped* node);
  bool integerErrorCheck(TIntermTyped* node, const char* token);
  bool boolErrorCheck(int line, const TIntermTyped* node);
  bool constructorErrorCheck(int line, TIntermNode* node, TFunction& function, TOperator op, TType* type);
  TFunction* findFunction(int line, TFunction* call, bool* builtIn);
  bool switchStmtListCheck(TIntermAggregate* body);

  // --- Field selection and declaration checks --------------------------------

  bool parseVectorFields(const TString& compString, int vecSize, TVectorFields& fields, int line);
  bool parseMatrixFields(const TString& compString, int matSize, TMatrixFields& fields, int line);
  bool reservedErrorCheck(int line, const TString& identifier, bool alwaysCheck);
  bool globalErrorCheck(int line, bool global, const char* token);
  bool voidErrorCheck(int line, const TString& identifier, const TPublicType& type);
  bool boolErrorCheck(int line, const TPublicType& type);
  bool samplerErrorCheck(int line, const TPublicType& type, const char* reason);
  bool containsSampler(const TType& type);
  bool structQualifierErrorCheck(int line, const TPublicType& type, bool rejectVaryings);
  bool parameterSamplerErrorCheck(int line, TQualifier qualifier, const TType& type);
  bool insertBuiltInArrayAtGlobalLevel() { return false; }
  bool arraySizeErrorCheck(int line, TIntermTyped* expr, int& size);
  bool arrayQualifierErrorCheck(int line, const TPublicType& type);
  bool arrayTypeErrorCheck(int line, const TPublicType& type);
  bool arrayErrorCheck(int line, const TString& identifier, const TPublicType& type, TVariable*& variable);
  bool arraySetMaxSize(TIntermSymbol* node, TType* type, int size, bool updateFlag, int line);
  bool nonInitConstErrorCheck(int line, const TString& identifier, TPublicType& type);
  bool nonInitErrorCheck(int line, const TString& identifier, const TPublicType& type);
  bool paramErrorCheck(int line, TQualifier qualifier, TQualifier paramQualifier, TType* type);
  bool varyingTypeQualifierErrorCheck(int line, const char* token, const TPublicType& first,
                                      const TPublicType& second);

  // --- Initializers and constructors -----------------------------------------

  bool executeInitializer(int line, const TString& identifier, const TPublicType& pType,
                          TIntermTyped* initializer, TIntermNode*& intermNode, TVariable* variable = nullptr);
  bool areAllChildConst(TIntermAggregate* aggrNode);
  TIntermTyped* addConstructor(TIntermNode* node, const TType* type, TOperator op, TFunction* fnCall, int line);
  TIntermTyped* constructStruct(TIntermNode* node, const TType* type, int paramCount, int line, bool subset);
  TIntermTyped* constructBuiltIn(const TType* type, TOperator op, TIntermNode* node, int line, bool subset);
  TIntermTyped* foldConstConstructor(TIntermAggregate* aggrNode, const TType& type);
  TIntermTyped* addConstVectorNode(TVectorFields& fields, TIntermTyped* node, int line);
  TIntermTyped* addConstMatrixNode(int index, TIntermTyped* node, int line);
  TIntermTyped* addConstArrayNode(int index, TIntermTyped* node, int line);
  TIntermTyped* addConstStruct(const TString& identifier, TIntermTyped* node, int line);

  // --- The record ------------------------------------------------------------
  // Field order as the compile sets it up; the first three are set when the
  // parser creates the preprocessor and its atom table.

  CPPStruct* preprocessor = nullptr;
  YYParser* parser = nullptr;
  AtomTable* atomTable = nullptr;
  TIntermNode* treeRoot = nullptr;
  // Return type of the function whose body is being parsed.
  TType* currentFunctionType = nullptr;
  TIntermediate& intermediate;
  TSymbolTable& symbolTable;
  TInfoSink& infoSink;
  EShLanguage language;
  TCompilerOptions options;
  bool pragmaOptimize = true;
  bool pragmaDebug = false;
  // The one-word "GL_TVX_flat_varying" pragma was seen.
  bool flatVaryingPragma = false;
  TMap<TString, TString> pragmaTable;
  // Text the preprocessor assembles for its messages; empty between reports.
  TString preprocessorMessage;
  // Default precisions per scope; the last entry is the one in force.
  TVector<TPrecision> intPrecisionStack;
  TVector<TPrecision> floatPrecisionStack;
  uint32_t defaultBlockLayout = EblShared;
  uint32_t defaultMatrixLayout = EmlColumnMajor;
  uint32_t enabledExtensions = 0;
  int32_t structNestingLevel = 0;
  int32_t errorCount = 0;
  int32_t loopNestingLevel = 0;
  int32_t switchNestingLevel = 0;
  TLabelScopes caseLabelScopes;
  TLabelScopes defaultLabelScopes;
  // By extension index: 1 require, 2 enable, 3 warn, 4 disable, 0 unsupported.
  uint32_t extensionBehavior[kExtensionCount] = {};
  bool errorFlag = false;
  bool afterType = false;
  bool inTypeParen = false;
  bool functionReturnsValue = false;
  bool allowDoubleUnderscore = false;
  bool endOfInput = false;
  bool fragColorWritten = false;
  bool fragDataWritten = false;
  // Not part of the record above: the field-name counts of the member lists
  // being built, by list, so that a structure's duplicate-name check does not
  // walk its list again for every member declaration.
  TMap<const TTypeList*, TFieldNameCounts*> structFieldNames;
  // The type that the last structure specifier built. A member declaration of
  // a uniform block whose type specifier carries this very type defines the
  // structure inside the block (a structure named later is a copy held by its
  // symbol, never this pointer).
  const TType* lastDefinedStructure = nullptr;

 private:
  void setUp();
  // error() with an empty extra text.
  void report(int line, const char* reason, const char* token);
};

// The parse context of the compile that is running; null between compiles.
extern TParseContext* GlobalParseContext;
