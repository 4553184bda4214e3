// SPDX-License-Identifier: MIT
// An ordered index of distinct keys (32-bit by default, or another unsigned
// integer type), each with a value: a B+ tree
// whose leaves hold up to kLeafFan entries and whose inner nodes up to 64
// children, so that finding a key among n entries visits about log64(n)
// nodes, and stepping from an entry to the next or the previous one takes
// constant time. The values live in the leaves, beside their keys, so that
// entries close in key order are close in memory too.
//
// Floor(key) is the place of the entry with the greatest key not above `key`
// (none when every key is above it); First, Next and Prev walk the entries in
// key order, and give none past either end. Insert adds an entry whose key is
// not in the index yet and returns its place; InsertAfter does the same next
// to a place known (the entry before the key, or none for a key below every
// other) without looking the key up again. A place, and a reference to the
// value at it, stay valid until the next insert. SetKey gives the entry at a
// place another key, which must keep it between the keys of the entries
// before and after it; Value gives its value to read or change.
//
// The nodes come from pools of large blocks (on Linux, blocks of 2 MiB are
// offered to the kernel for huge pages), so that an index of millions of
// entries makes few allocations and a lookup meets few page-table misses.
//
// TValue must be trivially copyable. Insert raises std::bad_alloc when memory
// runs out, and then leaves the index as it was. Nothing else fails or raises.
#ifndef VANTREL_CONVERT_HEX_ORDERED_INDEX_H_
#define VANTREL_CONVERT_HEX_ORDERED_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vantrel {

namespace ordered_index_detail {

// Nodes of one type handed out one after another from blocks that grow in
// size up to 2 MiB. Nodes are never given back one by one: all go with the
// pool.
template <typename TNode>
class TNodePool {
  static_assert(std::is_trivially_destructible_v<TNode>);

 public:
  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() {
    for (const TBlock& block : blocks_)
      ::operator delete(block.memory, block.alignment);
  }

  // Makes sure that the next `n` calls of Take need no allocation.
  void Reserve(std::size_t n) {
    while (left_ < n)
      Grow();
  }
  // A new node, value-initialized; Reserve must have made room for it.
  TNode* Take() noexcept {
    TNode* node = new (next_) TNode();
    next_ += sizeof(TNode);
    --left_;
    return node;
  }

 private:
  static constexpr std::size_t kLargest = std::size_t{2} << 20;
  struct TBlock {
    void* memory;
    std::align_val_t alignment;
  };

  void Grow() {
    const std::size_t last = blocks_.empty() ? 0 : blocksBytes_;
    std::size_t bytes = std::max(std::size_t{16} * 1024, 2 * last);
    if (bytes > kLargest) bytes = kLargest;
    if (bytes < sizeof(TNode)) bytes = sizeof(TNode);
    const auto alignment =
        std::align_val_t{bytes == kLargest ? kLargest : std::max(alignof(TNode), sizeof(void*))};
    blocks_.reserve(blocks_.size() + 1);
    void* memory = ::operator new(bytes, alignment);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: the kernel may refuse it, which changes nothing here.
    if (bytes == kLargest) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    blocks_.push_back({memory, alignment});
    blocksBytes_ = bytes;
    next_ = static_cast<unsigned char*>(memory);
    left_ = bytes / sizeof(TNode);
  }

  std::vector<TBlock> blocks_;
  std::size_t blocksBytes_ = 0;  // of the last block
  unsigned char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace ordered_index_detail

template <typename TValue, unsigned kLeafFan = 64, typename TKey = std::uint32_t>
class TOrderedIndex {
  static_assert(std::is_trivially_copyable_v<TValue>);
  static_assert(std::is_unsigned_v<TKey>);
  static_assert(kLeafFan >= 4);
  struct TLeaf;

 public:
  class TPlace {
   public:
    TPlace() = default;
    explicit operator bool() const noexcept { return leaf_ != nullptr; }
    friend bool operator==(const TPlace&, const TPlace&) = default;

   private:
    friend class TOrderedIndex;
    TPlace(TLeaf* leaf, unsigned slot) noexcept : leaf_(leaf), slot_(slot) {}
    TLeaf* leaf_ = nullptr;
    unsigned slot_ = 0;
  };

  TOrderedIndex() = default;
  TOrderedIndex(const TOrderedIndex&) = delete;
  TOrderedIndex& operator=(const TOrderedIndex&) = delete;

