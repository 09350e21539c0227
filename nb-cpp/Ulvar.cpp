/*
 * Drives a converter engine reached through a component interface. train hands the engine a
 * container's bytes and, for each input, the foreign and own parameters. It then trains, runs the
 * engine's error tests, reads the trained container back, and post-trains the neural converters
 * for one more figure. extract loads a container and one sample per input and has the engine
 * emulate the code. heldOutRejection repeats train and extract on copies of the container, holding
 * out own samples in rounds, to estimate how often the owner would be turned away.
 */
#include "nb-cpp/Ulvar.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <QDebug>

#include "nb-cpp/Exception.h"
#include "nb-cpp/InputSequence.h"
#include "nb-cpp/ModuleLibrary.h"
#include "nb-cpp/Nbc.h"
#include "nbi/nbModule.h"
#include "qtnb/Wipe.h"
#include "qtnb/Data.h"
#include "qtnb/Scheme.h"
#include "qtnb/SlotId.h"

namespace {

// Every part of the engine's scheme: trained state, scheme, all rows.
const Nb::SchemeParts EveryPart = Nb::SchemeParts(0x3F);
// Post-training protects a converter: its own flags with this bit.
constexpr uint16_t ProtectFlag = 0x2;
// A trained container is never near this size; a larger claim is refused
// before anything is allocated for it.
constexpr int32_t MaxParamsBytes = 256 * 1024 * 1024;

[[noreturn]] void fail(const char* text) { throw Exception(text); }

// Only the low 16 bits are compared. Missing own data, or any code in the range EcPoorDivirgence
// to EcTooManyGrossErrors, counts as bad training data and gets its own message.
bool poorData(uint32_t rc)
{
    const uint32_t n = rc & 0xFFFFu;
    return n == Nb::EcNoDataOwn || (n >= Nb::EcPoorDivirgence && n <= Nb::EcTooManyGrossErrors);
}

// The engine is given only this pointer, with no length next to it.
const char* bytesOf(const Nb::Data& data) { return reinterpret_cast<const char*>(data.data()); }

// The engine learns a converter from at least this many own samples.
constexpr int32_t MinOwnSamples = 2;

using MatrixPtr = std::unique_ptr<Nb::Matrix>;

// The columns [first, last) of an input's samples are held out in a round.
struct Share {
    int32_t first;
    int32_t last;
    bool holds(int32_t col) const { return col >= first && col < last; }
};

// Integer bounds: 7 samples over 3 rounds give [0, 2), [2, 4) and [4, 7). Neighbouring rounds
// meet, so each column is held out exactly once. The int64 product cannot overflow.
Share shareOf(int32_t samples, int round, int rounds)
{
    return {int32_t(int64_t(samples) * round / rounds), int32_t(int64_t(samples) * (round + 1) / rounds)};
}

// The samples of m inside the share, or those outside it.
MatrixPtr samplesOf(const Nb::Matrix& m, Share share, bool inside)
{
    // Counts first, so the output is allocated with exactly its columns. Only row 0 is copied, and
    // a failed cell copy returns null.
    int32_t count = 0;
    for (int32_t c = 0; c < m.cols(); ++c)
        count += share.holds(c) == inside;
    auto out = std::make_unique<Nb::Matrix>(count, m.meta(0));
    const Nb::Matrix::Row from(&m, 0);
    const Nb::Matrix::Row to(out.get(), 0);
    for (int32_t c = 0, n = 0; c < m.cols(); ++c)
        if (share.holds(c) == inside && !to.copyCell(from, c, n++))
            return nullptr;
    return out;
}

// The inputs in the order an attempt walks them, one stage each: a single
// input, or a group of alternatives of which an attempt takes one.
QList<QList<int>> stagesOf(const Nbc& container)
{
    // An empty list, when the walk cannot be built or has no inputs, makes heldOutRejection return
    // NaN.
    InputSequence walk;
    QList<QList<int>> stages;
    if (!walk.build(container) || walk.count() == 0)
        return stages;
    do {
        QList<int> stage;
        // qMax(1, ...) makes a single input a stage of one; a group lists its consecutive inputs
        // from step().
        for (int i = 0; i < qMax(1, walk.groupSize()); ++i)
            stage << walk.step() + i;
        stages << stage;
    } while (walk.skipGroup());
    return stages;
}

// Every attempt of a round: for each input the held-out sample it takes, or
// -1 for an alternative not taken.
void addAttempts(const QList<QList<int>>& stages, const QList<Share>& shares, int stage, std::vector<int32_t>& attempt,
                 std::vector<std::vector<int32_t>>& attempts)
{
    // Builds the cartesian product over stages: each input of a stage, times each of its held-out
    // columns. Stages {0} and {1, 2} with 2, 1 and 1 held-out columns give 2 * (1 + 1) = 4
    // attempts.
    if (stage == stages.size()) {
        attempts.push_back(attempt);
        return;
    }
    for (int input : stages.at(stage)) {
        for (int32_t c = shares.at(input).first; c < shares.at(input).last; ++c) {
            attempt[size_t(input)] = c;
            addAttempts(stages, shares, stage + 1, attempt, attempts);
        }
        // Marks the input as not taken again, so the next alternative's attempts do not carry its
        // last column.
        attempt[size_t(input)] = -1;
    }
}

bool sameCode(const Nb::Matrix& got, const Nb::Matrix& code)
{
    // A missing or null result, or other metadata, is no match. Only the first count bits of cell
    // (0, 0) are compared, so bits past them never matter.
    if (got.rows() < 1 || got.cols() < 1 || got.data()[0][0].isNull() || !(got.meta(0) == code.meta(0)))
        return false;
    const Nb::Cell a(got.at(0, 0));
    const Nb::Cell b(code.at(0, 0));
    for (uint32_t i = 0; i < uint32_t(code.meta(0).count); ++i)
        if (a.bit(i) != b.bit(i))
            return false;
    return true;
}

} // namespace

