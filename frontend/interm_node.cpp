#include "frontend/interm_node.h"

#include <new>

#include "platform/pvx.h"

bool TIntermOperator::modifiesState() const {
  // Both range tests here and the one for constructors depend on the order of the TOperator
  // enumerators: an operator inserted inside a range joins it.
  return (op >= EOpPostIncrement && op <= EOpPreDecrement) || (op >= EOpAssign && op <= EOpRightShiftAssign);
}

bool TIntermOperator::isConstructor() const { return op >= EOpConstructInt && op <= EOpConstructStruct; }

TIntermAggregate::~TIntermAggregate() { releasePragmaTable(); }

// The table was built with placement new in os_malloc memory, so it needs an explicit destructor
// call and os_free, not delete. Clearing the pointer makes a later call, such as the destructor's,
// do nothing and keeps the live count exact.
void TIntermAggregate::releasePragmaTable() {
  if (pragmaTable == nullptr) return;
  pragmaTable->~TPragmaTable();
  os_free(pragmaTable);
  pragmaTable = nullptr;
  --pragmaTablesAlive;
}

void TIntermAggregate::addToPragmaTable(const TPragmaTable& table) {
  // Allocating before the release means that a failed allocation leaves the earlier copy and the
  // count untouched.
  void* memory = os_malloc(sizeof(TPragmaTable));
  if (memory == nullptr) return;  // the pragma settings are only advice
  releasePragmaTable();
  pragmaTable = new (memory) TPragmaTable(table);
  ++pragmaTablesAlive;
}

// ---------------------------------------------------------------------------
// Traversal. The walk keeps its own stack of frames instead of recursing, so a
// long left-deep chain (a + a + ... + a) cannot exhaust the machine stack; the
// order of visits is that of the recursive description.

namespace {

struct Frame {
  TIntermNode* node;
  int next;         // children taken so far
  bool entered;     // pre visit done
  bool descended;   // depth raised for the children
};

// Frames on the machine stack for shallow trees, in the pool beyond that. Plain
// storage with no destructor.
class FrameStack {
 public:
  FrameStack() : data_(local_), size_(0), capacity_(kLocal) {}
  bool empty() const { return size_ == 0; }
  Frame& top() { return data_[size_ - 1]; }
  void pop() { --size_; }
  void push(const Frame& f) {
    // A left-deep chain of 100 additions needs 101 frames at its deepest leaf, so the 65th push
    // moves the 64 local frames to a pool block of 128. References from top() point into the old
    // storage after that. The outgrown block is not freed here.
    if (size_ == capacity_) {
      const size_t capacity = capacity_ * 2;
      Frame* grown = static_cast<Frame*>(vx_pool_detail::PoolAllocateOrAbort(capacity * sizeof(Frame)));
      os_memcpy(grown, data_, size_ * sizeof(Frame));
      data_ = grown;
      capacity_ = capacity;
    }
    data_[size_++] = f;
  }