  std::size_t Size() const noexcept { return size_; }

  TPlace Floor(TKey key) const noexcept {
    if (root_ == nullptr) return {};
    TLeaf* leaf = LeafFor(key);
    PrefetchValues(leaf);
    const unsigned slot = KeysNotAbove(leaf->keys, leaf->count, key);
    if (slot > 0) return {leaf, slot - 1};
    leaf = leaf->prev;
    return leaf != nullptr ? TPlace(leaf, leaf->count - 1) : TPlace();
  }
  TPlace First() const noexcept { return first_ != nullptr ? TPlace(first_, 0) : TPlace(); }
  TPlace Next(TPlace place) const noexcept {
    if (place.slot_ + 1 < place.leaf_->count) return {place.leaf_, place.slot_ + 1};
    return place.leaf_->next != nullptr ? TPlace(place.leaf_->next, 0) : TPlace();
  }
  TPlace Prev(TPlace place) const noexcept {
    if (place.slot_ > 0) return {place.leaf_, place.slot_ - 1};
    TLeaf* leaf = place.leaf_->prev;
    return leaf != nullptr ? TPlace(leaf, leaf->count - 1) : TPlace();
  }

  TKey Key(TPlace place) const noexcept { return place.leaf_->keys[place.slot_]; }
  TValue& Value(TPlace place) noexcept { return place.leaf_->values[place.slot_]; }
  const TValue& Value(TPlace place) const noexcept { return place.leaf_->values[place.slot_]; }

  TPlace Insert(TKey key, const TValue& value) {
    if (root_ == nullptr) return InsertInto(nullptr, 0, key, value);
    TLeaf* leaf = LeafFor(key);
    return InsertInto(leaf, KeysNotAbove(leaf->keys, leaf->count, key), key, value);
  }

  // `before` is Floor(key), found since the last insert.
  TPlace InsertAfter(TPlace before, TKey key, const TValue& value) {
    if (root_ == nullptr) return InsertInto(nullptr, 0, key, value);
    if (!before) return InsertInto(first_, 0, key, value);  // below every key
    // Inside its leaf, or at the end of the last one. At the end of another
    // leaf the key may belong to the next one, by the separator between them.
    if (before.slot_ + 1 < before.leaf_->count || before.leaf_->next == nullptr)
      return InsertInto(before.leaf_, before.slot_ + 1, key, value);
    return Insert(key, value);
  }

  void SetKey(TPlace place, TKey key) noexcept {
    place.leaf_->keys[place.slot_] = key;
    if (place.slot_ != 0) return;
    // The first key of a leaf bounds it in the nearest node above where its
    // subtree is not the first child.
    const TNode* node = place.leaf_;
    while (node->parent != nullptr) {
      TInner* parent = node->parent;
      const auto at = static_cast<unsigned>(
          std::find(parent->children, parent->children + parent->count, node) - parent->children);
      if (at > 0) {
        parent->keys[at - 1] = key;
        return;
      }
      node = parent;
    }
  }

 private:
  static constexpr unsigned kInnerFan = 64;
  struct TInner;
  struct TNode {
    TInner* parent = nullptr;
    unsigned count = 0;  // entries of a leaf, children of an inner node
  };
  // The count and the keys first, on as few cache lines as they fill, since a
  // lookup reads them all and then one value.
  struct alignas(64) TLeaf : TNode {
    TKey keys[kLeafFan];
    TValue values[kLeafFan];
    TLeaf* prev = nullptr;
    TLeaf* next = nullptr;
  };
  // keys[i] is at most every key under children[i + 1] and above every key
  // under children[i].
  struct TInner : TNode {
    TKey keys[kInnerFan - 1];
    TNode* children[kInnerFan];
  };

  // The number of the first `n` sorted keys that are not above `key`: the
  // place of `key` among them. Counted without branches, which a node of 64
  // keys takes faster than a binary search's guesses.
  static unsigned KeysNotAbove(const TKey* keys, unsigned n, TKey key) noexcept {
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i)
      count += keys[i] <= key;
    return count;
  }

  // Asks for a leaf's values while its keys are read: the value found is then
  // at hand instead of a second wait for memory.
  static void PrefetchValues(const TLeaf* leaf) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(leaf->values);
    for (std::size_t at = 0; at < sizeof leaf->values; at += 64)
      __builtin_prefetch(bytes + at);
  }

