// omreval: recognises corpus pages as the Recognize command does and measures each recognised
// score against the page's truth (<name>.truth.json beside <name>.tif).
//   omreval [options] PATH...   PATH: a page's .tif or .truth.json, or a folder searched for pages
//   --jobs N                   pages recognised at once, each by one worker (default 1)
//   --look L, --degradation D  only pages of these (each may repeat or list names with commas)
//   --json FILE                the tables as JSON too
//   --floors FILE              exits 1 when a look's note accuracy, pitch in measure or duration
//                              accuracy falls more than the file's margin under its measured value
//   --write-floors FILE        writes the per-look values measured now as such a file
//   --read-text                the page text is read (the recognition option), its words
//                              becoming directions
//   --quiet                    only the summary tables
//   --list                     every page's expected and recognised notes side by side, then the
//                              clefs, keys, time signatures and system bar counts read wrong
//   --head-boxes               pages with a <name>.boxes file also measure the recognised note heads
//                              against the engraved heads' pixel boxes (found, shifted a staff
//                              step, extra), listing the missed and extra heads in the JSON, and
//                              the recognised chords' stems against the engraved stems' boxes
//                              (found pointing the same way, reversed, extra)
//   --record-nets FILE         every net answer of the run as a line "net x y width height code"
//                              (for the net trainer: give one page)
#include "headboxes.h"
#include "pagecomparison.h"
#include "pagetruth.h"

#include "framework/core/globals.h"
#include "recognition/classify/prodigy.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"
#include "recognition/run/recognitionrun.h"
#include "recognition/run/recogpage.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm;
using namespace qm::omr;

constexpr const char* kTruthSuffix = ".truth.json";

