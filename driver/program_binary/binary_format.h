// Layout constants of the program binary: a flat container of one linker data
// record, little-endian words at arbitrary byte offsets, masked strings, a
// section marker before every record. Shared by the writer and the reader.
#pragma once

#include <cstdint>

namespace vx::program_binary {

// Opens every record, the header's marker slot, the trailer and the end of file.
inline constexpr uint32_t kMarker = 0xBA5EBA11u;

// A masked string ends at the first stored byte 0xFF (the complemented NUL).
inline constexpr uint8_t kMaskedTerminator = 0xFF;

// Header words at fixed offsets.
namespace hdr {
inline constexpr uint32_t kTotalSize = 0;
inline constexpr uint32_t kChecksum = 4;
inline constexpr uint32_t kFormat0 = 8;     // 6
inline constexpr uint32_t kFormat1 = 12;    // 14
inline constexpr uint32_t kGeneration = 16; // 1 kind 10, 2 kind 20, 0 otherwise
inline constexpr uint32_t kKnownKind = 20;  // 1 for kind 10 or 20
inline constexpr uint32_t kOne0 = 24;
inline constexpr uint32_t kOne1 = 28;
inline constexpr uint32_t kZero = 32;
inline constexpr uint32_t kNumAttributes = 36;
inline constexpr uint32_t kNumUniforms = 40;
inline constexpr uint32_t kNumSamplers = 44;
inline constexpr uint32_t kNumVaryings = 48;
inline constexpr uint32_t kNumUniformBuffers = 52;
inline constexpr uint32_t kProgramWord0Kind10 = 56;
inline constexpr uint32_t kViewportBiasEntry = 60;
inline constexpr uint32_t kViewportBiasByte0 = 64;
inline constexpr uint32_t kViewportBiasByte1 = 68;
inline constexpr uint32_t kUsesDepthRange = 72;  // then eight depth-range registers to 104
inline constexpr uint32_t kProgramWord1Kind10 = 108;
inline constexpr uint32_t kProgramWordsKind20 = 112;  // program_words[0..5] at 112..132
inline constexpr uint32_t kProgramWordLast = 136;     // kind 10 word 2, kind 20 word 6
inline constexpr uint32_t kNumVertexVariants = 140;
inline constexpr uint32_t kNumFragmentVariants = 144;
inline constexpr uint32_t kMarkerSlot = 148;
inline constexpr uint32_t kNumTfVaryings = 152;
inline constexpr uint32_t kTfBufferMode = 156;
inline constexpr uint32_t kTfBufferSize = 160;  // four words to 172
inline constexpr uint32_t kShadingLanguage = 176;
inline constexpr uint32_t kNumOutputs = 180;
inline constexpr uint32_t kNumVaryingElements = 184;
inline constexpr uint32_t kSize = 188;
}  // namespace hdr

inline constexpr uint32_t kFormatWord0 = 6;
inline constexpr uint32_t kFormatWord1 = 14;
inline constexpr uint32_t kKindTarget = 10;  // the target generation
inline constexpr uint32_t kKindLater = 20;   // the later generation

// Fixed parts of the records (marker included), before their strings.
inline constexpr uint32_t kAttributeFixed = 32;
inline constexpr uint32_t kAttributeVariantSize = 72;
inline constexpr uint32_t kUniformFixed = 60;
inline constexpr uint32_t kSamplerFixed = 36;
inline constexpr uint32_t kVaryingFixed = 20;
inline constexpr uint32_t kOutputFixed = 36;
inline constexpr uint32_t kBlockFixed = 44;
inline constexpr uint32_t kTfVaryingFixed = 8;
inline constexpr uint32_t kVertexShaderRecord = 164;
inline constexpr uint32_t kFragmentShaderRecord = 260;
inline constexpr uint32_t kConstantRecord = 48;
inline constexpr uint32_t kVaryingVectorRecord = 36;
inline constexpr uint32_t kVertexPatchRecord = 32;

// Smallest stored size of each record: its fixed part and one terminator per
// string. A count from a binary is refused when count times this exceeds the
// bytes that are left, so a short binary cannot ask for a large allocation.
inline constexpr uint64_t kMinAttribute = kAttributeFixed + 1;
inline constexpr uint64_t kMinUniform = kUniformFixed + 2;
inline constexpr uint64_t kMinSampler = kSamplerFixed + 2;
inline constexpr uint64_t kMinVarying = kVaryingFixed + 1;
inline constexpr uint64_t kMinOutput = kOutputFixed + 2;
inline constexpr uint64_t kMinBlock = kBlockFixed + 2;
inline constexpr uint64_t kMinTfVarying = kTfVaryingFixed + 1;
// The trailer: a marker, two one-byte strings, the final marker.
inline constexpr uint64_t kMinTrailer = 4 + 1 + 1 + 4;

// Limits of the linker data record that a binary must respect.
inline constexpr uint32_t kMaxVariants = 5;       // slot arrays per stage, attribute variants
inline constexpr uint32_t kMaxTfVaryings = 64;    // room of the name and length arrays
inline constexpr uint32_t kMaxTargetCode = 18432; // kind-10 code stream cap

// Room reserved in the writer's output buffer before the first write.
inline constexpr uint32_t kWriterReserve = 8192;

// A stored u32 count taken as signed, as the loops over records take it: a
// count below 1 means no records.
inline constexpr int32_t Count(uint32_t stored) { return static_cast<int32_t>(stored); }

}  // namespace vx::program_binary
