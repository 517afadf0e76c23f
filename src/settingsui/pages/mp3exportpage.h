// QMQtPropertiesMP3ExportPage, the "MP3 Export" page: channel mode, bit rate, quality and volume.
#pragma once

#include <QWidget>

namespace Ui {
class PropertiesMP3ExportPage;
}

namespace qm {

class QMQtPropertiesMP3ExportPage : public QWidget
{
    Q_OBJECT
public:
    explicit QMQtPropertiesMP3ExportPage(QWidget* pParent = nullptr);
    ~QMQtPropertiesMP3ExportPage() override;

private:
    Ui::PropertiesMP3ExportPage* m_pUi;
};

} // namespace qm