 private:
  static constexpr size_t kLocal = 64;
  Frame local_[kLocal];
  Frame* data_;
  size_t size_;
  size_t capacity_;
};

bool Visit(bool pre, TIntermNode* node, TIntermTraverser* it) {
  switch (node->getKind()) {
    case EIntermBinary:
      // A missing visit function counts as true, so the walk still goes down into the children of
      // a kind the walker ignores.
      return it->visitBinary == nullptr || it->visitBinary(pre, static_cast<TIntermBinary*>(node), it);
    case EIntermUnary:
      return it->visitUnary == nullptr || it->visitUnary(pre, static_cast<TIntermUnary*>(node), it);
    case EIntermAggregate:
      return it->visitAggregate == nullptr || it->visitAggregate(pre, static_cast<TIntermAggregate*>(node), it);
    case EIntermSelection:
      return it->visitSelection == nullptr || it->visitSelection(pre, static_cast<TIntermSelection*>(node), it);
    case EIntermLoop:
      return it->visitLoop == nullptr || it->visitLoop(pre, static_cast<TIntermLoop*>(node), it);
    case EIntermBranch:
      return it->visitBranch == nullptr || it->visitBranch(pre, static_cast<TIntermBranch*>(node), it);
    default:
      return true;
  }
}

// Child k of a node in forward order, and the number of child slots.
int ChildCount(TIntermNode* node) {
  switch (node->getKind()) {
    case EIntermBinary: return 2;
    case EIntermUnary: return 1;
    case EIntermAggregate: return static_cast<int>(static_cast<TIntermAggregate*>(node)->getSequence().size());
    case EIntermSelection: return 3;
    case EIntermLoop: return 3;
    case EIntermBranch: return 1;
    default: return 0;
  }
}

TIntermNode* ChildAt(TIntermNode* node, int k) {
  switch (node->getKind()) {
    case EIntermBinary: {
      auto* b = static_cast<TIntermBinary*>(node);
      return k == 0 ? b->getLeft() : b->getRight();
    }
    case EIntermUnary: return static_cast<TIntermUnary*>(node)->getOperand();
    case EIntermAggregate: return static_cast<TIntermAggregate*>(node)->getSequence()[k];
    case EIntermSelection: {
      auto* s = static_cast<TIntermSelection*>(node);
      // The cast gives both arms of the conditional a common pointer type.
      return k == 0 ? static_cast<TIntermNode*>(s->getCondition()) : k == 1 ? s->getTrueBlock() : s->getFalseBlock();
    }
    case EIntermLoop: {
      auto* l = static_cast<TIntermLoop*>(node);
      // The order is test, body, terminal for every loop, also for one whose test runs after the
      // body.
      return k == 0 ? static_cast<TIntermNode*>(l->getTest()) : k == 1 ? l->getBody() : l->getTerminal();
    }
    case EIntermBranch: return static_cast<TIntermBranch*>(node)->getExpression();
    default: return nullptr;
  }
}

// The next non-null child in walk order, or null when all were taken.
TIntermNode* NextChild(Frame& f, const TIntermTraverser* it) {
  for (;;) {
    const int count = ChildCount(f.node);
    if (f.next >= count) return nullptr;
    // With rightToLeft a selection's slots are taken as 2, 1, 0: false block, true block,
    // condition. The step counter rises before the null check, so an absent else block is passed
    // over and not asked for again.
    const int k = it->rightToLeft ? count - 1 - f.next : f.next;
    ++f.next;
    TIntermNode* child = ChildAt(f.node, k);
    if (child != nullptr) return child;
  }
}

// The root must not be null. Each round looks at the top frame: it is entered once, then comes
// back here after each child until none is left. For a + b with both visits on, the calls are
// binary (pre), a, b, binary (post).
void TraverseTree(TIntermNode* root, TIntermTraverser* it) {
  FrameStack stack;
  stack.push({root, 0, false, false});
  while (!stack.empty()) {
    Frame& f = stack.top();
    TIntermNode* node = f.node;
    if (!f.entered) {
      f.entered = true;
      const int kind = node->getKind();
      // Symbols and constants are leaves: they are visited exactly once, whatever preVisit and
      // postVisit say, and never change the depth.
      if (kind == EIntermSymbol) {
        if (it->visitSymbol != nullptr) it->visitSymbol(static_cast<TIntermSymbol*>(node), it);
        stack.pop();
        continue;
      }
      if (kind == EIntermConstant) {
        if (it->visitConstantUnion != nullptr)
          it->visitConstantUnion(static_cast<TIntermConstantUnion*>(node), it);
        stack.pop();
        continue;
      }
      // A refusal drops the frame before the depth is raised, so there is nothing to undo and no
      // post visit follows.
      if (it->preVisit && !Visit(true, node, it)) {
        stack.pop();
        continue;
      }
      // A branch only goes one level deeper when it has an expression.
      f.descended = kind != EIntermBranch || static_cast<TIntermBranch*>(node)->getExpression() != nullptr;
      // The frame remembers whether it raised the depth, so that the way out lowers it only then.
      // The operands of a root binary node see depth 1 when the walk starts at 0.
      if (f.descended) ++it->depth;
    }
    if (TIntermNode* child = NextChild(f, it)) {
      stack.push({child, 0, false, false});  // f may move: not used after this
      continue;
    }
    // Lowering the depth first lets the post visit see the same depth as the pre visit. The post
    // visit may delete the node, so it comes last, when neither the frame nor this loop reads the
    // node again; its return value is ignored.
    if (f.descended) --it->depth;
    stack.pop();
    if (it->postVisit) Visit(false, node, it);
  }
}

}  // namespace

