// The front end's entry points: handles, ShCompile (built-ins, parse context,
// preprocessing and parsing of the preamble and the application's strings,
// translation) and ShLink, the info log and the linker queries.
#include "sh_interface.h"

#include <cstddef>

#include "frontend/builtins.h"
#include "frontend/grammar/yyparser.h"
#include "frontend/intermediate.h"
#include "frontend/parse_context.h"
#include "frontend/pool_alloc.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/byte_stream.h"
#include "frontend/shader_dump.h"
#include "frontend/shader_handles.h"
#include "frontend/symbol_table.h"
#include "platform/pvx.h"
#include "translator/il_linker.h"
#include "translator/translator.h"

// The driver layer fills the compile options by word position.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ShCompilerOptions, basePrecision) == 11 * 4);
static_assert(offsetof(ShCompilerOptions, intPrecisionWords) == 12 * 4);
static_assert(offsetof(ShCompilerOptions, optionWord14) == 14 * 4);
static_assert(offsetof(ShCompilerOptions, optionWord16) == 16 * 4);
static_assert(offsetof(ShCompilerOptions, sourceStringCount) == 52 * 4);
static_assert(offsetof(ShCompilerOptions, optionWord53) == 53 * 4);
static_assert(offsetof(ShCompilerOptions, integerOperations) == 55 * 4);
static_assert(offsetof(ShLinkerOptions, dumpProgram) == 8 * 4);
static_assert(offsetof(ShLinkerOptions, maxFragmentUniformVectors) == 15 * 4);
// This offset is in bytes, unlike the word positions above: 84 is word 21.
static_assert(offsetof(ShLinkerOptions, profileSelector) == 84);
#pragma GCC diagnostic pop
static_assert(sizeof(ShLinkerOptions) == 224);