// All five figures start at 0; assign writes three of them.
TrainResult::TrainResult() : m_figures{0, 0, 0, 0, 0} {}

void TrainResult::assign(Nb::TestResult results)
{
    m_figures[0] = results.e1;
    m_figures[1] = results.e2;
    m_figures[2] = results.e2Code;
}

Ulvar::Ulvar() = default;

Ulvar::~Ulvar()
{
    unload();
}

bool Ulvar::load(const QString& path, Nb::Uuid classId, const ModuleInfo& info)
{
    // Releases any earlier interface first; m_loaded is set only after queryComponent returns.
    unload();
    m_interface = static_cast<nbIUlvar*>(
        queryComponent(path, classId, IID_nbIUlvar, "Невозможно загрузить библиотеку биометрического преобразователя",
                       "Невозможно загрузить интерфейс библиотеки биометрического преобразователя",
                       "Невозможно загрузить интерфейс биометрического преобразователя"));
    m_loaded = true;
    m_classId = classId;
    m_module = info;
    return true;
}

bool Ulvar::train(Nbc& container, QList<Nb::Matrix*>& own, QList<Nb::Matrix*>& alien, Nb::Matrix* code,
                  TrainResult* result)
{
    if (!m_loaded)
        return false;
    Nb::Data bytes;
    Nb::Scheme scheme;
    if (!container.toData(bytes))
        fail("Ошибка установки контейнера");
    container.scheme(scheme);

    // Every part is cleared before the container is set, so no state from an earlier train or
    // extract call stays in the engine.
    m_interface->clear(EveryPart);
    if (m_interface->setParams(bytesOf(bytes)) != nbS_OK)
        fail("Ошибка установки контейнера");

    const Nb::SlotIds inputs(scheme, Nb::StIn, 255);
    // For each input, the foreign set goes in before the own one. A list shorter than the inputs
    // throws.
    for (int32_t i = 0; i < inputs.size(); ++i) {
        const uint16_t id = inputs.at(i).value();
        if (i >= alien.size() || m_interface->setConstraint(id, Nb::CtAll, alien.at(i)) != nbS_OK)
            fail("Ошибка установки параметров \"Чужой\" при обучении");
        if (i >= own.size() || m_interface->setConstraint(id, Nb::CtOwn, own.at(i)) != nbS_OK)
            fail("Ошибка установки параметров \"Свой\" при обучении");
    }

    const uint32_t trained = m_interface->train(nullptr, nullptr, code, Nb::ToInfinite);
    if (trained != nbS_OK)
        fail(poorData(trained) ? "Плохие данные для обучения" : "Ошибка обучения");
    m_trained = true;

    // A 1x1 float matrix that each test writes into; value is read through it after every test.
    Nb::Matrix figure(1, Nb::Meta(1, Nb::MfR32, Nb::MtC));
    float& value = *reinterpret_cast<float*>(figure.at(0, 0));
    value = 0;
    Nb::TestResult figures;
    if (m_interface->test(Nb::TmE1Bio, &figure, Nb::ToInfinite) != nbS_OK)
        fail("Ошибка автоматического тестирования");
    figures.e1 = value;
    if (m_interface->test(Nb::TmE2Bio, &figure, Nb::ToInfinite) != nbS_OK)
        fail("Ошибка автоматического тестирования");
    figures.e2 = value;

    // The trained container, with the size asked first.
    Nb::Data params(1);
    // A 1-byte buffer asks for the size, which is then read from params.size(). A too-small-buffer
    // reply is accepted, but needed must be between 1 byte and 256 MiB.
    const uint32_t first = m_interface->getParams(reinterpret_cast<char*>(params.data()), nullptr);
    const int32_t needed = params.size();
    if ((first != nbS_OK && first != nbE_INSUFFICIENT_BUFFER) || needed <= 0 || needed > MaxParamsBytes)
        fail("Ошибка выгрузки контейнера (1)");
    params.clear();
    if (!params.resize(needed))
        fail("Ошибка выгрузки контейнера (1)");
    if (m_interface->getParams(reinterpret_cast<char*>(params.data()), nullptr) != nbS_OK)
        fail("Ошибка выгрузки контейнера (2)");
    // Bytes the engine claims beyond the buffer, or that hold no
    // container, leave the caller's container as it was.
    if (params.size() > params.capacity() || !container.fromData(params))
        fail("Ошибка выгрузки контейнера (2)");

    // Post-training comes after the container was read back, so the container handed back lacks
    // the protected converters and only the errorIIProtected figure reflects them.
    for (Nb::SlotId id : Nb::SlotIds(scheme, Nb::StConv, Nb::BtNeuralConv)) {
        const Nb::BlockFlags flags = Nb::BlockFlags(scheme.at(id)->flags() | ProtectFlag);
        if (m_interface->trainSlot(id.value(), Nb::TmDefault, Nb::BsTrained, flags, Nb::ToInfinite) != nbS_OK)
            fail("Ошибка постобучения (2)");
    }
    if (m_interface->test(Nb::TmE2Bio, &figure, Nb::ToInfinite) != nbS_OK)
        fail("Ошибка автоматического тестирования");
    figures.e2Code = value;
    if (result)
        result->assign(figures);
    return true;
}

