// The program link: the call graphs of both stages, the merge of every
// function's symbols into one map per kind and stage, the checks of the pair
// against each other and against the chip, the register numbering and
// uniform packing, the sampler numbering, the final IL of each stage and the
// record lists. ES 1.00 and ES 3.00 share the sequence; the ES 3.00 link adds
// fragment outputs, attribute locations and uniform blocks, and runs on
// through a failed pair check so the final streams of a failed link exist.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "translator/il_linker.h"
#include "translator/kyv_compiler.h"

namespace {

// The working data of one link. It owns the Symbol copies of every map and
// frees them whichever way the link ends.
struct LinkWork {
  SymbolMapByName varyings[2];
  SymbolMapByName declaredVaryings[2];
  SymbolMapByName uniforms[2];
  SymbolMapByName attributes;
  SymbolMapByName outputs[2];
  SymbolMapByName samplers[2];
  SymbolMapByName globals[2];
  SymbolMapById temps[2];
  SymbolMapById constArrays[2];
  SymbolMapByName fragmentOutputs;
  SymbolMapByName uniformBlocks[2];
  // Per stage: its samplers are declared as texture stages (its translator
  // wrote the texld family).
  bool textureStages[2] = {false, false};
  // Not owned: the translators' own Symbols.
  std::vector<Symbol*> translatorSymbols[2];
  std::map<std::string, std::vector<Symbol*>> blockMembers[2];

  std::vector<KyvFunction*> functions[2];
  int globalFunctionCount[2] = {0, 0};
  std::vector<std::string> externalSamplerNames[2];
  int32_t firstGlobalId[2] = {0, 0};
  int32_t nextId[2] = {0, 0};
  int32_t uniformRegisters[2] = {0, 0};
  std::vector<int32_t> loopBase[2];
  std::vector<int32_t> tempBase[2];
  std::vector<int32_t> constBase[2];
  std::vector<uint32_t> declarations[2];
  std::vector<uint32_t> prologue[2];

  LinkWork() = default;
  LinkWork(const LinkWork&) = delete;
  LinkWork& operator=(const LinkWork&) = delete;
  ~LinkWork() {
    for (int s = 0; s < 2; ++s) {
      TKyvLinker::DestroySymbolMap(varyings[s]);
      TKyvLinker::DestroySymbolMap(declaredVaryings[s]);
      TKyvLinker::DestroySymbolMap(uniforms[s]);
      TKyvLinker::DestroySymbolMap(outputs[s]);
      TKyvLinker::DestroySymbolMap(samplers[s]);
      TKyvLinker::DestroySymbolMap(globals[s]);
      TKyvLinker::DestroySymbolMap(temps[s]);
      TKyvLinker::DestroySymbolMap(constArrays[s]);
      TKyvLinker::DestroySymbolMap(uniformBlocks[s]);
    }
    TKyvLinker::DestroySymbolMap(attributes);
    TKyvLinker::DestroySymbolMap(fragmentOutputs);
  }
};

bool Has(const SymbolMapByName& map, const char* name) { return map.find(name) != map.end(); }

Symbol* Entry(const SymbolMapByName& map, const char* name) {
  auto it = map.find(name);
  return it != map.end() ? it->second : nullptr;
}

// The chip models that lack a depth output, by profile selector; null for a
// model that has it.
const char* DepthVec4Message(int32_t profile) {
  switch (profile) {
    case 4: return "Error: Vornix (TM) Quendo does not support gl_FragDepth_vec4_MEBA.\n";
    case 3: return "Error: Vornix (TM) Sotrel does not support gl_FragDepth_vec4_MEBA.\n";
    case 0: return "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth_vec4_MEBA.\n";
    default: return nullptr;
  }
}

const char* DepthMessage(int32_t profile, bool halti) {
  switch (profile) {
    case 1:
      return halti ? "Error: Vornix (TM) Ruvek does not support gl_FragDepth.\n"
                   : "Error: Vornix (TM) Ruvek does not support gl_FragDepthEXT.\n";
    case 0:
      return halti ? "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepth.\n"
                   : "Error: Vornix (TM) Ivmo/Ivmox does not support gl_FragDepthEXT.\n";
    default: return nullptr;
  }
}

std::string OverflowMessage(const char* stage, int32_t limit) {
  char number[40];
  std::snprintf(number, sizeof number, "%d", limit);
  return std::string("Error: uniform variables in ") + stage + " shader do not fit in " + number + " vectors.\n";
}

}  // namespace

