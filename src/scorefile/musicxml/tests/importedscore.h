// A score of a fake MIDI host that a MusicXML file is imported into, as the program's documents
// import one: the host owns the score and gives the import its instrument list.
#pragma once

#include "editing/edittransaction.h"
#include "midi/model/tests/midifixture.h"
#include "score/model/score.h"
#include "scorefile/musicxml/musicxmlimport.h"

#include <QString>

namespace qm::test {

struct CImportedScore
{
    CFakeMidiHost host;
    CScore score;
    CEditTransaction transaction { &host, &host.GetObjectIdCounter() };
    MusicXmlImportContext context { &score, &transaction };

    CImportedScore()
    {
        score.SetOwner(&host);
        host.SetScore(&score);
        context.pInstruments = host.GetInstrumentList();
    }
    ~CImportedScore() { host.SetScore(nullptr); }
    bool Import(const QString& path) { return ImportMusicXml(context, CString(path.toUtf8().constData())); }
};

} // namespace qm::test
