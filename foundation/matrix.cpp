/*
 * Dense matrix helpers on doubles. MatrixInverse inverts, in place, a square matrix given as row
 * pointers, by Gauss-Jordan elimination with full pivoting. MatrixMultiply multiplies such a
 * matrix by one held row-major in a single block.
 */
#include "foundation/matrix.h"

#include <cmath>
#include <utility>
#include <vector>

bool MatrixInverse(double **rows, int n)
{
    if (rows == nullptr || n <= 0)
        return false;
    // The work is done on a contiguous copy, and rows is written only on success, so a false
    // return leaves the caller's matrix as it was.
    std::vector<double> w(static_cast<size_t>(n) * n);
    auto a = [&](int i, int j) -> double & { return w[static_cast<size_t>(i) * n + j]; };
    for (int i = 0; i < n; ++i) {
        if (rows[i] == nullptr)
            return false;
        for (int j = 0; j < n; ++j)
            a(i, j) = rows[i][j];
    }
    std::vector<int> pivotRow(n), pivotCol(n);

    for (int k = 0; k < n; ++k) {
        double d = 0.0;
        pivotRow[k] = pivotCol[k] = k;
        // Full pivoting picks the largest magnitude in the remaining lower-right block and records
        // its row and column, so the swaps can be undone afterwards.
        for (int i = k; i < n; ++i) {
            for (int j = k; j < n; ++j) {
                const double p = std::fabs(a(i, j));
                if (p > d) {
                    d = p;
                    pivotRow[k] = i;
                    pivotCol[k] = j;
                }
            }
        }
        // The matrix counts as singular when the best pivot is too small to change 1.0, below
        // about 1e-16. The test is absolute, so even a well-behaved matrix scaled by 1e-17 fails.
        if (d + 1.0 == 1.0)
            return false;
        if (pivotRow[k] != k)
            for (int j = 0; j < n; ++j)
                std::swap(a(k, j), a(pivotRow[k], j));
        if (pivotCol[k] != k)
            for (int i = 0; i < n; ++i)
                std::swap(a(i, k), a(i, pivotCol[k]));
        a(k, k) = 1.0 / a(k, k);
        for (int j = 0; j < n; ++j)
            if (j != k)
                a(k, j) *= a(k, k);
        for (int i = 0; i < n; ++i)
            if (i != k)
                for (int j = 0; j < n; ++j)
                    if (j != k)
                        a(i, j) -= a(i, k) * a(k, j);
        for (int i = 0; i < n; ++i)
            if (i != k)
                a(i, k) = -a(i, k) * a(k, k);
    }
    // Swaps are undone in reverse order, with a column swap for each recorded row swap and a row
    // swap for each recorded column swap.
    for (int k = n - 1; k >= 0; --k) {
        if (pivotCol[k] != k)
            for (int j = 0; j < n; ++j)
                std::swap(a(k, j), a(pivotCol[k], j));
        if (pivotRow[k] != k)
            for (int i = 0; i < n; ++i)
                std::swap(a(i, k), a(i, pivotRow[k]));
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            rows[i][j] = a(i, j);
    return true;
}

// rows is m by k through row pointers. b is k by n and c is m by n, both row-major in one block.
void MatrixMultiply(double **rows, const double *b, double *c, int m, int n, int k)
{
    if (rows == nullptr || b == nullptr || c == nullptr)
        return;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int l = 0; l < k; ++l)
                sum += rows[i][l] * b[static_cast<size_t>(l) * n + j];
            c[static_cast<size_t>(i) * n + j] = sum;
        }
    }
}
