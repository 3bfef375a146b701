/*
 * Links a compiled vertex and fragment shader into a program set and releases such sets. The path
 * runs from the compile statuses of both stages through ShLink to the IL processing of the
 * fragment stage and then of the vertex stage, which takes settings from the fragment result. A
 * failure on the way usually still gives a set, whose programs carry status, log and note; null is
 * left for missing arguments, a linker that could not be made or storage that ran out. A
 * successful set owns the linker, while the failure paths destruct it themselves.
 */
#include "driver/program_link.h"

#include <cstdio>
#include <new>

#include "driver/debug_dumps.h"
#include "driver/linker_data_assembly.h"
#include "driver/stage_failure.h"
#include "driver/stage_il_processing.h"
#include "platform/pvx.h"
#include "translator/il_linker.h"

namespace {

// The option bit of the linker factory that makes a kill take a scalar
// condition.
constexpr int kScalarKillOption = 0x10;
// The linker's three register tables: eight unassigned entries, then the
// values the linker starts from.
constexpr int32_t kRegisterTableInit[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 256};

void AppendToStageLog(const sclCompilerParams& params, uint32_t stage, const char* text,
                      const char* more = nullptr) {
  // The log is opened and closed for each message; without a file the message is dropped and the
  // link goes on.
  FILE* f = OpenStageLog(params, stage);
  if (f == nullptr) return;
  fputs(text, f);
  if (more != nullptr) fputs(more, f);
  fclose(f);
}

// A set whose programs carry the statuses, the log and the failure note of a
// stage that could not be linked.
sclProgramSet* FailedSet(uint32_t chipId, uint32_t vertexStatus, uint32_t fragmentStatus,
                         const char* log, const char* note) {
  sclProgramSet* set = new (std::nothrow) sclProgramSet;
  if (set == nullptr) return nullptr;
  set->vertex = new (std::nothrow) sclProgram(chipId);
  set->fragment = new (std::nothrow) sclProgram(chipId);
  // Both allocations are tested together because __free_program_set copes with either pointer
  // being null.
  if (set->vertex == nullptr || set->fragment == nullptr) {
    __free_program_set(set);
    return nullptr;
  }
  set->vertex->stage = SCL_SHADER_LANGUAGE_VERTEX;
  set->fragment->stage = SCL_SHADER_LANGUAGE_FRAGMENT;
  // A stage with status 0 leaves a null slot and keeps its fresh program untouched: statuses (0,
  // 2) give {null, fragment}, so only the fragment program receives the log and the note.
  sclProgram* failed[2] = {vertexStatus != 0 ? set->vertex : nullptr,
                           fragmentStatus != 0 ? set->fragment : nullptr};
  for (sclProgram* p : failed) {
    if (p == nullptr) continue;
    p->status = p == set->vertex ? vertexStatus : fragmentStatus;
    p->statusDetail = 0;
    p->infoLog.append(log);
    NoteStageFailure(p, note);
  }
  return set;
}

// A program whose compile failed has a null translator, so link asks for the handles only after
// both status checks.
ShHandle TranslatorOf(const SCL_Compiled_Program* object) {
  return object != nullptr && object->program != nullptr ? object->program->translator : nullptr;
}

const char* TranslatorLog(const SCL_Compiled_Program* object) {
  if (object == nullptr || object->program == nullptr) return "";
  // A failed compile dropped its translator; its log stayed on the program.
  return object->program->infoLog.c_str();
}

// A program of a set: what its stage compile left, then what every program
// owns.
void FreeProgram(sclProgram* program) {
  // Must come first, since freeProgram deletes the program that holds these results.
  ReleaseStageCompileResults(program);
  sclState::freeProgram(program);
}

}  // namespace

ShHandle sclCreateLinker(uint32_t profileId, int32_t languageVersion) {
  const bool scalarKill = profileId == SCL_PROFILE_TOLVI_55 || profileId == SCL_PROFILE_TOLVI_100;
  return ShConstructLinker(0, scalarKill ? kScalarKillOption : 0, languageVersion);
}