// The options pointer is the caller's record, valid only during the call.
bool TKyvLinker::link(TVector<TCompiler*>& compilers, ShLinkerOptions& linkOptions) {
  const bool linked = LinkProgram(false, compilers, linkOptions);
  options = nullptr;
  return linked;
}

bool TKyvLinkerHalti::link(TVector<TCompiler*>& compilers, ShLinkerOptions& linkOptions) {
  const bool linked = LinkProgram(true, compilers, linkOptions);
  options = nullptr;
  return linked;
}

bool TKyvLinker::LinkProgram(bool halti, TVector<TCompiler*>& compilers, ShLinkerOptions& linkOptions) {
  clear();
  options = &linkOptions;
  // A flag a previous link cleared must not carry into this one: it would
  // make this program's vertex stage overwrite its own position.
  writesPosition = true;
  stageErrorBytes[0] = stageErrorBytes[1] = 0;
  TInfoSink& sink = getInfoSink();
  TInfoSinkBase& info = sink.info;
  LinkWork w;

  // Call graphs. Anything that is not one of our translators cannot be
  // linked, like a translator without valid object code.
  std::vector<TKyvCompiler*> translators;
  for (TCompiler* c : compilers) {
    TKyvCompiler* t = c != nullptr && c->linkable() ? dynamic_cast<TKyvCompiler*>(c) : nullptr;
    if (t == nullptr) return false;
    const int language = t->getLanguage();
    if (halti && (language == 0 || language == 1)) {
      const std::vector<Symbol*>& created = t->GetOwnedSymbols();
      w.translatorSymbols[language].insert(w.translatorSymbols[language].end(), created.begin(), created.end());
    }
    if (!callGraph[language == 1 ? 1 : 0].addFunctionSet(t->GetFunctions(), sink)) return false;
    translators.push_back(t);
  }
  if (!callGraph[0].resolve(sink) || !callGraph[1].resolve(sink)) return false;

  for (int s = 0; s < 2; ++s) w.functions[s] = callGraph[s].getFunctions();
  for (TKyvCompiler* t : translators) {
    const int language = t->getLanguage();
    const int s = language == 1 ? 1 : 0;
    if (language == 0 || language == 1) w.externalSamplerNames[s] = t->externalSamplers;
    if (halti && language == 0) usesVertexID = t->usesVertexID != 0;
    // A stage whose lookups are the texld family reads texture stage
    // declarations.
    if (language == 0 || language == 1) w.textureStages[s] = t->textureStageLookups != 0;
    w.functions[s].insert(w.functions[s].begin(), &t->GetGlobalFunction());
    ++w.globalFunctionCount[s];
  }

  // Merge. Every merge of every function runs; the messages of one function
  // follow in a fixed order.
  bool ok = true;
  bool usesFragCoord = false;
  for (int s = 0; s < 2; ++s) {
    for (KyvFunction* f : w.functions[s]) {
      if (f->readsFragCoord != 0) usesFragCoord = true;
      const bool varying = CheckTypeAddUnique(w.varyings[s], f->varyings, sink);
      const bool uniform = CheckTypeAddUnique(w.uniforms[s], f->uniforms, sink);
      const bool attribute = CheckTypeAddUnique(w.attributes, f->attributes, sink);
      const bool output = CheckTypeAddUnique(w.outputs[s], f->outputs, sink);
      const bool sampler = CheckTypeAddUnique(w.samplers[s], f->samplers, sink);
      const bool global = CheckTypeAddUnique(w.globals[s], f->globals, sink);
      const bool temp = CheckTypeAddUnique(w.temps[s], f->temps, sink);
      const bool fragmentOutput = !halti || CheckTypeAddUnique(w.fragmentOutputs, f->fragmentOutputs, sink);
      const bool block = !halti || !f->name.empty() || CheckTypeAddUnique(w.uniformBlocks[s], f->uniformBlocks, sink);
      const bool constArray = CheckTypeAddUnique(w.constArrays[s], f->constArrays, sink);
      const bool declared = CheckTypeAddUnique(w.declaredVaryings[s], f->declaredVaryings, sink);
      if (!varying) info.append("Error: A Varying has been declared with more than one type.\n");
      if (!uniform) info.append("Error: An Uniform has been declared with more than one type.\n");
      if (!attribute) info.append("Error: An Attribute has been declared with more than one type.\n");
      if (!output) info.append("Error: An Output has been declared with more than one type.\n");
      if (!sampler) info.append("Error: A Sampler has been declared with more than one type.\n");
      if (!global) info.append("Error: A Global has been declared with more than one type.\n");
      if (!temp) info.append("Error: A compiler temporary variable has been declared with more than one type.\n");
      if (!fragmentOutput) info.append("Error: A Fragment Shader output has been declared with more than one type\n");
      if (!block) info.append("Error: A UBO has been declared with more than one type\n");
      if (!constArray) info.append("Error: An array of constants has been declared with more than one type.\n");
      if (!declared) info.append("Error: A Varying has been declared with more than one type.\n");
      ok = ok && varying && uniform && attribute && output && sampler && global && temp && fragmentOutput && block &&
           constArray && declared;
      if (static_cast<int64_t>(f->argumentRegisterCount) > w.firstGlobalId[s]) {
        w.firstGlobalId[s] = static_cast<int32_t>(std::min<uint32_t>(f->argumentRegisterCount, INT32_MAX));
      }
    }
  }
  for (int s = 0; s < 2; ++s) w.nextId[s] = AssignILIds(w.globals[s], w.firstGlobalId[s]);

  // The pair checks.
  bool checksPassed = true;
  if (!halti) {
    if (Has(w.globals[1], "gl_FragColor") && Has(w.globals[1], "gl_FragData")) {
      AppendStageError(1, "Error: shader writes to both 'gl_FragColor' and 'gl_FragData'; only one can be written to.\n");
      ok = false;
    }
    if (Has(w.varyings[1], "gl_PointCoord") && Has(w.varyings[1], "gl_LineCoord")) {
      AppendStageError(1, "Error: shader reads from both 'gl_PointCoord' and 'gl_LineCoord'; only one can be read from.\n");
      checksPassed = false;
    } else if (!ok) {
      checksPassed = false;
    } else if (!CheckTransformFeedback(linkOptions, w.outputs[0]) ||
               !CheckVaryingMatch(w.varyings[0], w.varyings[1], w.declaredVaryings[0], w.outputs[0],
                                  linkOptions.tfVaryings) ||
               !CheckUniformMatch(w.uniforms[0], w.uniforms[1])) {
      checksPassed = false;
    } else {
      AssignAttributeILIds(w.attributes);
    }
  } else {
    const bool attributes =
        ok && CheckTransformFeedback(linkOptions, w.outputs[0]) &&
                            static_cast<TKyvLinkerHalti*>(this)->CheckAttributeList(w.attributes);
    const bool varyings = CheckVaryingMatch(w.varyings[0], w.varyings[1], w.declaredVaryings[0], w.outputs[0],
                                            linkOptions.tfVaryings);
    const bool uniforms = CheckUniformMatch(w.uniforms[0], w.uniforms[1]);
    AssignAttributeILIds(w.attributes);
    checksPassed = attributes && varyings && uniforms;
  }

  Symbol* killSymbol = Entry(w.globals[1], killRegisterName);
  Symbol* frontFacingSymbol = Entry(w.globals[1], "gl_FrontFacing");
  bool fragmentOutputWritten = !halti && (Has(w.globals[1], "gl_FragColor") || Has(w.globals[1], "gl_FragData"));
  if (!Has(w.globals[0], "gl_Position")) writesPosition = false;

  // The depth outputs the chip models lack.
  const int32_t profile = linkOptions.profileSelector;
  bool chipFailed = false;
  if (Has(w.globals[1], "gl_FragDepth_vec4_MEBA")) {
    if (const char* message = DepthVec4Message(profile)) {
      AppendStageError(1, message);
      chipFailed = true;
    } else {
      fragmentOutputWritten = true;
    }
  }
  if (Has(w.globals[1], halti ? "gl_FragDepth" : "gl_FragDepthEXT")) {
    if (const char* message = DepthMessage(profile, halti)) {
      AppendStageError(1, message);
      chipFailed = true;
    } else {
      fragmentOutputWritten = true;
    }
  }
  if (chipFailed) {
    if (halti) return false;
    checksPassed = false;
  }

  for (int s = 0; s < 2; ++s) {
    int64_t loops = 0;
    for (KyvFunction* f : w.functions[s]) {
      w.loopBase[s].push_back(static_cast<int32_t>(loops));
      loops += f->loopCount;
    }
  }

  // Uniform packing against this link's limits; the overflow messages name
  // the limits that were applied.
  for (int s = 0; s < 2; ++s) {
    std::vector<Symbol*> sorted;
    CreateSortedSymbols(sorted, w.uniforms[s]);
    const int32_t limit = s == 0 ? linkOptions.maxVertexUniformVectors : linkOptions.maxFragmentUniformVectors;
    w.uniformRegisters[s] = sorted.empty() ? 0 : PackVariables(sorted, 0, limit, false);
  }
  if (w.uniformRegisters[0] == -2) {
    AppendStageError(0, OverflowMessage("vertex", linkOptions.maxVertexUniformVectors).c_str());
    checksPassed = false;
  }
  if (w.uniformRegisters[1] == -2) {
    AppendStageError(1, OverflowMessage("fragment", linkOptions.maxFragmentUniformVectors).c_str());
    return false;
  }
  if (halti ? w.uniformRegisters[0] == -2 : !checksPassed) return false;

  AssignILIDsToITemps(w.temps[0], w.varyings[0]);
  AssignILIDsToITemps(w.temps[1], w.varyings[1]);

  // Sampler numbering: one numbering for the program, or one per stage.
  auto assign = [&](Symbol* sampler, int id, int s, int& count) {
    if (halti) {
      AssignHaltiSamplerILIDs(*sampler, id, w.declarations[s], count, w.textureStages[s]);
    } else {
      AssignSamplerILIDs(sampler, id, w.declarations[s], count);
    }
  };
  if (profile >= 0 && profile <= 2) {
    hvk_set names;
    for (int s = 0; s < 2; ++s) {
      for (const auto& entry : w.samplers[s]) names.insert(entry.first);
    }
    int64_t n = 0;
    for (const std::string& name : names.names()) {
      int count = 1;
      for (int s = 0; s < 2; ++s) {
        if (Symbol* sampler = Entry(w.samplers[s], name.c_str())) assign(sampler, static_cast<int>(n), s, count);
      }
      n += count;
    }
  } else if (profile == 3 || profile == 4) {
    for (int s = 0; s < 2; ++s) {
      int64_t n = 0;
      for (auto& [name, sampler] : w.samplers[s]) {
        if (sampler == nullptr) continue;
        int count = 1;
        assign(sampler, static_cast<int>(n), s, count);
        n += count;
      }
    }
  }
  if (halti) {
    static_cast<TKyvLinkerHalti*>(this)->AddUniformBufferDeclaration(w.uniformBlocks, w.translatorSymbols,
                                                                     w.declarations, w.blockMembers);
  }

  // The register tables of every function.
  SymbolMapByName noBlocks;
  for (int s = 0; s < 2; ++s) {
    int64_t t = int64_t{w.nextId[s]} - 8192;
    int64_t k = w.uniformRegisters[s];
    for (KyvFunction* f : w.functions[s]) {
      w.tempBase[s].push_back(static_cast<int32_t>(t));
      w.constBase[s].push_back(static_cast<int32_t>(k));
      t += f->tempCount;
      k += f->literalConstantCount;
      f->generateTables(w.uniforms[s], w.varyings[s], w.globals[s], w.attributes, w.samplers[s],
                        halti ? w.uniformBlocks[s] : noBlocks);
    }
    uniformStoreSize[s] = static_cast<int32_t>(k);
  }

  // The constant arrays, and the constant matrices of their own, by the
  // stage's number of their first register: a
  // translator numbers an array's definitions within its function, and the
  // patch moves them by the function's constant base, as it does every
  // literal definition. The literal packing matches the arrays with the
  // definitions by those numbers.
  for (int s = 0; s < 2; ++s) {
    SymbolMapById rebased;
    for (size_t i = 0; i < w.functions[s].size() && i < w.constBase[s].size(); ++i) {
      const KyvFunction* f = w.functions[s][i];
      if (f == nullptr) continue;
      for (const Symbol* a : f->constArrays) {
        if (a == nullptr || a->GetITempILID() < 0) continue;
        const int64_t key = int64_t{a->GetITempILID()} + w.constBase[s][i];
        if (key < 0 || key > 0xFFFF || rebased.count(static_cast<int32_t>(key)) != 0) continue;
        rebased[static_cast<int32_t>(key)] = new Symbol(a);
      }
      for (const Symbol* m : f->constMatrices) {
        if (m == nullptr) continue;
        const int64_t key = int64_t{m->GetILID()} + w.constBase[s][i];
        if (key < 0 || key > 0xFFFF || rebased.count(static_cast<int32_t>(key)) != 0) continue;
        rebased[static_cast<int32_t>(key)] = new Symbol(m);
      }
    }
    TKyvLinker::DestroySymbolMap(w.constArrays[s]);
    w.constArrays[s].swap(rebased);
  }

  AddRegisterDeclarations(w.prologue, w.declarations, w.attributes, w.varyings, usesFragCoord, killSymbol,
                          frontFacingSymbol, translators.empty() ? nullptr : translators.back());
  const bool outputsWritten = fragmentOutputWritten || (halti && !w.fragmentOutputs.empty());
  for (int s = 0; s < 2; ++s) {
    if (generateFinalCode(objectCode[s], w.functions[s], w.globalFunctionCount[s], w.tempBase[s], w.constBase[s],
                          w.loopBase[s], s, w.declarations[s], w.prologue[s], w.samplers[s], outputsWritten,
                          w.outputs[s], w.globals[s], w.temps[s], w.constArrays[s], killSymbol) != 0) {
      return false;
    }
  }

  if (halti) static_cast<TKyvLinkerHalti*>(this)->PlaceUniformBlockConstants(w.uniformBlocks, w.uniformRegisters);

  CreateAttributeList(w.attributes);
  CreateUniformList(w.uniforms[0], w.uniforms[1]);
  CreateSamplerList(w.samplers[0], w.samplers[1], w.externalSamplerNames[0], w.externalSamplerNames[1]);
  if (!halti) return CreateOutputList(w.outputs[0], w.outputs[1]);
  if (!checksPassed) return false;
  return CreateOutputList(w.outputs[0], w.outputs[1]) &&
         static_cast<TKyvLinkerHalti*>(this)->CreateUniformBufferList(w.uniformBlocks[0], w.uniformBlocks[1],
                                                                      w.blockMembers[0], w.blockMembers[1]);
}
