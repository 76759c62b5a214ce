// The projective map that carries four points onto four others, found the
// textbook way, for checking calibration code against an evaluation of its
// own: the eight unknowns of
//   X = (a x + b y + c) / (g x + h y + 1),  Y = (d x + e y + f) / (g x + h y + 1)
// from the eight linear equations the corners give, by Gaussian elimination
// with partial pivoting in long double. Nothing of a unit-square
// construction is used.
#pragma once

#include <cmath>
#include <cstring>
#include <utility>

namespace testsupport {

struct Homography {
    long double a, b, c, d, e, f, g, h;

    // source[i] = {x, y} goes to target[i] = {X, Y}.
    static Homography between(const long double (&source)[4][2], const long double (&target)[4][2])
    {
        long double m[8][9];
        for (int i = 0; i < 4; ++i) {
            const long double x = source[i][0], y = source[i][1], tx = target[i][0], ty = target[i][1];
            const long double rowX[9] = {x, y, 1, 0, 0, 0, -x * tx, -y * tx, tx};
            const long double rowY[9] = {0, 0, 0, x, y, 1, -x * ty, -y * ty, ty};
            std::memcpy(m[2 * i], rowX, sizeof rowX);
            std::memcpy(m[2 * i + 1], rowY, sizeof rowY);
        }
        for (int col = 0; col < 8; ++col) {
            int pivot = col;
            for (int r = col + 1; r < 8; ++r)
                if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                    pivot = r;
            for (int k = 0; k < 9; ++k)
                std::swap(m[col][k], m[pivot][k]);
            for (int r = 0; r < 8; ++r) {
                if (r == col)
                    continue;
                const long double factor = m[r][col] / m[col][col];
                for (int k = col; k < 9; ++k)
                    m[r][k] -= factor * m[col][k];
            }
        }
        long double u[8];
        for (int i = 0; i < 8; ++i)
            u[i] = m[i][8] / m[i][i];
        return Homography{u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7]};
    }

    void map(long double x, long double y, long double* X, long double* Y) const
    {
        const long double w = g * x + h * y + 1;
        *X = (a * x + b * y + c) / w;
        *Y = (d * x + e * y + f) / w;
    }
};

} // namespace testsupport