namespace {

// Set by ShInitialize; nothing reads it.
int g_initialised = 0;

// The cast makes no run-time check, so the handle must hold the address of a TShHandleBase.
// ShConstructCompiler converts to that base before it returns a handle.
TShHandleBase* AsBase(ShHandle handle) { return static_cast<TShHandleBase*>(handle); }

// Null stands both for a null handle and for a handle of another kind, so callers need one test
// for the two cases.
TCompiler* AsCompiler(ShHandle handle) {
  return handle != nullptr ? AsBase(handle)->getAsCompiler() : nullptr;
}

TLinker* AsLinker(ShHandle handle) { return handle != nullptr ? AsBase(handle)->getAsLinker() : nullptr; }

// The linker's answer, or noLinker when the handle is not a linker.
template <class Query>
int AskLinker(ShHandle handle, int noLinker, Query query) {
  TLinker* linker = AsLinker(handle);
  return linker != nullptr ? query(*linker) : noLinker;
}

TPrecision HighOrMedium(uint32_t highSwitch) { return highSwitch != 0 ? EbpHigh : EbpMedium; }

void AppendCount(TInfoSinkBase& info, const char* before, int count, const char* after) {
  // The buffer must take the whole line. The longest use here, the compilation error message,
  // needs about 60 characters even with the widest int.
  char text[160];
  os_snprintf(text, sizeof text, "%s%d%s", before, count, after);
  info.append(text);
}

// Parses the preamble and the application's strings and, when asked, hands
// the tree to the translator. preambleFailed is set when the preamble did not
// parse (the compile is then abandoned).
bool ParseAndTranslate(TCompiler& compiler, YYParser& parser, TParseContext& context,
                       const char* const* strings, int count, const ShCompilerOptions* options,
                       bool& preambleFailed) {
  TInfoSinkBase& info = compiler.getInfoSink().info;
  char* preamble[1] = {const_cast<char*>(GetExtensionDefs())};
  // The preamble is parsed by a call of its own, ahead of the application's strings and with 0 as
  // the last argument where theirs has 1. It leaves its definitions in the same context and parser
  // for the second call.
  if (parser.ParseStrings(preamble, nullptr, 1, context, 0) != 0) {
    preambleFailed = true;
    return false;
  }
  // The readers never write the source text.
  char** source = const_cast<char**>(strings);
  const int parsed = parser.ParseStrings(source, nullptr, count, context, 1);
  // The root is fetched whether or not parsing succeeded, so that a tree left by a failed parse is
  // still removed at the end.
  TIntermNode* root = context.treeRoot;
  bool result = false;
  // A parse failure is tested before the missing tree, so a broken shader that left no tree is
  // reported as an error and not as an empty shader.
  if (parsed != 0) {
    AppendCount(info, "ERROR: ", context.errorCount, " compilation errors.  No code generated.\n\n");
  } else if (root == nullptr) {
    // The result stays false here: ShCompile answers 0 for an empty shader although the log line
    // is a warning.
    AppendCount(info, "WARNING: ", context.errorCount, " Empty shader. No code generated.\n\n");
  } else if (context.options.generateCode == 0) {
    info.append("No errors.  No code generation or linking was requested.");
    info.append("\n");
    result = true;
  } else {
    // The three steps work on the same tree in turn: postProcess, then the patcher's traversal,
    // then compile, which alone decides the result. A new tree pass has to run before compile to
    // have an effect on the generated code.
    context.intermediate.postProcess(root, compiler.getLanguage());
    TKyvASTPatcher patcher(compiler.getLanguage(), compiler.getInfoSink(), options);
    patcher.TraverseNode(root);
    result = compiler.compile(root);
  }
  if (root != nullptr) context.intermediate.remove(root);
  return result;
}

// Everything of one compile that lives in the pool, from the symbol table to
// the release of the parser; every way out goes through the same clean-up.
bool CompileInPool(TCompiler& compiler, const char* const* strings, int count, const ShCompilerOptions* options,
                   bool& preambleFailed) {
  // This is a reference to the options held by the compiler, so ShCompile has to store them before
  // it calls this function.
  const TCompilerOptions& compileOptions = compiler.getCompilerOptions();
  TInfoSink& sink = compiler.getInfoSink();
  const EShLanguage stage = compiler.getLanguage();
  const bool es300 = compileOptions.glslVersion == 300;

  // The table and the other locals are destroyed when this function returns, which is before
  // ShCompile releases the pool. Moving the release in here would pull memory away from objects
  // still alive.
  TSymbolTable table;
  table.setUniqueId(0);
  // The table receives an address inside the caller's record, not a compiler-held one, so that
  // record has to stay in place for the whole compile.
  table.setBuiltinPrecision(options != nullptr ? &options->builtinFunctionPrecision : nullptr);
  table.setIsEs300(es300 ? 1 : 0);
  // This level takes the built-ins; the unique id, precision and version settings are made before
  // any of them is declared.
  table.push();
  DeclareBuiltIns(table, stage, compileOptions);

  TIntermediate intermediate(sink);
  // The context holds pool containers; it is destroyed explicitly before the
  // symbol table's last levels go.
  TParseContext* context = new (vx_pool_detail::PoolAllocateOrAbort(sizeof(TParseContext)))
      TParseContext(table, intermediate, stage, sink, compileOptions);
  // Only the exact version 300 selects YY3Parser; any other value, such as 100, gets YY2Parser.
  // The parser comes from new and not from the placement form used for the context, hence the
  // delete below.
  YYParser* parser = es300 ? static_cast<YYParser*>(new YY3Parser) : new YY2Parser;
  GlobalParseContext = context;

  bool result = false;
  // Zero means that the set-up failed. The code then skips parsing but still reaches the clean-up
  // below with a false result.
  if (parser->InitializeState(*context) == 0) {
    sink.info.append("INTERNAL ERROR: The preprocessor could not be set up\n");
  } else {
    parser->InitPreprocessor();
    // A second level is opened above the built-ins, and the depth range uniform and the shader's
    // own globals come after it. The check that follows only logs a message; the compile goes on.
    table.push();
    if (table.getLevelCount() >= 3) sink.info.append("INTERNAL ERROR: Wrong symbol table level\n");
    InitDepthRangeUniform(table);
    result = ParseAndTranslate(compiler, *parser, *context, strings, count, options, preambleFailed);
  }

  while (table.getLevelCount() > 1) table.pop();
  // The parser is finished and deleted while the context and the lowest table level still exist.
  // The loop above has already popped the other levels, including any that an aborted parse left
  // open.
  parser->FinalizePreprocessor();
  parser->PaDestroyLexer();
  delete parser;
  // Placement new has no matching delete: the destructor is run by hand, and the memory itself
  // goes back when ShCompile releases the pool.
  context->~TParseContext();
  while (!table.isEmpty()) table.pop();
  GlobalParseContext = nullptr;
  return result;
}

// The collected compilers of one link and the link itself; false at the first
// refusal.
bool LinkInPool(ShHandle linkHandle, const ShHandle handles[], int count, ShLinkerOptions* options) {
  // The list's storage is in the pool, so it has to be gone before ShLink calls popAll; returning
  // from this function ensures that.
  TVector<TCompiler*> compilers;
  for (int i = 0; i < count; ++i) {
    TCompiler* compiler = AsCompiler(handles[i]);
    // One null or non-compiler handle refuses the whole link, before the linker's log has been
    // touched.
    if (compiler == nullptr) return false;
    compilers.push_back(compiler);
  }
  TLinker* linker = AsLinker(linkHandle);
  if (linker == nullptr) return false;
  TInfoSinkBase& info = linker->getInfoSink().info;
  // The log is emptied before the shaders are checked, so a refusal for missing object code stands
  // alone in it.
  info.erase();
  for (TCompiler* compiler : compilers) {
    if (!compiler->linkable()) {
      info.append("ERROR: ");
      info.append("Not all shaders have valid object code.");
      info.append("\n");
      return false;
    }
  }
  if (options == nullptr) return false;
  // The linker works on a copy, so changes it makes to the options do not reach the caller's
  // record. The dump switch below is read from the caller's record.
  ShLinkerOptions copy = *options;
  const bool result = linker->link(compilers, copy);
  // The dump reads the compiler list, which lives in the pool: it is written
  // before the pool is released.
  if (options->dumpProgram != 0) {
    DumpProgram(linkHandle, handles, count, result, compilers, linker);
  }
  return result;
}

}  // namespace

