/*
 * Sets a layer up and prints it for debugging. init empties the layer with clear, checks the
 * sizes, stores the flags and bit widths, and picks the salt by drawing type: none for a fixed
 * table, the caller's for a fixed algorithm, a fresh random one otherwise. It then calls connect,
 * which seeds a Mersenne Twister from that salt and gives each neuron its own set of distinct
 * inputs. The same salt and sizes always give the same connections. The QDebug printers turn the
 * enums into names, or into a prefix and number for unknown values, and print a layer's fields
 * with its first neurons.
 */
#include "bc/Layer.h"

#include <random>

#include <QUuid>

#include "qtnb/Error.h"
#include "qtnb/Wipe.h"

namespace Bc {

void Layer::clear()
{
    // Trained weights with the code, or each other, tell it.
    for (Neuron& n : neurons)
        Nb::wipe(n.weights.data(), n.weights.size() * sizeof(float));
    // After the weights are wiped, the other fields go back to the values the header gives a
    // default layer.
    neurons.clear();
    lf = 0;
    cda = CdaRandom;
    in = 0;
    con = 0;
    salt = Nb::NilUuid;
    bpc = 16;
    bpw = 32;
}

bool Layer::init(const Nb::Uuid& seedSalt, int32_t inputs, int32_t out, int32_t connections, const uint8_t& flags,
                 uint8_t drawing, uint8_t bpcBits, bool bpcDelta, uint8_t bpwBits, bool bpwSigned)
{
    // Clearing first means a refused init leaves an empty layer, not the old weights.
    clear();
    // A neuron needs at least one input to read, and can read each input
    // only once: a larger connection count would run past the inputs.
    if (inputs < 1) {
        BC_ERR(1);
        return false;
    }
    if (out < 0 || connections < 0) {
        BC_ERR(2);
        return false;
    }
    // With 20 inputs and 32 connections asked for, con becomes 20 and every neuron reads all the
    // inputs.
    if (connections > inputs)
        connections = inputs;
    neurons.resize(size_t(out));
    in = inputs;
    con = connections;
    lf = flags;
    cda = drawing;
    // Bit 7 marks delta coding and the low bits hold the width. For example, 16 with delta gives
    // 0x90, and 32 signed gives 0xA0.
    bpc = uint8_t((bpcBits & 0xFF) | (bpcDelta ? 0x80 : 0));
    bpw = uint8_t((bpwSigned ? 0x80 : 0) | bpwBits);
    switch (cda) {
    case CdaFixTable:
        salt = Nb::NilUuid;
        break;
    case CdaFixAlg:
        salt = seedSalt;
        break;
    case CdaRandom:
        salt = Nb::Uuid(QUuid::createUuid().toString());
        break;
    default:
        return false;
    }
    return connect(in, con, salt);
}

bool Layer::connect(int32_t inputs, int32_t connections, const Nb::Uuid& seedSalt)
{
    if (inputs < 0 || connections < 0 || connections > inputs) {
        BC_ERR(1);
        return false;
    }
    // The salt's first sixteen bytes are read as four little-endian words and XORed into one
    // 32-bit seed.
    const uint8_t* b = seedSalt.data();
    uint32_t seed = 0;
    for (int w = 0; w < 4; ++w)
        seed ^= uint32_t(b[4 * w]) | uint32_t(b[4 * w + 1]) << 8 | uint32_t(b[4 * w + 2]) << 16 |
                uint32_t(b[4 * w + 3]) << 24;
    // Seeded by value, std::mt19937 is the reference generator: the same
    // initialisation and tempering, so tables agree with other builds.
    std::mt19937 gen(seed);
    // The permutation starts as the identity for every neuron. Only the
    // entries a neuron's swaps touched are put back afterwards, so a wide
    // layer of many neurons costs connections, not inputs, per neuron.
    std::vector<int32_t> p(static_cast<size_t>(inputs));
    for (int32_t i = 0; i < inputs; ++i)
        p[size_t(i)] = i;
    std::vector<int32_t> swapped(static_cast<size_t>(connections));
    for (Neuron& n : neurons) {
        n.inputs.resize(size_t(connections));
        for (int32_t i = 0; i < connections; ++i) {
            const uint64_t u = uint32_t(gen());
            // Multiplying and shifting maps a 32-bit draw onto 0..inputs-i-1. For example, with
            // inputs 100, i 0 and u 2^31, j is 50. This is a partial Fisher-Yates shuffle, so the
            // first connections entries are always distinct.
            const int32_t j = int32_t((u * uint64_t(inputs - i)) >> 32);
            std::swap(p[size_t(i)], p[size_t(i + j)]);
            swapped[size_t(i)] = i + j;
        }
        std::copy(p.begin(), p.begin() + connections, n.inputs.begin());
        // Only positions i and swapped[i] were touched, and each gets its own index back. The
        // order of these writes does not matter, and p is the identity again for the next neuron.
        for (int32_t i = 0; i < connections; ++i) {
            p[size_t(i)] = i;
            p[size_t(swapped[size_t(i)])] = swapped[size_t(i)];
        }
    }
    return true;
}

// ------------------------------------------------------------- printers

namespace {

const char* cdaName(uint8_t v)
{
    switch (v) {
    case CdaRandom: return "CdaRandom";
    case CdaFixTable: return "CdaFixTable";
    case CdaFixAlg: return "CdaFixAlg";
    case CdaFixByQual: return "CdaFixByQual";
    case CdaFixByCorr: return "CdaFixByCorr";
    case CdaDynByQual: return "CdaDynByQual";
    case CdaDynByCorr: return "CdaDynByCorr";
    // For values with no name, the printer falls back to "Cda" and the number.
    default: return nullptr;
    }
}

} // namespace

QDebug operator<<(QDebug dbg, CdaType v)
{
    // The saver restores the stream's spacing, which nospace would otherwise leave changed for the
    // caller.
    QDebugStateSaver saver(dbg);
    if (const char* name = cdaName(v))
        dbg.nospace() << name;
    else
        dbg.nospace() << "Cda" << int(v);
    return dbg;
}

QDebug operator<<(QDebug dbg, WtaType v)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace();
    if (v == WtaFullUsing)
        dbg << "WtaFullUsing";
    else if (v == WtaMinAndSuff)
        dbg << "WtaMinAndSuff";
    else
        dbg << "Wta" << int(v);
    return dbg;
}

