/*
 * Checks Layer::nearestVote against layers built by hand so that their weight signs agree with a
 * known code at chosen odds. leaningLayer fills the code and a 48-neuron layer on 64 inputs.
 * nearestVote then reads the code as a row of reals, and its result must fall within each row's
 * bounds, with -1 for a code shorter than the layer.
 */
#include "bc/Layer.h"

#include <algorithm>
#include <cstring>
#include <random>

#include <QtTest>

using namespace Bc;

class TestLayerVotes : public QObject {
    Q_OBJECT
private slots:
    void nearestVote_data();
    void nearestVote();
};

namespace {

constexpr int32_t Neurons = 48;

// Each weight takes its neuron's code bit times its input's hidden sign
// with the given odds, at a random magnitude; the code is 1 bit of 3.
Layer leaningLayer(double odds, std::vector<float>& code)
{
    // With the fixed seed, each weight draws the same number of uniforms whatever the odds, so
    // rows differ only in which signs flip.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Layer l;
    l.in = 64;
    std::vector<float> hidden(size_t(l.in));
    for (float& s : hidden)
        s = unit(gen) < 0.5f ? 1.0f : -1.0f;
    code.resize(Neurons);
    l.neurons.resize(Neurons);
    for (int32_t i = 0; i < Neurons; ++i) {
        // Every third neuron gets +1, so 16 of the 48 code values are +1.
        code[size_t(i)] = i % 3 == 0 ? 1.0f : -1.0f;
        Neuron& n = l.neurons[size_t(i)];
        // Distinct inputs, as training draws them.
        std::vector<int32_t> inputs(size_t(l.in));
        for (int32_t f = 0; f < l.in; ++f)
            inputs[size_t(f)] = f;
        // Shuffling and then taking the first 16 gives each neuron 16 distinct inputs.
        std::shuffle(inputs.begin(), inputs.end(), gen);
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t f = inputs[size_t(j)];
            const float sign = code[size_t(i)] * hidden[size_t(f)] * (unit(gen) < odds ? 1.0f : -1.0f);
            n.inputs.push_back(f);
            // Magnitudes lie in [0.2, 1.2), so no weight is 0 and each sign counts.
            n.weights.push_back(sign * (0.2f + unit(gen)));
        }
    }
    return l;
}

} // namespace

void TestLayerVotes::nearestVote_data()
{
    QTest::addColumn<double>("odds");
    QTest::addColumn<int>("codeBits");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    // Training keeps a layer whose votes come within 8 bits only when no
    // other will do.
    QTest::newRow("every weight on the code") << 1.0 << Neurons << 0 << 0;
    QTest::newRow("three weights in four on the code") << 0.75 << Neurons << 0 << 7;
    // At odds 0.5 the signs say nothing of the code, so the vote is expected to land between 8 and
    // 24 bits.
    QTest::newRow("weights blind to the code") << 0.5 << Neurons << 8 << Neurons / 2;
    QTest::newRow("code shorter than the layer") << 1.0 << Neurons - 1 << -1 << -1;
}

void TestLayerVotes::nearestVote()
{
    QFETCH(double, odds);
    QFETCH(int, codeBits);
    QFETCH(int, fewest);
    QFETCH(int, most);
    std::vector<float> values;
    const Layer l = leaningLayer(odds, values);
    Nb::Matrix code(1, Nb::Meta(codeBits, Nb::MfR32, Nb::MtD));
    // Only codeBits floats are copied, so at 47 the code ends one value before the layer's 48
    // neurons.
    std::memcpy(code.at(0, 0), values.data(), size_t(codeBits) * sizeof(float));
    const int got = l.nearestVote(Nb::Matrix::Row(&code, 0));
    QVERIFY2(got >= fewest && got <= most, QByteArray::number(got));
}

QTEST_GUILESS_MAIN(TestLayerVotes)
#include "tst_layervotes.moc"
