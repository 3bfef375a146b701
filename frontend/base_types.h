// Value lists of the front end's types: basic types, storage qualifiers,
// precisions and layout qualifiers, with their display names.
#pragma once

// Numbers the front end's types, qualifiers, precisions and layouts, and turns the first two into
// display text. The enumerator values double as indices into the name tables, so a new value needs
// its string at the same position and a higher count. The lookup functions take plain integers and
// check them against those counts before they index.
enum TBasicType : int {
  EbtVoid = 0,
  EbtFloat = 1,
  EbtInt = 2,
  EbtBool = 3,
  EbtUInt = 4,
  EbtSampler2D = 5,
  EbtSampler3D = 6,
  EbtSamplerCube = 7,
  EbtSampler2DShadow = 8,
  EbtSamplerCubeShadow = 9,
  EbtSampler2DArray = 10,
  EbtSampler2DArrayShadow = 11,
  EbtISampler2D = 12,
  EbtISampler3D = 13,
  EbtISamplerCube = 14,
  EbtISampler2DArray = 15,
  EbtUSampler2D = 16,
  EbtUSampler3D = 17,
  EbtUSamplerCube = 18,
  EbtUSampler2DArray = 19,
  EbtSamplerExternalOES = 20,
  EbtSampler2D601Y2R = 21,
  EbtSampler2D709Y2R = 22,
  EbtSampler2D601R2Y = 23,
  EbtSampler2D709R2Y = 24,
  EbtSampler2DY2Y = 25,
  EbtSamplerExternalYUYV = 26,
  EbtSamplerExternalUYVY = 27,
  EbtSamplerExternalNV21 = 28,
  EbtSamplerExternalNV12Tiled = 29,
  EbtSamplerExternalYV12 = 30,
  EbtSamplerExternalNV12 = 31,
  EbtStruct = 32,
  EbtUniformBuffer = 33,
  EbtBasicTypeCount = 34,
};

// Relies on the samplers forming one unbroken run, 5 to 31. A sampler added after
// EbtSamplerExternalNV12 would be missed unless this upper bound moves too.
inline bool IsSampler(int type) { return type >= EbtSampler2D && type <= EbtSamplerExternalNV12; }

enum TQualifier : int {
  EvqTemporary = 0,
  EvqGlobal = 1,
  EvqConst = 2,
  EvqAttribute = 3,
  EvqVaryingIn = 4,
  EvqVaryingOut = 5,
  EvqUniform = 6,
  EvqFragOut = 7,
  EvqUniformBlock = 8,          // block without instance name, and its members
  EvqUniformBlockInstance = 9,  // block with an instance name, and the instance
  EvqCentroidIn = 10,
  EvqCentroidOut = 11,
  EvqInput = 12,
  EvqOutput = 13,
  EvqIn = 14,
  EvqOut = 15,
  EvqInOut = 16,
  EvqConstReadOnly = 17,
  EvqVertexID = 18,
  EvqInstanceID = 19,
  EvqPosition = 20,
  EvqPointSize = 21,
  EvqClipVertex = 22,
  EvqFace = 23,
  EvqFragCoord = 24,
  EvqPointCoord = 25,
  EvqFragColor = 26,
  EvqFragDepthEXT = 27,
  EvqFragDepth = 28,
  EvqFragData = 29,
  EvqFogBlend = 30,
  EvqLineCoord = 31,
  EvqFragDepthVec4 = 32,
  EvqQualifierCount = 33,
};

// Values rise with precision, and 0 means that none was given, which is different from low.
enum TPrecision : int {
  EbpUndefined = 0,
  EbpLow = 1,
  EbpMedium = 2,
  EbpHigh = 3,
};

// The values jump from 0 to 3, so they can't index a dense table.
enum TLayout : int {
  ElqNone = 0,
  ElqRgb2Yuv601 = 3,
  ElqRgb2Yuv709 = 4,
  ElqYuv2Yuv = 5,
};

enum TBlockLayout : int {
  EblNone = 0,
  EblShared = 1,
  EblPacked = 2,
  EblStd140 = 3,
};

enum TMatrixLayout : int {
  EmlNone = 0,
  EmlColumnMajor = 1,
  EmlRowMajor = 2,
};

// Order must follow TBasicType exactly. A missing string would still compile: the later names
// would shift down and the last entry would be null.
inline constexpr const char* basicType2Str[EbtBasicTypeCount] = {
    "void",
    "float",
    "int",
    "bool",
    "uint",
    "sampler2D",
    "sampler3D",
    "samplerCube",
    "sampler2DShadow",
    "samplerCubeShadow",
    "sampler2DArray",
    "sampler2DArrayShadow",
    "isampler2D",
    "isampler3D",
    "isamplerCube",
    "isampler2DArray",
    "usampler2D",
    "usampler3D",
    "usamplerCube",
    "usampler2DArray",
    "samplerExternalOES",
    "sampler2D_601Y2R",
    "sampler2D_709_Y2R",
    "sampler2D_601_R2Y",
    "sampler2D_709_R2Y",
    "sampler2D_Y2Y",
    "YUYV samplerExternalOES",
    "UYVY samplerExternalOES",
    "NV21 samplerExternalOES",
    "NV12Tiled samplerExternalOES",
    "YV12 samplerExternalOES",
    "NV12 samplerExternalOES",
    "structure",
    "uniform buffer",
};

// Several qualifiers share a text, such as "varying" for both 4 and 5, so a name can't be mapped
// back to its value.
inline constexpr const char* qualifier2Str[EvqQualifierCount] = {
    "Temporary",
    "Global",
    "const",
    "attribute",
    "varying",
    "varying",
    "uniform",
    "fragout",
    "unknown qualifier",
    "unknown qualifier",
    "Centroid in",
    "Centroid out",
    "input",
    "output",
    "in",
    "out",
    "inout",
    "const",
    "gl_VertexID",
    "gl_InstanceID",
    "Position",
    "PointSize",
    "ClipVertex",
    "Face",
    "FragCoord",
    "unknown qualifier",
    "FragColor",
    "FragDepthEXT",
    "unknown qualifier",
    "FragData",
    "FogBlend",
    "LineCoord",
    "FragDepthVec4",
};

// Display names; values outside the tables print "unknown type" and
// "unknown qualifier".
constexpr const char* getBasicString(int type) {
  return type >= 0 && type < EbtBasicTypeCount ? basicType2Str[type] : "unknown type";
}
constexpr const char* getQualifierString(int q) {
  // Values 8, 9, 25 and 28 lie inside the table yet also read "unknown qualifier", so that text
  // doesn't prove a value out of range.
  return q >= 0 && q < EvqQualifierCount ? qualifier2Str[q] : "unknown qualifier";
}
