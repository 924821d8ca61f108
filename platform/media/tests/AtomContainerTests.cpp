/*
 * Builds small atom trees in memory with AtomContainerWriter and reads them back through the C
 * functions of the atom container. One shared tree, two mode atoms and a loose leaf under the
 * root, serves both tests. The first test walks it by type and index and checks the status codes
 * for wrong requests. The second damages copies of its bytes at fixed offsets and expects creation
 * to refuse them. A container that was created belongs to the caller, who releases it.
 */
#include "platform/media/ZUVAtomContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Packs the characters with the first in the highest byte, the order in which putU32 writes a type
// into the bytes. The parameter is an array of five, so a literal that isn't exactly four
// characters long doesn't compile.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The root gets three children: qdmi 1 (1920 by 1080, "1080i50"), qdmi 2 (1280 by 720, "720p50")
// and the leaf xtra with id 7. The damaged cases below rely on this count and on a qdmi atom
// coming first.
std::vector<uint8_t> twoModes() {
    zuv::media::AtomContainerWriter writer;
    for (int mode = 1; mode <= 2; ++mode) {
        writer.beginAtom(fourCC("qdmi"), mode);
        writer.addInt32Leaf(fourCC("dimn"), 1, {mode == 1 ? 1920 : 1280, mode == 1 ? 1080 : 720});
        writer.addLeaf(fourCC("name"), 1, mode == 1 ? "1080i50" : "720p50");
        writer.endAtom();
    }
    writer.addLeaf(fourCC("xtra"), 7, "x");
    return writer.bytes();
}

ZUVAtomContainerRef make(const std::vector<uint8_t> &bytes) {
    ZUVAtomContainerRef container = nullptr;
    EXPECT_EQ(ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container), ZUVAtomContainerSuccess);
    return container;
}

// Overwrites four bytes in place, highest first, so 8 becomes 00 00 00 08. The bytes from at to at
// + 3 must already exist, as nothing is appended.
void putU32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}
} // namespace

TEST(AtomContainer, WalksChildrenByTypeAndIndex) {
    ZUVAtomContainerRef container = make(twoModes());
    ASSERT_NE(container, nullptr);
    int32_t count = -1;
    ASSERT_EQ(ZUVAtomContainerCountChildrenOfType(container, 0, fourCC("qdmi"), &count), ZUVAtomContainerSuccess);
    EXPECT_EQ(count, 2);

    ZUVQTAtom second = 0;
    ASSERT_EQ(ZUVAtomContainerFindChildOfType(container, 0, fourCC("qdmi"), 2, &second), ZUVAtomContainerSuccess);
    uint32_t type = 0;
    int32_t id = 0;
    ASSERT_EQ(ZUVAtomContainerGetAtomTypeAndID(container, second, &type, &id), ZUVAtomContainerSuccess);
    EXPECT_EQ(type, fourCC("qdmi"));
    EXPECT_EQ(id, 2);
    // The atom is no leaf either, yet the null outputs are what gets reported: the arguments are
    // checked before the kind of atom.
    EXPECT_EQ(ZUVAtomContainerGetAtomData(container, second, nullptr, nullptr), ZUVAtomContainerInvalidArgument);
    const void *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(ZUVAtomContainerGetAtomData(container, second, &data, &length), ZUVAtomContainerNotLeaf);

    ZUVQTAtom name = 0;
    ASSERT_EQ(ZUVAtomContainerFindChildOfType(container, second, fourCC("name"), 1, &name), ZUVAtomContainerSuccess);
    ASSERT_EQ(ZUVAtomContainerGetAtomData(container, name, &data, &length), ZUVAtomContainerSuccess);
    // The string is built from the pointer and the length, so the data needs no terminator, and
    // one counted in the length would fail the comparison.
    EXPECT_EQ(std::string(static_cast<const char *>(data), length), "720p50");

    // Indexes start at 1, so with two qdmi atoms both 0 and 3 find nothing. The odd starting value
    // shows that a failed search leaves its output alone.
    ZUVQTAtom missing = 12345;
    EXPECT_EQ(ZUVAtomContainerFindChildOfType(container, 0, fourCC("qdmi"), 3, &missing), ZUVAtomContainerAtomNotFound);
    EXPECT_EQ(ZUVAtomContainerFindChildOfType(container, 0, fourCC("qdmi"), 0, &missing), ZUVAtomContainerAtomNotFound);
    EXPECT_EQ(missing, 12345);
    // An offset inside an atom names no atom.
    EXPECT_EQ(ZUVAtomContainerGetAtomTypeAndID(container, name + 1, &type, &id), ZUVAtomContainerAtomNotFound);
    ZUVAtomContainerRelease(container);
}

TEST(AtomContainer, RefusesBytesThatAreNotOneTree) {
    const std::vector<uint8_t> good = twoModes();
    const size_t root = ZUVAtomContainerHeaderSize;
    const size_t firstChild = root + ZUVAtomHeaderSize;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut short", {good.begin(), good.end() - 3}});
    cases.push_back({"only a header", {good.begin(), good.begin() + 12}});
    // Every damaged tree starts again from the good bytes, so that a case carries its own damage
    // and not that of the case before.
    auto bytes = good;
    putU32(bytes, root + 4, fourCC("moov"));
    cases.push_back({"root of another type", bytes});
    bytes = good;
    // The size is close to the 32-bit limit on purpose: added to a small offset in 32 bits it
    // would wrap round to 16 bytes before the atom, and a naive end check would pass.
    putU32(bytes, firstChild, 0xFFFFFFF0u);
    cases.push_back({"child larger than its parent", bytes});
    bytes = good;
    putU32(bytes, firstChild, 8);
    cases.push_back({"atom smaller than its header", bytes});
    bytes = good;
    // This is the low byte of the root's child count, 3 in the good tree. With 9 the reader runs
    // out of bytes before it runs out of children; with 1, two children are left over.
    bytes[root + 15] = 9;
    cases.push_back({"more children than fit", bytes});
    bytes = good;
    bytes[root + 15] = 1;
    cases.push_back({"bytes left after the children", bytes});
    // Atoms nested deeper than any device writes them.
    zuv::media::AtomContainerWriter deep;
    for (int i = 0; i < 40; ++i) deep.beginAtom(fourCC("nest"), i);
    cases.push_back({"nested too deep", deep.bytes()});

    for (const auto &c : cases) {
        // Reset for each case, so that the null check below speaks for this call alone.
        ZUVAtomContainerRef container = nullptr;
        EXPECT_EQ(ZUVAtomContainerCreateWithBytes(c.bytes.data(), c.bytes.size(), &container), ZUVAtomContainerMalformed)
            << c.what;
        EXPECT_EQ(container, nullptr) << c.what;
    }
}
