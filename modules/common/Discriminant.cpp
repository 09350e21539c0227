/*
 * Fits and applies a linear discriminant. fit averages the population and sums its scatter (St)
 * and the scatter of each person's samples around that person's own mean (Sw). It shrinks and
 * ridges Sw, factors it as L L^T, and turns St into the symmetric L^-1 St L^-T. symmetricEigen
 * breaks that matrix into eigenvalues and eigenvectors, and the strongest eigenvectors are mapped
 * back through L^-T into rows scaled by gain. apply centres an input on the stored mean, projects
 * it onto those rows and repeats the projections to fill every output.
 */
#include "modules/common/Discriminant.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qtnb/Wipe.h"

namespace Common {

// a is taken by value because the reduction overwrites it in place. values doubles as the diagonal
// d throughout, so it holds the eigenvalues unsorted until the reorder at the end.
void symmetricEigen(std::vector<double> a, int n, std::vector<double>& values, std::vector<double>& vectors)
{
    const size_t N = size_t(n);
    values.assign(N, 0.0);
    vectors.assign(N * N, 0.0);
    if (N == 0)
        return;
    // Householder reflections bring a to tridiagonal form (diagonal d, off
    // diagonal e), then implicit QL steps with shifts take that apart: a
    // few times n^3 steps where rotating pair by pair takes dozens.
    std::vector<double>& d = values;
    std::vector<double> e(N, 0.0);
    auto at = [&a, N](size_t i, size_t j) -> double& { return a[i * N + j]; };
    // Rows are reduced from the last to the second. Each reflection zeroes row i left of its
    // subdiagonal and leaves the off-diagonal entry in e[i].
    for (size_t i = N - 1; i > 0; --i) {
        const size_t l = i - 1;
        double h = 0;
        if (l > 0) {
            double scale = 0;
            for (size_t k = 0; k <= l; ++k)
                scale += std::fabs(at(i, k));
            // An all-zero row needs no reflection; h stays 0, and that zero in d[i] tells the
            // accumulation below to skip this row.
            if (scale == 0.0) {
                e[i] = at(i, l);
            } else {
                for (size_t k = 0; k <= l; ++k) {
                    at(i, k) /= scale;
                    h += at(i, k) * at(i, k);
                }
                double f = at(i, l);
                // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling
                // them.
                double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                at(i, l) = f - g;
                f = 0;
                for (size_t j = 0; j <= l; ++j) {
                    at(j, i) = at(i, j) / h;
                    g = 0;
                    for (size_t k = 0; k <= j; ++k)
                        g += at(j, k) * at(i, k);
                    for (size_t k = j + 1; k <= l; ++k)
                        g += at(k, j) * at(i, k);
                    e[j] = g / h;
                    f += e[j] * at(i, j);
                }
                const double hh = f / (h + h);
                for (size_t j = 0; j <= l; ++j) {
                    f = at(i, j);
                    e[j] = g = e[j] - hh * f;
                    for (size_t k = 0; k <= j; ++k)
                        at(j, k) -= f * e[k] + g * at(i, k);
                }
            }
        } else {
            e[i] = at(i, l);
        }
        // h is parked in d[i] only as a marker for the accumulation loop, which then overwrites
        // d[i] with the diagonal.
        d[i] = h;
    }
    d[0] = 0;
    e[0] = 0;
    // The reflections multiplied out; their transpose holds the basis as
    // rows, so that each rotation below runs along two rows.
    std::vector<double> rows(N * N, 0.0);
    for (size_t i = 0; i < N; ++i) {
        if (d[i] != 0.0)
            for (size_t j = 0; j < i; ++j) {
                double g = 0;
                for (size_t k = 0; k < i; ++k)
                    g += at(i, k) * at(k, j);
                for (size_t k = 0; k < i; ++k)
                    at(k, j) -= g * at(k, i);
            }
        d[i] = at(i, i);
        at(i, i) = 1;
        for (size_t j = 0; j < i; ++j)
            at(j, i) = at(i, j) = 0;
    }
    for (size_t i = 0; i < N; ++i)
        for (size_t k = 0; k < N; ++k)
            rows[i * N + k] = at(k, i);
    // The off-diagonal shifts down one place, so e[i] couples d[i] and d[i + 1] as the QL loop
    // expects.
    for (size_t i = 1; i < N; ++i)
        e[i - 1] = e[i];
    e[N - 1] = 0;
    for (size_t l = 0; l < N; ++l) {
        // Each eigenvalue gets at most 60 QL steps; after that the loop moves on to the next l.
        for (int iteration = 0; iteration < 60; ++iteration) {
            size_t m = l;
            // m is the first index from l whose coupling e[m] is negligible beside its two
            // diagonal neighbours. m == l means d[l] already stands alone.
            for (; m + 1 < N; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= 1e-15 * dd)
                    break;
            }
            if (m == l)
                break;
            // The shift comes from the leading 2 x 2 block. With d[l] = 1, d[l + 1] = 3 and e[l] =
            // 1, g = 1, r = 1.414, and the shift term is 1 / 2.414 = 0.414.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + (g >= 0 ? r : -r));
            double s = 1, c = 1, p = 0;
            bool split = false;
            for (size_t i = m; i-- > l;) {
                double f = s * e[i];
                const double b = c * e[i];
                e[i + 1] = r = std::hypot(f, g);
                // A zero rotation norm means the matrix has split at i + 1. The partial correction
                // is applied, e[m] is cleared and the step restarts.
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0;
                    split = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                // The same rotation is applied to basis rows i and i + 1, so rows stays the
                // transpose of the eigenvector matrix.
                double* ri = rows.data() + i * N;
                double* rj = rows.data() + (i + 1) * N;
                for (size_t k = 0; k < N; ++k) {
                    f = rj[k];
                    rj[k] = s * ri[k] + c * f;
                    ri[k] = c * ri[k] - s * f;
                }
            }
            if (split)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
    }
    std::vector<size_t> order(N);
    std::iota(order.begin(), order.end(), size_t(0));
    // The sort is descending and stable, so equal eigenvalues keep their QL order.
    std::stable_sort(order.begin(), order.end(), [&d](size_t i, size_t j) { return d[i] > d[j]; });
    const std::vector<double> unsorted = d;
    for (size_t k = 0; k < N; ++k) {
        values[k] = unsorted[order[k]];
        for (size_t i = 0; i < N; ++i)
            vectors[i * N + k] = rows[order[k] * N + i];
    }
}

Discriminant Discriminant::fit(const Shape& shape, const std::vector<const float*>& population,
                               const std::vector<std::vector<const float*>>& repeats)
{
    Discriminant d;
    // Every failure returns a default Discriminant, which is null because m_rows is empty.
    if (shape.size < 1 || shape.outputs < 1 || shape.used < 1 || shape.used > shape.size)
        return d;
    const size_t N = size_t(shape.size);
    if (population.size() < 8 || repeats.size() < 8)
        return d;
    d.m_shape = shape;
    d.m_mean.assign(N, 0.0);
    for (const float* x : population)
        for (size_t i = 0; i < N; ++i)
            d.m_mean[i] += x[i] / double(population.size());
    std::vector<double> st(N * N, 0.0), sw(N * N, 0.0), e(N);
    auto add = [&e, N](std::vector<double>& s) {
        for (size_t i = 0; i < N; ++i)
            for (size_t j = 0; j <= i; ++j)
                s[i * N + j] += e[i] * e[j];
    };
    for (const float* x : population) {
        for (size_t i = 0; i < N; ++i)
            e[i] = x[i] - d.m_mean[i];
        add(st);
    }
    double freedom = 0;
    for (const std::vector<const float*>& person : repeats) {
        // A person with a single sample has no within-person spread and adds nothing.
        if (person.size() < 2)
            continue;
        std::vector<double> mean(N, 0.0);
        for (const float* x : person)
            for (size_t i = 0; i < N; ++i)
                mean[i] += x[i] / double(person.size());
        for (const float* x : person) {
            for (size_t i = 0; i < N; ++i)
                e[i] = x[i] - mean[i];
            add(sw);
        }
        // Each person gives one degree of freedom less than their samples: ten people with three
        // samples each give 20.
        freedom += double(person.size() - 1);
    }
    // A fresh object is returned so that the shape and mean already set are dropped.
    if (freedom < 8)
        return Discriminant();
    // trace / N is the mean within-person variance. One thousandth of it is added to each diagonal
    // entry so that L stays invertible.
    double trace = 0;
    for (size_t i = 0; i < N; ++i)
        trace += sw[i * N + i] / freedom;
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j <= i; ++j) {
            st[i * N + j] /= double(population.size());
            st[j * N + i] = st[i * N + j];
            // Off-diagonal covariances are scaled by 1 - shrink. At 0.5 every covariance is halved
            // while the variances stay.
            sw[i * N + j] *= (i == j ? 1.0 : 1.0 - shape.shrink) / freedom;
            // A parameter that never moves within a person would be
            // magnified without bound.
            if (i == j)
                sw[i * N + i] += 1e-3 * trace / double(N);
            sw[j * N + i] = sw[i * N + j];
        }
    // Sw = L L^T; the eigenvectors v of L^-1 St L^-T give w = L^-T v.
    std::vector<double> l(N * N, 0.0);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double v = sw[i * N + j];
            for (size_t k = 0; k < j; ++k)
                v -= l[i * N + k] * l[j * N + k];
            // The floor keeps the square root defined and the later divisions by a diagonal entry
            // finite.
            l[i * N + j] = i == j ? std::sqrt(std::max(v, 1e-300)) : v / l[j * N + j];
        }
    // Columns of X = L^-1 St, then C = L^-1 X^T.
    auto lowerSolve = [&l, N](std::vector<double>& m) {
        // Forward substitution, one column at a time, replaces m with L^-1 m in place.
        for (size_t c = 0; c < N; ++c)
            for (size_t i = 0; i < N; ++i) {
                double v = m[i * N + c];
                for (size_t k = 0; k < i; ++k)
                    v -= l[i * N + k] * m[k * N + c];
                m[i * N + c] = v / l[i * N + i];
            }
    };
    // st becomes L^-1 St. Transposing it and solving again gives L^-1 St L^-T, because St is
    // symmetric.
    lowerSolve(st);
    std::vector<double> c(N * N);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            c[i * N + j] = st[j * N + i];
    lowerSolve(c);
    // Rounding leaves the two triangles slightly unequal; averaging them keeps the input to
    // symmetricEigen exactly symmetric.
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < i; ++j)
            c[i * N + j] = c[j * N + i] = 0.5 * (c[i * N + j] + c[j * N + i]);
    std::vector<double> vectors;
    // m_ratio receives all N eigenvalues, largest first, although only used directions are kept.
    symmetricEigen(c, int(N), d.m_ratio, vectors);
    const size_t used = size_t(shape.used);
    d.m_rows.assign(used * N, 0.0f);
    std::vector<double> w(N);
    for (size_t k = 0; k < used; ++k) {
        // L^T w = v, from the last row up.
        for (size_t i = N; i-- > 0;) {
            double v = vectors[i * N + k];
            for (size_t j = i + 1; j < N; ++j)
                v -= l[j * N + i] * w[j];
            w[i] = v / l[i * N + i];
        }
        for (size_t i = 0; i < N; ++i)
            d.m_rows[k * N + i] = float(shape.gain * w[i]);
    }
    return d;
}

void Discriminant::apply(const float* in, float* out) const
{
    // A null discriminant passes through the first outputs values of in unchanged.
    if (isNull()) {
        std::copy(in, in + m_shape.outputs, out);
        return;
    }
    const size_t N = size_t(m_shape.size);
    const size_t used = size_t(m_shape.used);
    std::vector<double> centred(N), y(used);
    for (size_t i = 0; i < N; ++i)
        centred[i] = double(in[i]) - m_mean[i];
    for (size_t k = 0; k < used; ++k) {
        double v = 0;
        for (size_t i = 0; i < N; ++i)
            v += double(m_rows[k * N + i]) * centred[i];
        y[k] = v;
    }
    for (size_t k = 0; k < size_t(m_shape.outputs); ++k)
        out[k] = float(y[k % used]);
    // The scratch buffers hold values derived from the input and are wiped before they are freed.
    Nb::wipe(centred);
    Nb::wipe(y);
}

} // namespace Common
