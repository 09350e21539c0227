/*
 * Exercises Ulvar's training, key extraction and held-out rejection estimate against the scripted
 * test module. That module records each engine call in a journal, can be told to fail a named call
 * with a given code, and returns queued test figures. initTestCase builds fixed own, alien and
 * live sample matrices once from a seeded generator. Before each test, init resets the module to
 * its engine row, makes a fresh scheme-0 container, reloads ulvar and clears the journal, so
 * journals compared afterwards hold only that test's calls. Results are checked as recovered keys,
 * journal sequences and the messages of thrown Exceptions.
 */
#include "nb-cpp/BimBase.h"
#include "nb-cpp/Dispatcher.h"
#include "nb-cpp/Exception.h"
#include "nb-cpp/Nbc.h"
#include "nb-cpp/Processor.h"
#include "nb-cpp/Provider.h"
#include "nb-cpp/Ulvar.h"

#include <memory>

#include <QtTest>

#include "DebugCapture.h"
#include "TestModule.h"
#include "Thrown.h"

namespace {

using MatrixPtr = std::shared_ptr<Nb::Matrix>;

// Turns a key into a code matrix by passing it through an Nbc holder. An empty key is replaced by
// 20 zero bytes, so the caller gets a matrix of the 20-byte shape for extract to overwrite.
MatrixPtr codeOf(const QByteArray& key)
{
    Nbc holder;
    holder.setCode(key.isEmpty() ? QByteArray(20, '\0') : key);
    auto code = std::make_shared<Nb::Matrix>();
    holder.codeMatrix(*code);
    return code;
}

// Inverse of codeOf: loads the matrix into a holder and reads the bytes back, so an extracted code
// can be compared with the trained key.
QByteArray keyOf(const Nb::Matrix& code)
{
    Nbc holder;
    holder.setCodeMatrix(code);
    QByteArray key;
    holder.code(key);
    return key;
}

// Builds a one-row matrix with one R32 column per vector, each cell sized by the first vector's
// length. For example, three 480-float vectors give a 1×3 matrix. The list must be non-empty and
// all vectors as long as the first.
MatrixPtr vectors(const QList<QVector<float>>& list)
{
    auto m = std::make_shared<Nb::Matrix>(list.size(), Nb::Meta(list.first().size(), Nb::MfR32, Nb::MtC));
    for (int c = 0; c < list.size(); ++c)
        std::memcpy(m->at(0, c), list.at(c).constData(), size_t(list.at(c).size()) * sizeof(float));
    return m;
}

// A synthetic owner's handwriting: a mean vector, and samples of it with
// Gaussian noise of the owner's spread.
MatrixPtr samplesOf(std::mt19937& gen, const QVector<float>& mean, float spread, int count)
{
    std::normal_distribution<float> noise(0.0f, spread);
    QList<QVector<float>> list;
    // v is reset to the mean after each append, so every sample carries fresh noise rather than
    // noise accumulated from the previous one.
    for (QVector<float> v(mean); list.size() < count; v = mean) {
        for (float& x : v)
            x += noise(gen);
        list << v;
    }
    return vectors(list);
}

} // namespace

// Each slot runs between init and cleanup on shared fixtures; the container and ulvar are rebuilt
// by init, while own, alien and live stay fixed for the whole run.
class TestUlvar : public QObject {
    Q_OBJECT

    TestModule* m = nullptr;
    // The 20-byte secret trained into every container here; a 160-bit code holds exactly these
    // bytes.
    const QByteArray key = QByteArray(20, '\x5A');
    // own keeps 12 noisy samples of one person, alien 16 foreign vectors, live one sample at a
    // tenth of the training spread.
    MatrixPtr own, alien, live;
    Nbc nbc;
    Ulvar ulvar; // bound to the test module's wrapper of the engine

