// The shape rules the linker's records use: the GL sampler type of a shape,
// the two registers-per-element rules, the components a vertex output row
// writes and the scalar components of a shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sh_link_records.h"
#include "translator/symbol.h"

// The GL sampler type of a sampler shape (dimensions 26-53); 0 for any other.
uint32_t SamplerGLType(uint32_t dimension);

// Registers of one element with row-major matrices counted by their rows: the
// rule of whole-uniform, attribute and IL-id counts.
uint32_t LayoutRegistersPerElement(const SymbolType& type);
// Registers of one element with every matrix counted by its columns and every
// sampler as 1: the rule of per-element uniform records.
uint32_t ColumnRegistersPerElement(const SymbolType& type);

// The components a vertex output row of the shape writes when it starts at
// the register field.
uint32_t OutputWriteMask(uint32_t dimension, uint32_t field);

// Scalar components of one element (a structure or block: its stored
// register count), times the array size.
int64_t ComponentCount(const SymbolType& type);

// Appends one record per member record, named by the prefix and the
// member's name (the name alone for a member of a block without instance
// name), at the member's registers plus the stage bases (-1 stays -1), with
// the used mask. Answers one more than the largest of highest and the stage
// registers written.
int buildStructUniforms(std::vector<ShUniformInfo>& out, const char* prefix, const std::vector<ShUniformInfo>& members,
                        int highest, int vertexBase, int fragmentBase, unsigned usedMask);
// qsort order of two uniform records: their names, byte by byte.
int CompareUniforms(const void* a, const void* b);
// 1 for the GL type of a sampler shape, 0 for any other.
int checkSamplerType(uint32_t type);
// The planes an external-image sampler shape is sampled in; 1 for every
// other shape.
uint32_t SamplerPlaneCount(uint32_t dimension);

// "%s[%d]" of a name and an element.
std::string ElementName(const std::string& name, int64_t element);
// Moving from one array element to the next: bits 1-30 move down one place,
// bit 30 becomes 0 and bit 31 keeps its value (a mask of element e taken
// modulo 32 keeps its top bit for every later element).
uint32_t NextElementMask(uint32_t mask);
