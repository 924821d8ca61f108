/*
 * Checks the random generator and the fixed-point helpers against hand-worked values and bounds.
 * The generator tests look at the state fields as well as the drawn values, so a change to the
 * sequence fails them even if the new numbers are just as random. The fixed-point tests take 4096
 * as one, and the angle cases take 4096 as a full turn.
 */
#include "core/xpl/xplFixMath.h"
#include "core/xpl/xplRand.h"

#include <gtest/gtest.h>

#include <vector>

TEST(xplRand, SameSeedSameSequenceStartingWithTheUpperHalf) {
    xplRand a, b;
    xplRandInit(&a, 0x12345678);
    xplRandInit(&b, 0x12345678);
    EXPECT_EQ(a.m_carry, 0xFEDC);
    EXPECT_EQ(xplRandGet(&a), 0x1234);
    EXPECT_EQ(a.m_last, 0x1234);
    // b draws once too, or the loop would compare sequences shifted by one. sa[0] is therefore the
    // second value after init.
    xplRandGet(&b);
    std::vector<uint16_t> sa, sb;
    for (int i = 0; i < 100; ++i) {
        sa.push_back(xplRandGet(&a));
        sb.push_back(xplRandGet(&b));
    }
    EXPECT_EQ(sa, sb);
    // Worked by hand from the state after init: x = 0x1234 ^ 0x5678 = 0x444C,
    // high = 0x2226 | 0x8000 (the carry's top bit), carry's top bit := 0.
    EXPECT_EQ(sa[0], 0xA226);
    EXPECT_EQ(a.m_carry & 0x7FFF, 0x7EDC); // the other carry bits never change
}

TEST(xplRand, RangesStayInsideTheirBounds) {
    xplRand r;
    xplRandInit(&r, 42);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(xplRandGetRange(&r, 5, 5), 5);
    for (int i = 0; i < 1000; ++i) {
        uint16_t v = xplRandGetRange(&r, 10, 20);
        EXPECT_GE(v, 10);
        EXPECT_LE(v, 20);
        uintptr_t w = xplRandGetLongRange(&r, 100000, 100009);
        EXPECT_GE(w, 100000u);
        EXPECT_LE(w, 100009u);
    }
    // Full ranges and empty ones: no division by zero.
    xplRandGetRange(&r, 0, 0xFFFF);
    xplRandGetLongRange(&r, 0, UINTPTR_MAX);
    EXPECT_EQ(xplRandGetRange(&r, 9, 3), 9);
    EXPECT_EQ(xplRandGetLongRange(&r, 9, 3), 9u);

    xplRand s;
    xplRandInit(&s, 0xABCD0123);
    xplRand t = s;
    // t replays the state of s, so its two 16-bit draws show how one long draw is put together.
    // Separate declarators fix the order of the draws; within one expression it would be
    // unspecified.
    uint32_t hi = xplRandGet(&t), lo = xplRandGet(&t);
    EXPECT_EQ(xplRandGetLong(&s), (hi << 16) | lo);
}

TEST(xplFixMath, ArithmeticAndAngles) {
    EXPECT_EQ(xplFixed_intDiv(1, 2), 2048);
    EXPECT_EQ(xplFixed_intDiv(-3, 4), -3072);
    EXPECT_EQ(xplFixed_intDiv(1, 3), 1365); // truncated toward zero
    EXPECT_EQ(xplFixed_intDiv(-1, 3), -1365);
    EXPECT_EQ(xplFixed_intDiv(5, 0), 0);
    EXPECT_EQ(xplFixed_intMul(3, 4), 12 * 4096);
    EXPECT_EQ(xplFixed_intMul(-5, 7), -35 * 4096);

    // The difference is second minus first, wrapped by 4096: from 4000 to 100 it is -3900 + 4096 =
    // 196. A half turn comes out as +2048 in both directions.
    struct {
        intptr_t first, second, diff;
    } angles[] = {{4000, 100, 196}, {100, 4000, -196}, {0, 2048, 2048}, {2048, 0, 2048},
                  {0, 2049, -2047}, {10, 10, 0},       {-100, 100, 200}};
    for (const auto &a : angles)
        EXPECT_EQ(xplFixed_angleDiff(a.first, a.second), a.diff) << a.first << "->" << a.second;
}

TEST(xplFixMath, InterpolationClampsAtTheTarget) {
    intptr_t v = 0;
    // The step is subtracted, so -4 climbs 0, 4, 8. The next step would reach 12, so v stops at 10
    // and the answer is 0, while landing exactly on the target answers 1.
    EXPECT_EQ(xplFixed_interpolate(&v, 10, -4), 1);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(xplFixed_interpolate(&v, 10, -4), 1);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(xplFixed_interpolate(&v, 10, -4), 0);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(xplFixed_interpolate(&v, 10, 4), 1); // already there

    v = 10;
    EXPECT_EQ(xplFixed_interpolate(&v, 2, 4), 1);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(xplFixed_interpolate(&v, 2, 4), 1); // reaches it exactly
    EXPECT_EQ(v, 2);
}

TEST(xplFixMath, VectorsRoundTowardMinusInfinity) {
    xplFixVec2d vec, copy;
    xplFixVec2d_setInt(&vec, 3, -2);
    EXPECT_EQ(vec.m_x, 3 * 4096);
    EXPECT_EQ(vec.m_y, -2 * 4096);
    // Truncating -1 / 4096 would give 0, so this value tells rounding down from rounding toward
    // zero.
    vec.m_y = -1; // one 4096th below zero
    int32_t x = 0, y = 0;
    xplFixVec2d_getInt(&vec, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -1);
    xplFixVec2d_getInt(&vec, nullptr, &y); // out values are optional
    xplFixVec2d_copy(&copy, &vec);
    EXPECT_EQ(copy.m_x, vec.m_x);
    EXPECT_EQ(copy.m_y, -1);
}