ShLinkerOptions MakeLinkerOptions(const sclCompilerParams& params) {
  // Value-initialized, so a field not assigned below is zero.
  ShLinkerOptions o{};
  o.linkWord0 = 0;
  for (int i = 0; i < 6; ++i) o.precisionWords[i] = params.precisionWords[i];
  o.dumpProgram = params.logToFiles;
  o.intPrecisionWords[0] = params.intPrecisionWords[0];
  o.intPrecisionWords[1] = params.intPrecisionWords[1];
  o.maxVertexAttribs = static_cast<int32_t>(params.maxVertexAttribs);
  o.maxVaryingVectors = static_cast<int32_t>(params.maxVaryingVectors);
  o.maxDrawBuffers = static_cast<int32_t>(params.maxDrawBuffers);
  o.maxVertexUniformVectors = static_cast<int32_t>(params.maxVertexUniformVectors);
  o.maxFragmentUniformVectors = static_cast<int32_t>(params.maxFragmentUniformVectors);
  o.tfVaryings = params.tfVaryings;
  o.tfLimits = params.tfLimits;
  o.laterGenWord = params.laterGenWord;
  o.profileSelector = static_cast<int32_t>(params.profileSelector);
  // Each register table starts from the same 11 values.
  for (auto& table : o.registerTables) {
    for (int i = 0; i < 11; ++i) table[i] = kRegisterTableInit[i];
  }
  return o;
}

