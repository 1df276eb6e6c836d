#include "touch/pending_stubs_issue6.h"

#include <cmath>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QSysInfo>

int COM_GetEMIRBoardVariant() { return 2; }

PZNWireless g_cWireless;

int PZNWireless::GetDongleInfo(int *comNo, int *firstActiveNode)
{
    if (comNo)
        *comNo = 0;
    if (firstActiveNode)
        *firstActiveNode = 0;
    return 0;
}

int PZNWireless::CheckIfSupportRF(int) { return 0; }

// Linux desktops inject touch through the multi-touch device when it exists.
int g_nMTSupport = 1;
int g_nIsWin8 = 0;

namespace {
QByteArray g_osText;
}

void GetOSVersion()
{
    g_osText = QSysInfo::prettyProductName().toLocal8Bit();
    g_nMTSupport = 1;
    g_nIsWin8 = 0;
}

const char *GetOSVersionText() { return g_osText.constData(); }

int GetDisplayMonitorMode() { return 1; }

int MatrixInverse(double *a, int n)
{
    if (a == nullptr || n <= 0)
        return -1;
    std::vector<double> m(a, a + n * n);
    std::vector<double> inv(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        inv[i * n + i] = 1.0;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m[r * n + col]) > std::fabs(m[pivot * n + col]))
                pivot = r;
        if (std::fabs(m[pivot * n + col]) < 1e-12)
            return -1;
        if (pivot != col)
            for (int k = 0; k < n; ++k) {
                std::swap(m[pivot * n + k], m[col * n + k]);
                std::swap(inv[pivot * n + k], inv[col * n + k]);
            }
        const double d = m[col * n + col];
        for (int k = 0; k < n; ++k) {
            m[col * n + k] /= d;
            inv[col * n + k] /= d;
        }
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const double f = m[r * n + col];
            for (int k = 0; k < n; ++k) {
                m[r * n + k] -= f * m[col * n + k];
                inv[r * n + k] -= f * inv[col * n + k];
            }
        }
    }
    for (int i = 0; i < n * n; ++i)
        a[i] = inv[i];
    return 0;
}

void MatrixMultiply(const double *A, const double *B, double *out, int rows, int cols, int inner)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double s = 0;
            for (int k = 0; k < inner; ++k)
                s += A[r * inner + k] * B[k * cols + c];
            out[r * cols + c] = s;
        }
}