    // Code length is set before the scheme is chosen, so the scheme is laid out for a 160-bit
    // code.
    void newContainer(int scheme)
    {
        nbc.clear();
        nbc.setCodeLength(160);
        QVERIFY(nbc.setStandardScheme(scheme));
    }
    // Hands the same own and alien matrix once per input, so a two-input scheme is trained with
    // train(2).
    bool train(int inputs = 1)
    {
        QList<Nb::Matrix*> owns, aliens;
        for (int i = 0; i < inputs; ++i) {
            owns << own.get();
            aliens << alien.get();
        }
        return ulvar.train(nbc, owns, aliens, codeOf(key).get(), nullptr);
    }

private slots:
    // Seed 7 makes every run see the same data. Sixteen own samples are drawn so the generator
    // advances the same way, but only the first twelve are kept.
    void initTestCase()
    {
        m = testModule();
        QVERIFY(m);
        std::mt19937 gen(7);
        const QVector<float> person = personVector(gen, TestModule::HandwritingFeatures);
        QList<QVector<float>> owns, aliens;
        for (int i = 0; i < 16; ++i) {
            owns << sampleOf(gen, person, 0.04f);
            aliens << foreignVector(TestModule::HandwritingFeatures, i);
        }
        own = vectors(owns.mid(0, 12));
        alien = vectors(aliens);
        live = vectors({sampleOf(gen, person, 0.004f)});
    }

    void init()
    {
        m->resetTo(TestModule::Engine);
        newContainer(0);
        // Row 6 of the technology table is the one whose engine the module wraps; a load failure
        // stops the test before the journal is cleared.
        QVERIFY(ulvar.load(testModulePath(), TechnologyTable[6].classId, TechnologyTable[6]));
        m->clearJournal();
    }

    void standardSchemes_data()
    {
        QTest::addColumn<int>("number");
        // For schemes with alternatives, the index of the input left without a live or foreign
        // sample.
        QTest::addColumn<int>("skipped"); // the alternative not taken, or -1
        for (int n : {0, 1, 2, 4, 5})
            QTest::addRow("scheme %d", n) << n << -1;
        QTest::newRow("scheme 3, fingerprint") << 3 << 0;
        QTest::newRow("scheme 6, first") << 6 << 1;
        QTest::newRow("scheme 7, second") << 7 << 0;
    }

    // Samples captured by the provider and converted by the processor; the
    // key bound by the real engine comes back from a new own sample only.
    void standardSchemes()
    {
        QFETCH(int, number);
        QFETCH(int, skipped);
        // Switches on the provider, processor and real-engine rows and the scripted engine off, so
        // the dispatcher resolves the real modules.
        for (int row : {1, 2, 5, 6})
            m->enable(row);
        m->enable(TestModule::Engine, false);
        Dispatcher dispatcher;
        dispatcher.scan(Dispatcher::modulesPath());
        Ulvar engine;
        QVERIFY(dispatcher.getUlvar(&engine, nullptr));
        newContainer(number);
        Nb::Scheme scheme;
        nbc.scheme(scheme);
        // A seed per scheme keeps each data row reproducible and distinct.
        std::mt19937 g(uint32_t(100 + number));
        QList<MatrixPtr> keep;
        QList<Nb::Matrix*> owns, aliens, lives, foreigns;
        for (Nb::SlotId input : Nb::SlotIds(scheme, Nb::StIn, 255)) {
            const Nb::Uuid technology = nbc.inputModules(input).value(0);
            // A technology matching table row 0 is fed through module row 1 with 480 features; any
            // other goes through row 5 with 256.
            const int row = technology == TechnologyTable[0].technologyId ? 1 : 5;
            Provider provider;
            Processor processor;
            QVERIFY(dispatcher.getProvider(technology, &provider, nullptr));
            QVERIFY(dispatcher.getProcessor(technology, &processor, nullptr));
            const QVector<float> person = personVector(g, row == 1 ? 480 : 256);
            const QList<int> sizes{12, 1, 1};
            // Three capture sets per input: twelve own samples at spread 0.04, one live sample at
            // 0.004, and one vector of a new person as the foreign attempt.
            for (int set = 0; set < 3; ++set) {
                BimBase images;
                QVERIFY(provider.startCapture(&images));
                for (int i = 0; i < sizes.at(set); ++i) {
                    m->queueImage(row, vectorBytes(set < 2 ? sampleOf(g, person, set ? 0.004f : 0.04f)
                                                           : personVector(g, person.size())));
                    QVERIFY(provider.capture(false));
                }
                // keep owns each converted matrix, because the lists below hold only raw pointers.
                keep << std::make_shared<Nb::Matrix>();
                QVERIFY(processor.convert(keep.last().get(), &images));
                (set == 0 ? owns : set == 1 ? lives : foreigns) << keep.last().get();
            }
            keep << std::make_shared<Nb::Matrix>();
            // The processor supplies the alien parameters, so no alien samples are captured.
            QVERIFY(processor.getAlienParams(keep.last().get()));
            aliens << keep.last().get();
        }
        QByteArray secret(20, '\0');
        for (char& c : secret)
            c = char(g());
        QVERIFY(engine.train(nbc, owns, aliens, codeOf(secret).get(), nullptr));
        Nb::Matrix none;
        // The untaken alternative gets an empty matrix in both attempts, which must not stop the
        // key coming back from the taken one.
        if (skipped >= 0)
            lives[skipped] = foreigns[skipped] = &none;
        MatrixPtr code = codeOf({});
        QVERIFY(engine.extract(nbc, *code, lives));
        QCOMPARE(keyOf(*code), secret);
        QVERIFY(engine.extract(nbc, *code, foreigns));
        QVERIFY(keyOf(*code) != secret);
        // Every capture buffer of every row must have been released once the provider and
        // processor are gone.
        for (int row : {1, 2, 5, 6})
            QCOMPARE(m->liveBuffers(row), 0);
    }

