// Enrolment and unlocking with fingerprints through the runtime: the
// dispatcher finds the real fingerprint module and the real engine in a
// modules folder, synthetic fingers are pressed on libfprint's virtual
// reader, 12 impressions per finger train standard scheme 1 (one finger) or
// 5 (two fingers joined by a connector) for a 20-byte key, and fresh
// impressions of those fingers give the key back while other fingers do not;
// a container of the first template layout is refused with the message the
// extraction wizard shows.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "EngineRig.h"
#include "VirtualReader.h"
#include "nb-cpp/BimBase.h"
#include "nb-cpp/Exception.h"
#include "nb-cpp/Processor.h"
#include "nb-cpp/Provider.h"

using namespace rig;

namespace {

const QByteArray Key = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f000112233");

} // namespace

class TestFingerRecognition : public QObject {
    Q_OBJECT

    QTemporaryDir modules;
    VirtualReader reader;
    Dispatcher dispatcher;
    QWidget area;
    Provider provider;
    QSignalSpy* started = nullptr;
    int waits = 0;

    // One impression pressed on the reader and taken into the set the
    // capture was started with, as the wizard takes it on the ready signal.
    bool press(uint32_t finger, uint32_t impression)
    {
        QSignalSpy ready(&provider, &Provider::signalImageReady);
        if (!QTest::qWaitFor([&] { return started->count() > waits; }, 8000))
            return false;
        waits = started->count();
        // A press the reader refuses starts the capture again: no key then.
        return reader.send(fingerImage(finger, impression)) &&
               QTest::qWaitFor([&] { return !ready.isEmpty() || started->count() > waits; }, 120000) &&
               !ready.isEmpty() && provider.capture(false);
    }

    // The extraction wizard's part: per input a live impression, the
    // input's template and parameters; then the engine.
    QByteArray unlock(const QByteArray& containerBytes, const QList<uint32_t>& fingers, uint32_t impression)
    {
        Nbc nbc;
        if (!nbc.fromBytes(containerBytes))
            return QByteArray();
        QList<BimBase*> sets;
        QList<Nb::Matrix*> inputs;
        Processor processor;
        bool ok = dispatcher.getProcessor(TECH_Fingerprint, &processor, nullptr);
        for (int i = 0; ok && i < fingers.size(); ++i) {
            sets << new BimBase;
            inputs << new Nb::Matrix;
            Nb::Matrix templ;
            ok = provider.startCapture(sets.last()) && press(fingers.at(i), impression) &&
                 nbc.getTemplate(Nb::SlotId(uint16_t(i + 1)), sets.last()->imageType(0), templ) &&
                 processor.setTemplate(&templ) && processor.convert(inputs.last(), sets.last());
        }
        const QByteArray key = ok ? modrig::extract(dispatcher, nbc, Key.size(), inputs) : QByteArray();
        qDeleteAll(sets);
        qDeleteAll(inputs);
        return key;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(modrig::install(dispatcher, modules, {FINGER_MODULE_PATH, ULVAR_MODULE_PATH}));
        started = new QSignalSpy(&provider, &Provider::signalImageStarted);
        QVERIFY(dispatcher.getProvider(TECH_Fingerprint, &provider, nullptr));
        QVERIFY(provider.isAttached());
        QVERIFY(reader.connect());
        area.resize(300, 340);
        area.show();
        QVERIFY(provider.attachWindow(&area));
        // The module's built-in strangers are worked out here, not while a
        // press waits: in a sanitizer build on a busy machine they take
        // minutes.
        Processor processor;
        QVERIFY(dispatcher.getProcessor(TECH_Fingerprint, &processor, nullptr));
        Nb::Matrix aliens;
        QVERIFY(processor.getAlienParams(&aliens));
    }

    void enrolAndUnlock_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QList<uint32_t>>("fingers");
        QTest::newRow("scheme 1, one finger") << 1 << QList<uint32_t>{12};
        QTest::newRow("scheme 5, two fingers") << 5 << QList<uint32_t>{8, 18};
    }

    void enrolAndUnlock()
    {
        QFETCH(int, scheme);
        QFETCH(QList<uint32_t>, fingers);
        Nbc nbc;
        nbc.setCodeLength(Key.size() * 8);
        QVERIFY(nbc.setStandardScheme(scheme));
        Processor processor;
        QVERIFY(dispatcher.getProcessor(TECH_Fingerprint, &processor, nullptr));
        QList<Nb::Matrix*> owns, aliens;
        for (int i = 0; i < fingers.size(); ++i) {
            BimBase samples;
            QVERIFY(provider.startCapture(&samples));
            for (uint32_t k = 1; k <= 12; ++k)
                QVERIFY(press(fingers.at(i), fingers.at(i) * 1000 + k));
            QCOMPARE(samples.count(), 12);
            QCOMPARE(samples.imageType(11), TECH_Fingerprint);
            // A stored impression shown again, as the wizard's list does.
            QVERIFY(provider.viewImage(3));
            // The training wizard's order: template, parameters, strangers.
            Nb::Matrix templ;
            owns << new Nb::Matrix;
            aliens << new Nb::Matrix;
            QVERIFY(processor.getTemplate(&templ, &samples));
            QVERIFY(processor.setTemplate(&templ));
            QVERIFY(nbc.setTemplate(Nb::SlotId(uint16_t(i + 1)), samples.imageType(0), templ));
            QVERIFY(processor.convert(owns.last(), &samples));
            QVERIFY(processor.getAlienParams(aliens.last()));
            QCOMPARE(owns.last()->meta(0).count, 256);
            QVERIFY(aliens.last()->cols() >= 128);
        }
        const QByteArray stored = modrig::train(dispatcher, nbc, Key, owns, aliens);
        qDeleteAll(owns);
        qDeleteAll(aliens);
        QVERIFY(!stored.isEmpty());

        // Each container draws its own connections, so the share varies from
        // run to run; the benchmark measures it. Half keeps a chance failure
        // rare for two fingers that must both be read right.
        int given = 0;
        for (uint32_t i = 0; i < 6; ++i)
            given += unlock(stored, fingers, 900 + i) == Key;
        QVERIFY2(given >= 3, qPrintable(QStringLiteral("%1 of 6 fresh impressions gave the key").arg(given)));
        for (uint32_t f = 0; f < 6; ++f) {
            QList<uint32_t> others;
            for (int i = 0; i < fingers.size(); ++i)
                others << 400000 + 10 * f + uint32_t(i);
            QVERIFY(unlock(stored, others, 1) != Key);
        }
    }

    void firstLayoutRefused()
    {
        // The first layout kept the owner's flow: a template of its length
        // and version, as such containers hold it.
        Nb::Matrix old(1, Nb::Meta(8 + 3 * 24 * 26 + 512, Nb::MfR32, Nb::MtC));
        float* v = reinterpret_cast<float*>(old.at(0, 0));
        std::fill(v, v + old.meta(0).count, 0.5f);
        const float head[8] = {1, 24, 26, 16, 0, 0, 256, 0};
        std::copy(head, head + 8, v);
        Processor processor;
        QVERIFY(dispatcher.getProcessor(TECH_Fingerprint, &processor, nullptr));
        QString shown;
        try {
            processor.setTemplate(&old);
        } catch (const Exception& e) {
            shown = e.message;
        }
        QCOMPARE(shown, QStringLiteral("Невозможно загрузить шаблон биометрического образа"));
    }

    void cleanupTestCase()
    {
        provider.unload();
        delete started;
    }
};

QTEST_MAIN(TestFingerRecognition)
#include "tst_fingerrecognition.moc"
