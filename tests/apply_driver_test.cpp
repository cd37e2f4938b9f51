// Qd_Apply and the driver over arbitrary definition tables: call, jump, pool
// and raw patches, the order of the tests and what is logged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "apply/apply.h"
#include "support/bytes.h"
#include "support/fake_loader.h"
#include "support/scratch.h"

using namespace tarvel;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

QdPatchDef def(uint32_t kind, uint32_t rva, uint32_t length, const char *expected, uint32_t target,
               const char *name = "hook.a", void *payload = nullptr) {
    return QdPatchDef{kind, rva, length, expected, target, payload, 0, name};
}

class Driver : public ScratchApply {
protected:
    void put(uint32_t rva, const Bytes &bytes) { memcpy(image + rva, bytes.data(), bytes.size()); }
    Bytes at(uint32_t rva, uint32_t n) { return Bytes(image + rva, image + rva + n); }
    int run(std::vector<QdPatchDef> defs) { return apply_defs(&ctx, defs.data(), (uint32_t)defs.size()); }
};

TEST_F(Driver, RefusesAMissingContextOrAnotherVersion) {
    QdPatchDef mismatching = def(1, 0x100, 5, "e8 00 00 00 00", SCRATCH_BASE);
    EXPECT_EQ(apply_defs(nullptr, &mismatching, 1), 0);
    EXPECT_EQ(Qd_Apply(nullptr), 0);
    for (uint32_t version : {0u, 1u, 3u}) {
        ctx.version = version;
        EXPECT_EQ(apply_defs(&ctx, &mismatching, 1), 0) << version;
        EXPECT_EQ(Qd_Apply(&ctx), 0) << version; // the scratch image would give mismatch lines
        ctx.version = 2;
    }
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
}

// Patch bytes for a site at 0x10001000 (instruction end 0x10001005); no
// memory there, so nothing may be compared with a null pattern.
TEST_F(Driver, CallAndJumpBytes) {
    struct Case {
        uint32_t kind, length, target, pool;
        Bytes bytes;
    } cases[] = {
        {1, 5, 0x10002000, 0, concat({0xE8}, le(0xFFB))},
        {1, 7, 0x10000000, 0, concat(concat({0xE8}, le(0xFFFFEFFB)), {0x90, 0x90})},
        {2, 5, 0x10002000, 0, concat({0xE9}, le(0xFFB))},
        {0, 5, 0x10002000, 0, concat({0xE9}, le(0xFFB))},
        {9, 6, 0x10002000, 0, concat(concat({0xE9}, le(0xFFB)), {0x90})},
        {0xFFFFFFFF, 5, 0x10002000, 0, concat({0xE9}, le(0xFFB))},
        {5, 5, 0x3000, 0x0FFFF000, concat({0xE8}, le(0xFFB))},
        {6, 5, 0x3000, 0x0FFFF000, concat({0xE9}, le(0xFFB))},
        {5, 5, 0x20002000, 0xF0000000, concat({0xE8}, le(0xFFB))}, // pool + target wraps
        {6, 64, 0x10001005, 0x1, concat(concat({0xE9}, le(1)), Bytes(59, 0x90))},
    };
    for (const Case &c : cases) {
        fake_loader::reset();
        ctx = fake_loader::context(0x10000000, c.pool);
        EXPECT_EQ(run({def(c.kind, 0x1000, c.length, nullptr, c.target)}), 1) << c.kind;
        ASSERT_EQ(fake_loader::writes().size(), 1u) << c.kind;
        EXPECT_EQ(fake_loader::writes()[0].rva, 0x1000u);
        EXPECT_EQ(fake_loader::writes()[0].bytes, c.bytes) << c.kind << " " << c.length;
        EXPECT_THAT(fake_loader::lines(), IsEmpty());
    }
}

TEST_F(Driver, CallOrJumpLengthOutsideFiveToSixtyFourFailsSilentlyBeforeAnythingElse) {
    // The pattern mismatches and there is no pool: only the length may speak.
    for (uint32_t kind : {0u, 1u, 2u, 5u, 6u, 9u})
        for (uint32_t length : {0u, 4u, 65u, 0xFFFFFFFFu}) {
            EXPECT_EQ(run({def(kind, 0x100, length, "90", 0x1000)}), 0) << kind << " " << length;
        }
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
}

