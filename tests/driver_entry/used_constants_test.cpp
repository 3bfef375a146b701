// The table of used constants built from a stage record's literal, internal
// and absolute constants, and the entry of one component.
#include <gtest/gtest.h>

#include <vector>

#include "driver/used_constants.h"
#include "platform/pvx.h"

namespace {

// Fields not passed in stay zero, among them desc, namedDesc and reserved12, which a test sets
// afterwards for the types that use them. The value is the raw 32-bit pattern, so 0x3F800000
// stands for 1.0 in a float constant.
_SC_INTERNAL_CONSTANT Element(uint32_t reg, uint32_t component, uint32_t type, uint32_t value) {
  _SC_INTERNAL_CONSTANT e = {};
  e.reg = reg;
  e.component = component;
  e.type = type;
  e.value = value;
  return e;
}

// The braces fill the members in order, so this relies on the register, the flag and the four
// values being declared in that sequence.
_SC_DEF_CONSTANT Def(uint32_t reg, uint32_t flag, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return _SC_DEF_CONSTANT{reg, flag, {x, y, z, w}};
}

// The fixture's constructor checks that a state made from this profile reports chip 50.
sclProfile Chip50() {
  sclProfile p{};
  p.profileId = SCL_PROFILE_ZENTHO_1;
  p.profileFlag = 1;
  return p;
}

// A record with room for the lists the test fills, its state and program.
class DriverEntryUsedConstants : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. Both records start zeroed, so a list a test does not provide has a null pointer and
  // a count of zero.
  DriverEntryUsedConstants() : state_(new sclState(Chip50())) {
    EXPECT_EQ(state_->chipId, 50u);
    vs_ = static_cast<_SC_ZENTHOVSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOVSHWSHADER)));
    ps_ = static_cast<_SC_ZENTHOPSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOPSHWSHADER)));
  }
  // The table is made by the call under test and released here. The constant lists are not freed,
  // because they belong to the vectors of the test.
  ~DriverEntryUsedConstants() override {
    os_free(table_);
    os_free(vs_);
    os_free(ps_);
    delete state_;
  }

  // Points the record at the vectors' own storage without copying, so the vectors must outlive Run
  // and must not grow in between. Count and room are both set to the size; a test that wants them
  // to differ changes the count afterwards.
  static void Provide(_SC_HWSHADER& r, std::vector<_SC_INTERNAL_CONSTANT>& f,
                      std::vector<_SC_INTERNAL_CONSTANT>& i, std::vector<_SC_INTERNAL_CONSTANT>& b,
                      std::vector<_SC_DEF_CONSTANT>& df, std::vector<_SC_DEF_CONSTANT>& di,
                      std::vector<_SC_DEF_CONSTANT>& db) {
    r.IntrlFConstants = f.data();
    r.numIntrlFConstants = r.maxIntrlFConstants = static_cast<uint32_t>(f.size());
    r.IntrlIConstants = i.data();
    r.numIntrlIConstants = r.maxIntrlIConstants = static_cast<uint32_t>(i.size());
    r.IntrlBConstants = b.data();
    r.numIntrlBConstants = r.maxIntrlBConstants = static_cast<uint32_t>(b.size());
    r.DefFConstants = df.data();
    r.numDefFConstants = r.maxDefFConstants = static_cast<uint32_t>(df.size());
    r.DefIConstants = di.data();
    r.numDefIConstants = r.maxDefIConstants = static_cast<uint32_t>(di.size());
    r.DefBConstants = db.data();
    r.numDefBConstants = r.maxDefBConstants = static_cast<uint32_t>(db.size());
  }

  // The absolute constants sit in the stage's own record, outside common, so isVertex must match
  // the record passed: 1 with vs_->common, 0 with ps_->common.
  uint32_t Run(const _SC_HWSHADER* record, uint32_t isVertex) {
    return DetermineConstantsUsed(state_, record, &program_, &table_, &count_, isVertex, &tf_);
  }

  sclState* state_;
  _SC_ZENTHOVSHWSHADER* vs_;
  _SC_ZENTHOPSHWSHADER* ps_;
  sclProgram program_{50};
  _sh_constant_info_t* table_ = nullptr;
  uint32_t count_ = 0;
  // Starts as zeros, so the -1 words that tests find here were written by the call.
  _sh_tf_constant_metadata_t tf_ = {};
};

