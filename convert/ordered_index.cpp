// SPDX-License-Identifier: MIT
#include "convert/ordered_index.h"

#include <algorithm>
#include <utility>

namespace vantrel {

// Keeps 32-bit keys with their values in sorted order in a B+ tree: entries sit in leaves linked
// both ways, and inner nodes hold only separators and children. Lookups and inserts descend from
// root_ through height_ inner levels to one leaf, while stepping to a neighbour uses just the leaf
// links. A full leaf splits, and AddToParent carries the split upwards, as far as a new root if
// need be. leaves_ and inners_ own the nodes, so all other pointers are plain links. Equal keys
// are kept side by side in order of insertion.
TOrderedIndex::~TOrderedIndex() = default;

// Needs a non-empty tree. An inner node has one separator fewer than children, and a key equal to
// a separator goes right: with separators 10 and 20, key 9 leads to child 0, 10 to child 1 and 20
// to child 2.
TOrderedIndex::TLeaf* TOrderedIndex::LeafFor(std::uint32_t key) const noexcept {
  TNode* node = root_;
  for (unsigned level = height_; level > 0; --level) {
    const auto* inner = static_cast<const TInner*>(node);
    const std::uint32_t* keys = inner->keys;
    node = inner->children[std::upper_bound(keys, keys + inner->count - 1, key) - keys];
  }
  return static_cast<TLeaf*>(node);
}

// Finds the last entry whose key is not above `key`, which among equal keys is the one inserted
// last.
TOrderedIndex::TPlace TOrderedIndex::Floor(std::uint32_t key) const noexcept {
  if (root_ == nullptr) return {};
  TLeaf* leaf = LeafFor(key);
  const auto slot = static_cast<unsigned>(
      std::upper_bound(leaf->keys, leaf->keys + leaf->count, key) - leaf->keys);
  // Slot 0 means that all keys of this leaf are greater, so the answer can only be the end of the
  // leaf before it.
  if (slot > 0) return {leaf, slot - 1};
  leaf = leaf->prev;
  return leaf != nullptr ? TPlace(leaf, leaf->count - 1) : TPlace();
}

TOrderedIndex::TPlace TOrderedIndex::First() const noexcept {
  return first_ != nullptr ? TPlace(first_, 0) : TPlace();
}

// The place must hold an entry, as for Prev, Key, Value and SetKey, because its leaf is
// dereferenced at once.
TOrderedIndex::TPlace TOrderedIndex::Next(TPlace place) const noexcept {
  if (place.slot_ + 1 < place.leaf_->count) return {place.leaf_, place.slot_ + 1};
  return place.leaf_->next != nullptr ? TPlace(place.leaf_->next, 0) : TPlace();
}

TOrderedIndex::TPlace TOrderedIndex::Prev(TPlace place) const noexcept {
  if (place.slot_ > 0) return {place.leaf_, place.slot_ - 1};
  TLeaf* leaf = place.leaf_->prev;
  return leaf != nullptr ? TPlace(leaf, leaf->count - 1) : TPlace();
}

std::uint32_t TOrderedIndex::Key(TPlace place) const noexcept {
  return place.leaf_->keys[place.slot_];
}

std::uint32_t TOrderedIndex::Value(TPlace place) const noexcept {
  return place.leaf_->values[place.slot_];
}

// Places obtained earlier may name a different entry afterwards, since entries shift within a leaf
// and move to another one in a split.
TOrderedIndex::TPlace TOrderedIndex::Insert(std::uint32_t key, std::uint32_t value) {
  if (root_ == nullptr) {
    // Reserving first means that push_back cannot throw once root_ and first_ point to the leaf.
    leaves_.reserve(leaves_.size() + 1);
    auto leaf = std::make_unique<TLeaf>();
    leaf->keys[0] = key;
    leaf->values[0] = value;
    leaf->count = 1;
    root_ = first_ = leaf.get();
    leaves_.push_back(std::move(leaf));
    size_ = 1;
    return {first_, 0};
  }
  TLeaf* leaf = LeafFor(key);
  // The slot after any equal keys, which keeps duplicates in order of insertion.
  auto slot = static_cast<unsigned>(std::upper_bound(leaf->keys, leaf->keys + leaf->count, key) -
                                    leaf->keys);
  // Needs a free slot in `into`; the entries move from the back because source and target overlap.
  const auto put = [](TLeaf* into, unsigned at, std::uint32_t k, std::uint32_t v) {
    std::move_backward(into->keys + at, into->keys + into->count, into->keys + into->count + 1);
    std::move_backward(into->values + at, into->values + into->count,
                       into->values + into->count + 1);
    into->keys[at] = k;
    into->values[at] = v;
    ++into->count;
  };
  if (leaf->count < kFan) {
    put(leaf, slot, key, value);
    ++size_;
    return {leaf, slot};
  }

  // Everything the split needs is taken first: a leaf, an inner node for each
  // full one above it, and a new root when the split reaches the top.
  unsigned inners = 0;
  const TInner* above = leaf->parent;
  while (above != nullptr && above->count == kFan) {
    ++inners;
    above = above->parent;
  }
  // No ancestor had room, so a new root is needed too: a lone full leaf takes 1 inner node, and a
  // leaf under two full levels takes 3.
  if (above == nullptr) ++inners;
  leaves_.reserve(leaves_.size() + 1);
  inners_.reserve(inners_.size() + inners);
  spareInners_.reserve(inners);
  auto newLeaf = std::make_unique<TLeaf>();
  // Spares left over when an earlier allocation threw are used up first. From here on nothing
  // allocates, so a failure leaves the tree as it was.
  while (spareInners_.size() < inners)
    spareInners_.push_back(std::make_unique<TInner>());

  TLeaf* right = newLeaf.get();
  leaves_.push_back(std::move(newLeaf));
  constexpr unsigned kKept = kFan / 2;
  right->count = kFan - kKept;
  std::copy(leaf->keys + kKept, leaf->keys + kFan, right->keys);
  std::copy(leaf->values + kKept, leaf->values + kFan, right->values);
  leaf->count = kKept;
  right->next = leaf->next;
  right->prev = leaf;
  if (leaf->next != nullptr) leaf->next->prev = right;
  leaf->next = right;
  TLeaf* into = leaf;
  // A slot equal to kKept goes to the end of the left leaf, so the first key of `right` stays the
  // separator. If kFan were 4, slot 2 would stay left and slot 3 would become slot 1 on the right.
  if (slot > kKept) {
    into = right;
    slot -= kKept;
  }
  put(into, slot, key, value);
  ++size_;
  AddToParent(leaf, right->keys[0], right, 0);
  return {into, slot};
}

// Puts `right`, the new node after `left` at `height` (0 for leaves), into
// `left`'s parent with `separator` between them, splitting the parent when it
// is full. Takes its nodes from spareInners_.
void TOrderedIndex::AddToParent(TNode* left, std::uint32_t separator, TNode* right,
                                unsigned height) {
  const auto take = [this] {
    TInner* node = spareInners_.back().get();
    inners_.push_back(std::move(spareInners_.back()));
    spareInners_.pop_back();
    return node;
  };
  TInner* parent = left->parent;
  // `left` was the root, so the tree grows by one level at the top and all leaves stay at the same
  // depth.
  if (parent == nullptr) {
    TInner* root = take();
    root->count = 2;
    root->children[0] = left;
    root->children[1] = right;
    root->keys[0] = separator;
    left->parent = right->parent = root;
    root_ = root;
    height_ = height + 1;
    return;
  }
  // keys[at] separates children[at] from children[at + 1], so the new key goes in at `at` and the
  // new child one further on.
  const auto at = static_cast<unsigned>(
      std::find(parent->children, parent->children + parent->count, left) - parent->children);
  if (parent->count < kFan) {
    std::move_backward(parent->children + at + 1, parent->children + parent->count,
                       parent->children + parent->count + 1);
    std::move_backward(parent->keys + at, parent->keys + parent->count - 1,
                       parent->keys + parent->count);
    parent->children[at + 1] = right;
    parent->keys[at] = separator;
    ++parent->count;
    right->parent = parent;
    return;
  }

  // The full parent's children and keys with the new ones, shared out: the
  // first half stay, the rest move to a new node, and the key between them
  // goes up.
  TNode* children[kFan + 1];
  std::uint32_t keys[kFan];
  std::copy(parent->children, parent->children + at + 1, children);
  children[at + 1] = right;
  std::copy(parent->children + at + 1, parent->children + kFan, children + at + 2);
  std::copy(parent->keys, parent->keys + at, keys);
  keys[at] = separator;
  std::copy(parent->keys + at, parent->keys + kFan - 1, keys + at + 1);
  // If kFan were 4, the 5 children and 4 keys would split into children 0 and 1 with key 0, and
  // children 2 to 4 with keys 2 and 3, while key 1 goes up.
  constexpr unsigned kKept = (kFan + 1) / 2;
  TInner* sibling = take();
  parent->count = kKept;
  std::copy(children, children + kKept, parent->children);
  std::copy(keys, keys + kKept - 1, parent->keys);
  sibling->count = kFan + 1 - kKept;
  std::copy(children + kKept, children + kFan + 1, sibling->children);
  std::copy(keys + kKept, keys + kFan, sibling->keys);
  // `right` may be among the children that stay, and its parent is not set yet.
  for (unsigned i = 0; i < kKept; ++i)
    parent->children[i]->parent = parent;
  for (unsigned i = 0; i < sibling->count; ++i)
    sibling->children[i]->parent = sibling;
  // The recursion also sets the sibling's parent, and it ends at a parent with room or at a new
  // root.
  AddToParent(parent, keys[kKept - 1], sibling, height + 1);
}

// Changes the key in place without moving the entry, so the new key must still fit between its
// neighbours.
void TOrderedIndex::SetKey(TPlace place, std::uint32_t key) noexcept {
  place.leaf_->keys[place.slot_] = key;
  if (place.slot_ != 0) return;
  // The first key of a leaf bounds it in the nearest node above where its
  // subtree is not the first child.
  const TNode* node = place.leaf_;
  while (node->parent != nullptr) {
    TInner* parent = node->parent;
    const auto at = static_cast<unsigned>(
        std::find(parent->children, parent->children + parent->count, node) - parent->children);
    // Only this separator borders the leaf, so the climb stops here. A leaf that is child 0 of a
    // node that is child 2 of the root changes the root's keys[1]; the leftmost leaf has no
    // separator to change.
    if (at > 0) {
      parent->keys[at - 1] = key;
      return;
    }
    node = parent;
  }
}

}  // namespace vantrel
