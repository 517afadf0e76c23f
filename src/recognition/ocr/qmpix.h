// QMPix: the page as the text recogniser reads it, a copy at the depth the page was loaded with
// (a 1-bit page stays 1-bit, as a picture read from its file would). Text recognition reads it
// when it lands; until then it only holds the picture.
#pragma once

namespace qm {

struct TImage;

class QMPix
{
public:
    QMPix() = default;
    ~QMPix();
    QMPix(const QMPix&) = delete;
    QMPix& operator=(const QMPix&) = delete;

    // A copy of the image; false (and nothing held) when it cannot be made.
    bool SetFromImage(const TImage* pImage);
    void Free();
    const TImage* GetImage() const { return m_pImage; }
    bool HasImage() const { return m_pImage != nullptr; }

private:
    TImage* m_pImage = nullptr;
};

} // namespace qm
