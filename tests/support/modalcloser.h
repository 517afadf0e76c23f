#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qm::test {

// Runs `action` on the first modal widget that appears (a dialog's exec, a message box), so a
// test can drive code that opens a modal loop. The default action rejects or closes the widget.
// It polls until it has acted once or `timeoutMs` has passed. closeWidget presses a dialog's Cancel
// button where it has one, and rejects it otherwise; a dialog still open after that is ended.
// A closer made while a modal widget is active (inside another closer's action) waits for a modal
// opened over it: the widget that was active when it was made is never its target, so an event
// loop run by that widget before its own message box shows cannot hand the closer the wrong one.
class ModalCloser
{
public:
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalCloser(Action action = {}, int timeoutMs = 30000);
    ~ModalCloser();

    bool acted() const { return m_acted; }
    QString seenTitle() const { return m_title; }
    QString seenText() const { return m_text; }

    static void closeWidget(QWidget* modal);
    // Accepts a file dialog with `path` typed as its file name. QFileDialog::selectFile leaves the
    // name field alone while that field has focus, which it gains at a moment of its own choosing.
    static void acceptFile(QWidget* fileDialog, const QString& path);

private:
    void poll();

    Action m_action;
    int m_remainingMs;
    bool m_acted = false;
    std::unique_ptr<QTimer> m_timer;
    QPointer<QWidget> m_activeAtStart;
    QString m_title;
    QString m_text;
};

} // namespace qm::test
