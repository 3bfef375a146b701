#include "backend/ir/dlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/arena_test_owner.h"

namespace {

using vxtest::ArenaTestOwner;

// An element that records its destruction.
struct Node : DListNode {
  Node(int id, std::vector<int>* log, bool scribble = false) : id(id), log(log), scribble(scribble) {}
  ~Node() override {
    if (log != nullptr) log->push_back(id);
    // A destructor that overwrites its own links must not derail Free.
    if (scribble) prev = next = nullptr;
  }
  int id;
  std::vector<int>* log;
  bool scribble;
};

std::string Forward(const DList& l) {
  std::string s;
  for (const DListLink* p = l.head.next; p->next != nullptr; p = p->next)
    s += std::to_string(static_cast<const Node*>(p)->id);
  return s;
}
std::string Backward(const DList& l) {
  std::string s;
  for (const DListLink* p = l.tail.prev; p->prev != nullptr; p = p->prev)
    s += std::to_string(static_cast<const Node*>(p)->id);
  return s;
}

struct DListTest : ::testing::Test {
  ArenaTestOwner owner;
  Arena arena{&owner};
  std::vector<int> destroyed;
  Node* Make(int id, bool scribble = false) { return new (&arena) Node(id, &destroyed, scribble); }
};

TEST_F(DListTest, NewListIsEmpty) {
  DList l;
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.Length(), 0u);
  EXPECT_EQ(l.First(), nullptr);
  EXPECT_EQ(l.Last(), nullptr);
  l.Free();
  l.Release();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.head.prev, nullptr);
  EXPECT_EQ(l.head.next, &l.tail);
  EXPECT_EQ(l.tail.prev, &l.head);
  EXPECT_EQ(l.tail.next, nullptr);
  EXPECT_TRUE(destroyed.empty());
}

// Sequences of operations and the orders they give.
enum class Step { Insert, Append, RemoveFirst, RemoveLast, BeforeFirst, AfterFirst, BeforeNull, AfterNull };
struct OrderCase {
  const char* name;
  std::vector<Step> steps;  // node k + 1 is the subject of step k (removals use none)
  std::string forward;
};

class DListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DListOrder, WalksBothWays) {
  ArenaTestOwner owner;
  Arena arena(&owner);
  DList l;
  Node* removed = nullptr;
  DListLink* oldPrev = nullptr;
  DListLink* oldNext = nullptr;
  int id = 0;
  for (Step s : GetParam().steps) {
    ++id;
    Node* n = nullptr;
    if (s != Step::RemoveFirst && s != Step::RemoveLast) n = new (&arena) Node(id, nullptr);
    switch (s) {
      case Step::Insert: l.Insert(*n); break;
      case Step::Append: l.Append(*n); break;
      case Step::RemoveFirst:
      case Step::RemoveLast:
        removed = static_cast<Node*>(s == Step::RemoveFirst ? l.First() : l.Last());
        oldPrev = removed->prev;
        oldNext = removed->next;
        removed->Remove();
        break;
      case Step::BeforeFirst: n->InsertBefore(l.First()); break;
      case Step::AfterFirst: n->InsertAfter(l.First()); break;
      case Step::BeforeNull: n->InsertBefore(nullptr); break;
      case Step::AfterNull: n->InsertAfter(nullptr); break;
    }
  }
  const std::string& f = GetParam().forward;
  EXPECT_EQ(Forward(l), f);
  EXPECT_EQ(Backward(l), std::string(f.rbegin(), f.rend()));
  EXPECT_EQ(l.Length(), f.size());
  EXPECT_EQ(l.IsEmpty(), f.empty());
  if (removed != nullptr) {
    // The removed node keeps its old links.
    EXPECT_EQ(removed->prev, oldPrev);
    EXPECT_EQ(removed->next, oldNext);
  }
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Table, DListOrder,
    ::testing::Values(
        OrderCase{"InsertInsertAppend", {S::Insert, S::Insert, S::Append}, "213"},
        OrderCase{"RemoveOnly", {S::Append, S::RemoveFirst}, ""},
        OrderCase{"RemoveFirstOfThree", {S::Append, S::Append, S::Append, S::RemoveFirst}, "23"},
        OrderCase{"RemoveLastOfThree", {S::Append, S::Append, S::Append, S::RemoveLast}, "12"},
        OrderCase{"BeforeAndAfterFirst", {S::Append, S::Append, S::BeforeFirst, S::AfterFirst}, "3412"},
        OrderCase{"NullNeighboursChangeNothing", {S::Append, S::BeforeNull, S::AfterNull, S::Append}, "14"}),
    [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST_F(DListTest, NextAndPrevStopAtTheSentinels) {
  DList l;
  Node* a = Make(1);
  Node* b = Make(2);
  l.Append(*a);
  l.Append(*b);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(b->Next(), nullptr);
  EXPECT_EQ(b->Prev(), a);
  EXPECT_EQ(a->Prev(), nullptr);
  EXPECT_EQ(l.First(), a);
  EXPECT_EQ(l.Last(), b);
}

TEST_F(DListTest, FreeDeletesEachElementOnce) {
  for (bool scribble : {false, true}) {
    destroyed.clear();
    DList l;
    for (int i = 1; i <= 4; ++i) l.Append(*Make(i, scribble));
    l.Free();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3, 4})) << scribble;
    EXPECT_TRUE(l.IsEmpty());
  }
}

TEST_F(DListTest, ReleaseKeepsTheElements) {
  DList l;
  Node* n[3] = {Make(1), Make(2), Make(3)};
  for (Node* x : n) l.Append(*x);
  DListLink* links[3][2];
  for (int i = 0; i < 3; ++i) {
    links[i][0] = n[i]->prev;
    links[i][1] = n[i]->next;
  }
  l.Release();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_TRUE(destroyed.empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(n[i]->id, i + 1);
    EXPECT_EQ(n[i]->prev, links[i][0]);
    EXPECT_EQ(n[i]->next, links[i][1]);
  }
}

TEST_F(DListTest, DeletingDestructorGivesStorageBackThroughTheArenaWord) {
  arena.SetRecycle(true);
  DList l;
  Node* older = Make(1);
  l.Append(*older);
  size_t withOne = arena.Size();
  Node* latest = Make(2);
  l.Append(*latest);
  EXPECT_EQ(Arena::ArenaOf(latest), &arena);
  latest->RemoveAndDelete();  // the latest allocation: reclaimed
  EXPECT_EQ(arena.Size(), withOne);
  EXPECT_EQ(destroyed, std::vector<int>{2});
  EXPECT_EQ(Forward(l), "1");
  Make(3);
  size_t withTwo = arena.Size();
  older->RemoveAndDelete();  // not the latest: its bytes stay until the arena goes
  EXPECT_EQ(arena.Size(), withTwo);
  EXPECT_TRUE(l.IsEmpty());
}

}  // namespace
