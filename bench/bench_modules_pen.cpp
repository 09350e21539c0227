// The handwriting processor with the real engine: recognition over synthetic
// writers, and the time to turn one sample into its parameters.
//
// Recognition: each of Persons synthetic writers enrols with 12 samples
// (template, parameters, the module's foreign writers; standard scheme 0,
// one handwriting input, for a 20-byte key), then asks for the key with Fresh
// new samples of its own and with every one of Strangers samples of other
// writers: Persons x Strangers foreign tries, the strangers' parameters
// computed once, as the template holds only the population's normalisation.
// The writers vary as people do (pace, pauses, size, place, rotation, tails,
// mouse or pen); the figures are those of writers the features were not
// tuned on. With --tuning the run uses the writers that tuning may look at.
// With --round half the letters of every owner's and stranger's word are
// round ones (a, o, e, c), as in most words people write. The features tell
// an a, e, c or n apart poorly: strangers who write other letters come near.
// Of the own samples that fail, those with a tail added or cut short at the
// end of the word (half of all samples have one) are counted apart. Each
// owner's nearest stranger is shown: strangers come near a few owners only,
// those whose own samples differ much and whose words look like many others'.
//
// Timing: the processor's conversion of one sample, as a ratio to copying
// the sample's buffer.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLibrary>

#include "Ratio.h"
#include "UlvarRig.h"
#include "modules/pen/PenSynth.h"