  TLeaf* LeafFor(TKey key) const noexcept {
    TNode* node = root_;
    for (unsigned level = height_; level > 0; --level) {
      const auto* inner = static_cast<const TInner*>(node);
      node = inner->children[KeysNotAbove(inner->keys, inner->count - 1, key)];
    }
    return static_cast<TLeaf*>(node);
  }

  // Puts the entry at `slot` of `leaf`, where it belongs, splitting the leaf
  // when it is full; a null leaf for the first entry of all.
  TPlace InsertInto(TLeaf* leaf, unsigned slot, TKey key, const TValue& value) {
    if (leaf == nullptr) {
      leaves_.Reserve(1);
      TLeaf* first = leaves_.Take();
      first->keys[0] = key;
      first->values[0] = value;
      first->count = 1;
      root_ = first_ = first;
      size_ = 1;
      return {first_, 0};
    }
    const auto put = [](TLeaf* into, unsigned at, TKey k, const TValue& v) {
      std::move_backward(into->keys + at, into->keys + into->count, into->keys + into->count + 1);
      std::move_backward(into->values + at, into->values + into->count,
                         into->values + into->count + 1);
      into->keys[at] = k;
      into->values[at] = v;
      ++into->count;
    };
    if (leaf->count < kLeafFan) {
      put(leaf, slot, key, value);
      ++size_;
      return {leaf, slot};
    }

    // Everything the split needs is taken first: a leaf, an inner node for
    // each full one above it, and a new root when the split reaches the top.
    unsigned inners = 0;
    const TInner* above = leaf->parent;
    while (above != nullptr && above->count == kInnerFan) {
      ++inners;
      above = above->parent;
    }
    if (above == nullptr) ++inners;
    leaves_.Reserve(1);
    inners_.Reserve(inners);

    TLeaf* right = leaves_.Take();
    constexpr unsigned kKept = kLeafFan / 2;
    right->count = kLeafFan - kKept;
    std::copy(leaf->keys + kKept, leaf->keys + kLeafFan, right->keys);
    std::copy(leaf->values + kKept, leaf->values + kLeafFan, right->values);
    leaf->count = kKept;
    right->next = leaf->next;
    right->prev = leaf;
    if (leaf->next != nullptr) leaf->next->prev = right;
    leaf->next = right;
    TLeaf* into = leaf;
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
  // `left`'s parent with `separator` between them, splitting the parent when
  // it is full. Takes its nodes from the room that InsertInto reserved.
  void AddToParent(TNode* left, TKey separator, TNode* right, unsigned height) {
    const auto take = [this] { return inners_.Take(); };
    TInner* parent = left->parent;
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
    const auto at = static_cast<unsigned>(
        std::find(parent->children, parent->children + parent->count, left) - parent->children);
    if (parent->count < kInnerFan) {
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
    TNode* children[kInnerFan + 1];
    TKey keys[kInnerFan];
    std::copy(parent->children, parent->children + at + 1, children);
    children[at + 1] = right;
    std::copy(parent->children + at + 1, parent->children + kInnerFan, children + at + 2);
    std::copy(parent->keys, parent->keys + at, keys);
    keys[at] = separator;
    std::copy(parent->keys + at, parent->keys + kInnerFan - 1, keys + at + 1);
    constexpr unsigned kKept = (kInnerFan + 1) / 2;
    TInner* sibling = take();
    parent->count = kKept;
    std::copy(children, children + kKept, parent->children);
    std::copy(keys, keys + kKept - 1, parent->keys);
    sibling->count = kInnerFan + 1 - kKept;
    std::copy(children + kKept, children + kInnerFan + 1, sibling->children);
    std::copy(keys + kKept, keys + kInnerFan, sibling->keys);
    for (unsigned i = 0; i < kKept; ++i)
      parent->children[i]->parent = parent;
    for (unsigned i = 0; i < sibling->count; ++i)
      sibling->children[i]->parent = sibling;
    AddToParent(parent, keys[kKept - 1], sibling, height + 1);
  }

  TNode* root_ = nullptr;
  unsigned height_ = 0;  // inner levels above the leaves
  std::size_t size_ = 0;
  TLeaf* first_ = nullptr;
  // Room for the nodes is reserved before a split changes anything, so that it
  // cannot fail halfway.
  ordered_index_detail::TNodePool<TLeaf> leaves_;
  ordered_index_detail::TNodePool<TInner> inners_;
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_ORDERED_INDEX_H_
