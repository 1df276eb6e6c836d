/*
 * Tests MatrixInverse and MatrixMultiply, which take matrices as arrays of row pointers. Rows
 * wraps a 4x4 std::array together with its row pointers, so results can be compared whole with
 * EXPECT_EQ. Product is a plain reference multiplication. Bilinear builds the system used to fit a
 * bilinear map through four points.
 */
#include "foundation/matrix.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using M4 = std::array<std::array<double, 4>, 4>;

// p points into this object's own v, so a copy of a Rows would still point at the source. Build a
// new Rows instead of copying one.
struct Rows {
    explicit Rows(const M4 &m) : v(m)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i].data();
    }
    M4 v;
    double *p[4];
};

M4 Product(const M4 &a, const M4 &b)
{
    M4 c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 4; ++l)
                c[i][j] += a[i][l] * b[l][j];
    return c;
}

M4 Bilinear(const double (&pts)[4][2])
{
    M4 m{};
    for (int i = 0; i < 4; ++i)
        m[i] = {pts[i][0], pts[i][1], pts[i][0] * pts[i][1], 1.0};
    return m;
}

TEST(Matrix, IdentityInvertsToItself)
{
    const M4 id = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Rows r(id);
    ASSERT_TRUE(MatrixInverse(r.p, 4));
    EXPECT_EQ(r.v, id);
}

TEST(Matrix, InverseTimesMatrixIsIdentity)
{
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const double measured[4][2] = {{312, 287}, {31450, 402}, {518, 30877}, {32011, 31260}};
    // Every diagonal entry is zero, so inversion must swap rows to find its pivots.
    const M4 pivoting = {{{0, 2, 0, 1}, {3, 0, 0, 0}, {0, 0, 0, 4}, {0, 1, 5, 0}}}; // zero diagonal
    for (const M4 &m : {Bilinear(corners), Bilinear(measured), pivoting}) {
        Rows r(m);
        ASSERT_TRUE(MatrixInverse(r.p, 4));
        const M4 prod = Product(m, r.v);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
    }
}

TEST(Matrix, BilinearCoefficientsOfTheUnitSquare)
{
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Rows r(Bilinear(corners));
    ASSERT_TRUE(MatrixInverse(r.p, 4));
    const double targetX[4] = {10, 20, 10, 20};
    double coef[4] = {-1, -1, -1, -1};
    // The arguments are A, B, C, the rows of A, the columns of B and the shared dimension; here a
    // 4x4 matrix times a 4x1 vector. Targets 10, 20, 10 and 20 at the corners give f = 10x + 10.
    MatrixMultiply(r.p, targetX, coef, 4, 1, 4);
    EXPECT_NEAR(coef[0], 10, 1e-12); // x
    EXPECT_NEAR(coef[1], 0, 1e-12);  // y
    EXPECT_NEAR(coef[2], 0, 1e-12);  // x*y
    EXPECT_NEAR(coef[3], 10, 1e-12); // 1
}

TEST(Matrix, SingularMatrixIsReportedAndLeftUnchanged)
{
    // Points on a line give equal x and y columns, so the matrix is singular.
    const double onALine[4][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const M4 zero{};
    for (const M4 &m : {Bilinear(onALine), zero}) {
        Rows r(m);
        EXPECT_FALSE(MatrixInverse(r.p, 4));
        EXPECT_EQ(r.v, m);
    }
    EXPECT_FALSE(MatrixInverse(nullptr, 4));
}

TEST(Matrix, MultiplyRectangular)
{
    double a0[3] = {1, 2, 3}, a1[3] = {4, 5, 6};
    double *rows[2] = {a0, a1};
    // B is a 3x2 matrix stored row by row: [1,0], [0,1], [1,1]. Row [1,2,3] of A gives 1+3 and
    // 2+3, that is 4 and 5, and C is filled row by row.
    const double b[3 * 2] = {1, 0, 0, 1, 1, 1};
    double c[4] = {};
    MatrixMultiply(rows, b, c, 2, 2, 3);
    EXPECT_DOUBLE_EQ(c[0], 4);
    EXPECT_DOUBLE_EQ(c[1], 5);
    EXPECT_DOUBLE_EQ(c[2], 10);
    EXPECT_DOUBLE_EQ(c[3], 11);
}

} // namespace