    void orderOfCalls()
    {
        QVERIFY(train());
        // Training is tested once before and once after the params are read out and the second
        // slot is post-trained.
        QCOMPARE(m->journal(TestModule::Engine),
                 QStringList({"clear", "setParams", "setConstraint(all)", "setConstraint(own)", "train", "test(1)",
                              "test(2)", "getParams", "getParams", "trainSlot(2)", "test(2)"}));
        m->clearJournal();
        QList<Nb::Matrix*> params{live.get()};
        MatrixPtr code = codeOf({});
        QVERIFY(ulvar.extract(nbc, *code, params));
        QCOMPARE(keyOf(*code), key);
        // release is journalled only when the module is unloaded, after extraction.
        ulvar.unload();
        QCOMPARE(m->journal(TestModule::Engine),
                 QStringList({"clear", "setParams", "setConstraint(any)", "emulate", "release"}));
    }

    // The alternative not taken still hands the engine a row to read.
    void untakenAlternative()
    {
        newContainer(6);
        // Scheme 6 has two inputs, so training hands the same samples to each.
        QVERIFY(train(2));
        Nb::Matrix none;
        QList<Nb::Matrix*> params{&none, live.get()};
        MatrixPtr code = codeOf({});
        QVERIFY(ulvar.extract(nbc, *code, params));
        QCOMPARE(keyOf(*code), key);
    }

