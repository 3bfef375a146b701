// The description of a texture built-in call: which kind of access it is
// with and without its optional last argument, its flags and where its
// texel offset is; one row per texture operator.
#pragma once

#include <cstdint>

#include "il_opcodes.h"

// The kind of texture access a sampler call makes.
enum TexType : int {
  TEX_SAMPLE = 0,            // plain sample
  TEX_BIAS = 1,              // one extra scalar: a bias, or an explicit level with the lod flag
  TEX_GRADIENTS = 2,         // explicit gradients
  TEX_COMPARE_GRADIENTS = 3, // explicit gradients of the depth-compare built-ins
  TEX_LOD = 4,               // explicit level of detail
  TEX_SIZE = 5,              // size query
  TEX_FETCH = 6,             // texel fetch
};

struct SamplerCallDescription {
  TexType withOptional;
  TexType withoutOptional;
  bool projective;
  bool shadow;
  bool lod;
  bool offset;
  // Position of the offset argument counted from the sampler (1-based); 0
  // when the call has none.
  int offsetArgument;
};

// The description of a texture operator (178-329), or null for every other
// operator, 257-259 included.
const SamplerCallDescription* FindSamplerCall(int op);

// The GLSL name of a texture operator (178-329), or null for every other
// operator.
const char* TextureFunctionName(int op);

// The external-image sampler shapes (sampled plane by plane).
bool IsExternalImage(uint32_t dimension);

// texld, texldb or texldd by the access kind, with the operand count
// (destination and sources); false for the kinds the older instructions do
// not have.
bool OlderTextureInstruction(TexType texType, ILOpCode& op, int& count);

// The packed immediate texel offset of a constant: byte i holds component i
// as a signed value with one fraction bit, (value & 0x7F) << 1; floats are
// truncated toward zero first. At most four components are packed.
class TIntermConstantUnion;
uint32_t PackTexelOffset(TIntermConstantUnion* constant);