struct TPageRun
{
    std::string truthPath;
    std::string imagePath;
    TPageTruth truth;
    TPageComparison comparison;
    bool headBoxesMeasured = false;
    THeadBoxScore headBoxes;
    TStemBoxScore stemBoxes;
    std::string failure; // the recognition did not give a score
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The recognised heads and stems against the engraved ones' boxes, where the page has them.
void MeasureHeadBoxes(TPageRun& run, const CScore& score, const TPageMove& move, bool wanted)
{
    const std::string boxesPath
        = run.truthPath.substr(0, run.truthPath.size() - std::string(kTruthSuffix).size()) + ".boxes";
    std::vector<THeadBox> heads;
    std::vector<TStemBox> stems;
    if (!wanted || !QFileInfo(QString::fromStdString(boxesPath)).isFile() || !LoadHeadBoxes(boxesPath, heads)
        || !LoadStemBoxes(boxesPath, stems))
        return;
    run.headBoxesMeasured = true;
    run.headBoxes = ScoreHeadBoxes(MovedHeadBoxes(heads, move), CollectRecognisedHeads(score));
    run.stemBoxes = ScoreStemBoxes(MovedStemBoxes(stems, move), CollectRecognisedStems(score));
}

// One page through the Recognize command's path: the list as the recognition dialog hands it
// over (a heading, then the page), its preparation, the manager's run with one worker, the
// score's re-formatting; then the comparison with the truth.
void RecognisePage(TPageRun& run, bool measureHeadBoxes)
{
    const auto start = std::chrono::steady_clock::now();
    const double callerCpuStart = ThreadCpuSeconds();
    std::atomic<double> workerCpu { 0.0 };
    TPageMove move;

    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    CRecogList list;
    list.AddTail(new CRecogItem(run.truth.name.c_str(), 0, new CRecogList));
    list.AddTail(new CRecogItem(run.imagePath.c_str(), 1));
    int result = 0;
    if (PrepareRecognitionList(list, nullptr)) {
        CRecogManager manager(&score, &list, 0);
        manager.SetThreadCount(1);
        manager.SetFailureQuestion([&run](const CString& text) {
            run.failure = text.GetString();
            return int(IDCANCEL);
        });
        // The page recogniser the manager runs by default; the worker's CPU time is read when it
        // ends, and the worker serves this page alone (its loading included).
        manager.SetPageRecognizer([&workerCpu, &move](CRecogThread& thread, TRecogPageItem& item) {
            if (item.pItem) {
                const TPagePreparation& preparation = item.pItem->m_preparation;
                move.skewDegrees = preparation.dSkewDegrees;
                move.scale = preparation.dScale;
                if (item.pDib) {
                    move.width = int(std::lround(item.pDib->biWidth / preparation.dScale));
                    move.height = int(std::lround(std::abs(item.pDib->biHeight) / preparation.dScale));
                }
            }
            const int ok = thread.m_pPage->RecognizePage(&item, nullptr);
            workerCpu = ThreadCpuSeconds();
            return ok;
        });
        result = manager.Run(nullptr);
    }
    if (result) {
        score.Reformat(nullptr);
        run.comparison = ComparePage(score, run.truth);
        MeasureHeadBoxes(run, score, move, measureHeadBoxes);
    } else {
        if (run.failure.empty())
            run.failure = "no score: the page image could not be read or recognised";
        run.comparison = ComparePage(CScore(), run.truth);
    }
    if (!result)
        MeasureHeadBoxes(run, CScore(), move, measureHeadBoxes);
    run.cpuSeconds = ThreadCpuSeconds() - callerCpuStart + workerCpu;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- Tables ----

struct TGroup
{
    int pages = 0;
    int failed = 0;
    TRightOfTotal notes, pitchInMeasure, durations, rests, clefs, keys, times, dynamics, barSystems, systems,
        staves;
    int extraBars = 0, missingBars = 0, extraHeads = 0, missingHeads = 0, rhythmMisreadHeads = 0,
        extraDynamics = 0;
    int expected = 0, recognised = 0;
    std::map<std::string, TDynamicsCount> dynamicsByText;
    int bars = 0, markedBars = 0, markedRightBars = 0, overfullBars = 0, overfullPages = 0;
    double cpuSeconds = 0, wallSeconds = 0;
    int headBoxPages = 0;
    THeadBoxScore headBoxes;
    TStemBoxScore stemBoxes;

    void Add(const TPageRun& run)
    {
        const TPageComparison& c = run.comparison;
        if (run.headBoxesMeasured) {
            ++headBoxPages;
            headBoxes.Add(run.headBoxes);
            stemBoxes.Add(run.stemBoxes);
        }
        ++pages;
        failed += run.failure.empty() ? 0 : 1;
        notes.Add(c.NoteAccuracy());
        pitchInMeasure.Add(c.PitchInMeasure());
        durations.Add(c.DurationAccuracy());
        rests.Add(c.RestAccuracy());
        clefs.Add(c.clefs);
        keys.Add(c.keys);
        times.Add(c.times);
        dynamics.Add(c.DynamicsAccuracy());
        extraDynamics += std::max(c.dynamicsRecognised - c.dynamicsMatched, 0);
        for (const auto& text : c.dynamicsByText)
            dynamicsByText[text.first].Add(text.second);
        barSystems.Add(c.barSystems);
        systems.Add(c.systems);
        staves.Add(c.staves);
        extraBars += c.extraBars;
        missingBars += c.missingBars;
        extraHeads += c.notes.extra;
        missingHeads += c.notes.missing;
        rhythmMisreadHeads += c.notes.rhythm;
        expected += c.notes.expected;
        recognised += c.notes.recognised;
        bars += c.bars;
        markedBars += c.markedBars;
        markedRightBars += c.markedRightBars;
        overfullBars += c.overfullBars;
        overfullPages += c.overfullBars > 0 ? 1 : 0;
        cpuSeconds += run.cpuSeconds;
        wallSeconds += run.wallSeconds;
    }
};

double Percent(const TRightOfTotal& value)
{
    return 100.0 * value.Share();
}

const char* kTableHeading = "%-34s %5s %5s %5s | %5s %5s %5s %5s | %5s %5s %5s %5s %5s | %7s %4s %4s | %5s "
                            "%5s | %5s %5s | %6s %6s\n";

// A share in percent, "-" where there was nothing to count.
std::string Cell(const TRightOfTotal& value)
{
    if (!value.total)
        return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", Percent(value));
    return text;
}

void PrintHeading(const char* first, const char* count)
{
    std::printf(kTableHeading, first, count, "notes", "found", "note%", "pitch", "dur%", "over", "rest%",
        "clef%", "key%", "time%", "dyn%", "barsys", "+bar", "-bar", "sys%", "stf%", "+head", "-head", "cpu s",
        "wall s");
}

void PrintRow(const std::string& label, const TGroup& g, int count)
{
    const std::string bars = std::to_string(g.barSystems.right) + "/" + std::to_string(g.barSystems.total);
    std::printf(
        "%-34s %5d %5d %5d | %5s %5s %5s %5d | %5s %5s %5s %5s %5s | %7s %4d %4d | %5s %5s | %5d %5d | "
        "%6.2f %6.2f\n",
        label.c_str(), count, g.expected, g.recognised, Cell(g.notes).c_str(), Cell(g.pitchInMeasure).c_str(),
        Cell(g.durations).c_str(), g.overfullBars, Cell(g.rests).c_str(), Cell(g.clefs).c_str(),
        Cell(g.keys).c_str(), Cell(g.times).c_str(), Cell(g.dynamics).c_str(), bars.c_str(), g.extraBars,
        g.missingBars, Cell(g.systems).c_str(), Cell(g.staves).c_str(), g.extraHeads, g.missingHeads,
        g.pages ? g.cpuSeconds / g.pages : 0.0, g.pages ? g.wallSeconds / g.pages : 0.0);
}

QJsonObject ShareJson(const TRightOfTotal& value)
{
    return QJsonObject { { "right", value.right }, { "total", value.total },
        { "percent", value.total ? QJsonValue(std::round(Percent(value) * 100) / 100) : QJsonValue() } };
}

// "p 18/20 (19)": matched of the truth's marks of each text, and how many were recognised.
std::string DynamicsByTextLine(const TGroup& g)
{
    std::string line;
    for (const auto& text : g.dynamicsByText) {
        char cell[64];
        std::snprintf(cell, sizeof cell, "%s%s %d/%d (%d)", line.empty() ? "" : ", ", text.first.c_str(),
            text.second.matched, text.second.expected, text.second.recognised);
        line += cell;
    }
    return line;
}

QJsonObject HeadBoxesJson(const TGroup& g)
{
    return QJsonObject { { "pages", g.headBoxPages }, { "truth", g.headBoxes.truth },
        { "found", ShareJson({ g.headBoxes.found, g.headBoxes.truth }) }, { "shifted", g.headBoxes.shifted },
        { "extra", g.headBoxes.extra } };
}

QJsonObject StemBoxesJson(const TGroup& g)
{
    return QJsonObject { { "pages", g.headBoxPages }, { "truth", g.stemBoxes.truth },
        { "found", ShareJson({ g.stemBoxes.found, g.stemBoxes.truth }) },
        { "reversed", g.stemBoxes.reversed }, { "extra", g.stemBoxes.extra } };
}

// Boxes as [left, top, right, bottom, staff, position, duration log] of engraved heads.
QJsonArray HeadBoxListJson(const std::vector<THeadBox>& heads)
{
    QJsonArray list;
    for (const THeadBox& head : heads)
        list.append(QJsonArray {
            head.left, head.top, head.right, head.bottom, head.staff, head.position, head.durationLog });
    return list;
}

QJsonObject GroupJson(const TGroup& g)
{
    QJsonObject byText;
    for (const auto& text : g.dynamicsByText)
        byText.insert(QString::fromStdString(text.first),
            QJsonObject { { "expected", text.second.expected }, { "recognised", text.second.recognised },
                { "matched", text.second.matched } });
    return QJsonObject {
        { "pages", g.pages },
        { "failed_pages", g.failed },
        { "notes_expected", g.expected },
        { "notes_recognised", g.recognised },
        { "note_accuracy", ShareJson(g.notes) },
        { "pitch_in_measure", ShareJson(g.pitchInMeasure) },
        { "duration_accuracy", ShareJson(g.durations) },
        { "rests", ShareJson(g.rests) },
        { "clefs", ShareJson(g.clefs) },
        { "keys", ShareJson(g.keys) },
        { "times", ShareJson(g.times) },
        { "dynamics", ShareJson(g.dynamics) },
        { "extra_dynamics", g.extraDynamics },
        { "dynamics_by_text", byText },
        { "bar_systems", ShareJson(g.barSystems) },
        { "extra_bars", g.extraBars },
        { "missing_bars", g.missingBars },
        { "systems", ShareJson(g.systems) },
        { "staves", ShareJson(g.staves) },
        { "extra_heads", g.extraHeads },
        { "missing_heads", g.missingHeads },
        { "rhythm_misread_heads", g.rhythmMisreadHeads },
        { "timing_marks",
            QJsonObject {
                { "bars", g.bars }, { "marked", g.markedBars }, { "marked_right", g.markedRightBars } } },
        { "overfull_bars", QJsonObject { { "bars", g.overfullBars }, { "pages", g.overfullPages } } },
        { "head_boxes", HeadBoxesJson(g) },
        { "stem_boxes", StemBoxesJson(g) },
        { "cpu_seconds", g.cpuSeconds },
        { "wall_seconds", g.wallSeconds },
    };
}

// Measure by measure, the expected notes beside the recognised ones, as
// "staff:onset/duration:pitch" in ticks of a 16th.
void PrintNoteLists(const TPageRun& run)
{
    std::printf("\n%s: measure | expected | recognised (staff:onset:duration:pitch, in 16ths)\n",
        run.truth.name.c_str());
    std::map<int, std::pair<std::string, std::string>> byMeasure;
    const auto text = [](const TScoredNote& note) {
        const long long sixteenth = kWholeNoteTicks / 16;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " %d:%g:%g:%d", note.staff, double(note.onset) / sixteenth,
            double(note.duration) / sixteenth, note.pitch);
        return std::string(buffer);
    };
    for (const TScoredNote& note : run.comparison.expectedNotes)
        byMeasure[note.measure].first += text(note);
    for (const TScoredNote& note : run.comparison.recognisedNotes)
        byMeasure[note.measure].second += text(note);
    for (const auto& measure : byMeasure)
        std::printf("%4d |%s\n     |%s\n", measure.first, measure.second.first.c_str(),
            measure.second.second.c_str());
    for (const std::string& miss : run.comparison.misses)
        std::printf("  %s\n", miss.c_str());
}

// ---- Pages ----

std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string::size_type from = 0;
    while (from <= text.size()) {
        const auto comma = text.find(',', from);
        const std::string name
            = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!name.empty())
            names.push_back(name);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return names;
}