    void failures_data()
    {
        // Failures of extraction rows are injected only after training has succeeded.
        QTest::addColumn<bool>("extraction"); // the failure comes after training
        QTest::addColumn<QString>("op");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("container") << false << "setParams" << 0xA0000006u << "Ошибка установки контейнера";
        QTest::newRow("foreign") << false << "setConstraint(all)" << 0xC0000021u
                                 << "Ошибка установки параметров \"Чужой\" при обучении";
        QTest::newRow("own") << false << "setConstraint(own)" << 0xC0000021u
                             << "Ошибка установки параметров \"Свой\" при обучении";
        QTest::newRow("poor quality") << false << "train" << 0xFF810038u << "Плохие данные для обучения";
        // Two different train codes map to the same bad-data message; any other train code gives
        // the generic one.
        QTest::newRow("no own data") << false << "train" << 0xFF81002Bu << "Плохие данные для обучения";
        QTest::newRow("other") << false << "train" << 0xFF810024u << "Ошибка обучения";
        QTest::newRow("test") << false << "test(2)" << 0xA0000017u << "Ошибка автоматического тестирования";
        QTest::newRow("size") << false << "getParams" << 0xA0000007u << "Ошибка выгрузки контейнера (1)";
        QTest::newRow("protection") << false << "trainSlot" << 0xFF810009u << "Ошибка постобучения (2)";
        QTest::newRow("refused") << true << "setParams" << 0xA0000006u << "Ошибка установки контейнера";
        QTest::newRow("sample") << true << "setConstraint(any)" << 0xC0000021u
                                << "Ошибка установки биометрических параметров";
        QTest::newRow("code") << true << "emulate" << 0xA0000003u << "Ошибка извлечения кода";
    }

    void failures()
    {
        QFETCH(bool, extraction);
        QFETCH(QString, op);
        QFETCH(uint, code);
        QFETCH(QString, message);
        // Training failures are armed before the lambda; extraction failures are armed inside it,
        // between a successful train and extract.
        if (!extraction)
            m->fail(TestModule::Engine, op, code);
        QList<Nb::Matrix*> params{live.get()};
        MatrixPtr out = codeOf({});
        DebugCapture debug;
        QCOMPARE(thrown<Exception>([&] {
                     train();
                     if (extraction)
                         m->fail(TestModule::Engine, op, code);
                     ulvar.extract(nbc, *out, params);
                 }),
                 message);
        // The error-code debug line is expected only when setParams fails during extraction.
        QCOMPARE(debug.texts().contains("errc=-1610612730"), extraction && op == "setParams");
    }

    // A trained container that cannot be taken back leaves the container as
    // it was: the enrolment is not replaced by nothing.
    void unreadableParams_data()
    {
        QTest::addColumn<bool>("garble");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("no container") << true << 0 << "Ошибка выгрузки контейнера (2)";
        QTest::newRow("negative length") << false << -5 << "Ошибка выгрузки контейнера (1)";
        QTest::newRow("huge length") << false << 0x7FFFFFF0 << "Ошибка выгрузки контейнера (1)";
    }

    void unreadableParams()
    {
        QFETCH(bool, garble);
        QFETCH(int, length);
        QFETCH(QString, message);
        m->garbleParams(garble);
        m->askParamsLength(length);
        QByteArray before, after;
        // The container bytes are snapshotted before training so a failed readback can be shown to
        // leave them unchanged.
        nbc.toBytes(before);
        QCOMPARE(thrown<Exception>([&] { train(); }), message);
        nbc.toBytes(after);
        QCOMPARE(after, before);
    }

    // Which engine test fills which figure: own samples the first, foreign
    // ones the second, and again after post-training the third.
    void figuresFromEngineTests()
    {
        m->queueFigure(Nb::TmE1Bio, 0.25f);
        m->queueFigure(Nb::TmE2Bio, 0.5f);
        // Two E2 figures are queued: the first is consumed by the test before post-training, the
        // second by the test after it.
        m->queueFigure(Nb::TmE2Bio, 0.125f);
        QList<Nb::Matrix*> owns{own.get()}, aliens{alien.get()};
        TrainResult figures;
        QVERIFY(ulvar.train(nbc, owns, aliens, codeOf(key).get(), &figures));
        QCOMPARE(figures.errorI(), 0.25f);
        QCOMPARE(figures.errorII(), 0.5f);
        QCOMPARE(figures.errorIIProtected(), 0.125f);
    }