TEST_F(DriverEntryUsedConstants, LiteralsEnterTheirOwnComponents) {
  std::vector<_SC_INTERNAL_CONSTANT> none;
  // Register 0xFFFFFFFF is -1 when read as signed, which is why the second literal gets no entry.
  std::vector<_SC_DEF_CONSTANT> f = {Def(4, 1, 10, 11, 12, 13), Def(0xFFFFFFFF, 0, 1, 1, 1, 1)};
  std::vector<_SC_DEF_CONSTANT> i = {Def(2, 0, 20, 21, 22, 23)};
  std::vector<_SC_DEF_CONSTANT> b = {Def(1, 0, 1, 5, 5, 5)};
  Provide(ps_->common, none, none, none, f, i, b);
  ASSERT_EQ(Run(&ps_->common, 0), 1u);
  ASSERT_EQ(count_, 3u);  // the literal at a negative register is dropped
  EXPECT_EQ(table_[0].data_type, 0u);  // chip 50 ignores the flag
  EXPECT_EQ(table_[0].reg, 4u);
  // The entries follow the order float, integer, boolean. A boolean literal gives its x alone: the
  // fives in its other channels must not turn up in the table.
  const uint32_t fv[4] = {10, 11, 12, 13}, iv[4] = {20, 21, 22, 0}, bv[4] = {1, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(table_[0].values[k], fv[k]);
    EXPECT_EQ(table_[1].values[k], iv[k]);  // w of an integer literal stays 0
    EXPECT_EQ(table_[2].values[k], bv[k]);
  }
  EXPECT_EQ(table_[1].data_type, 1u);
  EXPECT_EQ(table_[2].data_type, 2u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(tf_.words[k], -1);
}

TEST_F(DriverEntryUsedConstants, FlaggedFloatLiteralOnOtherChips) {
  // The chip is changed in the state while program_ keeps 50, so the flag's meaning follows the
  // state: flag 1 now gives data type 3, and flag 0 still gives 0.
  state_->chipId = 55;
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> f = {Def(4, 1, 0, 0, 0, 0), Def(5, 0, 0, 0, 0, 0)}, e;
  Provide(ps_->common, none, none, none, f, e, e);
  ASSERT_EQ(Run(&ps_->common, 0), 1u);
  ASSERT_EQ(count_, 2u);
  EXPECT_EQ(table_[0].data_type, 3u);
  EXPECT_EQ(table_[1].data_type, 0u);
}

TEST_F(DriverEntryUsedConstants, InternalComponentsOfOneRegisterShareAnEntry) {
  // Components 0 and 2 of register 7 merge into one entry, register 8 makes the second, and
  // register 9 has nothing but the skipped type, so four elements leave two entries.
  std::vector<_SC_INTERNAL_CONSTANT> f = {Element(7, 0, 1, 0x3F800000), Element(7, 2, 1, 0x40000000),
                                          Element(8, 1, 1, 5), Element(9, 0, 14, 5)};
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(vs_->common, f, none, none, e, e, e);
  ASSERT_EQ(Run(&vs_->common, 1), 1u);
  ASSERT_EQ(count_, 2u);  // type 14 is skipped
  EXPECT_EQ(table_[0].reg, 7u);
  EXPECT_EQ(table_[0].values[0], 0x3F800000u);
  EXPECT_EQ(table_[0].values[2], 0x40000000u);
  EXPECT_EQ(table_[0].component, 0u);  // the first element's
  EXPECT_EQ(table_[0].addressing, 0u);
  EXPECT_EQ(table_[1].reg, 8u);
  EXPECT_EQ(table_[1].values[1], 5u);
}

// The four channels of one register arrive one element each, in any order
// (here z, x, w, y): the first makes the entry, each later one fills its own
// channel, w as well as x, y and z. The register is the sine's constant
// (2 pi, pi, 0.5, 1 / (2 pi)), as an internal float constant and as an
// absolute constant.
TEST_F(DriverEntryUsedConstants, EveryChannelOfARegisterJoinsItsEntry) {
  const uint32_t sine[4] = {0x40C90FDBu, 0x40490FDBu, 0x3F000000u, 0x3E22F983u};
  std::vector<_SC_INTERNAL_CONSTANT> f;
  for (uint32_t c : {2u, 0u, 3u, 1u}) f.push_back(Element(6, c, 1, sine[c]));
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(vs_->common, f, none, none, e, e, e);
  // The absolute constants are an array inside the record, so they are appended in place, counting
  // up from the zeroed total. Their channel order differs from the one above, so the first
  // element's component is 3 here and 2 there.
  for (uint32_t c : {3u, 1u, 0u, 2u}) vs_->AbsConstants[vs_->numAbsConstants++] = Element(3, c, 1, sine[c]);
  ASSERT_EQ(Run(&vs_->common, 1), 1u);
  ASSERT_EQ(count_, 2u);
  EXPECT_EQ(table_[0].reg, 6u);
  EXPECT_EQ(table_[0].addressing, 0u);
  EXPECT_EQ(table_[0].component, 2u);  // the first element's
  EXPECT_EQ(table_[1].reg, 3u);
  EXPECT_EQ(table_[1].addressing, 1u);
  EXPECT_EQ(table_[1].component, 3u);
  for (uint32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(table_[t].data_type, 0u) << t;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(table_[t].values[k], sine[k]) << "entry " << t << ", channel " << k;
  }
}

TEST_F(DriverEntryUsedConstants, NamedInternalConstantsAndTransformFeedbackMetadata) {
  // Type 29 becomes name 5 with desc[1] in aux_a and desc[0] in aux_b. Its value 77 is not stored,
  // so channel 1 stays 0.
  _SC_INTERNAL_CONSTANT cb = Element(3, 1, 29, 77);
  cb.desc[0] = 100;
  cb.desc[1] = 101;
  // Type 37 becomes name 6 and draws on four fields: reserved12 goes to values[0], desc[1] to
  // values[1], desc[2] to aux_a and desc[0] to aux_b.
  _SC_INTERNAL_CONSTANT cbf = Element(4, 2, 37, 77);
  cbf.reserved12 = 200;
  cbf.desc[0] = 201;
  cbf.desc[1] = 202;
  cbf.desc[2] = 203;
  _SC_INTERNAL_CONSTANT so = Element(5, 3, 30, 9);
  so.desc[1] = 2;  // buffer 2
  _SC_INTERNAL_CONSTANT soBad = Element(6, 0, 30, 9);
  soBad.desc[1] = 9;  // no such buffer: no metadata slot
  std::vector<_SC_INTERNAL_CONSTANT> f = {cb, cbf, so, soBad, Element(10, 1, 31, 4)};
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(vs_->common, f, none, none, e, e, e);
  ASSERT_EQ(Run(&vs_->common, 1), 1u);
  ASSERT_EQ(count_, 5u);
  EXPECT_EQ(table_[0].name, 5u);
  EXPECT_EQ(table_[0].aux_a, 101u);
  EXPECT_EQ(table_[0].aux_b, 100u);
  EXPECT_EQ(table_[0].values[1], 0u);  // no value
  EXPECT_EQ(table_[1].name, 6u);
  EXPECT_EQ(table_[1].values[0], 200u);
  EXPECT_EQ(table_[1].values[1], 202u);
  EXPECT_EQ(table_[1].aux_a, 203u);
  EXPECT_EQ(table_[1].aux_b, 201u);
  EXPECT_EQ(table_[2].values[3], 9u);
  // Words 0 and 1 hold the register and component of the type 31 element, 10 and 1. For a type 30
  // element the register goes to word 2 + buffer and the component to word 6 + buffer, so buffer 2
  // puts 5 in word 4 and 3 in word 8. Buffer 9 would land past the ten words; its element still
  // gets a table entry but leaves the words alone. Unused slots hold -1.
  const int32_t words[10] = {10, 1, -1, -1, 5, -1, -1, -1, 3, -1};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(tf_.words[k], words[k]) << k;
}

TEST_F(DriverEntryUsedConstants, IntegerAndBooleanInternals) {
  // Types 33 and 32 ignore the value given and store 65535 and 255 in its place. Type 0 keeps its
  // own value, 42.
  std::vector<_SC_INTERNAL_CONSTANT> i = {Element(1, 0, 33, 1), Element(2, 0, 32, 1),
                                          Element(3, 1, 0, 42), Element(4, 0, 38, 6)};
  // The boolean joins register 3's entry, and gets one of its own for 12.
  _SC_INTERNAL_CONSTANT lone = Element(12, 2, 2, 1);
  lone.desc[0] = 7;
  lone.desc[1] = 8;
  // Type 5 is skipped in the boolean list, so register 13 adds nothing and the count is the four
  // integer entries plus register 12.
  std::vector<_SC_INTERNAL_CONSTANT> b = {Element(3, 0, 2, 1), lone, Element(13, 0, 5, 1)};
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(ps_->common, none, i, b, e, e, e);
  ASSERT_EQ(Run(&ps_->common, 0), 1u);
  ASSERT_EQ(count_, 5u);
  EXPECT_EQ(table_[0].values[0], 65535u);
  EXPECT_EQ(table_[0].name, 4u);
  EXPECT_EQ(table_[1].values[0], 255u);
  EXPECT_EQ(table_[1].name, 3u);
  EXPECT_EQ(table_[2].name, 0u);
  EXPECT_EQ(table_[2].data_type, 2u);  // turned boolean
  // Joining changes the entry's data type and fills channel 0, while the integer already in
  // channel 1 stays.
  EXPECT_EQ(table_[2].values[0], 1u);
  EXPECT_EQ(table_[2].values[1], 42u);
  EXPECT_EQ(table_[3].name, 0x7FFFFFFFu);
  EXPECT_EQ(table_[3].data_type, 1u);
  EXPECT_EQ(table_[4].reg, 12u);
  EXPECT_EQ(table_[4].data_type, 2u);
  EXPECT_EQ(table_[4].component, 2u);
  EXPECT_EQ(table_[4].aux_a, 8u);
  EXPECT_EQ(table_[4].aux_b, 7u);
  // The boolean's value lands in channel 0 although its component is 2; the component is kept in
  // its own field.
  EXPECT_EQ(table_[4].values[0], 1u);
}

TEST_F(DriverEntryUsedConstants, AbsoluteConstantsOfTheStage) {
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(ps_->common, none, none, none, e, e, e);
  ps_->AbsConstants[0] = Element(20, 0, 1, 0x3F000000);   // float
  ps_->AbsConstants[1] = Element(21, 0, 11, 1);           // viewport_bias_x
  ps_->AbsConstants[1].namedDesc[0] = 0x1234;
  ps_->AbsConstants[2] = Element(22, 1, 12, 2);           // viewport_bias_y
  ps_->AbsConstants[2].namedDesc[0] = 0x56;
  ps_->AbsConstants[3] = Element(23, 0, 17, 3);           // memexp2
  // The skipped type leaves no gap in the table, so the boolean from slot 5 of the record is found
  // at entry 4.
  ps_->AbsConstants[4] = Element(24, 0, 20, 3);           // skipped
  ps_->AbsConstants[5] = Element(25, 0, 2, 1);            // bool
  ps_->numAbsConstants = 6;
  ASSERT_EQ(Run(&ps_->common, 0), 1u);
  ASSERT_EQ(count_, 5u);
  for (uint32_t k = 0; k < count_; ++k) EXPECT_EQ(table_[k].addressing, 1u) << k;
  EXPECT_EQ(table_[1].name, 1u);
  EXPECT_EQ(table_[2].name, 1u);
  EXPECT_EQ(table_[3].name, 2u);
  EXPECT_EQ(table_[4].data_type, 2u);
  // The low byte of the descriptor is what is kept: 0x1234 gives 0x34, while 0x56 fits whole.
  EXPECT_EQ(program_.viewportBias[0], 0x34);
  EXPECT_EQ(program_.viewportBias[1], 0x56);
  // The y element stands at index 2 in both the record's list and the table.
  EXPECT_EQ(program_.viewportBiasYEntry, 2);
}

TEST_F(DriverEntryUsedConstants, CountsNeverPassTheLists) {
  std::vector<_SC_INTERNAL_CONSTANT> f = {Element(1, 0, 1, 1)};
  std::vector<_SC_INTERNAL_CONSTANT> none;
  std::vector<_SC_DEF_CONSTANT> e;
  Provide(vs_->common, f, none, none, e, e, e);
  // These counts are set after Provide, which would overwrite the first of them. The list is then
  // read up to its room of 1, not to 1000.
  vs_->common.numIntrlFConstants = 1000;  // more than the list's room of 1
  vs_->numAbsConstants = 100000;          // more than the record's 128
  ASSERT_EQ(Run(&vs_->common, 1), 1u);
  // The one float element, and the record's 128 (zero, "int" at register 0)
  // absolute constants in one entry.
  ASSERT_EQ(count_, 2u);
  EXPECT_EQ(table_[0].reg, 1u);
  EXPECT_EQ(table_[1].addressing, 1u);
  EXPECT_EQ(table_[1].reg, 0u);
}

TEST_F(DriverEntryUsedConstants, EmptyRecordGivesNoTable) {
  // An empty record still returns 1, so the result does not tell whether there is a table; the
  // count has to be looked at before the table is read.
  ASSERT_EQ(Run(&ps_->common, 0), 1u);
  EXPECT_EQ(table_, nullptr);
  EXPECT_EQ(count_, 0u);
}

}  // namespace
