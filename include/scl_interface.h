// The driver layer's compiler-state interface: the process-wide compiler state
// behind the scl functions, the input records of a compile and a link, and the
// shader object handed to the GL ES driver.
//
// This is a C++ header (the parameter block has a constructor); the entry
// points have C linkage. The compiler state is process-wide and unlocked:
// callers serialise every call.
#ifndef VORNIX_INCLUDE_SCL_INTERFACE_H
#define VORNIX_INCLUDE_SCL_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#define SCL_EXPORT __attribute__((visibility("default")))

struct sclProfile;
struct sclCompilerParams;
struct sclProgram;
struct sclProgramSet;
// The compiler state seen through the interface.
struct sclHandleTypeRec;
// A registered shader replacement seen through the interface; its value is
// the record's id.
struct sclShaderReplacemeTypeRec;

// The stage of an input shader.
enum sclShaderLanguageEnum : uint32_t {
  SCL_SHADER_LANGUAGE_VERTEX = 0,
  SCL_SHADER_LANGUAGE_FRAGMENT = 1,
};
// The form of an input shader's text.
enum sclFormatEnum : uint32_t {
  SCL_FORMAT_GLSL = 0,
};

// One source piece of an input shader: at most `length` bytes of `text`; the
// piece ends earlier at a NUL.
struct sclSourcePiece {
  int32_t length;
  const char* text;
};

// The most source pieces one compile takes.
#define SCL_MAX_SOURCE_PIECES 16

// One stage's input.
struct sclInputShader {
  const char* text;
  uint32_t length;
  uint32_t language;    // sclShaderLanguageEnum
  uint32_t format;      // sclFormatEnum
  uint32_t pieceCount;  // at most SCL_MAX_SOURCE_PIECES
  const sclSourcePiece* pieces;
};

// The shader object (48 bytes, general heap), owned by the driver until it
// hands it back. Every entry that takes one checks all four tag words.
struct SCL_Compiled_Program {
  uint32_t tag[4];
  char* source;            // 16: os_malloc'd copy of the compiled text, NUL-terminated
  uint32_t sourceLength;   // 24: bytes of that text; 0 marks an object unusable for linking
  uint32_t reserved28;
  sclProgram* program;     // 32: the compiled stage
  int32_t languageVersion;  // 40: 300 (ES 3.00), 0 (ES 1.00), -1 another directive
  uint32_t reserved44;
};

static_assert(sizeof(SCL_Compiled_Program) == 48, "shader object size");
static_assert(offsetof(SCL_Compiled_Program, tag) == 0, "shader object tag");
static_assert(offsetof(SCL_Compiled_Program, source) == 16, "shader object source");
static_assert(offsetof(SCL_Compiled_Program, sourceLength) == 24, "shader object source length");
static_assert(offsetof(SCL_Compiled_Program, program) == 32, "shader object program");
static_assert(offsetof(SCL_Compiled_Program, languageVersion) == 40, "shader object version");

// The kind tag of a shader object, in word order.
inline constexpr uint32_t sclCompiledProgramTag[4] = {0x59F96940u, 0x84A9914Au, 0x53924EE1u,
                                                      0xA41CE3D1u};

// The two shader objects of a link.
struct sclInputShaderPair {
  SCL_Compiled_Program* vertex;
  SCL_Compiled_Program* fragment;
};

extern "C" {

// The compiler state for `profile`, made by the first call and shared by
// reference count; null when it cannot be allocated (or without a profile).
SCL_EXPORT sclHandleTypeRec* sclInit(const sclProfile* profile);
// Drops one reference; the last one releases the state, the front end's
// extension preamble and the pool's free pages.
SCL_EXPORT void sclDestroy(sclHandleTypeRec* handle);
// Compiles one stage into a new program (status and info log inside); null for
// a language other than vertex or fragment, more than SCL_MAX_SOURCE_PIECES
// pieces or a piece of negative length.
SCL_EXPORT sclProgram* sclCompile(sclHandleTypeRec* handle, const sclInputShader* input,
                                  const sclCompilerParams* params);
// Releases a program from sclCompile; null is ignored.
SCL_EXPORT void sclFreeProgram(sclHandleTypeRec* handle, sclProgram* program);
// Registers a shader text and the text to use in its place; the handle
// identifies the record (null when it cannot be stored or an argument is null).
SCL_EXPORT sclShaderReplacemeTypeRec* sclRegisterShaderString(sclHandleTypeRec* handle,
                                                              const sclInputShader* shader,
                                                              const sclInputShader* replacement);
// Removes a registered record; a handle not registered changes nothing.
SCL_EXPORT void sclUnregisterShaderString(sclHandleTypeRec* handle,
                                          sclShaderReplacemeTypeRec* replacement);
// Links a vertex and a fragment shader object into a program set.
SCL_EXPORT sclProgramSet* sclLink(sclHandleTypeRec* handle, const sclInputShaderPair* pair,
                                  const sclCompilerParams* params);
// Logs a pair that the driver found in its own program cache.
SCL_EXPORT void sclLogCachedShaders(sclHandleTypeRec* handle, const sclInputShaderPair* pair,
                                    const sclCompilerParams* params);

}  // extern "C"

#endif  // VORNIX_INCLUDE_SCL_INTERFACE_H
