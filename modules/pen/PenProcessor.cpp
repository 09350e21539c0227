#include "modules/pen/PenProcessor.h"

#include <QCryptographicHash>
#include <QDebug>

#include <climits>
#include <cstring>
#include <vector>

namespace Pen {

namespace {

// More images than any enrolment takes: a count beyond it is a fault.
constexpr uint32_t MaxImages = 100000;
// The images a template is made from are enrolled, and each is converted
// again as a copy with the end of its writing cut short by this share of
// its ink. Where a word ends is what varies most from one sample of a
// writer to the next, and a dozen samples may show none cut short: the
// neurons then count on the end the owner drew and turn away his fresh
// samples drawn shorter. Measured on the reported writers (while squared
// parameters were handed out, 20 runs), the owners' samples gave the key
// 97.4 to 98.4% of the time against 96.3 to 97.4% without copies (ten
// runs), and the failing samples cut short went from 41 to 64 a run to 17
// to 29.
constexpr double CutShare = 0.02;
// The engine trains on at most this many own samples: where the copies
// would go past it, none are made.
constexpr uint32_t MaxOwn = 64;

// Empty where an image's head is not one.
QByteArray digest(uint8_t* const* images, uint32_t count)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t length = imageLength(images[i]);
        if (length < 0 || size_t(length) > size_t(INT_MAX) - ImageHead)
            return QByteArray();
        hash.addData(reinterpret_cast<const char*>(images[i]), int(ImageHead) + length);
    }
    return hash.result();
}

bool complete(const Nb::Matrix* m)
{
    if (!m || m->rows() < 1 || !m->data())
        return false;
    for (int32_t r = 0; r < m->rows(); ++r) {
        if (!m->data()[r])
            return false;
        for (int32_t c = 0; c < m->cols(); ++c)
            if (m->data()[r][c].isNull())
                return false;
    }
    return true;
}

float* cell(Nb::Matrix* m, int32_t col) { return reinterpret_cast<float*>(m->at(0, col)); }

} // namespace

uint32_t Processor::reserved3() { return nbE_UNSUPPORTED_FUNCTION; }

uint32_t Processor::reserved7() { return nbE_UNSUPPORTED_FUNCTION; }

Norm Processor::norm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pinned ? m_norm : builtInNorm();
}

Nb::Matrix* Processor::handOut(Nb::Matrix* m)
{
    if (!complete(m)) {
        delete m;
        return nullptr;
    }
    return m_handed.add(m);
}

Nb::Matrix* Processor::parameters(uint8_t* const* images, uint32_t count, const Norm& n, bool copies)
{
    Wiped<float> raw(static_cast<size_t>(Features));
    Wiped<float> rows; // the parameters, Features per row
    const auto add = [&](const Sample& sample) {
        if (!features(sample, raw.data()))
            return false;
        rows.resize(rows.size() + size_t(Features));
        toParameters(raw.data(), n, rows.data() + rows.size() - size_t(Features));
        return true;
    };
    std::vector<Sample> samples; // kept only to be copied
    for (uint32_t i = 0; i < count; ++i) {
        Sample sample;
        if (!readImage(images[i], sample) || !add(sample)) {
            qDebug() << "handwriting processor: image" << i << "of" << count << "refused";
            return nullptr;
        }
        if (copies)
            samples.push_back(std::move(sample));
    }
    // A copy whose ink makes no features is left out.
    if (copies && 2 * count <= MaxOwn)
        for (const Sample& sample : samples) {
            Sample copy;
            if (cutShort(sample, CutShare, copy))
                add(copy);
        }
    const int32_t total = int32_t(rows.size() / size_t(Features));
    Nb::Matrix* m = new (std::nothrow) Nb::Matrix(total, Nb::Meta(Features, Nb::MfR32, Nb::MtC));
    if (!m || !complete(m) || m->cols() != total) {
        delete m;
        return nullptr;
    }
    for (int32_t i = 0; i < total; ++i)
        std::memcpy(cell(m, i), rows.data() + size_t(i) * size_t(Features), sizeof(float) * size_t(Features));
    return m;
}

