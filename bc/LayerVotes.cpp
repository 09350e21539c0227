// How near votes over a layer's stored weights come to its code. A weight's
// sign tells the product of its neuron's code bit and the sign of its
// input's mean more often than not, and neurons that share inputs share
// those signs: a thief who holds the layer lets the neurons vote.

#include <algorithm>
#include <cmath>
#include <vector>

#include "bc/Layer.h"
#include "qtnb/Wipe.h"

namespace Bc {

namespace {

// Rounds of belief: each message moves half way to its new value, so that
// this many settle them.
constexpr int BeliefRounds = 30;

// One stored weight: its neuron, its input, and the coupling a vote gives it.
struct Link {
    size_t neuron;
    size_t input;
    double coupling;
};

double median(std::vector<double>& v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Each neuron takes the sign that the others sharing its inputs vote for,
// all at once, until no sign changes or for 50 rounds; a tie keeps the sign
// it had, and a neuron left at a tie is not decided.
void settleByMajority(const std::vector<Link>& links, size_t inputs, std::vector<double>& x,
                      std::vector<char>& decided)
{
    std::vector<double> vote(inputs), score(x.size());
    for (int round = 0; round < 50; ++round) {
        std::fill(vote.begin(), vote.end(), 0.0);
        for (const Link& l : links)
            vote[l.input] += l.coupling * x[l.neuron];
        std::fill(score.begin(), score.end(), 0.0);
        for (const Link& l : links)
            score[l.neuron] += l.coupling * (vote[l.input] - l.coupling * x[l.neuron]);
        bool changed = false;
        for (size_t i = 0; i < x.size(); ++i) {
            const double s = score[i] > 0.0 ? 1.0 : score[i] < 0.0 ? -1.0 : x[i];
            changed = changed || s != x[i];
            x[i] = s;
        }
        if (!changed)
            break;
    }
    for (size_t i = 0; i < x.size(); ++i)
        decided[i] = score[i] != 0.0;
    Nb::wipe(vote);
    Nb::wipe(score);
}

// Belief passed between neurons and inputs for BeliefRounds rounds: a
// weight's sign is the product of its neuron's sign and its input's, true
// the more often the larger its coupling. x is the start and receives the
// beliefs' signs; a neuron the beliefs say nothing of is not decided.
void settleByBelief(const std::vector<Link>& links, size_t inputs, std::vector<double>& x,
                    std::vector<char>& decided)
{
    // In floats: the check runs on trainings the owner waits for.
    const size_t n = links.size();
    std::vector<float> toNeuron(n, 0.0f), toInput(n), t(n), atNeuron(x.size()), atInput(inputs);
    const auto message = [](float v) { return std::atanh(std::clamp(v, -0.999999f, 0.999999f)); };
    for (size_t e = 0; e < n; ++e) {
        t[e] = std::tanh(float(links[e].coupling));
        toInput[e] = 0.2f * float(x[links[e].neuron]) * t[e];
    }
    for (int round = 0; round < BeliefRounds; ++round) {
        std::fill(atInput.begin(), atInput.end(), 0.0f);
        for (size_t e = 0; e < n; ++e)
            atInput[links[e].input] += toInput[e];
        for (size_t e = 0; e < n; ++e)
            toNeuron[e] = 0.5f * toNeuron[e] + 0.5f * message(t[e] * std::tanh(atInput[links[e].input] - toInput[e]));
        std::fill(atNeuron.begin(), atNeuron.end(), 0.0f);
        for (size_t e = 0; e < n; ++e)
            atNeuron[links[e].neuron] += toNeuron[e];
        for (size_t e = 0; e < n; ++e)
            toInput[e] = 0.5f * toInput[e] + 0.5f * message(t[e] * std::tanh(atNeuron[links[e].neuron] - toNeuron[e]));
    }
    for (size_t i = 0; i < x.size(); ++i) {
        decided[i] = atNeuron[i] != 0.0f;
        if (decided[i])
            x[i] = atNeuron[i] > 0.0f ? 1.0 : -1.0;
    }
    for (std::vector<float>* v : {&toNeuron, &toInput, &t, &atNeuron, &atInput})
        Nb::wipe(*v);
}

} // namespace

int Layer::nearestVote(const Nb::Matrix::Row& codeRow) const
{
    const size_t count = neurons.size();
    std::vector<float> code;
    if (count == 0 || in < 1 || !codeSigns(codeRow, count, code))
        return -1;
    // Weights in units of their neuron's median magnitude, so that the
    // scaling of training drops out; a weight that is not finite or is 0
    // says nothing.
    std::vector<Link> links;
    std::vector<double> magnitudes;
    for (size_t i = 0; i < count; ++i) {
        const Neuron& n = neurons[i];
        const size_t k = std::min(n.inputs.size(), n.weights.size());
        magnitudes.clear();
        for (size_t j = 0; j < k; ++j)
            if (std::isfinite(n.weights[j]) && n.weights[j] != 0.0f)
                magnitudes.push_back(std::fabs(double(n.weights[j])));
        const double m = median(magnitudes);
        const double unit = m > 0.0 && std::isfinite(m) ? m : 1.0;
        for (size_t j = 0; j < k; ++j)
            if (n.inputs[j] >= 0 && n.inputs[j] < in && std::isfinite(n.weights[j]) && n.weights[j] != 0.0f)
                links.push_back({i, size_t(n.inputs[j]), double(n.weights[j]) / unit});
    }
    // An input's strength: the median magnitude of its scaled weights.
    std::vector<std::vector<double>> byInput(static_cast<size_t>(in));
    for (const Link& l : links)
        byInput[l.input].push_back(std::fabs(l.coupling));
    std::vector<double> strength(static_cast<size_t>(in), 0.0);
    for (size_t f = 0; f < byInput.size(); ++f)
        strength[f] = median(byInput[f]);

    // Plain signs, scaled weights, signs by the input's strength, and belief
    // with couplings by magnitude at two confidences; each started on the
    // code, as near as a thief's good guess starts.
    int fewest = int(count);
    std::vector<double> signs(count);
    std::vector<char> decided(count);
    std::vector<Link> voted(links);
    for (int way = 0; way < 5; ++way) {
        for (size_t e = 0; e < links.size(); ++e) {
            const double sign = links[e].coupling > 0.0 ? 1.0 : -1.0;
            const double scaled = std::min(3.0, std::fabs(links[e].coupling));
            const double eps = way == 3 ? 0.2 : 0.35;
            voted[e].coupling = way == 0   ? sign
                                : way == 1 ? links[e].coupling
                                : way == 2 ? sign * strength[links[e].input]
                                           : sign * std::atanh(std::min(0.95, eps * scaled));
        }
        for (size_t i = 0; i < count; ++i)
            signs[i] = code[i] > 0.0f ? 1.0 : -1.0;
        if (way < 3)
            settleByMajority(voted, size_t(in), signs, decided);
        else
            settleByBelief(voted, size_t(in), signs, decided);
        // A vote tells the signs up to a change of all of them; a neuron it
        // does not decide is a thief's guess either way, and not counted.
        int wrong = 0, told = 0;
        for (size_t i = 0; i < count; ++i)
            if (decided[i]) {
                ++told;
                wrong += (signs[i] > 0.0) != (code[i] > 0.0f);
            }
        fewest = std::min({fewest, wrong, told - wrong});
    }
    // With the stored weights, each of these tells the code.
    Nb::wipe(voted);
    Nb::wipe(links);
    Nb::wipe(code);
    Nb::wipe(signs);
    Nb::wipe(strength);
    for (std::vector<double>& v : byInput)
        Nb::wipe(v);
    Nb::wipe(magnitudes);
    return fewest;
}

} // namespace Bc
