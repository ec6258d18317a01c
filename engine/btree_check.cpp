// bt_check: a read-only walk over a whole index file that verifies every
// invariant of engine/btree_format.h and names the first block at fault. For
// tests and fuzzing; every walk is bounded by the block count, so a damaged
// file cannot make it loop.
#include <set>
#include <string>
#include <vector>

#include "engine/btree_internal.h"

using namespace btree;

namespace {

// A separator copied out of a parent node, so it stays usable after the parent's block is let go.
// `set` false means the side is open; `value` is kept but `compare` reads only the key.
struct Bound {
    bool set = false;
    std::vector<uint8_t> key;
    int32_t value = 0;
};

// A block waiting to be checked: its depth counted from the root (0), and the bounds inherited
// from the separators of every ancestor.
struct Frame {
    int32_t block;
    int depth;
    Bound low;   // every pair below is at least this
    Bound high;  // every pair below is lower than this
};

// Shared state of one check: `seen` is indexed by block number 0..block_count and is filled by
// both tree() and free_list(), so nothing_lost() can find blocks that neither reached. The calls
// must run in that order, after header().
struct Checker {
    Tree t;
    std::string* report;
    std::vector<bool> seen;

    // Writes "block N: what" and returns false so that callers can `return fail(...)`. Every check
    // stops at its first false, so the report names only the first fault.
    bool fail(int32_t block, const std::string& what) {
        *report = "block " + std::to_string(block) + ": " + what;
        return false;
    }

    // Bounds hold by key: a value set in place may stand anywhere in the run
    // of its key, beyond the separators' values (invariant (3)).
    int compare(const uint8_t* key, int length, const Bound& b) {
        // Only the key is compared; the bound's value is ignored.
        return t.compare(key, length, b.key.data(), static_cast<int>(b.key.size()));
    }

    // Both bounds admit an equal key. A leaf under separator "k" may hold pairs with key "k" on
    // either side of it, because values set in place move within their key's run.
    bool within(const uint8_t* key, int length, const Frame& frame) {
        if (frame.low.set && compare(key, length, frame.low) < 0) return false;
        if (frame.high.set && compare(key, length, frame.high) > 0) return false;
        return true;
    }

    // The on-disk header is compared with the fields in use only when `header_changed` is false. A
    // header changed in memory and not yet written would differ legitimately. The range checks
    // that follow apply to the fields in use.
    bool header() {
        BTreeFile* f = t.file;
        uint8_t* data = pool_get(f->pool_file, 0);
        if (!data) return fail(0, "header cannot be read");
        bool check_ok = get16(data + HEADER_CHECK_WORD) == header_check_word(data);
        bool same =
            get16(data + HEADER_BLOCK_SIZE) == f->block_size && get32(data + HEADER_ROOT) == f->root &&
            get32(data + HEADER_BLOCK_COUNT) == f->block_count &&
            get32(data + HEADER_FIRST_LEAF) == f->first_leaf &&
            get32(data + HEADER_LAST_LEAF) == f->last_leaf &&
            get32(data + HEADER_FREE_LIST) == f->free_list && get16(data + HEADER_HEIGHT) == f->height;
        pool_release(f->pool_file, data);
        if (!f->header_changed) {
            if (!check_ok) return fail(0, "check word wrong");
            if (!same) return fail(0, "header differs from the one in use");
        }
        if (f->block_size < MIN_BLOCK_SIZE || f->block_size > pool->block_size)
            return fail(0, "block size out of range");
        // The last byte of the last block must have an int32 offset. With B = 512, the largest
        // count is 4194303: 4194304 * 512 - 1 = INT32_MAX.
        if (f->block_count < 0 || static_cast<int64_t>(f->block_count + 1) * f->block_size - 1 > INT32_MAX)
            return fail(0, "block count out of range");
        // Block 0 is the header, so 0 here means "none".
        for (int32_t b : {f->root, f->first_leaf, f->last_leaf, f->free_list})
            if (b < 0 || b > f->block_count) return fail(0, "block number beyond the block count");
        // Each level needs at least one block, so the height cannot exceed the block count.
        if (f->height < 0 || f->height > f->block_count) return fail(0, "height out of range");
        if ((f->root == 0) != (f->height == 0)) return fail(0, "root and height disagree");
        if (f->root == 0 && (f->first_leaf != 0 || f->last_leaf != 0))
            return fail(0, "empty tree with leaves");
        // Reading the last block shows that the file really reaches the count the header claims.
        if (f->block_count > 0) {
            uint8_t* last = pool_get(f->pool_file, f->block_count);
            if (!last) return fail(f->block_count, "beyond the end of the file");
            pool_release(f->pool_file, last);
        }
        return true;
    }

