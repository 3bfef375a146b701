// The shader replacement registry: stripping of the text to recognise,
// matching, and the state's list through the scl interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/scl_state.h"
#include "driver/shader_replacement.h"
#include "platform/pvx_test_hooks.h"

namespace {

// These tests pin down three layers in turn: the stripping that reduces a shader's text to a
// recognisable form, one record that holds a stripped text beside its replacement, and the doubly
// linked list of records in the state. The stripping and record tests work on objects of their
// own. The list tests go through the scl calls, so they need the init count to start at zero, and
// the fixture brings it back there afterwards.
std::string Stripped(const std::string& text) {
  cmVector<uint8_t> out;
  EXPECT_TRUE(StripShaderText(text.data(), text.size(), &out));
  // Built from the size, not as a C string, so the closing NUL stays in the result and the
  // comparisons cover it.
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(DriverEntryRegistryStrip, BlanksLineBreaksAndDirectivesAreDropped) {
  struct Case {
    const char* name;
    std::string text;
    // The NUL is appended as a character because a string built from a literal alone stops before
    // the literal's own.
    std::string stripped;  // with its NUL
  };
  const Case cases[] = {
      {"compact", "void main(){gl_FragColor=vec4(1.0);}",
       std::string("voidmain(){gl_FragColor=vec4(1.0);}") + '\0'},
      {"formatted with directives",
       "#version 100\n#define ONE 1.0\nvoid main()\n{\n\tgl_FragColor = vec4(1.0);\r\n}\n",
       std::string("voidmain(){gl_FragColor=vec4(1.0);}") + '\0'},
      {"text ends inside a directive", "a b\n#define X 1", std::string("ab") + '\0'},
      {"carriage return ends a directive", "#pragma x\rq", std::string("q") + '\0'},
      {"bang, quote and control bytes stay", "!\"\x01 #", std::string("!\"\x01") + '\0'},
      {"empty", "", std::string(1, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(Stripped(c.text), c.stripped) << c.name;
}

// Stores the caller's pointer without copying the text, so the text must outlive the returned
// struct. Members not set here are zero.
sclInputShader Input(const char* text, uint32_t length, uint32_t language, uint32_t format = 0) {
  sclInputShader in{};
  in.text = text;
  in.length = length;
  in.language = language;
  in.format = format;
  return in;
}

sclProfile DefaultProfile() {
  sclProfile p{};
  p.profileId = SCL_PROFILE_DEFAULT;
  p.profileFlag = 1;
  p.maxVaryingVectors = 8;
  p.maxVertexAttribs = 16;
  p.maxVertexUniformVectors = 128;
  p.maxFragmentUniformVectors = 64;
  return p;
}

TEST(DriverEntryRegistryRecord, MatchesOnLanguageFormatAndWholeStrippedText) {
  const char* text = "void main() {}\n";
  const char* other = "float x;";
  // The lengths leave out the literals' NUL: 15 counts the line break, which stripping drops, so
  // the record's 12 characters and NUL make the 13 bytes of s.
  sclMatchableShader record(Input(text, 15, 1), Input(other, 8, 1));
  ASSERT_TRUE(record.complete());
  const std::string s = std::string("voidmain(){}") + '\0';
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  EXPECT_TRUE(record.matches(1, 0, bytes, s.size()));
  EXPECT_FALSE(record.matches(0, 0, bytes, s.size()));       // language
  EXPECT_FALSE(record.matches(1, 1, bytes, s.size()));       // format
  EXPECT_FALSE(record.matches(1, 0, bytes, s.size() - 1));   // without its NUL
  // As long as the recorded text and different only in the last character before the NUL, so the
  // length alone cannot reject it.
  const std::string changed = std::string("voidmain(){)") + '\0';
  EXPECT_FALSE(record.matches(1, 0, reinterpret_cast<const uint8_t*>(changed.data()),
                              changed.size()));
  // The replacement is kept byte for byte with a NUL behind it.
  ASSERT_EQ(record.replacementText.size(), 9u);
  EXPECT_EQ(std::memcmp(record.replacementText.data(), "float x;\0", 9), 0);

  // A copy keeps the id and both texts.
  sclMatchableShader copy(record);
  EXPECT_EQ(copy.id, record.id);
  EXPECT_TRUE(copy.matches(1, 0, bytes, s.size()));
  sclMatchableShader assigned;
  EXPECT_FALSE(assigned.matches(1, 0, bytes, s.size()));  // an empty record matches nothing
  assigned = record;
  EXPECT_EQ(assigned.id, record.id);
  EXPECT_EQ(assigned.replacementText.size(), 9u);
}

TEST(DriverEntryRegistryRecord, ReplacementBytesAreCopiedWhateverTheyHold) {
  // The length is passed as 3, so the copy has to follow it: one that stopped at the inner NUL
  // would lose the 'b'.
  const char replacement[] = {'a', '\0', 'b'};
  sclMatchableShader record(Input("x", 1, 0), Input(replacement, 3, 0));
  ASSERT_EQ(record.replacementText.size(), 4u);
  EXPECT_EQ(std::memcmp(record.replacementText.data(), "a\0b\0", 4), 0);
}

class DriverEntryRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_sclInitCount, 0);
    const sclProfile p = DefaultProfile();
    handle_ = sclInit(&p);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // Disarms the allocation failure first, in case a test left it set, then destroys until the
    // count is zero, as the next SetUp asserts.
    pvx::FailNthAllocation(0);
    while (g_sclInitCount > 0) sclDestroy(nullptr);
  }
  // Reads handle_ afresh at each call, so a test that destroys and inits again must store the new
  // handle before using this.
  sclState* state() { return reinterpret_cast<sclState*>(handle_); }
  sclShaderReplacemeTypeRec* Register(const char* text) {
    const sclInputShader shader = Input(text, static_cast<uint32_t>(std::strlen(text)), 0);
    const sclInputShader replacement = Input("r", 1, 0);
    // The returned pointer carries the record's id as a number: compare it or pass it back, but
    // don't dereference it.
    return sclRegisterShaderString(handle_, &shader, &replacement);
  }
  sclHandleTypeRec* handle_ = nullptr;
};

TEST_F(DriverEntryRegistry, RecordsAppendAtTheTailAndUnlinkFromAnywhere) {
  sclShaderReplacemeTypeRec* a = Register("a");
  sclShaderReplacemeTypeRec* b = Register("b");
  sclShaderReplacemeTypeRec* c = Register("c");
  ASSERT_NE(a, nullptr);
  // The handle is the record's id; ids grow by one per registration.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a) + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c), reinterpret_cast<uintptr_t>(a) + 2);
  sclMatchableShader* head = state()->replacementHead;
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->id, reinterpret_cast<uintptr_t>(a));
  EXPECT_EQ(state()->replacementTail->id, reinterpret_cast<uintptr_t>(c));

  sclUnregisterShaderString(handle_, b);  // the middle one
  // With the middle record gone, a and c must point at each other, so the links are checked in
  // both directions.
  ASSERT_EQ(state()->replacementHead->next, state()->replacementTail);
  EXPECT_EQ(state()->replacementTail->previous, state()->replacementHead);

  // A handle that is not in the list changes nothing.
  sclUnregisterShaderString(handle_, b);
  sclUnregisterShaderString(handle_, nullptr);
  EXPECT_EQ(state()->replacementHead->id, reinterpret_cast<uintptr_t>(a));
  EXPECT_EQ(state()->replacementTail->id, reinterpret_cast<uintptr_t>(c));

  // Now c is both head and tail, and its link back to a must be cleared.
  sclUnregisterShaderString(handle_, a);  // the head
  EXPECT_EQ(state()->replacementHead, state()->replacementTail);
  EXPECT_EQ(state()->replacementHead->previous, nullptr);
  sclUnregisterShaderString(handle_, c);  // the only one
  EXPECT_EQ(state()->replacementHead, nullptr);
  EXPECT_EQ(state()->replacementTail, nullptr);
}

TEST_F(DriverEntryRegistry, IdsKeepGrowingAcrossStates) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(Register("a"));
  Register("b");  // left registered: the state's release frees it
  sclDestroy(handle_);
  ASSERT_EQ(g_sclState, nullptr);
  const sclProfile p = DefaultProfile();
  handle_ = sclInit(&p);
  ASSERT_NE(handle_, nullptr);
  EXPECT_EQ(state()->replacementHead, nullptr);
  // a took first and b took first + 1, so the next id is first + 2 although the list is new: the
  // counter outlives the state.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Register("c")), first + 2);
}

