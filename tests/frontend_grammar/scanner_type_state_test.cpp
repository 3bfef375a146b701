// Identifiers and type names in both scanners: a declared structure type's
// name is a TYPE_NAME unless a type was just scanned; ";", "{", "=" and, inside
// parentheses, "," end that state.
#include "grammar_harness.h"

namespace grammartest {
namespace {

// The name tokens of a scan: "T:" for a type name, "I:" for an identifier,
// then the name and "*" when the scanner found a symbol for it.
std::string Names(GrammarHarness& h, const std::vector<std::string>& texts) {
  std::string out;
  for (const Lexed& l : h.Scan(texts)) {
    const char* kind = l.token == h.hooks.kinds.typeName     ? "T:"
                       : l.token == h.hooks.kinds.identifier ? "I:"
                                                             : nullptr;
    if (kind == nullptr) continue;
    if (!out.empty()) out += ' ';
    out += kind;
    out += *l.cell.lex.value.string;
    if (l.cell.lex.symbol != nullptr) out += '*';
  }
  return out;
}

TEST(ScannerTypeState, TypeNamesFollowTheTypeState) {
  const struct {
    std::vector<std::string> texts;
    const char* names;
  } cases[] = {
      {{"S", "s"}, "T:S* I:s"},
      {{"w"}, "I:w"},
      {{"v", "S"}, "I:v* T:S*"},
      {{"float", "S"}, "I:S*"},
      {{"float", "(", "S", ",", "S", ")"}, "T:S* T:S*"},
      {{"S", "(", "S"}, "T:S* T:S*"},
      {{"float", ";", "S"}, "T:S*"},
      {{"float", "=", "S"}, "T:S*"},
      {{"float", "{", "S"}, "T:S*"},
      {{"float", "}", "S"}, "I:S*"},
      {{"float", ",", "S"}, "I:S*"},
      {{"(", ")", "float", ",", "S"}, "I:S*"},
  };
  for (const GrammarHooks* hooks : {&kEs100, &kEs300}) {
    for (const auto& c : cases) {
      GrammarHarness h(*hooks);
      h.DeclareStruct("S");
      h.DeclareVariable("v");
      SCOPED_TRACE(::testing::Message() << "language " << hooks->language << ", " << c.names);
      EXPECT_EQ(Names(h, c.texts), c.names);
    }
  }
}

}  // namespace
}  // namespace grammartest
