// Collects the Qt log messages (qDebug, qWarning, categories) written while the object lives, so a
// test can check what the program reported; the previous handler comes back at the end.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm::test {

class CapturedMessages
{
public:
    CapturedMessages()
        : m_pOuter(Current())
    {
        Current() = this;
        m_previous = qInstallMessageHandler(&CapturedMessages::Collect);
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(m_previous);
        Current() = m_pOuter;
    }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    const QStringList& Messages() const { return m_messages; }
    // All messages in one line, for a failure's explanation.
    std::string Joined() const { return m_messages.join(QLatin1Char('|')).toStdString(); }

private:
    static CapturedMessages*& Current()
    {
        static CapturedMessages* s_pCurrent = nullptr;
        return s_pCurrent;
    }
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (CapturedMessages* pCurrent = Current())
            pCurrent->m_messages << message;
    }

    CapturedMessages* m_pOuter;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace qm::test
