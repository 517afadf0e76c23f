// The net set of one page: the page image, the 21 symbol nets and one classify entry per
// question the detectors ask (is this a dot, which rest is this, which character is this …).
// An entry whose net is not loaded answers the empty result (all fields 0). One net set belongs
// to one page recognition and is used on its worker thread only.
//
// The entries are virtual so that tests of the detectors can answer from a script.
#pragma once

#include "recognition/classify/learnednet.h"
#include "recognition/classify/nets.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace prodigy {

class Prodigy
{
public:
    Prodigy();
    virtual ~Prodigy();
    Prodigy(const Prodigy&) = delete;
    Prodigy& operator=(const Prodigy&) = delete;

    // The page image every entry classifies; clears the context.
    void SetImage(SharedImage image);
    // Makes an image the nets can read: inverted when it is mostly dark.
    static void PrepareImage(Image& image);
    // Loads every net not loaded yet, in the fixed order. A net without weight data stays unloaded;
    // FileReadException of a net passes on, the nets before it staying loaded.
    void LoadAll();

    void* GetContext() const { return m_pContext; }
    void SetContext(void* pContext) { m_pContext = pContext; }
    const SharedImage& GetImage() const;

    virtual SymbolData ClassifyDot(const TRect& rect);
    virtual SymbolData ClassifyFlag(const TRect& rect);
    virtual SymbolData ClassifyNotehead(const TRect& rect);
    virtual SymbolData ClassifyPedal(const TRect& rect);
    virtual SymbolData ClassifyRest(const TRect& rect);
    virtual SymbolData ClassifySemicircleTimeSign(const TRect& rect);
    virtual SymbolData ClassifyTimeSignNumber(const TRect& rect);
    virtual SymbolData ClassifyShortTie(const TRect& rect);
    virtual SymbolData ClassifySimileMark(const TRect& rect);
    virtual SymbolData ClassifySingleDigit(const TRect& rect);
    virtual SymbolData ClassifySolidNotehead(const TRect& rect);
    virtual SymbolData ClassifyStemMiddle(const TRect& rect);
    virtual SymbolData ClassifyStemNoteOnLine(const TRect& rect);
    virtual SymbolData ClassifyStemNoteInSpace(const TRect& rect);
    virtual SymbolData ClassifyTrill(const TRect& rect);
    virtual SymbolData ClassifyWholeNote(const TRect& rect);
    virtual SymbolData ClassifyWholeNoteOnLine(const TRect& rect);
    virtual SymbolData ClassifyWholeNoteInSpace(const TRect& rect);
    // A new all-zero result, filled when the net is loaded.
    virtual SharedSymbolData ClassifyMusicalSymbol(const TRect& rect);
    virtual SharedSymbolData ClassifyCharacter(const TRect& rect);
    // Appends the text symbols of a text rectangle, each with nCandidates readings of the
    // character net; nothing when that net is not loaded.
    virtual void RecognizeText(const TRect& rect, std::vector<SharedComplexSymbol>& symbols, int nCandidates);

    // The nets, for tests and tools (their answers are asked afresh afterwards).
    AllNet& GetAllNet()
    {
        m_answers.clear();
        return m_allNet;
    }
    // Every net in load order.
    std::vector<LearnedNet*> GetNetsInLoadOrder();

    // Sees every net answer of every net set: the net's file name, the rectangle and the code. The
    // net trainer records the page run's own rectangles with it. Set it before recognition starts
    // and leave it while pages run; it is called on the workers' threads.
    using ClassifyObserver = std::function<void(const std::string& net, const TRect& rect, int code)>;
    static void SetClassifyObserver(ClassifyObserver observer);

private:
    SymbolData Classify(LearnedNet& net, const TRect& rect, const float* pExtraInputs = nullptr);

    std::vector<SharedImage> m_images;
    // The answers given on this image, by net and rectangle: the detectors ask again about the same
    // rectangle (the head search along a stem, repeated when split stems are repaired), and the
    // image and weights do not change between questions. Cleared with the image.
    std::map<std::tuple<const LearnedNet*, int, int, int, int>, SymbolData> m_answers;
    void* m_pContext = nullptr;
    AllNet m_allNet;
    DotNet m_dotNet;
    FlagNet m_flagNet;
    MusicalSymbolsNet m_musicalSymbolsNet;
    NoteheadsNet m_noteheadsNet;
    NetDigits m_netDigits;
    TimeSignNumbersNet m_timeSignNumbersNet;
    TrillNet m_trillNet;
    RestsNet m_restsNet;
    SemicircleTimeSignNet m_semicircleTimeSignNet;
    ShortTieNet m_shortTieNet;
    SimileMarkNet m_simileMarkNet;
    SingleDigitsNet m_singleDigitsNet;
    SolidNoteheadsNet m_solidNoteheadsNet;
    StemMiddlesNet m_stemMiddlesNet;
    StemNotesLinesNet m_stemNotesLinesNet;
    StemNotesSpacesNet m_stemNotesSpacesNet;
    PedalsNet m_pedalsNet;
    WholeNotesOnLineNet m_wholeNotesOnLineNet;
    WholeNotesOnSpaceNet m_wholeNotesOnSpaceNet;
    WholeNotesNet m_wholeNotesNet;
};

} // namespace prodigy
} // namespace qm