    // Depth-first walk from the root with an explicit stack. It records the blocks of each level
    // in left-to-right order and each block's sibling links, then compares the links against that
    // order.
    bool tree() {
        BTreeFile* f = t.file;
        if (f->root == 0) return true;
        std::vector<std::vector<int32_t>> levels(f->height);
        // Sibling links of every block reached, indexed by block number.
        std::vector<std::pair<int32_t, int32_t>> links(f->block_count + 1, {0, 0});
        std::vector<Frame> stack;
        stack.push_back(Frame{f->root, 0, {}, {}});
        while (!stack.empty()) {
            Frame frame = std::move(stack.back());
            stack.pop_back();
            int32_t block = frame.block;
            // The range is checked before `seen` is indexed.
            if (block < 1 || block > f->block_count) return fail(block, "child beyond the block count");
            // Rejecting a second visit catches shared children and cycles, so the walk ends after
            // at most block_count blocks.
            if (seen[block]) return fail(block, "reached twice in the tree");
            seen[block] = true;
            Pin pin;
            uint8_t* node = pool_get(f->pool_file, block);
            if (!node) return fail(block, "cannot be read");
            pin.hold(f->pool_file, node);
            std::string why;
            if (check_node(node, t.B, f->block_count, &why) != 0) return fail(block, why);
            bool leaf = node_is_leaf(node);
            // Leaves must lie exactly at depth height - 1. Because of this, inner nodes push
            // children only up to that depth, and levels[frame.depth] stays in range.
            bool bottom = frame.depth == f->height - 1;
            if (leaf != bottom)
                return fail(block, leaf ? "leaf above the bottom level" : "inner node at the bottom level");
            int count = node_count(node);
            if (leaf && count < 1) return fail(block, "empty leaf");
            if (!leaf && count < 0) return fail(block, "inner node without children");
            // An inner node's count is its separators and it has count + 1 children. Only the root
            // must have at least two.
            if (!leaf && block == f->root && count < 1) return fail(block, "root with a single child");
            for (int i = 0; i < count; ++i) {
                const uint8_t* key = entry_key(node, i);
                int length = entry_key_length(node, i);
                int32_t value = entry_value(node, i);
                if (i > 0) {
                    int c = t.compare(entry_key(node, i - 1), entry_key_length(node, i - 1), key, length);
                    // Keys may not descend. In a leaf, an equal neighbour with the same value is a
                    // repeated pair. Repeats that are not adjacent are left to unique_pairs().
                    if (c > 0 || (c == 0 && leaf && entry_value(node, i - 1) == value))
                        return fail(block, "entries out of order at " + std::to_string(i));
                }
                if (!within(key, length, frame))
                    return fail(block, (leaf ? "pair " : "separator ") + std::to_string(i) +
                                           " outside the bounds of its parent's separators");
            }
            // The stack order makes each level fill from left to right.
            levels[frame.depth].push_back(block);
            links[block] = {node_previous(node), node_next(node)};
            if (leaf) continue;
            // Children pushed right to left, so that each level is met left to right.
            for (int i = count; i >= 0; --i) {
                Frame child{i == 0 ? node_kind(node) : entry_child(node, i - 1), frame.depth + 1, frame.low,
                            frame.high};
                if (i > 0) {
                    child.low.set = true;
                    child.low.key.assign(entry_key(node, i - 1),
                                         entry_key(node, i - 1) + entry_key_length(node, i - 1));
                    child.low.value = entry_value(node, i - 1);
                }
                if (i < count) {
                    child.high.set = true;
                    child.high.key.assign(entry_key(node, i), entry_key(node, i) + entry_key_length(node, i));
                    child.high.value = entry_value(node, i);
                }
                stack.push_back(std::move(child));
            }
        }
        // Each node's previous and next links must name its neighbours in the level's order, with
        // 0 at both ends.
        for (int depth = 0; depth < f->height; ++depth) {
            const std::vector<int32_t>& level = levels[depth];
            if (level.empty()) return fail(f->root, "level " + std::to_string(depth) + " has no nodes");
            for (size_t i = 0; i < level.size(); ++i) {
                int32_t want_previous = i > 0 ? level[i - 1] : 0;
                int32_t want_next = i + 1 < level.size() ? level[i + 1] : 0;
                if (links[level[i]].first != want_previous)
                    return fail(level[i], "previous-sibling link wrong");
                if (links[level[i]].second != want_next) return fail(level[i], "next-sibling link wrong");
            }
        }
        // levels.back() is the leaf level, and the loop above has shown it is not empty.
        if (f->first_leaf != levels.back().front()) return fail(0, "first leaf is not the leftmost leaf");
        if (f->last_leaf != levels.back().back()) return fail(0, "last leaf is not the rightmost leaf");
        return true;
    }

