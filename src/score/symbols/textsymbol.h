// ITextSymbol: what the score structure asks of a text chunk ("text"): the style index of its
// content and the changes of it. Each change runs in a group "Change text" with the recorded content
// change when a transaction is given, directly otherwise. The text chunk implements it.
#pragma once

namespace qm {

class CDC;
class CEditTransaction;

// A chunk whose width follows its text ("text", "fing"): it measures the text with the device
// context.
class IMeasuredText
{
public:
    virtual ~IMeasuredText() = default;
    virtual void MeasureText(const CDC& dc) = 0;
};

class ITextSymbol
{
public:
    virtual ~ITextSymbol() = default;
    virtual int GetStyleIndex() const = 0;
    // The content takes style 0 when its style is the given one.
    virtual bool DropStyle(CEditTransaction* pTransaction, int nStyle) = 0;
    // The content takes the style when it has another one.
    virtual bool ApplyStyle(CEditTransaction* pTransaction, int nStyle) = 0;
    // A copy of the content with the style replaces it.
    virtual bool ChangeContentStyle(CEditTransaction* pTransaction, int nStyle) = 0;
    // The measured size follows a scaling of the score's styles by the percent, when its style is
    // one the scaling changes.
    virtual bool ScaleMeasuredSize(CEditTransaction* pTransaction, int nPercent) = 0;
};

} // namespace qm
