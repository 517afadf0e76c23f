// The 21 symbol nets: one architecture (learnednet.h), each with its own classes, file name and
// weight data. A net constructed with bLoadNow loads at once; the net set loads them later.
#pragma once

#include "recognition/classify/learnednet.h"

namespace qm {
namespace prodigy {

struct TNetDescription
{
    const char* lpszFileName;
    int nClassCount;
    const int* pClassCodes;
    int nExtraInputs = 0;
    int nHidden = arch::kHidden;
};

// A net of the system: its weights are the compiled-in file of its name (netweights.h).
class BuiltInNet : public LearnedNet
{
public:
    int GetClassCount() const override { return m_description.nClassCount; }
    int GetClassId(unsigned i) const override;
    std::string GetFileName() const override;
    int GetWeightCount() const override
    {
        return arch::WeightCount(
            m_description.nClassCount, m_description.nExtraInputs, m_description.nHidden);
    }
    int GetExtraInputCount() const override { return m_description.nExtraInputs; }
    int GetHiddenCount() const override { return m_description.nHidden; }
    const float* GetWeights() const override;
    // The file name without the folder.
    const char* GetBaseFileName() const { return m_description.lpszFileName; }

protected:
    BuiltInNet(const TNetDescription& description, bool bLoadNow);
    std::shared_ptr<const NetParameters> LoadParameters() override;

private:
    const TNetDescription& m_description;
};

// The character net: it takes the character's place in its text line (textlineinputs.h) too.
class AllNet : public BuiltInNet
{
public:
    explicit AllNet(bool bLoadNow = false);
};

class DotNet : public BuiltInNet
{
public:
    explicit DotNet(bool bLoadNow = false);
};

class FlagNet : public BuiltInNet
{
public:
    explicit FlagNet(bool bLoadNow = false);
};

class MusicalSymbolsNet : public BuiltInNet
{
public:
    explicit MusicalSymbolsNet(bool bLoadNow = false);
};

class NoteheadsNet : public BuiltInNet
{
public:
    explicit NoteheadsNet(bool bLoadNow = false);
};

class NetDigits : public BuiltInNet
{
public:
    explicit NetDigits(bool bLoadNow = false);
};

class TimeSignNumbersNet : public BuiltInNet
{
public:
    explicit TimeSignNumbersNet(bool bLoadNow = false);
};

class TrillNet : public BuiltInNet
{
public:
    explicit TrillNet(bool bLoadNow = false);
};

class RestsNet : public BuiltInNet
{
public:
    explicit RestsNet(bool bLoadNow = false);
};

class SemicircleTimeSignNet : public BuiltInNet
{
public:
    explicit SemicircleTimeSignNet(bool bLoadNow = false);
};

class ShortTieNet : public BuiltInNet
{
public:
    explicit ShortTieNet(bool bLoadNow = false);
};

class SimileMarkNet : public BuiltInNet
{
public:
    explicit SimileMarkNet(bool bLoadNow = false);
};

class SingleDigitsNet : public BuiltInNet
{
public:
    explicit SingleDigitsNet(bool bLoadNow = false);
};

class SolidNoteheadsNet : public BuiltInNet
{
public:
    explicit SolidNoteheadsNet(bool bLoadNow = false);
};

class StemMiddlesNet : public BuiltInNet
{
public:
    explicit StemMiddlesNet(bool bLoadNow = false);
};

class StemNotesLinesNet : public BuiltInNet
{
public:
    explicit StemNotesLinesNet(bool bLoadNow = false);
};

class StemNotesSpacesNet : public BuiltInNet
{
public:
    explicit StemNotesSpacesNet(bool bLoadNow = false);
};

class PedalsNet : public BuiltInNet
{
public:
    explicit PedalsNet(bool bLoadNow = false);
};

class WholeNotesOnLineNet : public BuiltInNet
{
public:
    explicit WholeNotesOnLineNet(bool bLoadNow = false);
};

class WholeNotesOnSpaceNet : public BuiltInNet
{
public:
    explicit WholeNotesOnSpaceNet(bool bLoadNow = false);
};

class WholeNotesNet : public BuiltInNet
{
public:
    explicit WholeNotesNet(bool bLoadNow = false);
};

} // namespace prodigy
} // namespace qm