// Translates the caller's record into the compiler's own form. With a null record the result is
// simply a default-constructed TCompilerOptions.
TCompilerOptions CompilerOptionsFrom(const ShCompilerOptions* options) {
  TCompilerOptions copy;
  if (options == nullptr) return copy;
  copy.generateCode = options->generateCode;
  // These three switches are reduced to 0 or 1, so a given 5 is stored as 1. The words assigned
  // without a test keep their given value.
  copy.allowDoubleUnderscore = options->allowDoubleUnderscore != 0 ? 1 : 0;
  copy.optionFlag2 = options->optionWord2 != 0 ? 1 : 0;
  copy.optionFlag3 = options->optionWord3 != 0 ? 1 : 0;
  copy.optionPointer = options->optionPointer;
  copy.optionWord53 = options->optionWord53;
  copy.integerOperations = options->integerOperations;
  copy.forceHighPrecision = options->forceHighPrecision;
  copy.samplerHighPrecision = options->samplerHighPrecision;
  copy.expressionHighPrecision = options->expressionHighPrecision;
  copy.precisionWord2 = options->precisionWord2;
  copy.varyingHighPrecision = options->varyingHighPrecision;
  copy.builtinHighPrecision = options->builtinHighPrecision;
  copy.optionWord14 = options->optionWord14;
  copy.optionWord15 = options->optionWord15;
  copy.optionWord16 = options->optionWord16;
  // The four precisions are derived from switches that are also kept as given: forceHighPrecision
  // 0 yields EbpMedium, and 1 or any other nonzero value yields EbpHigh.
  copy.defaultFragmentPrecision = HighOrMedium(options->forceHighPrecision);
  copy.varyingPrecision = HighOrMedium(options->varyingHighPrecision);
  copy.uniformPrecision = HighOrMedium(options->samplerHighPrecision);
  copy.builtinPrecision = HighOrMedium(options->builtinHighPrecision);
  copy.reserved = 0;
  copy.glslVersion = options->glslVersion;
  constexpr int kSlots = static_cast<int>(sizeof(copy.sourceStrings) / sizeof(copy.sourceStrings[0]));
  int n = options->sourceStringCount;
  // The count is clamped to the slots of the copy: -3 becomes 0, and kSlots + 2 becomes kSlots,
  // with the last two strings dropped without a message. The clamped count is the one stored.
  if (n < 0) n = 0;
  if (n > kSlots) n = kSlots;
  for (int i = 0; i < n; ++i) copy.sourceStrings[i] = options->sourceStrings[i];
  copy.sourceStringCount = n;
  return copy;
}