QDebug operator<<(QDebug dbg, LayerFlag v)
{
    QDebugStateSaver saver(dbg);
    static const struct {
        uint8_t bit;
        const char* name;
    } names[] = {{LfCOwn, "LfCOwn"}, {LfWOwn, "LfWOwn"}, {LfBInc, "LfBInc"},
                 {LfMdInc, "LfMdInc"}, {LfProt, "LfProt"}};
    dbg.nospace() << "{";
    bool first = true;
    for (const auto& n : names) {
        // Bits that are not in the table are left out silently, and a zero byte prints as {}.
        if (uint8_t(v) & n.bit) {
            dbg << (first ? "" : "|") << n.name;
            first = false;
        }
    }
    dbg << "}";
    return dbg;
}

QDebug operator<<(QDebug dbg, const Neuron& n)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Neuron(count=" << n.inputs.size() << " b=" << n.bias << " bpc=" << int(n.bpc);
    if (!n.inputs.empty()) {
        dbg << "\n[";
        for (size_t i = 0; i < n.inputs.size(); ++i)
            dbg << (i ? " " : "") << n.inputs[i];
        dbg << "]";
    }
    if (!n.weights.empty()) {
        dbg << "\n[";
        for (size_t i = 0; i < n.weights.size(); ++i)
            dbg << (i ? " " : "") << n.weights[i];
        dbg << "]";
    }
    dbg << ")";
    return dbg;
}

QDebug operator<<(QDebug dbg, const Layer& l)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Layer(out=" << l.outputs() << " lf=" << LayerFlag(l.lf)
                  << " cda=" << CdaType(l.cda) << " in=" << l.in << " con=" << l.con
                  << " salt" << l.salt << " bpc=" << int(l.bpc) << " bpw=" << int(l.bpw);
    // At most five neurons are printed, so a wide layer does not flood the log.
    for (int32_t i = 0; i < l.outputs() && i < 5; ++i)
        dbg << "\n" << i << ":" << l.neurons[size_t(i)];
    dbg << ")";
    return dbg;
}

} // namespace Bc
