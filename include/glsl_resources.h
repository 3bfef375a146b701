// Resource limits and extension switches that the embedding driver hands to the
// GLSL front end once, before it compiles anything.
#ifndef VORNIX_INCLUDE_GLSL_RESOURCES_H
#define VORNIX_INCLUDE_GLSL_RESOURCES_H

#include <stdint.h>

#include <type_traits>

// Twelve limits, each named after the built-in constant it feeds, in this order.
struct ShImplementationConstants {
  int32_t gl_MaxVertexAttribs;
  int32_t gl_MaxVertexUniformVectors;
  int32_t gl_MaxVaryingVectors;
  int32_t gl_MaxVertexTextureImageUnits;
  int32_t gl_MaxCombinedTextureImageUnits;
  int32_t gl_MaxTextureImageUnits;
  int32_t gl_MaxFragmentUniformVectors;
  int32_t gl_MaxDrawBuffers;
  int32_t gl_MaxVertexOutputVectors;
  int32_t gl_MaxFragmentInputVectors;
  int32_t gl_MinProgramTexelOffset;
  int32_t gl_MaxProgramTexelOffset;
};

// Seven switches, non-zero meaning supported, one per optional extension the
// front end can announce, in this order.
struct ShExtensionSupport {
  int32_t GL_OES_standard_derivatives;
  int32_t GL_OES_texture_3D;
  int32_t GL_TVX_fog_blend;
  int32_t GL_TVX_line_coord;
  int32_t GL_EXT_frag_depth;
  int32_t GL_OES_EGL_image_external;
  int32_t TVX_EGL_image_external_layout_specifier;
};

static_assert(sizeof(ShImplementationConstants) == 12 * 4);
static_assert(sizeof(ShExtensionSupport) == 7 * 4);
static_assert(std::is_standard_layout_v<ShImplementationConstants> &&
              std::is_trivial_v<ShImplementationConstants>);
static_assert(std::is_standard_layout_v<ShExtensionSupport> &&
              std::is_trivial_v<ShExtensionSupport>);

#endif  // VORNIX_INCLUDE_GLSL_RESOURCES_H