extern "C" {

int ShInitialize() {
  g_initialised = 1;
  return 1;
}

int ShFinalize() {
  // Drops the preamble but leaves the limits and switches alone. A compile after this point sees
  // an empty preamble until ShSetResourceLimits builds it again.
  CleanupExtensionDefs();
  ReleaseKeptStageFunctions();
  GetGlobalPoolAllocator().flushMem();
  AtomTable::ReleaseKeptStorage();
  ByteStream::ReleaseKeptMemory();
  return 1;
}

// The limits and switches are shared by all compilers, and the preamble is fetched at each
// compile. A call therefore affects later compiles, also those on handles that already exist.
int ShSetResourceLimits(const ShImplementationConstants* limits, const ShExtensionSupport* extensionSupport) {
  Initialize(limits, extensionSupport);
  return 1;
}

ShHandle ShConstructCompiler(EShLanguage language, int version) {
  TCompiler* compiler = ConstructCompiler(language, version);
  return compiler != nullptr ? static_cast<TShHandleBase*>(compiler) : nullptr;
}

ShHandle ShConstructLinker(EShExecutable kind, int debugOptions, int version) {
  return ConstructLinker(kind, debugOptions, version);
}

ShHandle ShConstructUniformMap() { return ConstructUniformMap(); }

void ShDestruct(ShHandle handle) {
  // Deletes through the base type, so one function serves compilers, linkers and uniform maps. The
  // handle must not be used afterwards.
  if (handle != nullptr) delete AsBase(handle);
}

int ShCompile(ShHandle handle, const char* const* strings, int count, ShCompilerOptions* options) {
  TCompiler* compiler = AsCompiler(handle);
  if (compiler == nullptr) return 0;
  compiler->getInfoSink().info.erase();
  compiler->getInfoSink().debug.erase();
  // With no strings the call succeeds at once, with both logs already emptied. The stored options
  // are left as they were.
  if (count == 0) return 1;

  TPoolAllocator& pool = GetGlobalPoolAllocator();
  // Compiles and links share this pool and release everything in it at both ends. Neither may
  // start while the other still uses pool memory.
  pool.popAll();
  compiler->setCompilerOptions(CompilerOptionsFrom(options));
  bool preambleFailed = false;
  const bool result = CompileInPool(*compiler, strings, count, options, preambleFailed);
  pool.popAll();
  // The dump runs after the pool is released, so it must not depend on the symbol table or the
  // tree. It is written for failed compiles too, except when the preamble itself did not parse.
  if (!preambleFailed && options != nullptr && options->dumpShader != 0) {
    DumpShader(handle, strings, count, result, compiler);
  }
  GlobalParseContext = nullptr;
  return result ? 1 : 0;
}

int ShLink(ShHandle linkHandle, const ShHandle compileHandles[], int count, ShLinkerOptions* options) {
  // These refusals come before the pool is touched and write nothing to a log.
  if (linkHandle == nullptr || count <= 0 || compileHandles == nullptr) return 0;
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  pool.popAll();
  const bool result = LinkInPool(linkHandle, compileHandles, count, options);
  pool.popAll();
  return result ? 1 : 0;
}

const char* ShGetInfoLog(ShHandle handle) {
  if (handle == nullptr) return nullptr;
  TShHandleBase* base = AsBase(handle);
  TInfoSink* sink = nullptr;
  // The handle is asked for each kind in turn, and the first non-null answer supplies the sink. A
  // new kind of handle needs its own branch here, or its log comes back as null.
  if (TCompiler* compiler = base->getAsCompiler()) {
    sink = &compiler->getInfoSink();
  } else if (TLinker* linker = base->getAsLinker()) {
    sink = &linker->getInfoSink();
  } else if (TUniformMap* map = base->getAsUniformMap()) {
    sink = &map->getInfoSink();
  }
  if (sink == nullptr) return nullptr;
  // The debug text is joined into the info sink itself, so the returned pointer refers to storage
  // owned by the handle and holds only until that log changes or the handle is destroyed.
  sink->info.append(sink->debug.str());
  return sink->info.c_str();
}

// Accepts any handle, null included, and does nothing.
void ShSetEncryptionMethod(ShHandle) {}

const void* ShGetExecutable(ShHandle handle, EShLanguage stage) {
  TLinker* linker = AsLinker(handle);
  return linker != nullptr ? linker->getObjectCode(stage) : nullptr;
}

int ShGetExecutableSize(ShHandle handle, EShLanguage stage) {
  // A handle that is not a linker has size 0, which matches the null pointer from ShGetExecutable.
  return AskLinker(handle, 0, [&](TLinker& l) { return l.getObjectCodeSize(stage); });
}

int ShGetUniformLocation(ShHandle handle, EShLanguage stage, const char* name) {
  // -1 stands for a handle that is not a linker; otherwise the linker's answer is passed on
  // unchanged.
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetUniformOffset(name, stage); });
}