namespace {

// Enough owners and strangers that a look-alike pair, rare as it is, shows.
constexpr int Persons = 60;
constexpr int Enrol = 12;
constexpr int Fresh = 50;
constexpr int Strangers = 10000; // two samples each of 5,000 other writers
// Owners a stranger's sample comes within this many bits of are counted:
// more strangers of that kind would find their keys.
constexpr int NearBits = 4;

// Seed ranges: those reported, and those the features were tuned on.
struct Seeds {
    uint32_t person;
    uint32_t stranger;
};
constexpr Seeds Report{50000, 900000};
constexpr Seeds Tuning{1000, 200000};

nbIProcessor* processor()
{
    static nbIProcessor* p = rig::component<nbIProcessor>(NBPEN_MODULE_PATH, CLSID_HandwritingProcessor, IID_nbIProcessor);
    return p;
}

// Image buffers as the pad hands them out: length, type, stroke data.
struct Images {
    Images() = default;
    Images(const Images&) = delete;
    ~Images()
    {
        for (uint8_t* i : list)
            delete[] i;
    }
    void add(const Pen::Sample& s)
    {
        Pen::Bytes data;
        Pen::write(s, data);
        uint8_t* image = new uint8_t[20 + data.size()];
        qToLittleEndian<int32_t>(int32_t(data.size()), image);
        std::memcpy(image + 4, TECH_Handwriting.data(), 16);
        std::memcpy(image + 20, data.data(), data.size());
        list.push_back(image);
    }
    std::vector<uint8_t*> list;
};

// The share of round letters in the writers' words with --round.
constexpr double RoundShare = 0.5;

void recognition(const Seeds& seeds, double round)
{
    nbIUlvar* engine = rig::component<nbIUlvar>(ULVAR_MODULE_PATH, CLSID_Ulvar, IID_nbIUlvar);
    if (!processor() || !engine) {
        std::printf("modules not found\n");
        return;
    }
    Nb::Matrix* templ = nullptr;
    processor()->getTemplate(nullptr, &templ, nullptr, 0);
    processor()->setTemplate(templ, &TECH_Handwriting);
    processor()->freeBuffer(templ);
    Nb::Matrix* alien = nullptr;
    processor()->getAlienParams(&alien, -1, &TECH_Handwriting, 0);
    const rig::MatrixPtr aliens = rig::take(processor(), alien);
    rig::MatrixPtr others;
    {
        Images strangers;
        for (uint32_t i = 0; i < uint32_t(Strangers) / 2; ++i) {
            const Pen::Writer other(seeds.stranger + i, round);
            strangers.add(other.sample(1));
            strangers.add(other.sample(2));
        }
        others = rig::convert(processor(), strangers.list);
    }
    if (!others) {
        std::printf("the processor refused a stranger's sample\n");
        engine->release();
        return;
    }

    Nb::Scheme scheme;
    rig::oneInput(scheme);
    Nb::Container nbc;
    rig::biometricContainer(nbc, scheme, rig::KeyBits, 0);
    const Nb::SlotIds inputs(scheme, Nb::StIn, 255);
    rig::Client client(engine);
    rig::Synth synth(77);
    int own = 0, ownTries = 0, foreign = 0, foreignTries = 0, untrained = 0, worst = Fresh;
    int tailed = 0, cut = 0;
    int closest = rig::KeyBits, nearOwners = 0;
    for (int p = 0; p < Persons; ++p) {
        const Pen::Writer writer(seeds.person + uint32_t(p), round);
        Images enrol, fresh;
        for (uint32_t k = 1; k <= Enrol; ++k)
            enrol.add(writer.sample(k));
        // A sample has a tail where it differs from the same sample drawn
        // without one; a tail cut short leaves fewer points.
        Pen::Variation plain;
        plain.tail = 0;
        std::vector<int> tail; // 0 none, 1 added, 2 cut short
        for (uint32_t k = 0; k < Fresh; ++k) {
            const Pen::Sample s = writer.sample(100 + k);
            const Pen::Sample without = writer.sample(100 + k, plain);
            Pen::Bytes a, b;
            Pen::write(s, a);
            Pen::write(without, b);
            tail.push_back(a == b ? 0 : s.pointCount() < without.pointCount() ? 2 : 1);
            fresh.add(s);
        }
        // The training wizard's order: the template from the enrolment, then
        // its parameters (with the copies the processor adds to them).
        Nb::Matrix* pinned = nullptr;
        processor()->getTemplate(nullptr, &pinned, enrol.list.data(), uint32_t(enrol.list.size()));
        processor()->freeBuffer(pinned);
        const rig::MatrixPtr owns = rig::convert(processor(), enrol.list);
        const QByteArray key = synth.key();
        const rig::MatrixPtr code = rig::codeMatrix(key);
        const QByteArray trained =
            owns ? client.train(rig::prefixed(nbc), inputs, scheme, {owns.get()}, {aliens.get()}, *code) : QByteArray();
        if (trained.isEmpty()) {
            ++untrained;
            worst = 0;
            continue;
        }
        const QByteArray container = rig::prefixed(trained);
        const rig::MatrixPtr live = rig::convert(processor(), fresh.list);
        const int before = own, foreignBefore = foreign;
        int nearest = rig::KeyBits;
        for (const auto& [set, count, hits] : {std::make_tuple(live.get(), Fresh, &own),
                                               std::make_tuple(others.get(), Strangers, &foreign)}) {
            // A set the processor refused gives no key: its samples count as failed.
            for (int32_t c = 0; set && c < count; ++c) {
                rig::MatrixPtr one = std::make_unique<Nb::Matrix>(1, set->meta(0));
                std::memcpy(one->at(0, 0), set->at(0, c), size_t(set->meta(0).size()));
                const QByteArray got = client.extract(container, inputs, {one.get()});
                *hits += got == key;
                if (hits == &own && got != key) {
                    tailed += tail[size_t(c)] != 0;
                    cut += tail[size_t(c)] == 2;
                }
                if (hits == &foreign)
                    nearest = std::min(nearest, rig::wrongBits(got, key));
            }
        }
        ownTries += Fresh;
        foreignTries += Strangers;
        worst = std::min(worst, own - before);
        closest = std::min(closest, nearest);
        nearOwners += nearest <= NearBits;
        std::printf("writer %2d (%s): %2d of %d own samples gave the key, the nearest stranger missed %d bits", p,
                    writer.device() == Pen::Mouse ? "mouse" : "pen  ", own - before, Fresh, nearest);
        if (foreign > foreignBefore)
            std::printf("; %d of strangers' samples gave it", foreign - foreignBefore);
        std::printf("\n");
        std::fflush(stdout);
    }
    engine->release();
    std::printf("\nrecognition over %d writers (%d could not be trained), %s seeds%s:\n", Persons, untrained,
                &seeds == &Tuning ? "tuning" : "reported", round > 0 ? ", words with round letters" : "");
    std::printf("  own samples giving the key back: %d of %d = %.1f%%, worst writer %.0f%%\n", own, ownTries,
                ownTries ? 100.0 * own / ownTries : 0.0, 100.0 * worst / Fresh);
    std::printf("  of the %d that did not, %d had a tail added or cut short (%d cut short)\n", ownTries - own,
                tailed, cut);
    std::printf("  foreign samples giving the key:  %d of %d (the closest missed %d of %d bits)\n", foreign,
                foreignTries, closest, rig::KeyBits);
    std::printf("  owners a stranger came within %d bits of: %d\n\n", NearBits, nearOwners);
}

// One sample, made once, with the processor's template set.
struct Timing {
    Timing()
    {
        live.add(Pen::Writer(4242).sample(1));
        Nb::Matrix* templ = nullptr;
        processor()->getTemplate(nullptr, &templ, nullptr, 0);
        processor()->setTemplate(templ, &TECH_Handwriting);
        processor()->freeBuffer(templ);
    }
    Images live;
};

Timing& timing()
{
    static Timing t;
    return t;
}

void BM_CopySample(benchmark::State& state)
{
    const uint8_t* image = timing().live.list[0];
    const size_t n = 20 + size_t(qFromLittleEndian<int32_t>(image));
    std::vector<uint8_t> copy(n);
    for (auto _ : state) {
        std::memcpy(copy.data(), image, n);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopySample);

void BM_Features(benchmark::State& state)
{
    const std::vector<uint8_t*>& images = timing().live.list;
    for (auto _ : state) {
        Nb::Matrix* params = nullptr;
        processor()->convert(&params, images.data(), 1, nullptr);
        processor()->freeBuffer(params);
    }
}
BENCHMARK(BM_Features)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Seeds& seeds = bench::takeFlag(argc, argv, "--tuning") ? Tuning : Report;
    recognition(seeds, bench::takeFlag(argc, argv, "--round") ? RoundShare : 0.0);
    return bench::runWithRatios(argc, argv, {{"BM_Features", "BM_CopySample"}});
}