bool Ulvar::extract(Nbc& container, Nb::Matrix& code, QList<Nb::Matrix*>& params)
{
    if (!m_loaded)
        return false;
    // The engine fills as many rows as the code has, with one output id.
    if (code.rows() != 1)
        fail("Ошибка извлечения кода");
    Nb::Data bytes;
    if (!container.toData(bytes))
        fail("Ошибка установки контейнера");
    m_interface->clear(EveryPart);
    const uint32_t rc = m_interface->setParams(bytesOf(bytes));
    if (rc != nbS_OK) {
        qDebug().nospace() << "errc=" << int32_t(rc);
        fail("Ошибка установки контейнера");
    }

    Nb::Scheme scheme;
    container.scheme(scheme);
    const Nb::SlotIds inputs(scheme, Nb::StIn, 255);
    for (int32_t i = 0; i < inputs.size(); ++i) {
        const Nb::SlotId id = inputs.at(i);
        const Nb::Matrix* sample = i < params.size() ? params.at(i) : nullptr;
        // An input without a sample (the alternative not taken) is one row
        // of its element layout with no columns: nothing to choose there.
        std::unique_ptr<Nb::Matrix> none;
        // none lives until the end of the iteration, past the setConstraint call that uses it.
        if (!sample || sample->rows() < 1) {
            none = std::make_unique<Nb::Matrix>(0, scheme.at(id)->meta());
            sample = none.get();
        }
        if (m_interface->setConstraint(id.value(), Nb::CtAny, sample) != nbS_OK)
            fail("Ошибка установки биометрических параметров");
    }
    const uint16_t result = 0;
    // The engine writes the code into code's single row.
    if (m_interface->emulate(nullptr, &code, &result) != nbS_OK)
        fail("Ошибка извлечения кода");
    return true;
}

float Ulvar::heldOutRejection(const Nbc& container, const QList<Nb::Matrix*>& own, QList<Nb::Matrix*>& alien,
                              Nb::Matrix* code)
{
    QList<int32_t> counts;
    for (const Nb::Matrix* samples : own)
        counts << (samples && samples->rows() >= 1 ? samples->cols() : 0);
    return heldOutRejection(container, counts, alien, code,
                            [&own](int i, int32_t first, int32_t last, MatrixPtr& learn, MatrixPtr& held) {
                                // learn gets the columns outside [first, last) and held the ones
                                // inside it.
                                learn = samplesOf(*own.at(i), {first, last}, false);
                                held = samplesOf(*own.at(i), {first, last}, true);
                                return learn && held;
                            });
}

