/*
 * Helpers shared by the wizards and the test dialog. keyToCode and codeToKey convert between a key
 * and a one-bit code matrix. The window helpers centre windows, re-lay them out and run a modal
 * loop. The module helpers bind provider, processor and engine components through a Dispatcher,
 * throwing Exception when no module is found. convertSamples walks the input sequence from its
 * start, filling one parameter matrix per input, and extractCode passes such matrices to the
 * engine.
 */
#include "quorvel/interface/WizardTools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWizard>

#include "nb-cpp/BimBase.h"
#include "nb-cpp/Dispatcher.h"
#include "nb-cpp/InputSequence.h"
#include "nb-cpp/Nbc.h"
#include "nb-cpp/Processor.h"
#include "nb-cpp/Provider.h"
#include "nb-cpp/Ulvar.h"
#include "quorvel/interface/SchemeTable.h"

void keyToCode(const QByteArray& key, Nb::Matrix& code)
{
    // Eight elements per key byte; an empty key leaves one cell of zero elements with nothing to
    // set.
    const int32_t bits = 8 * int32_t(key.size());
    code.create(Nb::Meta(bits, Nb::MfI1, Nb::MtDO));
    code.resize(1);
    if (bits == 0)
        return;
    const Nb::Cell& cell = code.cell(0, 0);
    for (int32_t i = 0; i < bits; ++i)
        cell.setBit(uint32_t(i), (uint8_t(key[i / 8]) >> (i % 8)) & 1 ? 1 : -1);
}

QByteArray codeToKey(Nb::Matrix& code, int bits)
{
    // Only whole bytes: bits 20 gives 2 bytes, bits 0 or less an empty key; a code too short
    // leaves the key all zero.
    QByteArray key(bits > 0 ? bits / 8 : 0, '\0');
    if (key.isEmpty() || code.rows() < 1 || code.cols() < 1 || code.count(0) < 8 * key.size())
        return key;
    const Nb::Cell& cell = code.cell(0, 0);
    for (int i = 0; i < 8 * key.size(); ++i)
        if (cell.sign(uint32_t(i)) > 0)
            key[i / 8] = char(uint8_t(key[i / 8]) | (1u << (i % 8)));
    return key;
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Uses right - left, one less than the width: area 0..1919 with a frame 800 wide puts the left
    // edge at 959 - 399 = 560.
    window->move((area.left() + area.right()) / 2 - (frame.right() - frame.left()) / 2,
                 (area.top() + area.bottom()) / 2 - (frame.bottom() - frame.top()) / 2);
}

void refreshWindow(QWidget* window)
{
    if (!window->isVisible())
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    window->update();
}

namespace {

// Ends a modal loop when the program hides its dialog, as QDialog::exec
// does; a window that the user minimises is hidden spontaneously and goes on.
class HideWatch : public QObject {
public:
    explicit HideWatch(QEventLoop& loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the hide event reach the dialog as usual.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

} // namespace

int runModal(QDialog* dialog)
{
    // Tracks the dialog being destroyed while the loop runs, after which it must not be touched.
    QPointer<QDialog> alive(dialog);
    const bool wasModal = dialog->testAttribute(Qt::WA_ShowModal);
    dialog->setAttribute(Qt::WA_ShowModal, true);
    // Preset so that a loop ended by a hide or by destruction, without done(), reports Rejected.
    dialog->setResult(QDialog::Rejected);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The watch lives on this stack frame; it is removed below while the dialog still exists.
    HideWatch watch(loop);
    dialog->installEventFilter(&watch);
    dialog->show();
    // Something that failed while the dialog was being shown may have
    // closed it already.
    if (dialog->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return QDialog::Rejected;
    dialog->removeEventFilter(&watch);
    // Restores the modality the dialog had before, so a later show() is not forced modal.
    dialog->setAttribute(Qt::WA_ShowModal, wasModal);
    return dialog->result();
}

void setWizardButtonTexts(QWizard* wizard)
{
    // The class name of the actual wizard, so each wizard's translations apply to its buttons.
    const char* const context = wizard->metaObject()->className();
    wizard->setButtonText(QWizard::BackButton, QCoreApplication::translate(context, "< Назад"));
    wizard->setButtonText(QWizard::NextButton, QCoreApplication::translate(context, "Далее >"));
    wizard->setButtonText(QWizard::FinishButton, QCoreApplication::translate(context, "Готово"));
    wizard->setButtonText(QWizard::CancelButton, QCoreApplication::translate(context, "Отмена"));
    wizard->setButtonText(QWizard::HelpButton, QCoreApplication::translate(context, "Справка"));
}

void releaseProvider(Provider& provider) noexcept
{
    try {
        // Every exception is swallowed, as the noexcept declaration requires, so this can run
        // during destruction.
        provider.unload();
    } catch (...) {
    }
}

void showCurrentInput(const InputSequence& sequence, QTableWidget* table)
{
    clearCurrentInput(table);
    markCurrentInput(sequence.step(), 2, table);
}

void attachProvider(Dispatcher& dispatcher, const InputSequence& sequence, Provider& provider, QWidget* area)
{
    if (!dispatcher.getProvider(sequence.providerId(), &provider, nullptr))
        throw Exception("Модуль биометрического провайдера не найден!");
    provider.attachDevice(0);
    // The area's old layout goes so the provider's view can take the area over.
    delete area->layout();
    provider.attachWindow(area);
    holdView(area);
}

void holdView(QWidget* area)
{
    // Queued: the room a view asks for is known once the window is shown.
    QTimer::singleShot(0, area, [area] {
        QWidget* window = area->window();
        if (QLayout* layout = window->layout())
            layout->activate();
        // Clamped per dimension: a hint of 400x300 against an area of 350x320 grows the window by
        // 50x0.
        const QSize lacking = (area->minimumSizeHint() - area->size()).expandedTo(QSize(0, 0));
        if (!lacking.isNull())
            window->resize(window->size() + lacking);
    });
}

void convertSamples(Dispatcher& dispatcher, InputSequence& sequence, const Nbc& nbc, Processor& processor,
                    const QList<BimBase*>& images, const QList<Nb::Matrix*>& params, bool logPattern)
{
    sequence.reset();
    do {
        const int i = sequence.step();
        BimBase* set = images.value(i);
        // In a do-while, continue still runs sequence.next(), so an empty input is skipped, not
        // repeated.
        if (!set || set->count() == 0)
            continue;
        processor.unload();
        if (!dispatcher.getProcessor(sequence.processorId(), &processor, nullptr))
            throw Exception("Модуль процессора не найден!");
        Nb::Matrix pattern;
        // The template is looked up by the input's slot and the image type of its first sample.
        if (nbc.getTemplate(sequence.slotId(), set->imageType(0), pattern)) {
            // The shape only: a template of an earlier layout held the
            // owner's features.
            if (logPattern)
                qDebug().nospace() << "set pattern " << pattern.rows() << " x " << pattern.cols() << " of "
                                   << (pattern.rows() > 0 ? pattern.meta(0).count : 0);
            processor.setTemplate(&pattern);
        }
        processor.convert(params.value(i), set);
    } while (sequence.next());
}

void extractCode(Dispatcher& dispatcher, Ulvar& engine, Nbc& nbc, Nb::Matrix& code, QList<Nb::Matrix*>& params)
{
    engine.unload();
    if (!dispatcher.getUlvar(&engine, nullptr))
        throw Exception("Модуль нейросетевого преобразователя не найден!");
    engine.extract(nbc, code, params);
    // Unloading first drops any earlier binding, and unloading afterwards releases the engine.
    engine.unload();
}
