#include "framework/io/zavencoding.h"

#include "framework/io/zavformat.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <climits>

namespace qm {
namespace {

QByteArray ZavEncodingUpToZero(const char* pch, std::size_t nLength)
{
    std::size_t nEnd = 0;
    while (nEnd < nLength && pch[nEnd] != '\0')
        ++nEnd;
    return QByteArray(pch, int(nEnd < std::size_t(INT_MAX) ? nEnd : std::size_t(INT_MAX)));
}

std::string ZavEncodingToStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Decodes with a named codec; false when the codec is missing or the bytes are not valid text of
// it. Qt's ICU codecs do not count invalid input, so validity is judged by the result: no
// replacement characters and, where asked, the same bytes when encoded again (an incomplete
// character at the end is dropped silently otherwise).
bool ZavEncodingCleanDecode(const char* pszCodec, const QByteArray& bytes, bool bRoundTrip, QString* pText)
{
    QTextCodec* pCodec = QTextCodec::codecForName(pszCodec);
    if (!pCodec)
        return false;
    QString text = pCodec->toUnicode(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        return false;
    if (bRoundTrip && pCodec->fromUnicode(text) != bytes)
        return false;
    *pText = text;
    return true;
}

// Japanese text of unknown encoding. ISO-2022-JP announces itself by escape sequences; EUC-JP is
// tried before Shift_JIS because most EUC-JP byte pairs are valid Shift_JIS too, while the
// Shift_JIS lead bytes of kana and kanji are invalid in EUC-JP.
QString ZavEncodingDecodeJapanese(const QByteArray& bytes)
{
    QString text;
    if (bytes.contains('\x1B') && ZavEncodingCleanDecode("ISO-2022-JP", bytes, false, &text))
        return text;
    if (ZavEncodingCleanDecode("EUC-JP", bytes, true, &text))
        return text;
    if (ZavEncodingCleanDecode("Shift_JIS", bytes, true, &text))
        return text;
    // Damaged text: the commonest of the three, with replacement characters where it fails.
    if (QTextCodec* pCodec = QTextCodec::codecForName("Shift_JIS"))
        return pCodec->toUnicode(bytes);
    return QString();
}

QByteArray ZavEncodingFromUtf8(const QByteArray& utf8, int nEncoding)
{
    if (nEncoding == ZAV_ENCODING_NATIVE)
        return utf8;
    const QString text = QString::fromUtf8(utf8);
    switch (nEncoding) {
    case ZAV_ENCODING_LATIN1:
        return text.toLatin1();
    case ZAV_ENCODING_JAPANESE:
        if (QTextCodec* pCodec = QTextCodec::codecForName("Shift_JIS"))
            return pCodec->fromUnicode(text);
        return QByteArray();
    default:
        return text.toUtf8();
    }
}

QByteArray ZavEncodingToUtf8(const QByteArray& bytes, int nEncoding)
{
    switch (nEncoding) {
    case ZAV_ENCODING_NATIVE:
        return bytes;
    case ZAV_ENCODING_LATIN1:
        return QString::fromLatin1(bytes).toUtf8();
    case ZAV_ENCODING_JAPANESE:
        return ZavEncodingDecodeJapanese(bytes).toUtf8();
    default:
        return QString::fromUtf8(bytes).toUtf8();
    }
}

QByteArray ZavEncodingConvert(const QByteArray& bytes, int nFrom, int nTo)
{
    if (nFrom == ZAV_ENCODING_NATIVE)
        return ZavEncodingFromUtf8(bytes, nTo);
    if (nTo == ZAV_ENCODING_NATIVE)
        return ZavEncodingToUtf8(bytes, nFrom);
    return ZavEncodingFromUtf8(ZavEncodingToUtf8(bytes, nFrom), nTo);
}

} // namespace

std::string EncodeFromUtf8(const std::string& text, int nEncoding)
{
    return ZavEncodingToStd(ZavEncodingFromUtf8(ZavEncodingUpToZero(text.data(), text.size()), nEncoding));
}

CString EncodeCStringFromUtf8(const CString& text, int nEncoding)
{
    const QByteArray bytes = ZavEncodingFromUtf8(
        ZavEncodingUpToZero(text.GetString(), std::size_t(text.GetLength())), nEncoding);
    return CString(bytes.constData(), bytes.size());
}

std::string DecodeToUtf8(const std::string& text, int nEncoding)
{
    return ZavEncodingToStd(ZavEncodingToUtf8(ZavEncodingUpToZero(text.data(), text.size()), nEncoding));
}

CString DecodeCStringToUtf8(const CString& text, int nEncoding)
{
    const QByteArray bytes
        = ZavEncodingToUtf8(ZavEncodingUpToZero(text.GetString(), std::size_t(text.GetLength())), nEncoding);
    return CString(bytes.constData(), bytes.size());
}

std::string ConvertStringEncoding(const std::string& text, int nFrom, int nTo)
{
    return ZavEncodingToStd(ZavEncodingConvert(ZavEncodingUpToZero(text.data(), text.size()), nFrom, nTo));
}

CString ConvertCStringEncoding(const CString& text, int nFrom, int nTo)
{
    const QByteArray bytes = ZavEncodingConvert(
        ZavEncodingUpToZero(text.GetString(), std::size_t(text.GetLength())), nFrom, nTo);
    return CString(bytes.constData(), bytes.size());
}

} // namespace qm
