#include "modalcloser.h"

#include "cuttexts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace qm::test {

namespace {
constexpr int kPollMs = 10;
}

ModalCloser::ModalCloser(Action action, int timeoutMs)
    : m_action(action ? std::move(action) : Action(&ModalCloser::closeWidget))
    , m_remainingMs(timeoutMs)
    , m_timer(std::make_unique<QTimer>())
    , m_activeAtStart(QApplication::activeModalWidget())
{
    m_timer->setInterval(kPollMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { poll(); });
    m_timer->start();
}

ModalCloser::~ModalCloser() = default;

void ModalCloser::acceptFile(QWidget* fileDialog, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(fileDialog);
    if (!dialog)
        return closeWidget(fileDialog);
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(file.fileName());
    else
        dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}

void ModalCloser::closeWidget(QWidget* modal)
{
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog) {
        modal->close();
        return;
    }
    // The program's own dialogs ignore reject(): they end through their Cancel button.
    if (!qobject_cast<QMessageBox*>(dialog))
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) {
                cancel->click();
                return;
            }
    dialog->reject();
    // A dialog with neither Cancel nor a reject() of its own (a report with only its choices) would
    // keep its modal loop, and the test, waiting for ever.
    if (dialog->isVisible())
        dialog->done(QDialog::Rejected);
}

namespace {

// With QM_CUT_TEXTS_LOG naming a file, every modal window a test meets adds the texts it shows
// cut short there: a survey of all dialogs the tests open, at whatever scaling the run has.
void LogTextsCutShort(const QWidget& modal)
{
    const QByteArray path = qgetenv("QM_CUT_TEXTS_LOG");
    if (path.isEmpty())
        return;
    const QStringList cut = TextsCutShort(modal);
    QFile file(QString::fromLocal8Bit(path));
    if (cut.isEmpty() || !file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString name = modal.metaObject()->className() + QStringLiteral(" \"") + modal.windowTitle() + "\"";
    for (const QString& line : cut)
        file.write((name + ": " + line + "\n").toUtf8());
}

} // namespace

void ModalCloser::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != m_activeAtStart) {
        m_timer->stop();
        m_acted = true;
        m_title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            m_text = box->text();
        LogTextsCutShort(*modal);
        m_action(modal);
        return;
    }
    m_remainingMs -= kPollMs;
    if (m_remainingMs <= 0)
        m_timer->stop();
}

} // namespace qm::test