float Ulvar::heldOutRejection(const Nbc& container, const QList<int32_t>& counts, QList<Nb::Matrix*>& alien,
                              Nb::Matrix* code, const HeldOutSplit& split)
{
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    const QList<QList<int>> stages = stagesOf(container);
    if (!m_loaded || !code || code->rows() != 1 || code->cols() < 1 || stages.isEmpty() || !split)
        return unknown;
    int inputs = 0;
    int rounds = MaxHeldOutRounds;
    for (const QList<int>& stage : stages)
        inputs += stage.size();
    // inputs counts every input of every stage. Each needs at least 3 samples, and rounds is the
    // smallest count, at most 12: counts 5 and 8 give 5 rounds, with 1 or 2 held-out columns per
    // round for the second input.
    for (int i = 0; i < inputs; ++i) {
        // One sample held out must leave enough to learn from.
        if (counts.value(i) < MinOwnSamples + 1)
            return unknown;
        rounds = qMin(rounds, counts.at(i));
    }

    int64_t attempts = 0, failures = 0;
    for (int r = 0; r < rounds; ++r) {
        QList<Share> shares;
        std::vector<MatrixPtr> learn, held;
        QList<Nb::Matrix*> learnList;
        bool learnt = true;
        for (int i = 0; i < inputs; ++i) {
            shares << shareOf(counts.at(i), r, rounds);
            learn.emplace_back();
            held.emplace_back();
            const Share& s = shares.last();
            // A split that throws or gives a wrong shape fails the round. learnList still gets its
            // entry, so indices keep matching the inputs.
            try {
                learnt = learnt && split(i, s.first, s.last, learn.back(), held.back()) && learn.back() &&
                         held.back() && held.back()->rows() >= 1 && held.back()->cols() == s.last - s.first;
            } catch (const Exception&) {
                learnt = false;
            }
            learnList << learn.back().get();
        }
        std::vector<int32_t> attempt(size_t(inputs), -1);
        std::vector<std::vector<int32_t>> round;
        // Attempts are built even for a round that fails, so that all of them count as failures.
        addAttempts(stages, shares, 0, attempt, round);
        attempts += int64_t(round.size());

        // A fresh copy of the untrained container each round; the caller's container is never
        // trained.
        Nbc trained(container);
        try {
            learnt = learnt && train(trained, learnList, alien, code, nullptr);
        } catch (const Exception&) {
            // Samples the engine cannot learn from turn the owner away.
            learnt = false;
        }
        if (!learnt) {
            failures += int64_t(round.size());
            continue;
        }
        for (const std::vector<int32_t>& a : round) {
            std::vector<MatrixPtr> taken;
            QList<Nb::Matrix*> params;
            for (int i = 0; i < inputs; ++i) {
                // The held-out column relative to the share's start, which is its index in held.
                const int32_t c = a[size_t(i)] - shares.at(i).first;
                // For an alternative not taken, an empty matrix, which extract turns into a
                // zero-column sample.
                taken.push_back(a[size_t(i)] < 0 ? std::make_unique<Nb::Matrix>()
                                                 : samplesOf(*held[size_t(i)], {c, c + 1}, true));
                params << taken.back().get();
            }
            Nb::Matrix got(1, code->meta(0));
            bool recognised = false;
            try {
                recognised = extract(trained, got, params) && sameCode(got, *code);
            } catch (const Exception&) {
                // Not recognised, as the extraction wizard would say.
            }
            // The code is the key: it does not outlive the comparison.
            Nb::wipe(got);
            failures += !recognised;
        }
    }
    // NaN when no attempt was made.
    return attempts ? float(double(failures) / double(attempts)) : unknown;
}

bool Ulvar::unload()
{
    // Called by the destructor, and before load and setInterface replace the interface.
    m_trained = false;
    releaseInterface(m_interface, m_loaded);
    return true;
}

bool Ulvar::setInterface(nbIUlvar* module, Nb::Uuid classId)
{
    unload();
    m_interface = module;
    m_classId = classId;
    // Takes an interface obtained elsewhere; a null one leaves the object unloaded. m_module is
    // left as it was.
    m_loaded = module != nullptr;
    return true;
}