// The truth files a path names: the page's own, or those below a folder, sorted.
bool FindTruthFiles(const std::string& path, std::vector<std::string>& found, std::string& error)
{
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (info.isDir()) {
        QStringList files;
        QDirIterator it(
            name, QStringList { QString("*") + kTruthSuffix }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : files)
            found.push_back(file.toStdString());
        return true;
    }
    std::string truth = path;
    if (name.endsWith(".tif") || name.endsWith(".tiff"))
        truth = path.substr(0, path.size() - (name.endsWith(".tif") ? 4 : 5)) + kTruthSuffix;
    if (!QFileInfo(QString::fromStdString(truth)).isFile()) {
        error = path + ": no such page (a .tif with its " + kTruthSuffix + ", or a folder)";
        return false;
    }
    found.push_back(truth);
    return true;
}

// The floors file: per look, the values measured when it was written and the margin.
struct TFloors
{
    double margin = 5.0;
    std::map<std::string, std::map<std::string, double>> byLook;
};

const char* const kFloorMeasures[] = { "note_accuracy", "pitch_in_measure", "duration_accuracy" };

bool LoadFloors(const std::string& path, TFloors& floors, std::string& error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": cannot be read";
        return false;
    }
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError || !root.value("by_look").isObject()
        || !root.value("margin_points").isDouble()) {
        error = path + ": not a floors file (\"margin_points\" and \"by_look\")";
        return false;
    }
    floors.margin = root.value("margin_points").toDouble();
    const QJsonObject looks = root.value("by_look").toObject();
    for (auto it = looks.begin(); it != looks.end(); ++it) {
        for (const char* measure : kFloorMeasures) {
            const QJsonValue value = it.value().toObject().value(measure);
            if (!value.isDouble()) {
                error = path + ": look " + it.key().toStdString() + " has no \"" + measure + "\"";
                return false;
            }
            floors.byLook[it.key().toStdString()][measure] = value.toDouble();
        }
    }
    return true;
}

