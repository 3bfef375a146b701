// A stream whose subroutine structure is broken is refused while it is read
// (internal result 1 from the translation itself, which without the check
// finished and left the entry to later passes), before any later pass
// walks an entry block that has no exit: a function body that never returns,
// a call of a label the stream has no body for, a function opened inside the
// main program while calls are inlined (its RET returns from an inlined call,
// so nothing closes it), a statement between the main program's ENDMAIN and
// its functions or a second ENDMAIN while calls are delivered. Read with
// calls delivered, the same bodies closed by their RET translate.
#include "driver_fixture.h"

namespace trt {
namespace {

using SubroutineStructureTest = DriverTest;

struct Case {
  const char* name;
  bool inlineCalls;  // for the broken stream; the closed one is read with calls delivered
  std::vector<uint32_t> broken;
  std::vector<uint32_t> closed;
};

TEST_F(SubroutineStructureTest, OpenBodiesAreRefusedWhileTheStreamIsRead) {
  auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> s;
    for (const auto& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
  };
  const std::vector<uint32_t> mov01 = {OpTok(IL_OP_MOV), R(0), R(1)};
  const std::vector<uint32_t> mov10 = {OpTok(IL_OP_MOV), R(1), R(0)};
  const std::vector<uint32_t> ret = {OpTok(IL_OP_RET)};
  const Case cases[] = {
      // Calls delivered (inlining off): the body after ENDMAIN reaches END
      // without its RET.
      {"body without return",
       false,
       cat({{OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01}),
       cat({{OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01, ret})},
      // Label 2 is called; the stream holds only the body of label 1.
      {"call of a label without body",
       false,
       cat({{OpTok(IL_OP_CALL), 2, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01, ret}),
       cat({{OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01, ret})},
      // Calls inlined: a FUNC met in the main program is delivered, but its
      // RET is taken as the return of an inlined call, so nothing closes it.
      // With calls delivered the RET closes it.
      {"function opened in the main program",
       true,
       cat({mov01, {OpTok(IL_OP_FUNC), 7}, mov10, ret, {OpTok(IL_OP_ENDMAIN)}}),
       cat({mov01, {OpTok(IL_OP_FUNC), 7}, mov10, ret, {OpTok(IL_OP_ENDMAIN)}})},
      // Calls delivered: after ENDMAIN only functions follow, and the main
      // program ends once; a statement between ENDMAIN and the first FUNC
      // (or a second ENDMAIN ending it) belongs to no program.
      {"statement between the main program and its functions",
       false,
       cat({{OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN)}, mov10, {OpTok(IL_OP_FUNC), 1}, mov01, ret}),
       cat({{OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01, ret})},
      {"second end of the main program",
       false,
       cat({{OpTok(IL_OP_ENDMAIN)}, mov10, {OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01,
            ret}),
       cat({mov10, {OpTok(IL_OP_CALL), 1, OpTok(IL_OP_ENDMAIN), OpTok(IL_OP_FUNC), 1}, mov01, ret})},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Run(IL_SHADER_VERTEX, k.broken, k.inlineCalls), kResultInternal) << k.name;
    ASSERT_EQ(Run(IL_SHADER_VERTEX, k.closed, false), kCaseDone) << k.name << " (closed)";
    ASSERT_NE(cfg->subroutineEntries, nullptr) << k.name;
    for (uint32_t i = 0; i < cfg->subroutineEntries->Count(); ++i) {
      EXPECT_NE(static_cast<SubrEntryBlock*>((*cfg->subroutineEntries)[i])->exitBlock, nullptr) << k.name;
    }
  }
}

}  // namespace
}  // namespace trt