TEST_F(Driver, ComparesTheSiteAndLogsAMismatchWithTheRvaInUpperCaseHex) {
    put(0xABCDE, {0xE8, 0x56, 0xD0, 0xFF, 0xFF});
    put(0x5, {0x90});
    EXPECT_EQ(run({def(1, 0xABCDE, 5, "e8 56 d0 ff fe", SCRATCH_BASE)}), 0);
    EXPECT_EQ(run({def(3, 0x5, 1, "91", 0, nullptr, image)}), 0);
    EXPECT_EQ(run({def(5, 0xABCDE, 5, "e8 56 d0 ff fe", 0, "pool.a")}), 0); // before the pool test
    EXPECT_THAT(fake_loader::lines(),
                ElementsAre("def hook.a: expected mismatch @ RVA 0xABCDE", "def ?: expected mismatch @ RVA 0x5",
                            "def pool.a: expected mismatch @ RVA 0xABCDE"));
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
    EXPECT_EQ(at(0xABCDE, 5), Bytes({0xE8, 0x56, 0xD0, 0xFF, 0xFF}));

    EXPECT_EQ(run({def(2, 0xABCDE, 5, "E8 56 d0 ?? ff", SCRATCH_BASE + 0xABCDE)}), 1);
    EXPECT_EQ(at(0xABCDE, 5), concat({0xE9}, le(0xFFFFFFFB)));
}

TEST_F(Driver, PoolKindsWithoutAPoolAreLoggedEvenForTargetZero) {
    EXPECT_EQ(run({def(5, 0x100, 5, nullptr, 0, "pool.call")}), 0);
    EXPECT_EQ(run({def(6, 0x100, 5, nullptr, 0x7FFFFFFF, nullptr)}), 0);
    // The pool is asked for before the distance: a target that would also be
    // out of reach still gets the pool line.
    ctx = fake_loader::context(0x10000000);
    EXPECT_EQ(run({def(5, 0x100, 5, nullptr, 0xA0000000, "far")}), 0);
    EXPECT_THAT(fake_loader::lines(),
                ElementsAre("def pool.call: pool target but no pool allocated",
                            "def ?: pool target but no pool allocated", "def far: pool target but no pool allocated"));
    EXPECT_THAT(fake_loader::writes(), IsEmpty());
}

// The distance is taken between plain unsigned addresses: exactly the signed
// 32-bit range is reachable, and never by wrapping around.
TEST_F(Driver, Rel32ReachIsExactlyTheSigned32BitRange) {
    struct Case {
        uint32_t base, rva, target;
        bool reachable;
        uint32_t rel;
    } cases[] = {
        {0x10000000, 0x1000, 0x90001004, true, 0x7FFFFFFF}, // end + 2^31 - 1
        {0x10000000, 0x1000, 0x90001005, false, 0},         // end + 2^31
        {0x90000000, 0x1000, 0x10001005, true, 0x80000000}, // end - 2^31
        {0x90000000, 0x1000, 0x10001004, false, 0},         // end - 2^31 - 1
        {0xFFFFF000, 0xFF0, 0x10, false, 0},                // only reachable by wrapping forward
        {0x0, 0x10, 0xFFFFFF00, false, 0},                  // only reachable by wrapping backward
        {0xFFFFF000, 0x2000, 0x2005, true, 0x1000},         // the site itself wraps to 0x1000
    };
    for (const Case &c : cases) {
        fake_loader::reset();
        ctx = fake_loader::context(c.base);
        EXPECT_EQ(run({def(2, c.rva, 5, nullptr, c.target, "far")}), c.reachable) << std::hex << c.target;
        if (c.reachable) {
            ASSERT_EQ(fake_loader::writes().size(), 1u);
            EXPECT_EQ(fake_loader::writes()[0].bytes, concat({0xE9}, le(c.rel))) << std::hex << c.target;
            EXPECT_THAT(fake_loader::lines(), IsEmpty());
        } else {
            EXPECT_THAT(fake_loader::writes(), IsEmpty());
            EXPECT_THAT(fake_loader::lines(), ElementsAre("def far: rel32 unreachable"));
        }
    }
    fake_loader::reset();
    ctx = fake_loader::context(0x10000000);
    EXPECT_EQ(run({def(1, 0x1000, 5, nullptr, 0x90001005, nullptr)}), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("def ?: rel32 unreachable"));
}

