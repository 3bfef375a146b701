// Counts the calls of the back end's seams: the entries of the pending-pass
// tables whose default does nothing yet. While a SeamCounter lives, each such
// entry is replaced by one that counts its call and then runs the default.
// The entries counted are those listed in kStillOpen; when a pass lands, its
// name leaves that list (and its entry here).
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
