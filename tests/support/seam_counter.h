// Counts the calls of the entries of the default pass table that still stand
// in for their pass (those StillOpenList names). While a SeamCounter lives,
// each such entry is replaced by one that counts its call and then runs the
// default. Every entry runs its whole pass now, so the list is empty and
// nothing is counted; the whole-compile tests keep reporting what they reach.
#pragma once

#include <string>
#include <vector>

namespace vxtest {

class SeamCounter {
 public:
  SeamCounter();
  ~SeamCounter();
  SeamCounter(const SeamCounter&) = delete;
  SeamCounter& operator=(const SeamCounter&) = delete;

  // The seams still open on the default pass sequence.
  static const std::vector<std::string>& StillOpenList();
  static bool StillOpen(const std::string& name);

  // Calls of one seam since the counter was made.
  unsigned Calls(const std::string& name) const;
  // The seams called at least once, in list order.
  std::vector<std::string> ReachedNames() const;
  // "name (n calls), ..." for the seams called, or "none".
  std::string Reached() const;
  // The total number of seam calls.
  unsigned Total() const;
};

}  // namespace vxtest