uint32_t Processor::convert(Nb::Matrix** params, uint8_t* const* images, uint32_t count, Nb::Matrix** extra)
{
    if (extra)
        *extra = nullptr;
    if (!params || !images)
        return nbE_POINTER;
    if (count == 0 || count > MaxImages)
        return nbE_PARAM;
    const bool enrolment = takeEnrolment(images, count);
    Nb::Matrix* m = parameters(images, count, norm(), enrolment);
    if (!m)
        return nbE_PARAM;
    *params = handOut(m);
    return *params ? nbS_OK : nbE_OUT_OF_MEMORY;
}

uint32_t Processor::getTemplate(Nb::Matrix** first, Nb::Matrix** templ, uint8_t* const* images, uint32_t count)
{
    takeEnrolment(nullptr, 0);
    if (first)
        *first = nullptr;
    if (!templ || (count > 0 && !images))
        return nbE_POINTER;
    if (count > MaxImages)
        return nbE_PARAM;
    const Norm n = norm();
    // The template does not depend on the images, but they must be ours.
    if (count > 0) {
        Nb::Matrix* check = parameters(images, count, n);
        if (!check)
            return nbE_PARAM;
        Common::destroy(check);
    }
    Nb::Matrix* m = new (std::nothrow) Nb::Matrix(1, Nb::Meta(TemplateSize, Nb::MfR32, Nb::MtC));
    if (!m || !complete(m) || m->cols() != 1) {
        delete m;
        return nbE_OUT_OF_MEMORY;
    }
    toTemplate(n, cell(m, 0));
    *templ = handOut(m);
    if (*templ && count > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enrolment = digest(images, count);
    }
    return *templ ? nbS_OK : nbE_OUT_OF_MEMORY;
}

uint32_t Processor::setTemplate(const Nb::Matrix* templ, const Nb::Uuid* imageType)
{
    if (!templ || !imageType)
        return nbE_POINTER;
    if (*imageType != TECH_Handwriting || templ->rows() < 1 || templ->cols() < 1 || !complete(templ))
        return nbE_PARAM;
    const Nb::Meta meta = templ->meta(0);
    Norm n;
    if (meta.format != Nb::MfR32 || !fromTemplate(reinterpret_cast<const float*>(templ->at(0, 0)), meta.count, n)) {
        qDebug() << "handwriting processor: template refused";
        return nbE_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_norm = n;
    m_pinned = true;
    return nbS_OK;
}

uint32_t Processor::getAlienParams(Nb::Matrix** out, int32_t count, const Nb::Uuid* imageType, uint32_t)
{
    if (!out || !imageType)
        return nbE_POINTER;
    if (*imageType != TECH_Handwriting || count == 0 || count < -1)
        return nbE_PARAM;
    const int32_t n = count == -1 ? AlienCount : std::min(count, AlienCount);
    const std::vector<float>& raw = alienFeatures();
    const Norm norm = this->norm();
    Nb::Matrix* m = new (std::nothrow) Nb::Matrix(n, Nb::Meta(Features, Nb::MfR32, Nb::MtC));
    if (!m || !complete(m) || m->cols() != n) {
        delete m;
        return nbE_OUT_OF_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i)
        toParameters(raw.data() + size_t(i) * Features, norm, cell(m, i));
    *out = handOut(m);
    return *out ? nbS_OK : nbE_OUT_OF_MEMORY;
}

// A digest of the owner's images is not left behind.
Processor::~Processor()
{
    takeEnrolment(nullptr, 0);
}

bool Processor::takeEnrolment(uint8_t* const* images, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    bool same = false;
    if (!m_enrolment.isEmpty() && count > 0) {
        QByteArray set = digest(images, count);
        same = !set.isEmpty() && set == m_enrolment;
        Nb::wipe(set.data(), size_t(set.size()));
    }
    Nb::wipe(m_enrolment.data(), size_t(m_enrolment.size()));
    m_enrolment.clear();
    return same;
}

uint32_t Processor::freeBuffer(void* buffer)
{
    return m_handed.giveBack(static_cast<Nb::Matrix*>(buffer), nbE_OBJECT_NOT_FOUND, "handwriting processor:");
}

} // namespace Pen
