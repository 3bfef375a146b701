// The later generation (chips 55 and 100) has no back end here: its stage
// compiles fail with their own statuses, the stage processing reports a
// failed compile, and no linker data is made for it.
#include <gtest/gtest.h>

#include "driver/linker_data_assembly.h"
#include "driver/stage_il_processing.h"
#include "driver/tolvi_generation.h"
#include "tests/driver_entry/link_double.h"
#include "tests/driver_patch/patch_fixture.h"
#include "tests/support/first_light_streams.h"

namespace {

// Releases a program chain as the link does: every variant behind the head.
void FreeVariants(sclProgram* program) {
  sclProgram* p = program->nextVariant;
  program->nextVariant = nullptr;
  while (p != nullptr) {
    sclProgram* next = p->nextVariant;
    ReleaseStageCompileResults(p);
    sclState::freeProgram(p);
    p = next;
  }
}

TEST(DriverLaterGenNoBackEnd, CompilesFailAndNoLinkerDataIsMade) {
  for (uint32_t chip : {55u, 100u}) {
    SCOPED_TRACE(chip);
    sclState state(iltest::ProfileOf(iltest::ProfileFor(chip)));
    ASSERT_EQ(state.chipId, chip);
    sclCompilerParams params;
    params.maxVaryingVectors = 8;
    iltest::Stream vs(firstlight::VertexStream());
    ILProgramInfo info(vs.stream, chip);
    sclProgram direct(chip);
    EXPECT_EQ(TolviCompileVertexShader(&state, vs.stream, state.backEndHandle, nullptr, &direct, info,
                                       params, nullptr, nullptr),
              0u);
    EXPECT_EQ(direct.status, 2u);
    EXPECT_NE(direct.nextVariant, nullptr);  // the binning program is made before the back end fails
    FreeVariants(&direct);
    EXPECT_EQ(TolviCompileFragmentShader(&state, vs.stream, state.backEndHandle, &direct, info, params),
              0u);
    EXPECT_EQ(direct.status, 3u);
    FreeVariants(&direct);
    delete[] direct.il.tokens;
    direct.il = __GLKYVILStream{};

    linktest::ListLinker linker;
    linker.vertexIL = firstlight::VertexStream();
    linker.fragmentIL = firstlight::PixelStream();
    linker.attributes.push_back(linktest::Attribute("a", 0x8B52, 0, 0));
    sclProgramSet set;
    set.linker = linker.handle();
    set.fragment = sclProcessFragmentShaderIL(linker.handle(), &state, params, state.backEndHandle);
    set.vertex = sclProcessVertexShaderIL(linker.handle(), &state, params, state.backEndHandle);
    ASSERT_NE(set.fragment, nullptr);
    ASSERT_NE(set.vertex, nullptr);
    EXPECT_EQ(set.fragment->status, 1u);
    EXPECT_EQ(set.vertex->status, 1u);
    EXPECT_EQ(set.vertex->attributeUsage, nullptr);  // the processing took its arrays back
    EXPECT_EQ(__create_linker_data(&set, params), nullptr);
    for (sclProgram* p : {set.vertex, set.fragment}) {
      FreeVariants(p);
      ReleaseStageCompileResults(p);
      sclState::freeProgram(p);
    }
  }
}

}  // namespace
