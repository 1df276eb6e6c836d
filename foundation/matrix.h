// Small dense matrix routines of the calibration: the 4 x 4 bilinear systems.
#pragma once

// Inverts the n x n matrix given by its row pointers in place (Gauss-Jordan
// with full pivoting). false when the matrix is singular to working precision
// (or the arguments are unusable); the matrix is then left unchanged and must
// not be used as an inverse.
bool MatrixInverse(double **rows, int n);

// c (m x n, row-major) = A * b, where A (m x k) is given by its row pointers
// and b (k x n) is row-major.
void MatrixMultiply(double **rows, const double *b, double *c, int m, int n, int k);
