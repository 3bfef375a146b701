// Where the control words of a shader section stand. The vertex and fragment
// control records, the transform-feedback metadata and the constant and patch
// records are arrays of 32-bit words whose meaning differs by generation; the
// binary places them by word number, so the writer and the reader share these
// tables instead of naming fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx::program_binary {

// One stored word: its offset in the shader record and the control word it holds.
struct WordSlot {
  uint16_t offset;
  uint16_t word;
};

// Vertex shader record, kind 10: control words 0-4 at 8-24.
inline constexpr WordSlot kVertexTargetSlots[] = {
    {8, 0}, {12, 1}, {16, 2}, {20, 3}, {24, 4},
};

// Vertex shader record, kind 20 (the variant flags at 108 are not a control word).
inline constexpr WordSlot kVertexLaterSlots[] = {
    {40, 0},  {44, 1},  {48, 2},  {52, 3},  {56, 4},   {60, 5},   {64, 6},   {72, 7},   {76, 8},
    {80, 17}, {84, 9},  {88, 10}, {92, 11}, {96, 12},  {100, 13}, {112, 14}, {156, 15}, {160, 16},
};
inline constexpr uint32_t kVertexVariantFlagsOffset = 108;

// Transform-feedback metadata: five register and component pairs.
inline constexpr WordSlot kTfMetadataSlots[] = {
    {116, 0}, {120, 1}, {124, 2}, {128, 6}, {132, 3},
    {136, 7}, {140, 4}, {144, 8}, {148, 5}, {152, 9},
};

// Vertex shader record: the counts and the code stream.
namespace vsrec {
inline constexpr uint32_t kNumConstants = 4;
inline constexpr uint32_t kCodeKind = 28;
inline constexpr uint32_t kCodeSize = 32;
inline constexpr uint32_t kNumPatches = 36;
inline constexpr uint32_t kNumVaryingVectors = 104;
inline constexpr uint32_t kLast = 160;
}  // namespace vsrec

// Fragment shader record, kind 10: control words 0-6 at 8-32.
inline constexpr WordSlot kFragmentTargetSlots[] = {
    {8, 0}, {12, 1}, {16, 2}, {20, 3}, {24, 4}, {28, 5}, {32, 6},
};

// Fragment shader record, kind 20: words 16, 19 and 22 are not stored, and the
// variant flags stand at 248.
inline constexpr WordSlot kFragmentLaterSlots[] = {
    {48, 0},   {52, 1},   {56, 2},   {60, 3},   {64, 4},   {68, 5},   {72, 7},   {76, 8},
    {80, 10},  {84, 12},  {88, 13},  {92, 14},  {96, 15},  {100, 6},  {104, 17}, {108, 18},
    {112, 11}, {116, 20}, {120, 21}, {124, 29}, {128, 23}, {132, 24}, {136, 25}, {140, 26},
    {144, 27}, {148, 28}, {152, 30}, {156, 31}, {160, 32}, {164, 33}, {168, 34}, {172, 35},
    {176, 36}, {180, 37}, {184, 38}, {188, 39}, {192, 40}, {196, 41}, {200, 42}, {204, 43},
    {208, 44}, {212, 45}, {216, 46}, {220, 47}, {224, 48}, {228, 49}, {232, 50}, {236, 51},
    {240, 52}, {244, 53}, {252, 54}, {256, 9},
};
inline constexpr uint32_t kFragmentVariantFlagsOffset = 248;

namespace fsrec {
inline constexpr uint32_t kNumConstants = 4;
inline constexpr uint32_t kCodeKind = 36;
inline constexpr uint32_t kCodeSize = 40;
inline constexpr uint32_t kFlags = 44;
inline constexpr uint32_t kLast = 256;
}  // namespace fsrec

// Words of a record that the binary addresses by number. The records are
// trivially copyable word arrays, so they are read and written through memcpy.
template <class Record>
uint32_t RecordWord(const Record& record, size_t k) {
  static_assert(sizeof(Record) % 4 == 0);
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&record) + 4 * k, 4);
  return w;
}

template <class Record>
void SetRecordWord(Record& record, size_t k, uint32_t w) {
  static_assert(sizeof(Record) % 4 == 0);
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + 4 * k, &w, 4);
}

template <class Record>
constexpr size_t RecordWords() {
  return sizeof(Record) / 4;
}

}  // namespace vx::program_binary
