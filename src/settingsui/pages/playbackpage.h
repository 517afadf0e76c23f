// QMQtPropertiesPlaybackPage, the "Playback" page: time signature lock, swing, randomiser, dynamics.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesPlaybackPage;
}

namespace qm {

class CDialogPropertiesManager;

class QMQtPropertiesPlaybackPage : public QWidget
{
    Q_OBJECT
public:
    QMQtPropertiesPlaybackPage(CDialogPropertiesManager* pManager, QWidget* pParent = nullptr);
    ~QMQtPropertiesPlaybackPage() override;

private:
    Ui::PropertiesPlaybackPage* m_pUi;
};

} // namespace qm
