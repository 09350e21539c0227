#include "bc/BcNeuralConverter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

#include "qtnb/Scheme.h"

namespace Bc {

namespace {

// Flag bits a neural converter does not know.
constexpr uint16_t ForbiddenFlags = 0xF0;

constexpr int32_t MinOwn = 2;
constexpr int32_t MaxOwn = 64;
constexpr int32_t MinAlien = 2;
constexpr int32_t Connections = 32;
// Connections are drawn this many times, and the draws that training on the
// owner's samples is foreseen to lean least are preferred. A neuron whose
// inputs tell the owner little must turn most of its weights to the code,
// which a stolen layer shows, and a layer of many such neurons has its
// targets lowered, which turns the owner's fresh samples away. With one
// draw, votes over stolen fingerprint layers opened 2 of 80 and came within
// 2 to 8 bits; with sixteen, none opened and none came within 7. The
// stronger neurons also let strangers about a bit and a half nearer, none
// of them through.
constexpr int Draws = 16;
// Of those, the Trained foreseen to lean least are each trained, and the
// one whose owner's samples are expected to get the fewest bits wrong is
// kept unless the checks below pass it over. Training luck decides much of
// how often a finger's fresh presses give the key: the same presses gave
// it 62% of the time after one training and every time after the next. On
// the tuning fingers, keeping the best of four trainings raised the
// owner's presses giving the key from 96.7 and 97.1% to 97.6 and 97.7%,
// and the fingers under nine in ten from 15 and 11 to 8 and 3, with
// strangers no nearer; of eight, a stranger's press gave the key, and
// later the weakest reported finger did no better (70% against 75%): the
// expected misses come from samples the layer learnt.
constexpr size_t Trained = 4;
// A training whose layer lets the module's own foreign samples come within
// SafeForeign bits of the code (one alone, or the mean of a few ranked by
// the code, as near as a thief's good guess would rank them) is kept only
// when no other will do: more draws, up to MostTrained in all, are trained
// while none keeps them off, and with none the one that keeps them
// furthest is kept. Over the twenty fingers of the attack test, one
// training in eleven let such a mean within 4 bits, which a widened guess
// reaches once the guess ranks the samples as the code does, as a vote
// over a weak finger's weights nearly can; one stolen container in some
// 260 opened so. With the check none came nearer than 7 bits, and the
// tuning fingers' presses gave the key as often as before (96.9% against
// 97.0%; the worst finger moves more from one run to the next than that).
constexpr int SafeForeign = 8;
constexpr size_t MostTrained = 2 * Trained;
// A training over whose weights a vote started on the code settles within
// SafeVote bits of it is kept only when no other as safe from the foreign
// samples keeps votes off; a thief's vote starts further off, and his
// guess widened reaches 4 bits. A weak finger's best training is the one
// such votes come near: when the sums of training changed in their last
// bits, belief passed over the weights of one stolen container of the
// attack test's twenty opened it. With the check the reported containers'
// nearest vote went from 5 bits to 7 or 8. It costs weak fingers: the
// weakest of sixty reported fingers had its best training passed over, and
// its presses gave the key 27 to 31 times of 44 instead of 33.
constexpr int SafeVote = 8;
// When the vote check passes over the training with the fewest expected
// misses, or finds none to keep, more are trained while it does, up to
// MostVoted in all; it costs only the fingers the check bites. Replayed
// over 128 tuning fingers with a dozen trainings each, the owners' presses
// gave the key 97.7 times in a hundred against 97.5 with the check among
// the first trainings alone, and votes stayed as far off. On the attack
// benchmark the nearest vote over a stolen fingerprint layer went from 7
// bits to 9 and 11 in two runs.
constexpr size_t MostVoted = 3 * Trained;
static_assert(size_t(Draws) >= MostVoted && MostVoted >= MostTrained, "a draw for every training");
// A foreign sample alone within NearForeign bits of the code marks an owner
// whom strangers come near: one whose word looks like many others', or
// whose dozen samples happened to spread wider than his writing does,
// which widens what the layer takes for his. The kept training is then
// trained again at each of Tighter times its targets while one does, and
// kept at the last whose votes stay as far off. Over sixty tuning writers
// with the handwriting module's 2,000 foreign writers, about one owner in
// five was trained tighter. Strangers' samples (600,000 a run) came within
// 2 bits of the code in each of eight runs before (1 to 9 a run), in one of
// four after, and the owners' samples gave the key 96.5% of the time
// against 96.8%. Steps of a tenth kept strangers 3 bits off in five runs,
// but the owners' gave it 96.0% of the time and the worst writer's down to
// 76%; at 10 bits strangers still came within 2 bits in both runs.
constexpr int NearForeign = 12;
// The module's foreign samples ship with it: a thief who holds a container
// tries each of them and flips a few of its least certain bits. While one
// alone still comes within a SafeShare-th of the code's bits (8 of 160)
// after the first Tightened steps, the layer is trained tighter still, and
// a layer one comes that near at the last step is not kept: the owner is
// asked for other samples. After the first steps alone, the handwriting
// module's foreign writers came within 1 to 4 bits of about one container
// in 75, and of 120 stolen handwriting containers one opened so (its
// owner's word two bits from a foreign writer's). Going on, down to half
// the targets, kept every foreign writer 8 bits or more off and opened
// none; it costs those owners alone: of sixty reported writers, one was
// refused in two runs of three and another's samples gave the key 31 to 36
// times of 50 instead of 43 to 48.
constexpr float Tighter[] = {0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.65f, 0.6f, 0.55f, 0.5f};
constexpr size_t Tightened = 5;
constexpr int SafeShare = 20;
// Where the kept training must go past the first Tightened steps, or
// cannot keep the foreign samples off at all, the rest of the draws are
// trained too, each of them as safe (their votes as far off) goes through
// the same steps, and the one that keeps the foreign samples off at the
// highest targets is kept. Which training a foreign sample comes near is
// much chance: over sixty reported writers, with three more trainings
// the owners' samples gave the key 96.8 to 97.2% of the time (seven runs)
// against 95.2 to 96.4% with none (five runs), and the worst writer's 74
// to 84% against 50 to 70%; none of 239 stolen handwriting containers
// opened to the foreign samples widened. With every draw, the writer
// whose word is nearest a foreign writer's gave it 40 to 46 times of 50
// against 37 to 38, and the worst writer's 78 to 88% (ten runs); none of
// 120 more stolen containers opened so. The training costs only those
// owners.

// The trainings not kept: their weights' signs, with the kept layer's, tell
// the code (clearing wipes them).
void wipeWeights(std::vector<std::pair<double, Layer>>& draws)
{
    for (auto& d : draws)
        d.second.clear();
}

} // namespace

BcSlot* BcNeuralConverter::paramInput() const
{
    BcSlots in;
    inputSlots(&in, nullptr, nullptr, nullptr);
    return in.size() == 1 ? in.first() : nullptr;
}

bool BcNeuralConverter::layerFits() const
{
    if (m_layer.neurons.empty() || m_layer.outputs() != m_meta.count || m_layer.in < 1)
        return false;
    if (const BcSlot* input = paramInput())
        if (m_layer.in != input->meta().count)
            return false;
    for (const Neuron& n : m_layer.neurons) {
        if (n.inputs.empty() || n.weights.size() < n.inputs.size())
            return false;
        for (int32_t index : n.inputs)
            if (index < 0 || index >= m_layer.in)
                return false;
    }
    return true;
}

bool BcNeuralConverter::validate()
{
    if (!Nb::Slot::validate())
        return false;
    if (m_flags & ForbiddenFlags) {
        BC_ERR(1);
        return error(Nb::EcBlockFlag);
    }
    if (m_state > Nb::BsTrained) {
        BC_ERR(2);
        return error(Nb::EcBlockState);
    }
    if (!m_owner)
        return true;
    BcSlots in, spIn, spOut;
    inputSlots(&in, &spIn, &spOut, nullptr);
    if (m_inputs.size() != m_links.size() || in.size() != 1 || !spIn.isEmpty() || !spOut.isEmpty()) {
        BC_ERR(3);
        return error(Nb::EcCScheme);
    }
    if (!m_meta.match(Nb::Meta(0, Nb::MfI1, Nb::MtDO))) {
        BC_ERR(4);
        return error(Nb::EcMeta);
    }
    if (m_meta.count % 8 != 0) {
        BC_ERR(5);
        return error(Nb::EcMeta);
    }
    if (!in.first()->meta().match(Nb::Meta(0, Nb::MfR32, Nb::MtC))) {
        BC_ERR(6);
        return error(Nb::EcMeta);
    }
    return true;
}

bool BcNeuralConverter::reset()
{
    BcSlot::reset();
    m_layer.clear();
    return true;
}

bool BcNeuralConverter::retrain(BcSlot* input, bool protect)
{
    // Whatever fails from here on leaves no half-made layer behind.
    m_state = Nb::BsUntrained;
    const uint8_t lf = 0;
    const Nb::Matrix::Row own = input->constraint(Nb::CtOwn);
    std::vector<std::pair<double, Layer>> draws;
    for (int d = 0; d < Draws; ++d) {
        if (!m_layer.init(Nb::NilUuid, input->meta().count, m_meta.count, Connections, lf, CdaRandom, 16,
                          false, 32, true)) {
            m_layer.clear();
            BC_ERR(13);
            return error(Nb::EcFail);
        }
        draws.emplace_back(m_layer.foreseenLean(own), m_layer);
    }
    std::stable_sort(draws.begin(), draws.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const Nb::Matrix::Row code(&m_own, 0);
    const Nb::Matrix::Row alien = input->constraint(Nb::CtAll);
    // Of the trainings that keep the foreign samples off the code, the one
    // with the fewest expected misses; with none, the one that keeps them
    // furthest.
    struct Trial {
        int foreign;
        double misses;
    };
    const auto safe = [](const Trial& t) { return t.foreign >= SafeForeign; };
    const auto better = [&](const Trial& t, const Trial& best) {
        return safe(t) ? !safe(best) || t.misses < best.misses
                       : !safe(best) && (t.foreign > best.foreign || (t.foreign == best.foreign && t.misses < best.misses));
    };
    std::vector<Trial> trials;
    const auto trainNext = [&] {
        Layer& layer = draws[trials.size()].second;
        if (!layer.train(own, alien, code, false)) {
            wipeWeights(draws);
            m_layer.clear();
            BC_ERR(14);
            return error(Nb::EcNoDataOwn);
        }
        trials.push_back({layer.nearestForeign(alien, code), layer.expectedMisses(own)});
        // Foreign samples that do not fit the layer cannot vouch for it.
        if (trials.back().foreign < 0) {
            wipeWeights(draws);
            m_layer.clear();
            BC_ERR(16);
            return error(Nb::EcNoDataAll);
        }
        return true;
    };
    while (trials.size() < draws.size() &&
           (trials.size() < Trained ||
            (trials.size() < MostTrained && std::none_of(trials.begin(), trials.end(), safe))))
        if (!trainNext())
            return false;
    // The trainings, best first.
    const auto ranked = [&] {
        std::vector<size_t> order(trials.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return better(trials[a], trials[b]); });
        return order;
    };
    // Of the trainings as safe from the foreign samples as the best, in
    // the same order, the first that votes over its weights keep off the
    // code; with none, the best. While that passes the best over, or none
    // keeps votes off, more are trained, up to MostVoted.
    std::vector<int> votes; // -2: not yet worked out
    size_t kept = 0;
    for (;;) {
        const std::vector<size_t> order = ranked();
        kept = order.front();
        const Trial best = trials[kept];
        const auto asSafe = [&](const Trial& t) { return safe(best) ? safe(t) : t.foreign >= best.foreign; };
        votes.resize(trials.size(), -2);
        for (size_t i : order) {
            if (!asSafe(trials[i]))
                continue;
            if (votes[i] == -2)
                votes[i] = draws[i].second.nearestVote(code);
            if (votes[i] >= SafeVote) {
                kept = i;
                break;
            }
        }
        // The best is always worked out first.
        if ((kept == order.front() && votes[kept] >= SafeVote) || trials.size() >= std::min(draws.size(), MostVoted))
            break;
        if (!trainNext())
            return false;
    }
    Layer& chosen = draws[kept].second;
    const int withinReach = chosen.outputs() / SafeShare;
    // Trains the layer at each of Tighter times its targets while a
    // foreign sample alone comes near; gives the last targets kept, or a
    // negative number when training fails.
    const auto tighten = [&](Layer& layer, int voteFloor) {
        float done = 1.0f;
        for (size_t step = 0; step < std::size(Tighter); ++step) {
            if (layer.nearestForeign(alien, code, true) >= (step < Tightened ? NearForeign : withinReach))
                break;
            const float tight = Tighter[step];
            bool trained = layer.train(own, alien, code, false, tight);
            // Training is seeded by the owner's samples and the code: the
            // step before comes back as it was.
            const bool back = trained && layer.nearestVote(code) < voteFloor;
            if (back)
                trained = layer.train(own, alien, code, false, done);
            if (!trained)
                return -1.0f;
            if (back)
                break;
            done = tight;
        }
        return done;
    };
    float done = tighten(chosen, std::min(SafeVote, votes[kept]));
    if (done < 0.0f) {
        wipeWeights(draws);
        m_layer.clear();
        BC_ERR(17);
        return error(Nb::EcNoDataOwn);
    }
    bool reached = chosen.nearestForeign(alien, code, true) >= withinReach;
    if (done < Tighter[Tightened - 1] || !reached) {
        while (trials.size() < draws.size())
            if (!trainNext())
                return false;
        votes.resize(trials.size(), -2);
        for (size_t i : ranked()) {
            if (i == kept || (safe(trials[kept]) && !safe(trials[i])))
                continue;
            if (votes[i] == -2)
                votes[i] = draws[i].second.nearestVote(code);
            if (votes[i] < SafeVote)
                continue;
            Layer other = draws[i].second;
            const float otherDone = tighten(other, SafeVote);
            if (otherDone >= 0.0f && other.nearestForeign(alien, code, true) >= withinReach &&
                (!reached || otherDone > done)) {
                chosen.clear();
                chosen = std::move(other);
                done = otherDone;
                reached = true;
            } else {
                other.clear();
            }
        }
    }
    if (!reached) {
        wipeWeights(draws);
        m_layer.clear();
        BC_ERR(17);
        return error(Nb::EcNoDataOwn);
    }
    m_layer = std::move(chosen);
    wipeWeights(draws);
    if (protect && !m_layer.protect(code)) {
        m_layer.clear();
        BC_ERR(15);
        return error(Nb::EcFail);
    }
    return true;
}

bool BcNeuralConverter::setProtection(bool on)
{
    const bool folded = (m_layer.lf & LfProt) != 0;
    if (on == folded)
        return true;
    const Nb::Matrix::Row code(&m_own, 0);
    if (on)
        return m_layer.protect(code);
    // The code bits are +1 and -1: folding them in a second time takes them out.
    Nb::Cell* cells = code.data();
    if (code.cols() < 1 || !cells || cells[0].isNull() || code.meta().format != Nb::MfI1 ||
        code.meta().count < m_layer.outputs())
        return false;
    for (int32_t i = 1; i < m_layer.outputs(); ++i) {
        const float x = float(cells[0].sign(uint32_t(i - 1)));
        for (float& w : m_layer.neurons[size_t(i)].weights)
            w *= x;
    }
    m_layer.lf = uint8_t(m_layer.lf & ~LfProt);
    return true;
}

bool BcNeuralConverter::train(Nb::TrainMode mode, Nb::BlockState state, Nb::BlockFlags flags)
{
    if (!trainArgs(mode, state, flags, ForbiddenFlags, 1, 3))
        return false;
    const uint16_t changed = uint16_t(flags ^ m_flags);
    // A slot marked trained without a usable layer counts as untrained.
    const bool trained = m_state == Nb::BsTrained && layerFits();
    if (changed & FreeFlags) {
        if (!trained) {
            BC_ERR(2);
            return error(Nb::EcBlockFlag);
        }
        if (mode & Nb::TmCheckOnly)
            return true;
        // A protection change that comes along is made as well, below.
        if (!(changed & FlagProtected)) {
            m_flags = flags;
            return true;
        }
    }

    BcSlot* input = paramInput();
    if (!input) {
        BC_ERR(7);
        return error(Nb::EcCScheme);
    }
    BcSlots list{input};
    int32_t own = 0;
    if (!actualize(list, Nb::CtOwn, own, true) || own < MinOwn || own > MaxOwn) {
        BC_ERR(4);
        return error(Nb::EcNoDataOwn);
    }
    int32_t alien = 0;
    if (!actualize(list, Nb::CtAll, alien, true) || alien < MinAlien) {
        BC_ERR(5);
        return error(Nb::EcNoDataAll);
    }
    if (m_own.cols() != 1) {
        BC_ERR(6);
        return error(Nb::EcNoDataOwn);
    }

    const bool protect = (flags & FlagProtected) != 0;
    if (flags == m_flags || !trained) {
        if (!retrain(input, protect))
            return false;
    } else if (changed & FlagProtected) {
        if (!setProtection(protect)) {
            BC_ERR(15);
            return error(Nb::EcFail);
        }
    }
    // The figures of the layer as it is now; the outcome does not decide
    // the training.
    m_tst.resize(0);
    const Nb::Status before = status();
    test();
    setStatus(before);
    m_flags = flags;
    m_state = state;
    return true;
}

bool BcNeuralConverter::emulate(Nb::ConstraintType in, Nb::ConstraintType out, bool build)
{
    const Nb::Matrix::Row result = constraint(out);
    if (result.isNull())
        return false;
    if (result.cols() > 0)
        return true;
    if (m_state == Nb::BsUntrained) {
        BC_ERR(1);
        return false;
    }
    if (!layerFits()) {
        BC_ERR(8);
        return error(Nb::EcConsistencyFail);
    }
    BcSlots list;
    inputSlots(&list, nullptr, nullptr, nullptr);
    int32_t n = 0;
    if (list.isEmpty() || !actualize(list, in, n, build)) {
        BC_ERR(2);
        return false;
    }
    if (!result.resize(n)) {
        BC_ERR(3);
        return error(Nb::EcOutOfMemory);
    }
    Nb::Matrix::Row codes = result;
    if (!m_layer.emulate(list.first()->constraint(in), codes, (m_flags & FlagProtected) != 0)) {
        // No half-made codes may pass for a cached result.
        result.resize(0);
        BC_ERR(7);
        return error(Nb::EcFail);
    }
    return true;
}

bool BcNeuralConverter::test()
{
    if (m_tst.cols() > 0)
        return true;
    const Nb::Matrix::Row code(&m_own, 0);
    if (code.isNil()) {
        BC_ERR(1);
        return false;
    }
    if (!layerFits()) {
        BC_ERR(3);
        return error(m_state == Nb::BsUntrained ? Nb::EcBlockState : Nb::EcConsistencyFail);
    }
    float* figures = startTestFigures(2);
    if (!figures)
        return false;
    if (const BcSlot* input = paramInput()) {
        BcSlot* in = const_cast<BcSlot*>(input);
        const Nb::Matrix::Row own = in->constraint(Nb::CtOwn);
        if (!own.isNil())
            m_layer.testErrors(own, code, &figures[Nb::TmE1Bio]);
        const Nb::Matrix::Row alien = in->constraint(Nb::CtAll);
        if (!alien.isNil()) {
            m_layer.testDistances(alien, code, &figures[Nb::TmE2Bio]);
            for (int32_t i = Nb::TmE2BioHumanC; i <= Nb::TmE2Conv; ++i)
                figures[i] = figures[Nb::TmE2Bio];
        }
    }
    return true;
}

int32_t BcNeuralConverter::writeParams(Nb::Container& out, const Nb::Uuid*, const Nb::BlockType*) const
{
    if (!(m_state & Nb::BsTrained))
        return 0;
    if (!layerFits()) {
        BC_ERR(2);
        error(Nb::EcConsistencyFail);
        return -1;
    }
    // Written aside, so that a failure leaves the container as it was.
    Nb::Block block(Nb::BtNeuralConv);
    bool written = false;
    block.pushStream([&](QDataStream& s) { written = m_layer.write(s, s) && s.status() == QDataStream::Ok; });
    if (!written || block.isEmpty()) {
        BC_ERR(1);
        return -1;
    }
    out.push(block);
    return 1;
}

int32_t BcNeuralConverter::readParams(const Nb::Container& in, int32_t index, const Nb::Uuid*)
{
    const Nb::Block* block = in.at(index);
    if (!block || block->type() != Nb::BtNeuralConv) {
        BC_ERR(2);
        error(Nb::EcBlockType);
        return -1;
    }
    Layer layer;
    bool read = false;
    int32_t pos = 0;
    block->popStream(pos, [&](QDataStream& s) {
        read = layer.read(s, s) && s.status() == QDataStream::Ok;
        return read ? int32_t(s.device()->pos()) : -1;
    });
    if (!read || pos < 0) {
        BC_ERR(1);
        return -1;
    }
    std::swap(m_layer, layer);
    // The slot flag alone says whether the outputs are chained.
    if (m_flags & FlagProtected)
        m_layer.lf = uint8_t(m_layer.lf | LfProt);
    else
        m_layer.lf = uint8_t(m_layer.lf & ~LfProt);
    if (!layerFits()) {
        std::swap(m_layer, layer);
        BC_ERR(3);
        error(Nb::EcConsistencyFail);
        return -1;
    }
    return 1;
}

} // namespace Bc
