// Evaluation of a layer over sample sets, the two test figures, and the
// ranking of samples by their spread from the set's mean, and the bits a
// trained layer is expected to get wrong.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bc/Layer.h"
#include "bc/NeuralMath.h"
#include "qtnb/Error.h"
#include "qtnb/Wipe.h"

namespace Bc {

namespace {

inline const float* floats(const Nb::Cell& c) { return reinterpret_cast<const float*>(c.at(0)); }

inline Nb::Cell cellOf(void* p) { return Nb::Cell(static_cast<uint8_t*>(p)); }

// Every cell of the first `cols` columns of the row holds a buffer.
bool cellsPresent(const Nb::Matrix::Row& row, int32_t cols)
{
    Nb::Cell* cells = row.data();
    if (cols > 0 && !cells)
        return false;
    for (int32_t c = 0; c < cols; ++c)
        if (cells[c].isNull())
            return false;
    return true;
}

// 0 when every neuron has a weight for each connection and reads one of
// the inputs; else 3 (weights missing) or 4 (an input out of range).
int connectionFault(const std::vector<Neuron>& neurons, int32_t inputs)
{
    for (const Neuron& n : neurons) {
        if (n.weights.size() < n.inputs.size())
            return 3;
        for (int32_t index : n.inputs)
            if (index < 0 || index >= inputs)
                return 4;
    }
    return 0;
}

} // namespace

bool codeSigns(const Nb::Matrix::Row& code, size_t n, std::vector<float>& x)
{
    const Nb::Cell* cells = code.data();
    if (code.cols() < 1 || !cells || cells[0].isNull() || code.meta().count < 0 || size_t(code.meta().count) < n ||
        (code.meta().format != Nb::MfI1 && code.meta().format != Nb::MfR32))
        return false;
    x.resize(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = code.meta().format == Nb::MfI1 ? float(cells[0].sign(uint32_t(i)))
                                               : (floats(cells[0])[i] > 0.0f ? 1.0f : -1.0f);
    return true;
}

void Neuron::eval(const Nb::Cell* samples, uint32_t count, float* out) const
{
    const size_t k = std::min(inputs.size(), weights.size());
    for (uint32_t s = 0; s < count; ++s) {
        const float* x = floats(samples[s]);
        long double sum = bias;
        for (size_t j = 0; j < k; ++j)
            sum += (long double)weights[j] * x[inputs[j]];
        out[s] = float(sum);
    }
}

void Neuron::partialEval(int32_t k, const Nb::Cell* samples, uint32_t count, float* out) const
{
    const size_t n = std::min(inputs.size(), weights.size());
    for (uint32_t s = 0; s < count; ++s) {
        const float* x = floats(samples[s]);
        long double sum = bias;
        for (size_t j = 0; j < n; ++j)
            if (int64_t(j) != k)
                sum += (long double)weights[j] * x[inputs[j]];
        out[s] = float(sum);
    }
}

bool Layer::emulate(const Nb::Matrix::Row& input, Nb::Matrix::Row& out, bool chained) const
{
    const int32_t samples = out.cols();
    if (samples == 0)
        return true;
    const Nb::Meta inMeta = input.meta();
    const Nb::Meta outMeta = out.meta();
    // The samples must be reals wide enough for every connection, and the
    // codes bit vectors long enough for every neuron.
    if (input.cols() < samples || inMeta.format != Nb::MfR32 || !cellsPresent(input, samples)) {
        BC_ERR(1);
        return false;
    }
    if (outMeta.bits() != 1 || outMeta.count < outputs() || !cellsPresent(out, samples)) {
        BC_ERR(2);
        return false;
    }
    if (const int fault = connectionFault(neurons, inMeta.count)) {
        BC_ERR(fault);
        return false;
    }
    const Nb::Cell* x = input.data();
    Nb::Cell* codes = out.data();
    std::vector<float> cur(static_cast<size_t>(samples));
    std::vector<float> prev(static_cast<size_t>(samples), 1.0f);
    for (size_t i = 0; i < neurons.size(); ++i) {
        neurons[i].eval(x, uint32_t(samples), cur.data());
        for (float& v : cur)
            v = v > 0.0f ? 1.0f : -1.0f;
        if (chained)
            for (int32_t j = 0; j < samples; ++j)
                cur[size_t(j)] *= prev[size_t(j)];
        for (int32_t j = 0; j < samples; ++j)
            codes[j].setBit(uint32_t(i), cur[size_t(j)] > 0.0f ? 1 : 0);
        if (chained)
            std::swap(cur, prev);
    }
    return true;
}

namespace {

// Emulates the samples into a working row shaped like the reference code
// (at least one bit per neuron); false when the code is not a bit vector.
bool emulateAgainst(const Layer& layer, const Nb::Matrix::Row& samples,
                    const Nb::Matrix::Row& code, Nb::Matrix& work)
{
    const Nb::Meta codeMeta = code.meta();
    if (codeMeta.bits() != 1 || code.cols() < 1 || !cellsPresent(code, 1))
        return false;
    Nb::Meta meta = codeMeta;
    meta.count = std::max(codeMeta.count, layer.outputs());
    if (!work.create(meta) || !work.resize(samples.cols()))
        return false;
    Nb::Matrix::Row out(&work, 0);
    out.zero();
    return layer.emulate(samples, out, (layer.lf & LfProt) != 0);
}

} // namespace

double Layer::expectedMisses(const Nb::Matrix::Row& own) const
{
    const int32_t samples = own.cols();
    if (samples < 2 || own.meta().count != in || own.meta().format != Nb::MfR32 || !cellsPresent(own, samples))
        return std::numeric_limits<double>::infinity();
    std::vector<float> out(static_cast<size_t>(samples));
    double sum = 0.0;
    for (const Neuron& n : neurons) {
        n.eval(own.data(), uint32_t(samples), out.data());
        float mean = 0.0f, sigma = 0.0f, quality = 0.0f;
        NeuralMath::stats(cellOf(out.data()), uint32_t(samples), mean, sigma, quality);
        sum += 0.5 * std::erfc(double(quality) / std::sqrt(2.0));
    }
    // The responses' signs are the code.
    Nb::wipe(out.data(), out.size() * sizeof(float));
    return sum;
}

int Layer::nearestForeign(const Nb::Matrix::Row& alien, const Nb::Matrix::Row& code, bool alone) const
{
    const int32_t count = alien.cols();
    const size_t n = neurons.size();
    std::vector<float> x;
    if (count < 1 || alien.meta().count != in || alien.meta().format != Nb::MfR32 || !cellsPresent(alien, count) ||
        n == 0 || connectionFault(neurons, in) || !codeSigns(code, n, x))
        return -1;
    std::vector<float> out(size_t(count) * n), column(static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        neurons[i].eval(alien.data(), uint32_t(count), column.data());
        for (int32_t c = 0; c < count; ++c)
            out[size_t(c) * n + i] = column[size_t(c)];
    }
    const auto wrongBits = [&](const float* o) {
        int wrong = 0;
        for (size_t i = 0; i < n; ++i)
            wrong += (o[i] > 0.0f) != (x[i] > 0.0f);
        return wrong;
    };
    // A thief ranks the foreign samples by how near they come to his best
    // guess of the code, or by how firmly the layer answers them. Here they
    // are ranked by the code itself (distance, and agreement of their sums
    // with it) and by firmness: when his guess is near the code, his means
    // are near these.
    std::vector<double> near(static_cast<size_t>(count)), agree(static_cast<size_t>(count)),
        firm(static_cast<size_t>(count));
    int fewest = int(n);
    for (int32_t c = 0; c < count; ++c) {
        const float* o = &out[size_t(c) * n];
        const int wrong = wrongBits(o);
        fewest = std::min(fewest, wrong);
        near[size_t(c)] = -wrong;
        for (size_t i = 0; i < n; ++i) {
            agree[size_t(c)] += double(o[i]) * x[i];
            firm[size_t(c)] += std::fabs(double(o[i]));
        }
        // A sum that is not a number must not upset the ranking.
        for (double* v : {&agree[size_t(c)], &firm[size_t(c)]})
            if (std::isnan(*v))
                *v = -std::numeric_limits<double>::infinity();
    }
    constexpr int32_t Nearest = 5;
    const int32_t k = std::min(Nearest, count);
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::vector<double> sum(static_cast<size_t>(in));
    std::vector<float> mean(static_cast<size_t>(in)), o(n);
    const Nb::Cell meanCell = cellOf(mean.data());
    for (const std::vector<double>* by : {&near, &agree, &firm}) {
        if (alone)
            break;
        for (int32_t c = 0; c < count; ++c)
            order[size_t(c)] = c;
        std::partial_sort(order.begin(), order.begin() + k, order.end(), [by](int32_t a, int32_t b) {
            return (*by)[size_t(a)] > (*by)[size_t(b)] || ((*by)[size_t(a)] == (*by)[size_t(b)] && a < b);
        });
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int32_t j = 0; j < k; ++j) {
            const float* v = floats(alien.data()[order[size_t(j)]]);
            for (int32_t f = 0; f < in; ++f) {
                sum[size_t(f)] += double(v[f]);
                mean[size_t(f)] = float(sum[size_t(f)] / double(j + 1));
            }
            if (j == 0)
                continue; // each alone is counted above
            for (size_t i = 0; i < n; ++i)
                neurons[i].eval(&meanCell, 1, &o[i]);
            fewest = std::min(fewest, wrongBits(o.data()));
        }
    }
    // With the stored weights (and those of trainings not kept), all of
    // these tell the code.
    Nb::wipe(x.data(), x.size() * sizeof(float));
    Nb::wipe(out.data(), out.size() * sizeof(float));
    Nb::wipe(column.data(), column.size() * sizeof(float));
    Nb::wipe(o.data(), o.size() * sizeof(float));
    Nb::wipe(mean.data(), mean.size() * sizeof(float));
    Nb::wipe(sum.data(), sum.size() * sizeof(double));
    Nb::wipe(order.data(), order.size() * sizeof(int32_t));
    for (std::vector<double>* v : {&near, &agree, &firm})
        Nb::wipe(v->data(), v->size() * sizeof(double));
    return fewest;
}

bool Layer::testErrors(const Nb::Matrix::Row& samples, const Nb::Matrix::Row& code,
                       float* rate) const
{
    Nb::Matrix work;
    if (!emulateAgainst(*this, samples, code, work)) {
        BC_ERR(1);
        return false;
    }
    const int32_t n = work.cols();
    const uint32_t bits = uint32_t(code.meta().count);
    const Nb::Cell& ref = code.data()[0];
    int32_t wrong = 0;
    for (int32_t j = 0; j < n; ++j)
        if (NeuralMath::hamming(work.cell(0, j), ref, bits) != 0)
            ++wrong;
    // No samples measure nothing: 0 / 0 gives NaN, not a perfect rate.
    if (rate)
        *rate = float(wrong) / float(n);
    return true;
}

bool Layer::testDistances(const Nb::Matrix::Row& samples, const Nb::Matrix::Row& code,
                          float* figure) const
{
    Nb::Matrix work;
    if (!emulateAgainst(*this, samples, code, work)) {
        BC_ERR(1);
        return false;
    }
    const int32_t n = work.cols();
    const uint32_t bits = uint32_t(code.meta().count);
    const Nb::Cell& ref = code.data()[0];
    std::vector<int32_t> d(size_t(std::max(n, 1)), 0);
    for (int32_t j = 0; j < n; ++j)
        d[size_t(j)] = int32_t(NeuralMath::hamming(work.cell(0, j), ref, bits));
    if (n == 0) {
        // The spread of no distances is undefined, and so is the figure.
        if (figure)
            *figure = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    float mean = 0.0f, sigma = 0.0f, quality = 0.0f;
    NeuralMath::statsI32(cellOf(d.data()), uint32_t(n), mean, sigma, quality);
    // The ratio of finite distances is finite and not negative; one beyond
    // 32 bits keeps the largest q rather than wrapping to a small one.
    const uint32_t q = quality < 4294967296.0f ? uint32_t(quality) : 0xFFFFFFFFu;
    const long double e = (long double)q * ((long double)q * 0.221f) + 0.87f;
    if (figure)
        *figure = float(std::pow(10.0L, -e));
    return true;
}

bool rankSamplesBySpread(const Nb::Cell* samples, uint32_t count, uint32_t n, uint8_t** sorted,
                         uint32_t* accepted, const Nb::Cell* scores)
{
    if (count < 2 || !samples || !sorted || !accepted)
        return false;
    std::vector<float> means(std::max<size_t>(n, 1));
    std::vector<float> sigmas(std::max<size_t>(n, 1));
    if (n > 0)
        NeuralMath::columnsStats(samples, count, n, cellOf(means.data()), cellOf(sigmas.data()));
    std::vector<float> s(count);
    const float tiny = 0.00001f;
    for (uint32_t i = 0; i < count; ++i) {
        const float* x = floats(samples[i]);
        long double sum = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const float diff = means[j] - x[j];
            if (std::fabs(sigmas[j]) >= tiny) {
                const long double z = (long double)diff / sigmas[j];
                sum += z * z;
            } else if (!(std::fabs(diff) < tiny)) {
                sum += 1024;
            }
        }
        s[i] = n > 0 ? float(sum / n) : 0.0f;
        if (scores)
            *reinterpret_cast<float*>(scores[i].at(0)) = s[i];
    }
    // Indices, not pointers, ride along with the scores through the sort.
    std::vector<int32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = int32_t(i);
    NeuralMath::sort(s.data(), order.data(), count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = samples[order[i]].at(0);

    const uint32_t m = (count + 1) / 2;
    // With two or three samples there is no score after the middle one; the
    // last score stands in for it.
    const float next = s[std::min(m + 1, count - 1)];
    const float t = next + (s[m] - s[0]);
    uint32_t acc = m + 1;
    if (acc < count && s[m + 1] < t) {
        acc = count;
        for (uint32_t k = m + 2; k < count; ++k)
            if (s[k] >= t) {
                acc = k;
                break;
            }
    }
    *accepted = std::min(acc, count);
    // A zero or non-finite threshold would leave infinite or NaN scores.
    if (scores && t != 0.0f && std::isfinite(t))
        for (uint32_t i = 0; i < count; ++i)
            *reinterpret_cast<float*>(scores[i].at(0)) /= t;
    return true;
}

} // namespace Bc