TEST_F(Driver, WriteGetsTheNameUnchangedAndAZeroResultFailsSilently) {
    static const char name[] = "hook.write";
    EXPECT_EQ(run({def(2, 0x100, 5, nullptr, SCRATCH_BASE, name), def(1, 0x200, 5, nullptr, SCRATCH_BASE, nullptr)}),
              1);
    ASSERT_EQ(fake_loader::writes().size(), 2u);
    EXPECT_EQ(fake_loader::writes()[0].name, name);
    EXPECT_EQ(fake_loader::writes()[1].name, nullptr);

    for (uint32_t kind : {1u, 3u, 5u}) {
        fake_loader::reset();
        ctx = fake_loader::context(SCRATCH_BASE, SCRATCH_BASE);
        fake_loader::fail_write(0);
        EXPECT_EQ(run({def(kind, 0x100, 5, nullptr, 0x10, "w", image), def(2, 0x200, 5, nullptr, SCRATCH_BASE)}), 0);
        EXPECT_EQ(fake_loader::writes().size(), 1u) << kind;
        EXPECT_THAT(fake_loader::lines(), IsEmpty());
    }
}

TEST_F(Driver, StopsAtTheFirstFailureAndLeavesEarlierPatchesWritten) {
    Bytes call = {0xE8, 0x00, 0x00, 0x00, 0x00};
    for (uint32_t rva : {0x100u, 0x200u, 0x300u, 0x400u})
        put(rva, call);
    put(0x300, {0x90});
    std::vector<QdPatchDef> defs = {
        def(1, 0x100, 5, "e8 00 00 00 00", SCRATCH_BASE + 0x1000, "first"),
        def(2, 0x200, 5, "e8 00 00 00 00", SCRATCH_BASE + 0x1000, "second"),
        def(1, 0x300, 5, "e8 00 00 00 00", SCRATCH_BASE + 0x1000, "third"),
        def(1, 0x400, 5, "e8 00 00 00 00", SCRATCH_BASE + 0x1000, "fourth"),
    };
    EXPECT_EQ(run(defs), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("def third: expected mismatch @ RVA 0x300"));
    ASSERT_EQ(fake_loader::writes().size(), 2u);
    EXPECT_EQ(at(0x100, 5), concat({0xE8}, le(0xEFB)));
    EXPECT_EQ(at(0x200, 5), concat({0xE9}, le(0xDFB)));
    EXPECT_EQ(at(0x400, 5), call);

    // The same with the third write refused by the loader.
    fake_loader::reset();
    fake_loader::set_memory(SCRATCH_BASE, SCRATCH_SIZE);
    for (uint32_t rva : {0x100u, 0x200u, 0x300u, 0x400u})
        put(rva, call);
    fake_loader::fail_write(2);
    EXPECT_EQ(run(defs), 0);
    EXPECT_EQ(fake_loader::writes().size(), 3u);
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
    EXPECT_EQ(at(0x300, 5), call);
    EXPECT_EQ(at(0x400, 5), call);
}

TEST_F(Driver, KindFourIsPassedOverWhateverItHolds) {
    EXPECT_EQ(run({def(4, 0xFFFFFFF0, 0, "zz", 0, nullptr), def(4, 0x100, 4, "12", 0xFFFFFFFF, "skip", image),
                   def(2, 0x200, 5, nullptr, SCRATCH_BASE)}),
              1);
    ASSERT_EQ(fake_loader::writes().size(), 1u);
    EXPECT_EQ(fake_loader::writes()[0].rva, 0x200u);
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
}

TEST_F(Driver, RawBytesOfAnyLengthGoToWriteUnchanged) {
    Bytes payload(100);
    for (int i = 0; i < 100; i++)
        payload[i] = uint8_t(i * 7);
    put(0x100, {0x55, 0x89, 0xE5});
    EXPECT_EQ(run({def(3, 0x100, 100, nullptr, 0, "raw", payload.data()),
                   def(3, 0x100, 0, "zz", 0, "empty", payload.data())}),
              1);
    ASSERT_EQ(fake_loader::writes().size(), 2u);
    EXPECT_EQ(fake_loader::writes()[0].bytes, payload);
    EXPECT_EQ(fake_loader::writes()[0].source, payload.data());
    EXPECT_EQ(fake_loader::writes()[1].bytes, Bytes());
    EXPECT_EQ(fake_loader::writes()[1].source, payload.data());
    EXPECT_EQ(at(0x100, 100), payload);

    put(0x200, {0x55, 0x89, 0xE5});
    EXPECT_EQ(run({def(3, 0x200, 3, "55 89 e5", 0, "raw", payload.data())}), 1);
    EXPECT_EQ(at(0x200, 3), Bytes(payload.begin(), payload.begin() + 3));
}

} // namespace