TEST_F(DriverEntryRegistry, RegistrationThatCannotStoreItsTextsLeavesTheListAsItWas) {
  // One record is registered beforehand, so there is a tail whose next link can show a
  // half-finished append.
  ASSERT_NE(Register("a"), nullptr);
  sclMatchableShader* const tail = state()->replacementTail;
  for (unsigned long n = 1; n <= 3; ++n) {  // the node, the stripped text, the replacement
    pvx::FailNthAllocation(n);
    EXPECT_EQ(Register("bb"), nullptr) << n;
    pvx::FailNthAllocation(0);
    EXPECT_EQ(state()->replacementTail, tail) << n;
    // Catches a record that was linked in before its texts were stored, which an unmoved tail
    // pointer alone would not reveal.
    EXPECT_EQ(tail->next, nullptr) << n;
  }
  EXPECT_EQ(sclRegisterShaderString(handle_, nullptr, nullptr), nullptr);
  EXPECT_EQ(sclRegisterShaderString(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(DriverEntryRegistry, LookupNeverReplaces) {
  const char* text = "void main(){}";
  ASSERT_NE(Register(text), nullptr);
  // The input has the same text, language and format as the registered record, so the false result
  // does not come from a mismatch.
  EXPECT_FALSE(state()->replaceShaderString(Input(text, 13, 0)));
}

}  // namespace
