// Answers a sequence of modal windows by the texts of their buttons.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace qm::test {

// Answers the modal windows that open, in order: each answer clicks the button with its text
// once a modal window with such a button is up. "Cancel" answers only message boxes, so a
// progress dialog is left alone. The texts of the windows answered are kept.
class ModalAnswers
{
public:
    explicit ModalAnswers(std::deque<QString> answers)
        : m_answers(std::move(answers))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    bool AllGiven() const { return m_answers.empty(); }
    QStringList texts;

private:
    void Poll()
    {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || m_answers.empty())
            return;
        const QString wanted = m_answers.front();
        if (wanted == QLatin1String("Cancel") && !qobject_cast<QMessageBox*>(pModal))
            return;
        for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
            if (pButton->text() != wanted || !pButton->isVisible() || !pButton->isEnabled())
                continue;
            QString text;
            for (QLabel* pLabel : pModal->findChildren<QLabel*>())
                text += pLabel->text() + QLatin1Char('\n');
            texts << text;
            m_answers.pop_front();
            // Clicked from a timer of its own: a modal loop the click opens must not block polling.
            QTimer::singleShot(0, pButton, &QAbstractButton::click);
            return;
        }
    }

    std::deque<QString> m_answers;
    QTimer m_timer;
};

} // namespace qm::test
