// The call-graph walk of one stage: visit order, callee positions and the
// four failures.
#include <gtest/gtest.h>

#include "linker_builder.h"

namespace {

using linkertest::Builder;

class LinkerSymbolsCallGraph : public ::testing::Test {
 protected:
  std::string Log() const { return sink.info.str(); }
  Builder b;
  CallGraphAnalyser graph;
  TInfoSink sink;
};

TEST_F(LinkerSymbolsCallGraph, MainAloneIsTheWholeList) {
  KyvFunction* main = b.Function("main(");
  ASSERT_TRUE(graph.addFunctionSet({main}, sink));
  ASSERT_TRUE(graph.resolve(sink));
  EXPECT_EQ(graph.getFunctions(), (std::vector<KyvFunction*>{main}));
  EXPECT_EQ(Log(), "");
}

TEST_F(LinkerSymbolsCallGraph, PreorderFromMainNumbersEveryCallSite) {
  // main calls a twice and b once; b calls a. The translator lists them in
  // definition order, which is not the visit order.
  KyvFunction* b_ = b.Function("b(", {"a("});
  KyvFunction* a = b.Function("a(");
  KyvFunction* main = b.Function("main(", {"a(", "b(", "a("});
  KyvFunction* unused = b.Function("unused(", {"missing("});
  ASSERT_TRUE(graph.addFunctionSet({b_, a, main, unused}, sink));
  ASSERT_TRUE(graph.resolve(sink)) << Log();
  EXPECT_EQ(graph.getFunctions(), (std::vector<KyvFunction*>{main, a, b_}));
  EXPECT_EQ(main->callSites[0].position, 1);
  EXPECT_EQ(main->callSites[1].position, 2);
  EXPECT_EQ(main->callSites[2].position, 1);
  EXPECT_EQ(b_->callSites[0].position, 1);
  // A function never reached is neither listed nor checked for its callees.
  EXPECT_EQ(Log(), "");

  // A second resolve starts from an empty list.
  ASSERT_TRUE(graph.resolve(sink));
  EXPECT_EQ(graph.getFunctions().size(), 3u);
  graph.clear();
  EXPECT_TRUE(graph.getFunctions().empty());
  EXPECT_FALSE(graph.resolve(sink));
}

TEST_F(LinkerSymbolsCallGraph, Failures) {
  struct Case {
    const char* title;
    std::vector<std::pair<std::string, std::vector<std::string>>> functions;
    const char* message;
  } cases[] = {
      {"mutual recursion is reported at the call inside b",
       {{"main(", {"a(vf4;"}}, {"a(vf4;", {"b("}}, {"b(", {"a(vf4;"}}},
       "Function a(vf4; called recursively.\n"},
      {"a self-call", {{"main(", {"f(i1;"}}, {"f(i1;", {"f(i1;"}}}, "Function f(i1; called recursively.\n"},
      {"a call without a body", {{"main(", {"g("}}}, "Function g( is not implemented.\n"},
      {"no main", {{"f(", {}}}, "The main function is missing.\n"},
      {"an empty stage", {}, "The main function is missing.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CallGraphAnalyser analyser;
    TInfoSink log;
    std::vector<KyvFunction*> list;
    for (const auto& [name, callees] : c.functions) list.push_back(b.Function(name, callees));
    ASSERT_TRUE(analyser.addFunctionSet(list, log));
    EXPECT_FALSE(analyser.resolve(log));
    EXPECT_EQ(log.info.str(), c.message);
  }
}

TEST_F(LinkerSymbolsCallGraph, DuplicateDefinitionStopsTheStage) {
  // The vertex stage is entered whole; the fragment stage's second f stops
  // it, keeping the functions before it.
  CallGraphAnalyser vertex;
  KyvFunction* vmain = b.Function("main(");
  ASSERT_TRUE(vertex.addFunctionSet({b.Function("f("), vmain}, sink));
  KyvFunction* fmain = b.Function("main(");
  EXPECT_FALSE(graph.addFunctionSet({fmain, b.Function("f("), b.Function("f("), b.Function("g(")}, sink));
  EXPECT_EQ(Log(), "function f( defined twice.\n");
  ASSERT_TRUE(vertex.resolve(sink));
  EXPECT_EQ(vertex.getFunctions(), (std::vector<KyvFunction*>{vmain}));
  ASSERT_TRUE(graph.resolve(sink));
  EXPECT_EQ(graph.getFunctions(), (std::vector<KyvFunction*>{fmain}));
  EXPECT_TRUE(graph.addFunctionSet({}, sink));
}

}  // namespace
