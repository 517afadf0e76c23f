// Answers a sequence of modal windows, nested ones included: each new modal window gets the next
// step, run from a timer of its own so that a step may open further modal windows. Windows beyond
// the steps are closed (and counted), so a test never hangs on an unexpected question.
#pragma once

#include "modalcloser.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace qm::test {

class ModalScript
{
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    int StepsRun() const { return m_nNext; }
    int Unexpected() const { return m_nUnexpected; }
    // Window titles and message-box texts in the order the windows came.
    const QStringList& Titles() const { return m_titles; }
    const QStringList& Texts() const { return m_texts; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (const QPointer<QWidget>& handled : m_handled)
            if (handled == modal)
                return;
        m_handled.push_back(modal);
        m_titles << modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            m_texts << box->text();
        Step step = m_nNext < int(m_steps.size()) ? m_steps[std::size_t(m_nNext++)] : Step();
        if (!step) {
            ++m_nUnexpected;
            step = &ModalCloser::closeWidget;
        }
        QTimer::singleShot(0, modal, [step, modal] { step(modal); });
    }

    std::vector<Step> m_steps;
    int m_nNext = 0;
    int m_nUnexpected = 0;
    std::vector<QPointer<QWidget>> m_handled;
    QStringList m_titles;
    QStringList m_texts;
    QTimer m_timer;
};

} // namespace qm::test
