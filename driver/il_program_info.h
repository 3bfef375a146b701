// The one-pass summary of what a stage's IL uses: constant registers, outputs
// written, special inputs declared or read, texture units and their kinds, and
// relative addressing. Built from a stream before the stage compile; the stage
// processing and the patchers read and update it in place.
#pragma once

#include <stdint.h>

#include "driver/il_stream.h"

struct ILProgramInfo {
  // Scans `stream` (chip id of the compiler state: 50 cannot take texture units
  // 20 and above). The walk stops at the end of the stream, at an opcode it does
  // not know, and at an instruction whose words would pass the end; such an
  // instruction records nothing.
  ILProgramInfo(const __GLKYVILStream& stream, uint32_t chipId);

  uint32_t freeConstants[9];       // bit per float constant register 0-287, set = free
  uint32_t freeIntConstants[9];    // the same for integer constants (32 exist)
  uint32_t relativeConstants;      // a constant is read with relative addressing
  uint32_t colorWritten[8];
  uint32_t depthWritten;           // DEPTH or DEPTH_VEC4
  uint32_t fogWritten;             // PS_OUT_FOG
  uint32_t windowCoordDeclared;
  uint32_t pointCoordDeclared;
  uint32_t primCoordDeclared;
  uint32_t windowCoordUsed;        // set by the fragment patcher
  uint32_t windowCoordZWRead;
  uint32_t windowCoordXYRead;
  uint32_t derivativeConstantUsed;  // set by the fragment patcher
  int32_t positionInterpolator;    // varying slot carrying the position, -1 none
  uint32_t halfNormalizeConversion;
  uint32_t vertexExport;           // set around the vertex patcher
  uint32_t positionFromInput;      // set around the vertex patcher
  uint32_t rotation;               // copied from the parameters before the compile
  uint32_t samplerKind[32];        // per texture unit, the declared kind 0-4
  int32_t uniformEnd;              // highest register end over the stage's uniforms
  uint32_t unsupportedDestination;  // a destination with relative addressing
  uint32_t unsupportedDeclaration;  // a texture unit the target cannot take
  // Constant registers a patcher reserved from the top of the stage's range for
  // values the driver fills (same bit layout as `freeConstants`). Every
  // patcher run over this summary (one per vertex variant) may claim them
  // again; any other register whose free bit is clear cannot be claimed.
  uint32_t reservedConstants[9];

  // Marks the declared flag of a special input register type.
  void updateDeclarations(uint32_t regType);
  // Records one source operand; `modifier` is null when the token has no
  // modifier word.
  void useSrc(uint32_t source, const uint32_t* modifier);
  // Records a written output register.
  void useDst(uint32_t reg, uint32_t regType);
  // Records the destination (when `hasDestination`) and `sourceCount` sources
  // that follow the opcode token at `instruction`, and returns the position
  // behind them; null (with nothing recorded) when they would pass `end`.
  const uint32_t* scanGeneric(const uint32_t* instruction, const uint32_t* end,
                              bool hasDestination, uint32_t sourceCount);

 private:
  const uint32_t* scanOperands(const uint32_t* p, const uint32_t* end, bool hasDestination,
                               uint32_t sourceCount);
};
