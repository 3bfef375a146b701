// The failure notes behind the link log's stage lines, for the statuses that
// the stage processing sets without a shader pair that would reach them
// through the entry table: 7 (a relative-addressed destination), 10 (no
// varying slot for the window coordinate, where the fragment patch has
// already stopped) and 11 (a texture unit the target cannot take). The entry writes the line of StageFailureLine for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/kvask_stage_compile.h"
#include "driver/linker_data_assembly.h"
#include "driver/stage_failure.h"
#include "driver/stage_il_processing.h"
#include "link_double.h"
#include "tests/driver_patch/patch_fixture.h"
#include "tests/support/first_light_streams.h"

namespace {

using iltest::Op;
using linktest::Attribute;
using linktest::ListLinker;
using linktest::RecordingBackEnd;
using linktest::Varying;

constexpr uint32_t kVec4 = 0x8B52;

iltest::Tokens SampleIL(const char* name) {
  for (const iltest::Sample& s : iltest::PatchSamples())
    if (s.name == name) return s.tokens;
  return {};
}

std::string Line(const sclProgram& p, const char* stage) {
  char line[256];
  StageFailureLine(p, stage, line, sizeof line);
  return line;
}

void FreeChain(sclProgram* program) {
  while (program != nullptr) {
    sclProgram* next = program->nextVariant;
    ReleaseStageCompileResults(program);
    sclState::freeProgram(program);
    program = next;
  }
}

class StageFailureNotes : public ::testing::Test {
 protected:
  StageFailureNotes() : state_(iltest::ProfileOf(iltest::ProfileFor(50, 1))) {
    params_.vertexConstantCount = 256;
    params_.fragmentConstantCount = 256;
    params_.maxVaryingVectors = 8;
    for (uint32_t i = 0; i < 8; ++i) params_.drawBufferMap[i] = i;
    linker_.vertexIL = SampleIL("vertex");
    linker_.fragmentIL = SampleIL("fragment");
    linker_.attributes.push_back(Attribute("a_pos", kVec4, 0, 0));
  }
  void TearDown() override { FreeChain(fragment_); }
  sclProgram* Fragment() {
    fragment_ =
        sclProcessFragmentShaderIL(linker_.handle(), &state_, params_, state_.backEndHandle);
    return fragment_;
  }

  sclState state_;
  sclCompilerParams params_;
  ListLinker linker_;
  RecordingBackEnd backEnd_;
  sclProgram* fragment_ = nullptr;
};

TEST_F(StageFailureNotes, NoVaryingSlotLeftForTheWindowCoordinate) {
  for (uint32_t r = 0; r < 5; ++r) linker_.varyings.push_back(Varying("v", kVec4, r));
  params_.maxVaryingVectors = 5;
  ASSERT_NE(Fragment(), nullptr);
  EXPECT_EQ(fragment_->status, 10u);
  // The patch stopped first, for the same want of a slot, and its own text
  // is the one the line gives.
  EXPECT_EQ(Line(*fragment_, "Fragment"),
            "Fragment shader failed: the IL patch failed (SCL_NO_FREE_INTERP_FOR_POSITION): no free varying "
            "slot for the fragment position.\n");
}

TEST_F(StageFailureNotes, ATextureUnitTheTargetCannotTake) {
  linker_.fragmentIL = {iltest::kLang, iltest::kPixelVersion,
                        IL_OP_DCLPT | (20u << 16) | (3u << 24), Op(IL_OP_ENDMAIN), Op(IL_OP_END)};
  ASSERT_NE(Fragment(), nullptr);
  EXPECT_EQ(fragment_->status, 11u);
  EXPECT_EQ(Line(*fragment_, "Fragment"),
            "Fragment shader failed: unsupported declaration in the fragment IL (a texture unit "
            "the target cannot take).\n");
}

TEST_F(StageFailureNotes, ARelativeAddressedDestination) {
  iltest::Stream fs(SampleIL("fragment"));
  sclProgram f(50);
  ILProgramInfo info(fs.stream, 50);
  info.unsupportedDestination = 1;
  EXPECT_EQ(KvaskCompileFragmentShader(&state_, fs.stream, state_.backEndHandle, &f, info, params_),
            0u);
  EXPECT_EQ(f.status, 7u);
  EXPECT_EQ(Line(f, "Fragment"),
            "Fragment shader failed: unsupported IL: a relative-addressed destination.\n");
}

// Without a note the status alone speaks; the first note stays.
TEST(StageFailureLines, StatusAloneAndTheFirstNote) {
  sclProgram p(50);
  p.status = 3;
  EXPECT_EQ(Line(p, "Vertex"), "Vertex shader failed: internal error.\n");
  p.status = 42;
  EXPECT_EQ(Line(p, "Vertex"), "Vertex shader failed: the IL patch failed.\n");
  NotePatchFailure(&p, "SCL_NO_FREE_CONSTANT\n");
  NoteBackEndFailure(&p, 8, nullptr);
  EXPECT_EQ(Line(p, "Vertex"),
            "Vertex shader failed: the IL patch failed (SCL_NO_FREE_CONSTANT): no free constant register: the "
            "uniforms and constants of the stage take the registers the driver fills.\n");
}

// Each failure code of the patchers is put into words after the code; a
// text the note does not know stays as the patcher wrote it, and only its
// first line counts.
TEST(StageFailureLines, PatchFailureCodesInWords) {
  struct Case {
    const char* patcherText;
    const char* line;
  };
  const Case cases[] = {
      {"SCL_NO_FREE_CONSTANT\n",
       "Fragment shader failed: the IL patch failed (SCL_NO_FREE_CONSTANT): no free constant register: the "
       "uniforms and constants of the stage take the registers the driver fills.\n"},
      {"SCL_NO_FREE_TEMP\nSCL_NO_FREE_CONSTANT\n",
       "Fragment shader failed: the IL patch failed (SCL_NO_FREE_TEMP): no free temporary register.\n"},
      {"SCL_NO_FREE_INTERP_FOR_POSITION\n",
       "Fragment shader failed: the IL patch failed (SCL_NO_FREE_INTERP_FOR_POSITION): no free varying slot "
       "for the fragment position.\n"},
      // A code that only begins like a known one is not taken for it.
      {"SCL_NO_FREE_CONSTANTS\n", "Fragment shader failed: the IL patch failed (SCL_NO_FREE_CONSTANTS).\n"},
      {"Invalid IL token\n", "Fragment shader failed: the IL patch failed (Invalid IL token).\n"},
  };
  for (const Case& c : cases) {
    sclProgram p(50);
    p.status = 1;
    NotePatchFailure(&p, c.patcherText);
    EXPECT_EQ(Line(p, "Fragment"), c.line) << c.patcherText;
  }
}

}  // namespace