    // Pairs are unique: within each run of equal keys along the leaf chain,
    // every value once (the runs need not be in value order).
    bool unique_pairs() {
        BTreeFile* f = t.file;
        std::vector<uint8_t> run_key;
        std::set<int32_t> values;
        for (int32_t block = f->first_leaf, hops = 0; block != 0; ++hops) {
            // The hop count bounds the walk by the block count, in case a next link points back
            // into the chain.
            if (hops > f->block_count) return fail(block, "leaf chain loops");
            Pin pin;
            uint8_t* node = pool_get(f->pool_file, block);
            if (!node) return fail(block, "cannot be read");
            pin.hold(f->pool_file, node);
            for (int i = 0; i < node_count(node); ++i) {
                const uint8_t* key = entry_key(node, i);
                int length = entry_key_length(node, i);
                // `values` is empty only before the first entry, so that entry always starts the
                // first run.
                if (values.empty() ||
                    t.compare(run_key.data(), static_cast<int>(run_key.size()), key, length) != 0) {
                    run_key.assign(key, key + length);
                    values.clear();
                }
                if (!values.insert(entry_value(node, i)).second)
                    return fail(block, "pair " + std::to_string(i) + " twice in the tree");
            }
            block = node_next(node);
        }
        return true;
    }

    // The free list is chained through the previous-link slot of each free block. Because it
    // shares `seen` with tree(), a block that is in both, or on the list twice, is caught, and a
    // loop cannot repeat.
    bool free_list() {
        BTreeFile* f = t.file;
        for (int32_t block = f->free_list; block != 0;) {
            if (block < 1 || block > f->block_count) return fail(block, "free list leaves the file");
            if (seen[block]) return fail(block, "free block also in the tree or twice on the free list");
            seen[block] = true;
            uint8_t* data = pool_get(f->pool_file, block);
            if (!data) return fail(block, "cannot be read");
            int32_t kind = node_kind(data), next = node_previous(data);
            pool_release(f->pool_file, data);
            if (kind != KIND_FREE) return fail(block, "on the free list but not marked free");
            block = next;
        }
        return true;
    }

    // Every block from 1 to block_count must be either in the tree or on the free list.
    bool nothing_lost() {
        for (int32_t block = 1; block <= t.file->block_count; ++block)
            if (!seen[block]) return fail(block, "neither in the tree nor on the free list");
        return true;
    }
};

}  // namespace

int bt_check(BTreeCursor* cursor, std::string* report) {
    // A null report is served by a local string, and the report is cleared so that a sound file
    // leaves it empty.
    std::string local;
    if (!report) report = &local;
    report->clear();
    if (!cursor_usable(cursor)) {
        *report = "not an open cursor";
        return 0;
    }
    Checker checker{tree_of(cursor), report, {}};
    if (!checker.header()) return 0;
    // `seen` is sized only after header() has accepted block_count as a non-negative count, since
    // it is sized from that count.
    checker.seen.assign(cursor->file->block_count + 1, false);
    // The checks run with short-circuiting: each later check relies on the earlier ones, and only
    // the first fault is reported.
    return checker.tree() && checker.unique_pairs() && checker.free_list() && checker.nothing_lost() ? 1 : 0;
}