void TIntermSymbol::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermConstantUnion::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermBinary::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermUnary::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermAggregate::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermSelection::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermLoop::traverse(TIntermTraverser* it) { TraverseTree(this, it); }
void TIntermBranch::traverse(TIntermTraverser* it) { TraverseTree(this, it); }

// ---------------------------------------------------------------------------
// Destruction walk.

void RemoveSymbol(TIntermSymbol* node, TIntermTraverser*) { delete node; }
void RemoveConstantUnion(TIntermConstantUnion* node, TIntermTraverser*) { delete node; }
bool RemoveBinary(bool, TIntermBinary* node, TIntermTraverser*) {
  delete node;
  return true;
}
bool RemoveUnary(bool, TIntermUnary* node, TIntermTraverser*) {
  delete node;
  return true;
}
bool RemoveAggregate(bool, TIntermAggregate* node, TIntermTraverser*) {
  delete node;
  return true;
}
bool RemoveSelection(bool, TIntermSelection* node, TIntermTraverser*) {
  delete node;
  return true;
}

// A node of a deleted kind must hang in the tree only once, since a second visit would delete it
// again. Loops and branches have no function here, so the walk passes through them to their
// children and leaves them in place.
void RemoveAllTreeNodes(TIntermNode* root) {
  if (root == nullptr) return;
  TIntermTraverser it;
  it.visitSymbol = RemoveSymbol;
  it.visitConstantUnion = RemoveConstantUnion;
  it.visitBinary = RemoveBinary;
  it.visitUnary = RemoveUnary;
  it.visitAggregate = RemoveAggregate;
  it.visitSelection = RemoveSelection;
  // Deletion has to wait for the post visit: the walk reads a node's child pointers until its last
  // child is done, and a pre visit would destroy them first.
  it.preVisit = 0;
  it.postVisit = 1;
  it.rightToLeft = 0;
  root->traverse(&it);
}

// ---------------------------------------------------------------------------
// Qualifier search.

namespace {
// Visit functions receive only the base walker, so the wanted qualifier and the answer travel in
// this derived record. The downcasts below hold only for a walk started with it.
struct TAliveTraverser : TIntermTraverser {
  bool found = false;
  TQualifier qualifier = EvqTemporary;
};
}  // namespace

void AliveSymbol(TIntermSymbol* node, TIntermTraverser* it) {
  auto* lit = static_cast<TAliveTraverser*>(it);
  if (node->getQualifier() == lit->qualifier) lit->found = true;
}

bool AliveSelection(bool, TIntermSelection*, TIntermTraverser* it) {
  // Once a match is found, selections met later are skipped whole. Other nodes are still walked,
  // which costs time but cannot change the answer, because found is never reset.
  return !static_cast<TAliveTraverser*>(it)->found;
}

bool QualifierWritten(TIntermNode* root, TQualifier q) {
  // An empty subtree contains no symbol, and the walk could not start from null.
  if (root == nullptr) return false;
  TAliveTraverser it;
  it.visitSymbol = AliveSymbol;
  it.visitSelection = AliveSelection;
  it.qualifier = q;
  it.preVisit = 1;
  it.postVisit = 0;
  it.rightToLeft = 1;
  root->traverse(&it);
  return it.found;
}
