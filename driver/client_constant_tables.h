// The constant tables a client hands the back end with each stage record,
// at the capacities the driver layer gives them: 256 float and 32 integer
// entries each for internal and defined constants. The tables own their
// storage; Attach points a record's table fields at it.
#pragma once

#include <vector>

#include "include/sc_interface.h"

struct ClientConstantTables {
  static constexpr uint32_t kFloatEntries = 256;
  static constexpr uint32_t kIntEntries = 32;

  std::vector<_SC_INTERNAL_CONSTANT> intrlF = std::vector<_SC_INTERNAL_CONSTANT>(kFloatEntries);
  std::vector<_SC_INTERNAL_CONSTANT> intrlI = std::vector<_SC_INTERNAL_CONSTANT>(kIntEntries);
  std::vector<_SC_DEF_CONSTANT> defF = std::vector<_SC_DEF_CONSTANT>(kFloatEntries);
  std::vector<_SC_DEF_CONSTANT> defI = std::vector<_SC_DEF_CONSTANT>(kIntEntries);

  void Attach(_SC_HWSHADER* hw) {
    hw->maxIntrlFConstants = kFloatEntries;
    hw->maxIntrlIConstants = kIntEntries;
    hw->IntrlFConstants = intrlF.data();
    hw->IntrlIConstants = intrlI.data();
    hw->maxDefFConstants = kFloatEntries;
    hw->maxDefIConstants = kIntEntries;
    hw->DefFConstants = defF.data();
    hw->DefIConstants = defI.data();
  }
};