    void heldOutFollowsRejection_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("alternatives"); // an attempt takes one input
        QTest::newRow("one input") << 0 << false;
        QTest::newRow("both inputs") << 4 << false;
        QTest::newRow("either input") << 6 << true;
    }

    // Across twenty owners of growing spread, the estimate agrees with the
    // share of their fresh samples that the container trained on all twelve
    // turns away.
    void heldOutFollowsRejection()
    {
        QFETCH(int, scheme);
        QFETCH(bool, alternatives);
        newContainer(scheme);
        // Each owner is estimated and trained from this copy, so no owner's training carries over
        // to the next.
        const Nbc untrained = nbc;
        const int inputs = scheme ? 2 : 1;
        double estimated = 0;
        int refused = 0;
        for (int p = 0; p < 20; ++p) {
            std::mt19937 gen(uint32_t(300 + p));
            QList<MatrixPtr> owns, fresh;
            for (int i = 0; i < inputs; ++i) {
                const QVector<float> mean = personVector(gen, TestModule::HandwritingFeatures);
                owns << samplesOf(gen, mean, 0.1f + 0.02f * float(p), 12);
                fresh << samplesOf(gen, mean, 0.1f + 0.02f * float(p), 40);
            }
            // With one input, value(1) yields an empty shared pointer, so the second learn entry
            // is null; aliens always has two entries.
            QList<Nb::Matrix*> learn{owns[0].get(), owns.value(1).get()}, aliens{alien.get(), alien.get()};
            estimated += double(ulvar.heldOutRejection(untrained, learn, aliens, codeOf(key).get())) / 20;
            Nbc trained = untrained;
            QVERIFY(ulvar.train(trained, learn, aliens, codeOf(key).get(), nullptr));
            for (int k = 0; k < 40; ++k) {
                QList<MatrixPtr> taken;
                QList<Nb::Matrix*> params;
                for (int i = 0; i < inputs; ++i) {
                    // With alternatives, attempt k uses only input k % 2; the other input gets a
                    // zero-column matrix of the same cell meta.
                    const bool used = !alternatives || i == k % 2;
                    taken << std::make_shared<Nb::Matrix>(used ? 1 : 0, fresh[i]->meta(0));
                    if (used)
                        Nb::Matrix::Row(taken[i].get(), 0).copyCell(Nb::Matrix::Row(fresh[i].get(), 0), k, 0);
                    params << taken[i].get();
                }
                MatrixPtr code = codeOf({});
                QVERIFY(ulvar.extract(trained, *code, params));
                refused += keyOf(*code) != key;
            }
        }
        const double measured = refused / 800.0;
        const QByteArray figures = QByteArray::number(estimated) + " against " + QByteArray::number(measured);
        // The measured rate must sit strictly between 5% and 70%, so the comparison below is made
        // where it means something.
        QVERIFY2(measured > 0.05 && measured < 0.7, figures);
        // The estimate must lie within a factor of two of the measured rate either way.
        QVERIFY2(estimated > measured / 2 && estimated < measured * 2, figures);
    }

    // One round per sample; a round the engine cannot train turns its
    // attempts away; two samples leave none to hold out.
    void heldOutRounds()
    {
        // Failing train twelve times covers the twelve rounds, one per own column, so every round
        // rejects and the estimate is 1.
        m->fail(TestModule::Engine, "train", 0xFF810038u, 12);
        QList<Nb::Matrix*> owns{own.get()}, aliens{alien.get()};
        QCOMPARE(ulvar.heldOutRejection(nbc, owns, aliens, codeOf(key).get()), 1.0f);
        QCOMPARE(m->journal(TestModule::Engine).count("train"), 12);
        // With only two samples there is no round to hold out, and the estimate is NaN rather than
        // a number.
        MatrixPtr two = std::make_shared<Nb::Matrix>(2, own->meta(0));
        owns = {two.get()};
        QVERIFY(qIsNaN(ulvar.heldOutRejection(nbc, owns, aliens, codeOf(key).get())));
    }

    // A round learns from what the split gives and attempts with the held
    // out parameters it gives, one column each, of every input; a split
    // that fails, or gives a column too many, turns the round away.
    void heldOutSplit_data()
    {
        QTest::addColumn<int>("scheme");
        // Column count of each input's own samples, passed in place of sample matrices.
        QTest::addColumn<QList<int32_t>>("counts");
        QTest::addColumn<QString>("learn");
        QTest::addColumn<QString>("held");
        QTest::addColumn<float>("rejection");
        const QList<int32_t> six{6};
        QTest::newRow("the owner's") << 0 << six << "own" << "own" << 0.0f;
        QTest::newRow("strangers' held out") << 0 << six << "own" << "alien" << 1.0f;
        QTest::newRow("strangers' learnt") << 0 << six << "alien" << "own" << 1.0f;
        QTest::newRow("split fails") << 0 << six << "own" << "none" << 1.0f;
        QTest::newRow("a column too many") << 0 << six << "own" << "extra" << 1.0f;
        // Six rounds; the second input holds out two samples a round.
        QTest::newRow("two inputs") << 4 << QList<int32_t>{6, 12} << "own" << "own" << 0.0f;
    }
    void heldOutSplit()
    {
        QFETCH(int, scheme);
        QFETCH(QList<int32_t>, counts);
        QFETCH(QString, learn);
        QFETCH(QString, held);
        QFETCH(float, rejection);
        newContainer(scheme);
        QList<Nb::Matrix*> aliens{alien.get(), alien.get()};
        QList<int32_t> firsts;
        // The split fills learnt with every own or alien column and attempts with columns first up
        // to last, last excluded; "extra" adds one column past last. It returns false only for
        // "none".
        const auto split = [&](int, int32_t first, int32_t last, std::unique_ptr<Nb::Matrix>& learnt,
                               std::unique_ptr<Nb::Matrix>& attempts) {
            firsts << first;
            const auto columns = [](const Nb::Matrix& from, int32_t begin, int32_t end) {
                auto out = std::make_unique<Nb::Matrix>(end - begin, from.meta(0));
                for (int32_t c = begin; c < end; ++c)
                    Nb::Matrix::Row(out.get(), 0).copyCell(Nb::Matrix::Row(&from, 0), c, c - begin);
                return out;
            };
            learnt = columns(learn == "alien" ? *alien : *own, 0, own->cols());
            attempts = columns(held == "alien" ? *alien : *own, first, last + (held == "extra" ? 1 : 0));
            return held != "none";
        };
        QCOMPARE(ulvar.heldOutRejection(nbc, counts, aliens, codeOf(key).get(), split), rejection);
        // The first two rounds must start at columns 0 and 1 of the single input, or at 0, 0, then
        // 1, 2 across two inputs, the second input advancing by two.
        const QList<int32_t> started = counts.size() == 1 ? QList<int32_t>{0, 1} : QList<int32_t>{0, 0, 1, 2};
        QCOMPARE(firsts.mid(0, started.size()), started);
    }

    // Shapes the engine would read past are refused before it is called.
    void refusedShapes()
    {
        // The journal is cleared after training, so only the two refused calls below are recorded.
        QVERIFY(train());
        m->clearJournal();
        QList<Nb::Matrix*> none, params{live.get()};
        // A valid 160-bit code cell, but in two rows where extraction expects one.
        const Nb::Meta metas[2] = {Nb::Meta(160, Nb::MfI1, Nb::MtDO), Nb::Meta(160, Nb::MfI1, Nb::MtDO)};
        Nb::Matrix twoRows(2, 1, metas);
        QCOMPARE(thrown<Exception>([&] { ulvar.extract(nbc, twoRows, params); }), QString("Ошибка извлечения кода"));
        QCOMPARE(thrown<Exception>([&] { ulvar.train(nbc, none, none, codeOf(key).get(), nullptr); }),
                 QString("Ошибка установки параметров \"Чужой\" при обучении"));
        // Between both calls the engine records only one clear and setParams, so neither reaches
        // setConstraint, train or emulate.
        QCOMPARE(m->journal(TestModule::Engine), QStringList({"clear", "setParams"}));
    }
};

QTEST_MAIN(TestUlvar)
#include "tst_ulvar.moc"