sclProgramSet* sclState::link(const sclInputShaderPair& pair, const sclCompilerParams& params) {
  // The vertex stage gets this copy: the fragment stage may ask it to deliver
  // the window coordinate.
  sclCompilerParams vertexParams = params;
  ShHandle linker = sclCreateLinker(profile.profileId, params.languageVersion);
  if (linker == nullptr) return nullptr;

  // The dump precedes the status check, so it also runs for a shader that failed to compile.
  DumpFragmentShader(pair.fragment, params);
  // CheckProgram answers 1 for a null program, so a missing object passes here and reaches ShLink
  // as a null translator. If both stages failed to compile, only the fragment is reported, because
  // this return comes before the vertex check.
  if (CheckProgram(pair.fragment != nullptr ? pair.fragment->program : nullptr) == 0) {
    sclProgramSet* set = FailedSet(chipId, 0, 2, TranslatorLog(pair.fragment),
                                      "the shader did not compile");
    AppendToStageLog(params, 1, "Internal Error: cannot open fragment shader log file.\n");
    ShDestruct(linker);
    return set;
  }
  DumpVertexShader(pair.vertex, params);
  DumpScDevShaderPair(&pair, params);
  if (CheckProgram(pair.vertex != nullptr ? pair.vertex->program : nullptr) == 0) {
    sclProgramSet* set = FailedSet(chipId, 2, 0, TranslatorLog(pair.vertex),
                                      "the shader did not compile");
    AppendToStageLog(params, 0, "Internal error: cannot open vertex shader log file.\n");
    ShDestruct(linker);
    return set;
  }
  ShDumpCachedShaderStats(params.cacheLogging, false);

  ShLinkerOptions options = MakeLinkerOptions(params);
  const ShHandle translators[2] = {TranslatorOf(pair.fragment), TranslatorOf(pair.vertex)};
  const int linked = ShLink(linker, translators, 2, &options);
  const char* linkLog = ShGetInfoLog(linker);
  // The log is later appended and written with fputs, which needs a real string.
  if (linkLog == nullptr) linkLog = "";
  if (linked == 0) {
    // A link that failed on a limit of one stage fails that stage alone.
    auto* kyvLinker = dynamic_cast<TKyvLinker*>(static_cast<TShHandleBase*>(linker));
    // A linker of another type gives -1, which blames both stages.
    const int stage = kyvLinker != nullptr ? kyvLinker->FailedStage() : -1;
    // Stage 0 is the vertex stage here: 0 gives statuses (2, 0), 1 gives (0, 2), and any other
    // value gives (2, 2).
    sclProgramSet* set =
        FailedSet(chipId, stage == 1 ? 0 : 2, stage == 0 ? 0 : 2, linkLog, "the pair did not link");
    char line[128];
    os_snprintf(line, sizeof line,
                "Error: failed to link vertex shader #%d and fragment shader #%d\n",
                static_cast<int>(vsShaderNum) - 1, static_cast<int>(fsShaderNum) - 1);
    // The link log is passed separately, so the 128 bytes of `line` do not cut it short.
    for (uint32_t stage = 0; stage < 2; ++stage) AppendToStageLog(params, stage, line, linkLog);
    // Destructed only after the last use of linkLog, which was obtained from this linker.
    ShDestruct(linker);
    return set;
  }

  // A stage whose IL could not be processed fails the link; it gets a
  // program of its own so that the log can say which stage it was.
  sclProgram* fragment = sclProcessFragmentShaderIL(linker, this, params, backEndHandle);
  if (fragment == nullptr) {
    sclProgramSet* set = FailedSet(chipId, 0, 1, "", "the fragment IL could not be processed");
    ShDestruct(linker);
    return set;
  }
  // This has to sit between the two stage compiles: the slot is known only once the fragment is
  // processed, and the vertex compile reads it from its parameters. A slot of 5, for example,
  // becomes positionVarying 5, while the caller's params stay unchanged.
  if (fragment->windowCoordVarying != 0) {
    vertexParams.positionToVarying = 1;
    vertexParams.positionVarying = fragment->windowCoordSlot;
  }
  sclProgram* vertex = sclProcessVertexShaderIL(linker, this, vertexParams, backEndHandle);
  // Unlike a fragment failure, this one keeps the processed fragment and the linker: a substitute
  // vertex program with status 1 goes into the ordinary set below.
  if (vertex == nullptr) {
    vertex = new (std::nothrow) sclProgram(chipId);
    if (vertex != nullptr) {
      vertex->stage = SCL_SHADER_LANGUAGE_VERTEX;
      vertex->status = 1;
      vertex->statusDetail = 0;
      NoteStageFailure(vertex, "the vertex IL could not be processed (its attribute or varying usage)");
    }
  }
  // Null when either the substitute vertex program or the set could not be allocated. No set owns
  // the parts yet, so the vertex chain, the fragment and the linker are released one by one.
  sclProgramSet* set = vertex != nullptr ? new (std::nothrow) sclProgramSet : nullptr;
  if (set == nullptr) {
    for (sclProgram* p = vertex; p != nullptr;) {
      sclProgram* next = p->nextVariant;
      FreeProgram(p);
      p = next;
    }
    FreeProgram(fragment);
    ShDestruct(linker);
    return nullptr;
  }
  set->vertex = vertex;
  set->fragment = fragment;
  // From here the set owns the linker, and __free_program_set destructs it.
  set->linker = linker;
  return set;
}

void __free_program_set(sclProgramSet* set) {
  if (set == nullptr) return;
  for (sclProgram* p = set->vertex; p != nullptr;) {
    // Read before FreeProgram deletes `p`.
    sclProgram* next = p->nextVariant;
    FreeProgram(p);
    p = next;
  }
  // Null when FailedSet could not allocate the fragment program. Only the vertex side is walked as
  // a variant chain.
  if (set->fragment != nullptr) FreeProgram(set->fragment);
  // Null for a set from FailedSet, whose linker link destructs itself.
  ShDestruct(set->linker);
  delete set;
}

extern "C" sclProgramSet* sclLink(sclHandleTypeRec* handle, const sclInputShaderPair* pair,
                                  const sclCompilerParams* params) {
  if (handle == nullptr || pair == nullptr || params == nullptr) return nullptr;
  // The handle is the sclState pointer that sclInit cast, so no other kind of handle may be
  // passed.
  return reinterpret_cast<sclState*>(handle)->link(*pair, *params);
}
