// The SoundFont tests' settings: an application with a profile of its own and a hidden map holding
// the SoundFont properties as the program registers them, plus the system's small GM SoundFont.
#pragma once

#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"
#include "ownprofiletest.h"
#include "settings/propertiesowner.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>

namespace qm::test {

inline CString SmallSoundfontPath()
{
    return CString(GetSystemSoundfontFolder()) + "/TimGM6mb.sf2";
}

class SoundfontSettingsTest : public OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        owner = std::make_unique<IPropertiesOwner>();
        owner->CreateHiddenProperties(true);
        RegisterFluidSynthProperties(*owner);
        SetSettingsApp(owner.get());
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        SetSettingsApp(nullptr);
        owner.reset();
        OwnProfileTest::TearDown();
    }
    void Store(DWORD nId, const std::string& text)
    {
        ASSERT_TRUE(owner->SetHiddenString(nId, CString(text.c_str())));
    }
    std::string Stored(DWORD nId) const { return owner->GetHiddenString(nId).GetString(); }
    CString PathIn(const char* pszName) const
    {
        return CString((folder.path() + "/" + pszName).toUtf8().constData());
    }

    std::unique_ptr<IPropertiesOwner> owner;
    QTemporaryDir folder;
};

inline QByteArray ReadWholeFile(const CString& strPath)
{
    QFile file(QString::fromUtf8(strPath.GetString()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The root mean square of 16-bit little-endian samples from one byte offset to another.
inline double SampleRms(const QByteArray& bytes, int nFrom = 0, int nTo = -1)
{
    if (nTo < 0 || nTo > bytes.size())
        nTo = bytes.size();
    double sum = 0;
    int n = 0;
    for (int i = nFrom; i + 1 < nTo; i += 2, ++n) {
        const short sample = short(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        sum += double(sample) * sample;
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

} // namespace qm::test