int ShGetUniformType(ShHandle handle, EShLanguage stage, const char* name) {
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetUniformType(name, stage); });
}

int ShGetAttributeLocation(ShHandle handle, EShLanguage stage, const char* name) {
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetAttributeOffset(name, stage); });
}

int ShGetAttributeType(ShHandle handle, EShLanguage stage, const char* name) {
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetAttributeType(name, stage); });
}

int ShGetUniformStoreSize(ShHandle handle, EShLanguage stage) {
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetUniformStoreSize(stage); });
}

// The list queries answer 0 after filling count and list.
int ShGetSamplers(ShHandle handle, int& count, ShSamplerInfo** list) {
  // The comma runs the query for its effect and then yields 0. When the handle is not a linker,
  // the query is never run, so count and list keep their old values.
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetSamplerList(count, list), 0; });
}

int ShGetOutputs(ShHandle handle, int& count, ShOutputInfo** list) {
  return AskLinker(handle, -1, [&](TLinker& l) { return l.GetFsOutputList(count, list), 0; });
}

int ShGetUniforms(ShHandle handle, int& count, ShUniformInfo** list) {
  // A handle that is not a linker gives 1 here but -1 in ShGetSamplers and ShGetOutputs, so a
  // caller should compare with 0 and not test the sign.
  return AskLinker(handle, 1, [&](TLinker& l) { return l.GetUniformList(count, list), 0; });
}

int ShGetUniformBuffers(ShHandle handle, int& count, ShUniformBufferInfo** list) {
  return AskLinker(handle, 1, [&](TLinker& l) { return l.GetUniformBufferList(count, list), 0; });
}

int ShGetVarying(ShHandle handle, int& count, ShVaryingInfo** list) {
  return AskLinker(handle, 1, [&](TLinker& l) { return l.GetVaryingList(count, list), 0; });
}

int ShGetAttributes(ShHandle handle, int& count, ShAttributeInfo** list) {
  return AskLinker(handle, 1, [&](TLinker& l) { return l.GetAttributeList(count, list), 0; });
}

int ShGetVaryingElementCount(ShHandle handle, int& count) {
  // Follows the list queries: 0 once count is filled, and 1 with count untouched when the handle
  // is not a linker.
  return AskLinker(handle, 1, [&](TLinker& l) { return l.GetVaryingSizeInElements(count), 0; });
}

}  // extern "C"