std::map<std::string, double> FloorValues(const TGroup& g)
{
    return { { "note_accuracy", Percent(g.notes) }, { "pitch_in_measure", Percent(g.pitchInMeasure) },
        { "duration_accuracy", Percent(g.durations) } };
}

bool WriteJson(const std::string& path, const QJsonObject& root, std::string& error)
{
    // Written beside the target and renamed over it: a failed write keeps the previous file.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: omreval [--jobs N] [--look L] [--degradation D] [--json FILE] [--floors FILE]\n"
        "               [--write-floors FILE] [--read-text] [--head-boxes] [--quiet] [--list] PATH...\n"
        "PATH: a page (.tif or .truth.json) or a folder of pages\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int jobs = 1;
    std::set<std::string> looks;
    std::set<std::string> degradations;
    std::string jsonPath;
    std::string floorsPath;
    std::string writeFloorsPath;
    bool quiet = false;
    bool list = false;
    bool readText = false;
    bool headBoxes = false;
    std::string recordPath;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--jobs" && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end || value < 1 || value > 256) {
                std::fprintf(stderr, "omreval: --jobs takes a number from 1 to 256\n");
                return 2;
            }
            jobs = int(value);
        } else if (arg == "--look" && hasValue) {
            for (const std::string& name : SplitNames(argv[++i]))
                looks.insert(name);
        } else if (arg == "--degradation" && hasValue) {
            for (const std::string& name : SplitNames(argv[++i]))
                degradations.insert(name);
        } else if (arg == "--json" && hasValue) {
            jsonPath = argv[++i];
        } else if (arg == "--floors" && hasValue) {
            floorsPath = argv[++i];
        } else if (arg == "--write-floors" && hasValue) {
            writeFloorsPath = argv[++i];
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--head-boxes") {
            headBoxes = true;
        } else if (arg == "--read-text") {
            readText = true;
        } else if (arg == "--record-nets" && hasValue) {
            recordPath = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty())
        return Usage();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> record(nullptr, &std::fclose);
    std::mutex recordMutex;
    if (!recordPath.empty()) {
        record.reset(std::fopen(recordPath.c_str(), "w"));
        if (!record) {
            std::fprintf(stderr, "omreval: cannot write %s\n", recordPath.c_str());
            return 2;
        }
        prodigy::Prodigy::SetClassifyObserver(
            [&record, &recordMutex](const std::string& net, const prodigy::TRect& rect, int code) {
                std::lock_guard<std::mutex> lock(recordMutex);
                std::fprintf(record.get(), "%s %d %d %d %d %d\n", net.c_str(), rect.x, rect.y, rect.width,
                    rect.height, code);
            });
    }

    // Headless: Qt's offscreen platform, and the program's settings at their factory defaults in a
    // profile store of this run's own, so neither the user's settings nor their files take part.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("Tirvane");
    QCoreApplication::setApplicationName("QuavermontOmrEval");
    QTemporaryDir profile(QDir::tempPath() + "/omreval-profile-XXXXXX");
    if (!profile.isValid()) {
        std::fprintf(stderr, "omreval: no temporary folder for the settings\n");
        return 2;
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", profile.path().toUtf8()); // private to this run, as Qt asks
    QGuiApplication app(argc, argv);
    IPropertiesOwner settings;
    RegisterSettings(settings);
    RegisterHiddenSettings(settings);
    SetSettingsApp(&settings);
    constexpr DWORD kReadTextSetting = 515;
    if (readText)
        settings.SetHiddenBool(kReadTextSetting, true);

    TFloors floors;
    std::string error;
    if (!floorsPath.empty() && !LoadFloors(floorsPath, floors, error)) {
        std::fprintf(stderr, "omreval: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> truthFiles;
    for (const std::string& path : paths) {
        if (!FindTruthFiles(path, truthFiles, error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            return 2;
        }
    }
    std::vector<TPageRun> runs;
    int unreadable = 0;
    for (const std::string& truthPath : truthFiles) {
        TPageRun run;
        run.truthPath = truthPath;
        if (!run.truth.Load(truthPath, &error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            ++unreadable;
            continue;
        }
        if ((!looks.empty() && !looks.count(run.truth.look))
            || (!degradations.empty() && !degradations.count(run.truth.degradation)))
            continue;
        run.imagePath = truthPath.substr(0, truthPath.size() - std::string(kTruthSuffix).size()) + ".tif";
        if (!QFileInfo(QString::fromStdString(run.imagePath)).isFile()) {
            std::fprintf(stderr, "omreval: %s: no page image beside the truth\n", run.imagePath.c_str());
            ++unreadable;
            continue;
        }
        runs.push_back(std::move(run));
    }
    if (runs.empty()) {
        std::fprintf(stderr, "omreval: no pages to measure\n");
        return 2;
    }

    // Pages in parallel, each on a run of its own with one worker.
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next { 0 };
    std::mutex printing;
    const auto work = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            RecognisePage(runs[i], headBoxes);
            if (!quiet) {
                std::lock_guard<std::mutex> lock(printing);
                std::fprintf(stderr, "[%zu/%zu] %s %.1f s%s%s\n", i + 1, runs.size(),
                    runs[i].truth.name.c_str(), runs[i].wallSeconds, runs[i].failure.empty() ? "" : ": ",
                    runs[i].failure.c_str());
            }
        }
    };
    std::vector<std::thread> workers;
    for (int j = 1; j < std::min<int>(jobs, int(runs.size())); ++j)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    TGroup total;
    std::map<std::string, TGroup> byLook, byDegradation, byBoth;
    QJsonArray pageJson;
    if (!quiet) {
        std::printf("Pages\n");
        PrintHeading("page", "sys");
    }
    for (const TPageRun& run : runs) {
        TGroup page;
        page.Add(run);
        total.Add(run);
        byLook[run.truth.look].Add(run);
        byDegradation[run.truth.degradation].Add(run);
        byBoth[run.truth.look + " / " + run.truth.degradation].Add(run);
        if (!quiet)
            PrintRow(run.truth.name + (run.failure.empty() ? "" : " (failed)"), page,
                run.comparison.recognisedSystems);
        QJsonObject entry = GroupJson(page);
        entry.remove("pages");
        entry.insert("name", QString::fromStdString(run.truth.name));
        entry.insert("look", QString::fromStdString(run.truth.look));
        entry.insert("degradation", QString::fromStdString(run.truth.degradation));
        entry.insert("systems_recognised", run.comparison.recognisedSystems);
        entry.insert("systems_expected", int(run.truth.systems.size()));
        if (!run.failure.empty())
            entry.insert("failure", QString::fromStdString(run.failure));
        QJsonArray misses;
        for (const std::string& miss : run.comparison.misses)
            misses.append(QString::fromStdString(miss));
        entry.insert("misses", misses);
        if (run.headBoxesMeasured) {
            QJsonArray extras;
            for (const TRecognisedHead& head : run.headBoxes.extras)
                extras.append(QJsonArray { head.left, head.top, head.right, head.bottom });
            QJsonObject heads = entry.value("head_boxes").toObject();
            heads.insert("missed_heads", HeadBoxListJson(run.headBoxes.missed));
            heads.insert("shifted_heads", HeadBoxListJson(run.headBoxes.shifts));
            heads.insert("extra_heads", extras);
            entry.insert("head_boxes", heads);
            QJsonArray missedStems;
            for (const TStemBox& stem : run.stemBoxes.missed)
                missedStems.append(QJsonArray {
                    stem.left, stem.top, stem.right, stem.bottom, stem.staff, stem.up ? 1 : -1 });
            QJsonObject stems = entry.value("stem_boxes").toObject();
            stems.insert("missed_stems", missedStems);
            entry.insert("stem_boxes", stems);
        }
        pageJson.append(entry);
    }
    if (list) {
        for (const TPageRun& run : runs)
            PrintNoteLists(run);
    }
    const auto printGroups = [](const char* title, const std::map<std::string, TGroup>& groups) {
        std::printf("\n%s\n", title);
        PrintHeading("", "pages");
        for (const auto& group : groups)
            PrintRow(group.first, group.second, group.second.pages);
    };
    printGroups("Per look", byLook);
    if (headBoxes) {
        std::printf("\nHeads against the engraved boxes: found of engraved, shifted a step, extra\n");
        for (const auto* groups : { &byLook, &byDegradation })
            for (const auto& group : *groups)
                if (group.second.headBoxPages)
                    std::printf("%-34s %5d pages %6d heads %6s %% found %5d shifted %5d extra\n",
                        group.first.c_str(), group.second.headBoxPages, group.second.headBoxes.truth,
                        Cell({ group.second.headBoxes.found, group.second.headBoxes.truth }).c_str(),
                        group.second.headBoxes.shifted, group.second.headBoxes.extra);
        std::printf("\nStems against the engraved boxes: found pointing the same way, reversed, extra\n");
        for (const auto* groups : { &byLook, &byDegradation })
            for (const auto& group : *groups)
                if (group.second.headBoxPages)
                    std::printf("%-34s %5d pages %6d stems %6s %% found %5d reversed %5d extra\n",
                        group.first.c_str(), group.second.headBoxPages, group.second.stemBoxes.truth,
                        Cell({ group.second.stemBoxes.found, group.second.stemBoxes.truth }).c_str(),
                        group.second.stemBoxes.reversed, group.second.stemBoxes.extra);
    }
    printGroups("Per degradation", byDegradation);
    printGroups("Per look and degradation", byBoth);
    std::printf("\n");
    PrintHeading("", "pages");
    PrintRow("all pages", total, total.pages);
    std::printf(
        "\ndynamics marks by text, matched/expected (recognised): %s\n", DynamicsByTextLine(total).c_str());
    std::printf("\n%d pages (%d failed) in %.1f s with %d jobs; cpu and wall s are per page\n", total.pages,
        total.failed, wall, jobs);

    int status = unreadable ? 2 : 0;
    const auto groupsJson = [](const std::map<std::string, TGroup>& groups) {
        QJsonObject object;
        for (const auto& group : groups)
            object.insert(QString::fromStdString(group.first), GroupJson(group.second));
        return object;
    };
    if (!jsonPath.empty()) {
        QJsonObject root { { "pages", pageJson }, { "by_look", groupsJson(byLook) },
            { "by_degradation", groupsJson(byDegradation) }, { "by_look_degradation", groupsJson(byBoth) },
            { "all", GroupJson(total) }, { "jobs", jobs }, { "wall_seconds", wall } };
        if (!WriteJson(jsonPath, root, error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            status = 2;
        }
    }
    if (!writeFloorsPath.empty()) {
        QJsonObject lookFloors;
        for (const auto& group : byLook) {
            QJsonObject values;
            for (const auto& value : FloorValues(group.second))
                values.insert(QString::fromStdString(value.first), std::round(value.second * 10) / 10);
            lookFloors.insert(QString::fromStdString(group.first), values);
        }
        if (!WriteJson(writeFloorsPath,
                QJsonObject { { "margin_points", floors.margin }, { "by_look", lookFloors } }, error)) {
            std::fprintf(stderr, "omreval: %s\n", error.c_str());
            status = 2;
        }
    }
    for (const auto& look : floors.byLook) {
        const auto measured = byLook.find(look.first);
        if (measured == byLook.end()) {
            std::printf("floors: look %s has no pages here\n", look.first.c_str());
            status = std::max(status, 1);
            continue;
        }
        const std::map<std::string, double> values = FloorValues(measured->second);
        for (const auto& stored : look.second) {
            const double now = values.at(stored.first);
            const bool below = now < stored.second - floors.margin;
            std::printf("floors: %-16s %-18s %5.1f (measured %5.1f, floor %5.1f)%s\n", look.first.c_str(),
                stored.first.c_str(), now, stored.second, stored.second - floors.margin,
                below ? " FALLEN" : "");
            if (below)
                status = std::max(status, 1);
        }
    }
    SetSettingsApp(nullptr);
    return status;
}
